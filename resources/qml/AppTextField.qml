import QtQuick
import QtQuick.Controls

// A dark, rounded single-line text field with a readable placeholder. A text
// wider than the field scrolls sideways with the cursor and is cut at the
// field's edges.
TextField {
    id: control

    leftPadding: 14
    rightPadding: 14
    clip: true
    color: "#f2f2f2"
    placeholderTextColor: "#8a8a8e"
    selectionColor: palette.highlight
    selectedTextColor: "#000000"
    font.pixelSize: 15

    background: Rectangle {
        implicitHeight: 44
        radius: 10
        color: "#1f1f21"
        border.width: 1
        border.color: control.activeFocus ? control.palette.highlight : "#2f2f32"
    }
}
