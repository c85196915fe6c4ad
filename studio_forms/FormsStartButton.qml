import QtQuick
import QtQuick.Controls

// "开始生成": the generation service is not open, so it is always disabled
// and its action does nothing.
Button {
    id: button
    property color fill: Qt.rgba(0.205, 0.185, 0.15, 1)
    property color textColor: Qt.rgba(0.48, 0.48, 0.48, 1)
    property real cornerRadius: 4
    objectName: "startButton"
    enabled: false
    implicitHeight: 44
    contentItem: Text {
        text: "开始生成"
        textFormat: Text.PlainText
        color: button.textColor
        font.pixelSize: 17
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle { color: button.fill; radius: button.cornerRadius }
}
