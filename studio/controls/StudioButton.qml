import QtQuick
import QtQuick.Controls

// A rounded button: dark with light text, or filled with the accent when
// `highlighted`, or bare text when `flat`.
Button {
    id: control

    property color accent: "#ffd130"

    implicitHeight: 40
    padding: 10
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
             : control.highlighted ? "#000000"
             : control.flat ? control.accent : "#f2f2f2"
    }

    background: Rectangle {
        radius: 10
        visible: !control.flat
        color: control.highlighted ? (control.enabled ? control.accent : "#5a4d1c")
                                   : (control.down ? "#3a3a3c" : "#1f1f21")
        border.width: control.highlighted ? 0 : 1
        border.color: "#2f2f32"
    }
}
