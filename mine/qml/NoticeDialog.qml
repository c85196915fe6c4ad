import QtQuick
import QtQuick.Controls

// The alert "提示": shown while `message` is not empty; every way of closing
// it reports dismissed().
Dialog {
    id: alert

    property string message
    signal dismissed()

    readonly property bool wanted: message.length > 0
    palette.window: "#1c1c1e"
    palette.windowText: "#ffffff"
    palette.text: "#ffffff"
    palette.button: "#2c2c2e"
    palette.buttonText: "#ffffff"
    palette.light: "#3a3a3c"
    palette.mid: "#3a3a3c"
    palette.dark: "#48484a"
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 300, 300)
    modal: true
    title: qsTr("提示")
    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
    onClosed: if (alert.message.length > 0) alert.dismissed()
    contentItem: Label {
        text: alert.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            text: qsTr("知道了")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: alert.dismissed()
        }
    }
}
