import QtQuick
import QtQuick.Controls

// The app's button kinds: "primary" filled with the accent, "secondary" dark
// with light text (the default), "text" bare accent text.
Button {
    id: control

    property string kind: "secondary"
    property color accent: palette.highlight

    implicitHeight: 40
    leftPadding: 14
    rightPadding: 14
    font.pixelSize: 15

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: !control.enabled ? "#6e6e73"
             : control.kind === "primary" ? "#000000"
             : control.kind === "text" ? control.accent : "#f2f2f2"
    }
    background: Rectangle {
        radius: 10
        visible: control.kind !== "text" || control.down
        color: control.kind === "primary" ? (control.enabled ? (control.down ? Qt.darker(control.accent, 1.15) : control.accent) : "#5a4d1c")
             : control.kind === "text" ? "#3a3a3c"
             : (control.down ? "#3a3a3c" : "#2c2c2e")
    }
}
