import QtQuick

Window {
    width: 390
    height: 844
    visible: true
    color: "black"

    Text {
        anchors.centerIn: parent
        text: "Hello"
        color: "white"
        font.pixelSize: 15
    }
}
