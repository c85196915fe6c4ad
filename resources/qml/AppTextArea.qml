import QtQuick
import QtQuick.Controls

// A dark, rounded text area with a readable placeholder.
TextArea {
    id: control

    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    color: "#f2f2f2"
    placeholderTextColor: "#8a8a8e"
    selectionColor: palette.highlight
    selectedTextColor: "#000000"
    wrapMode: TextEdit.Wrap
    font.pixelSize: 15

    background: Rectangle {
        radius: 10
        color: "#1f1f21"
        border.width: control.activeFocus ? 1 : 0
        border.color: palette.highlight
    }
}
