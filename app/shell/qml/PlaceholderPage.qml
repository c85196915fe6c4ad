import QtQuick
import QtQuick.Controls
import Pomelaro.Shell

// Names the screen that will stand here and what it was opened with.
Rectangle {
    id: page

    property PlaceholderScreen screen

    color: "#000000"

    Rectangle {
        anchors.centerIn: parent
        width: parent.width - 48
        height: info.implicitHeight + 40
        radius: 12
        color: "transparent"
        border.color: "#3a3a3c"
        border.width: 1

        Column {
            id: info
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 8

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.screen ? page.screen.screenName : ""
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: "#ffffff"
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text !== ""
                text: page.screen ? page.screen.summary : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: "#8e8e93"
            }
        }
    }
}
