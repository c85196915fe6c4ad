import QtQuick
import Pomelaro.Resources
import Pomelaro.Shell

// The five tab items: the icon asset drawn in its own colours above the title.
Rectangle {
    id: bar

    required property PomelaroApp app
    property real screenWidth: width

    implicitHeight: app.iconSide(0, screenWidth) + 32
    color: app.tabBarBackground

    Row {
        anchors.fill: parent

        Repeater {
            model: bar.app.tabs

            delegate: Item {
                id: item
                required property TabRoot modelData
                readonly property real side: bar.app.iconSide(modelData.index, bar.screenWidth)

                objectName: "tabItem_" + modelData.key
                width: bar.width / 5
                height: bar.height
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title

                Column {
                    anchors.top: parent.top
                    anchors.topMargin: 6
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 4

                    // Icons of different sides share one baseline for the titles.
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: bar.app.iconSide(0, bar.screenWidth)
                        height: width

                        // A missing asset leaves an empty square of the same size.
                        Image {
                            objectName: "tabIcon"
                            anchors.centerIn: parent
                            width: item.side
                            height: item.side
                            source: Assets.url(item.modelData.iconName)
                            sourceSize: Qt.size(Math.ceil(item.side * 3), Math.ceil(item.side * 3))
                            fillMode: Image.Stretch
                            smooth: true
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: item.modelData.selected ? bar.app.tabTitleSelected : bar.app.tabTitleNormal
                    }
                }

                TapHandler {
                    onTapped: bar.app.session.tab = item.modelData.index
                }
            }
        }
    }
}
