import QtQuick
import QtQuick.Controls

// A borderless button whose label keeps its colour in the dark theme.
Button {
    id: button

    property color textColor: Qt.rgba(1, 0.82, 0.19, 1)
    property int textSize: 15

    flat: true
    background: Rectangle { color: button.down ? "#3a3a3c" : "transparent"; radius: 8 }
    contentItem: Label {
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: button.textSize
        color: button.enabled ? button.textColor : "#6e6e73"
    }
}
