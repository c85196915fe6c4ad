import QtQuick
import QtQuick.Controls
import Pomelaro.Mine

// The segmented picker "我的内容" over the list of the chosen path; each
// choice shows a list of its own.
Rectangle {
    id: page

    property PersonalContent screen

    color: "#000000"

    Rectangle {
        id: picker
        objectName: "contentPicker"
        x: 16
        y: 5
        width: parent.width - 32
        height: 32
        radius: 8
        color: "#1c1c1e"
        Accessible.name: qsTr("我的内容")

        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: page.screen.choices
                delegate: AbstractButton {
                    id: segment
                    required property var modelData
                    readonly property bool chosen: page.screen.selected === modelData.path
                    objectName: "segment_" + modelData.path
                    width: (picker.width - 4) / 4
                    height: picker.height - 4
                    text: modelData.title
                    checked: chosen
                    background: Rectangle {
                        radius: 6
                        color: segment.chosen ? "#3a3a3c" : "transparent"
                    }
                    contentItem: Text {
                        text: segment.modelData.title
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 13
                        font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                        color: "#ffffff"
                    }
                    onClicked: page.screen.selected = modelData.path
                }
            }
        }
    }

    Loader {
        id: list
        objectName: "contentList"
        anchors.top: picker.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        property var current: page.screen.list
        onCurrentChanged: show()
        Component.onCompleted: show()
        function show() {
            if (current)
                list.setSource(current.page, { screen: current })
        }
    }
}
