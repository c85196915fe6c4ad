import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Studio
import Pomelaro.Watching

// One work: the picture, the player or the text by the file's suffix, then
// "预览文件" and "导出作品".
Rectangle {
    id: page

    property StudioDetail screen

    color: "#000000"

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            WorkPicture {
                id: picture
                objectName: "workPicture"
                visible: page.screen && page.screen.kind === "picture"
                width: parent.width
                height: visible ? implicitHeight : 0
                path: page.screen && page.screen.kind === "picture" ? page.screen.filePath : ""
            }

            Column {
                width: parent.width
                spacing: 12
                visible: page.screen && (page.screen.kind === "video" || page.screen.kind === "audio")

                Rectangle {
                    objectName: "playerView"
                    width: parent.width
                    height: page.screen ? width / page.screen.playerAspect : 0
                    color: "#0d0d0d"
                    visible: page.screen && page.screen.player !== null

                    Text {
                        anchors.centerIn: parent
                        visible: page.screen && page.screen.kind === "audio"
                        text: Symbols.glyph("speaker.wave.2.fill")
                        font.family: Symbols.family
                        font.pixelSize: 56
                        color: "#6e6e73"
                    }

                    // A pane is bound to one player and item: a new player gets a new pane.
                    Repeater {
                        model: page.screen && page.screen.kind === "video" && page.screen.player ? [page.screen.player] : []

                        VideoPane {
                            required property var modelData
                            objectName: "workVideo"
                            width: parent ? parent.width : 0
                            height: parent ? parent.height : 0
                            player: modelData
                            item: page.screen.playerItem
                        }
                    }

                    PlayerControls {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        playback: page.screen ? page.screen.playback : null
                    }
                }

                StudioButton {
                    objectName: "togglePlayback"
                    visible: page.screen && page.screen.kind === "audio" && page.screen.failure === ""
                    text: "播放 / 暂停"
                    onClicked: page.screen.togglePlayback()
                }
            }

            // In place of a picture or a player that cannot read the file.
            Label {
                objectName: "workFailure"
                width: parent.width
                visible: text !== ""
                text: page.screen ? (page.screen.kind === "picture" ? picture.failure : page.screen.failure) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#ffffff"
                font.pixelSize: 16
            }

            TextEdit {
                objectName: "workText"
                visible: page.screen && page.screen.kind === "text"
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: page.screen ? page.screen.text : ""
                color: "#ffffff"
                selectionColor: palette.highlight
                font.pixelSize: 16
            }

            Item {
                width: parent.width
                height: previewButton.height

                StudioButton {
                    id: previewButton
                    objectName: "previewButton"
                    anchors.left: parent.left
                    text: "预览文件"
                    onClicked: page.screen.openPreview()
                }
                StudioButton {
                    objectName: "exportButton"
                    anchors.right: parent.right
                    contentItem: Row {
                        spacing: 6
                        Text {
                            text: Symbols.glyph("square.and.arrow.up")
                            font.family: Symbols.family
                            font.pixelSize: 18
                            color: "#ffffff"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: "导出作品"
                            color: "#ffffff"
                            font.pixelSize: 15
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: page.screen.exporter.begin()
                }
            }

            Label {
                objectName: "exportMessage"
                width: parent.width
                visible: text !== ""
                text: page.screen ? page.screen.exporter.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#98989d"
            }
        }
    }

    FilePreview {
        path: page.screen ? page.screen.previewPath : ""
        suffix: page.screen ? page.screen.suffix : ""
        text: page.screen ? page.screen.text : ""
        failure: page.screen ? page.screen.failure : ""
        note: page.screen ? page.screen.previewNote : ""
        media: page.screen && page.screen.previewPlayback ? previewPlayer : null
        onDismissed: page.screen.closePreview()
        onOpenRequested: page.screen.openExternally()
    }

    // The preview plays the work with a player of its own.
    Component {
        id: previewPlayer
        Rectangle {
            id: previewFrame
            readonly property WorkPlayback playback: page.screen.previewPlayback
            color: "#000000"

            Text {
                anchors.centerIn: parent
                visible: page.screen.kind === "audio"
                text: Symbols.glyph("speaker.wave.2.fill")
                font.family: Symbols.family
                font.pixelSize: 96
                color: "#6e6e73"
            }
            Repeater {
                model: page.screen.kind === "video" && previewFrame.playback ? [previewFrame.playback] : []

                VideoPane {
                    required property var modelData
                    objectName: "previewVideo"
                    width: parent ? parent.width : 0
                    height: parent ? parent.height - 40 : 0
                    player: modelData.player
                    item: modelData.item
                }
            }
            PlayerControls {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                playback: previewFrame.playback
            }
        }
    }

    ExportDialog {
        flow: page.screen ? page.screen.exporter : null
    }
}
