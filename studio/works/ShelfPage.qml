import QtQuick
import QtQuick.Controls
import Pomelaro.Studio

// "本机作品": the two editor entries, the status line and one row per work.
Rectangle {
    id: page

    property LocalStudioShelf screen

    color: "#000000"

    ListView {
        id: list
        objectName: "worksList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        spacing: 0
        model: page.screen ? page.screen.rows : []
        boundsBehavior: Flickable.StopAtBounds

        header: Column {
            width: list.width
            spacing: 10
            topPadding: 8
            bottomPadding: 8

            StudioButton {
                objectName: "posterEditorButton"
                width: parent.width
                text: "本机海报制作"
                onClicked: page.screen.openPosterEditor()
            }
            StudioButton {
                objectName: "motionEditorButton"
                width: parent.width
                text: "本机运镜"
                onClicked: page.screen.openMotionEditor()
            }
            Label {
                objectName: "shelfStatus"
                width: parent.width
                visible: text !== ""
                text: page.screen ? page.screen.statusLine : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: page.screen && page.screen.statusIsError ? "#ff6b5b" : "#98989d"
                topPadding: 6
            }
        }

        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "workRow_" + index
            width: list.width
            padding: 12
            Accessible.name: modelData.title
            contentItem: Column {
                spacing: 4
                Label {
                    width: row.availableWidth
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#ffffff"
                    font.pixelSize: 16
                }
                Label {
                    width: row.availableWidth
                    text: row.modelData.caption
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#98989d"
                    font.pixelSize: 12
                }
            }
            background: Rectangle {
                color: row.pressed ? "#1c1c1e" : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: "#2c2c2e"
                }
            }
            onClicked: page.screen.openWork(index)
        }
    }
}
