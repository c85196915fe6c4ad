import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// The episode list of a film page: one row per episode, a close button.
Rectangle {
    id: sheet

    required property WatchView screen
    property color accent: "#ffd130"

    color: "#1c1c1e"

    Item {
        id: bar
        width: sheet.width
        height: 48

        Text {
            anchors.centerIn: parent
            width: parent.width - 2 * close.width - 24
            horizontalAlignment: Text.AlignHCenter
            text: sheet.screen.episodeListTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: "#ffffff"
        }

        AbstractButton {
            id: close
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: closeText.implicitWidth
            implicitHeight: 44
            background: null
            onClicked: sheet.screen.panel = WatchView.NoPanel
            contentItem: Text {
                id: closeText
                text: qsTr("关闭")
                textFormat: Text.PlainText
                font.pixelSize: 17
                color: sheet.accent
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    ListView {
        id: list
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: sheet.width
        clip: true
        model: sheet.screen.episodeRows

        delegate: ItemDelegate {
            id: row
            required property var modelData
            width: list.width
            height: 48
            enabled: row.modelData.enabled
            leftPadding: 16
            rightPadding: 16
            onClicked: sheet.screen.pickEpisode(row.modelData.id)
            background: Rectangle {
                color: row.down ? "#2c2c2e" : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: 16
                    width: parent.width - 16
                    height: 1
                    color: "#38383a"
                }
            }
            contentItem: Item {
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: row.enabled ? "#ffffff" : "#98989d"
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.marker
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#98989d"
                    }
                    WatchSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.current
                        name: row.modelData.current ? "checkmark" : ""
                        size: 18
                        color: sheet.accent
                    }
                }
            }
        }
    }
}
