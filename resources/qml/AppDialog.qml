import QtQuick
import QtQuick.Controls

// The app's alert and confirmation dialog: a dark card with rounded corners,
// centred in its parent. Its button row holds AppDialogButtons: bare accent
// text, red for a destructive action.
Dialog {
    id: dialog

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 300, 300)
    modal: true
    // The header and the button row draw on the card itself.
    palette.window: "transparent"
    palette.button: "#1c1c1e"
    palette.mid: "#2c2c2e"
    palette.buttonText: Qt.rgba(1, 0.82, 0.19, 1)

    background: Rectangle {
        radius: 14
        color: "#1c1c1e"
        border.width: 1
        border.color: "#2c2c2e"
    }
    header: Label {
        visible: dialog.title.length > 0
        text: dialog.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        topPadding: 18
        leftPadding: 16
        rightPadding: 16
        font.pixelSize: 17
        font.bold: true
        color: "#f2f2f2"
    }
}
