import QtQuick
import QtQuick.Controls

// "关闭" at the trailing side of a sheet's title bar: bare accent text.
Button {
    id: button

    property color accent: palette.highlight
    property int textSize: 15

    text: qsTr("关闭")
    flat: true
    background: Rectangle { color: button.down ? "#3a3a3c" : "transparent"; radius: 8 }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: button.textSize
        color: button.enabled ? button.accent : "#6e6e73"
    }
}
