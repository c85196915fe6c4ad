import QtQuick
import QtQuick.Controls

// A dark, rounded single-line text field with a readable placeholder.
TextField {
    id: control

    implicitHeight: 44
    leftPadding: 14
    rightPadding: 14
    color: "#f2f2f2"
    placeholderTextColor: "#8a8a8e"
    selectionColor: palette.highlight
    selectedTextColor: "#000000"
    font.pixelSize: 15

    background: Rectangle {
        radius: 10
        color: "#1f1f21"
        border.width: control.activeFocus ? 1 : 0
        border.color: palette.highlight
    }
}
