import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Studio

// The local editor's form: photos, the work's fields and the tool's options,
// the status line and the make button. Every decision is the editor's.
Rectangle {
    id: page

    property StudioEditor screen

    color: "#000000"

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: form.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 18

            Item {
                width: parent.width
                height: worksButton.height

                StudioButton {
                    id: worksButton
                    objectName: "editorWorksButton"
                    anchors.right: parent.right
                    flat: true
                    text: "我的作品"
                    enabled: page.screen && !page.screen.busy
                    onClicked: page.screen.openJobs()
                }
            }

            // Photos.
            Column {
                width: parent.width
                spacing: 10
                visible: page.screen && page.screen.showsPhotos

                Label {
                    text: page.screen ? page.screen.photoHeader : ""
                    textFormat: Text.PlainText
                    color: "#98989d"
                    font.pixelSize: 13
                }

                StudioButton {
                    objectName: "pickPhotos"
                    width: parent.width
                    text: (page.screen ? page.screen.pickerLabel : "")
                    icon.width: 0
                    contentItem: Row {
                        spacing: 8
                        Text {
                            text: Symbols.glyph("photo.on.rectangle")
                            font.family: Symbols.family
                            font.pixelSize: 20
                            color: palette.highlight
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: page.screen ? page.screen.pickerLabel : ""
                            textFormat: Text.PlainText
                            color: palette.highlight
                            font.pixelSize: 15
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: page.screen.picker.present()
                }

                BusyIndicator {
                    objectName: "importSpinner"
                    visible: page.screen && page.screen.importing
                    running: visible
                    width: 32
                    height: 32
                }

                ListView {
                    objectName: "pickedImages"
                    width: parent.width
                    height: 120
                    visible: count > 0
                    orientation: ListView.Horizontal
                    spacing: 8
                    model: page.screen ? page.screen.imageSources : []
                    delegate: Image {
                        required property string modelData
                        height: 120
                        width: implicitWidth > 0 ? Math.min(120 * implicitWidth / implicitHeight, 320) : 120
                        source: modelData
                        sourceSize.height: 240
                        autoTransform: true
                        asynchronous: true
                        cache: false
                        fillMode: Image.PreserveAspectFit
                    }
                }
            }

            // The work.
            Column {
                width: parent.width
                spacing: 12

                Label {
                    text: "作品"
                    color: "#98989d"
                    font.pixelSize: 13
                }

                AppTextField {
                    objectName: "titleField"
                    width: parent.width
                    placeholderText: page.screen ? page.screen.titlePlaceholder : ""
                    text: page.screen ? page.screen.workTitle : ""
                    onTextEdited: page.screen.workTitle = text
                }

                AppTextArea {
                    width: parent.width
                    visible: page.screen && page.screen.showsStory
                    minLines: 4
                    maxLines: 12
                    value: page.screen ? page.screen.story : ""
                    type: (text, cursor) => {
                        page.screen.story = text
                        return cursor
                    }
                    area.objectName: "storyField"
                    area.placeholderText: "输入故事正文"
                }

                ChoiceRow {
                    visible: page.screen && page.screen.showsStyle
                    label: "影调"
                    options: page.screen ? page.screen.styleOptions : []
                    selected: page.screen ? page.screen.style : ""
                    onChosen: (value) => page.screen.style = value
                }

                ChoiceRow {
                    visible: page.screen && page.screen.layoutLabel !== ""
                    label: page.screen ? page.screen.layoutLabel : ""
                    options: page.screen ? page.screen.layoutOptions : []
                    selected: page.screen ? page.screen.layout : ""
                    onChosen: (value) => page.screen.layout = value
                }

                ChoiceRow {
                    visible: page.screen && page.screen.showsSeconds
                    label: "时长"
                    suffix: " 秒"
                    options: page.screen ? page.screen.secondsOptions : []
                    selected: page.screen ? String(page.screen.seconds) : ""
                    onChosen: (value) => page.screen.seconds = Number(value)
                }

                Column {
                    width: parent.width
                    visible: page.screen && page.screen.showsRate
                    spacing: 4

                    Label {
                        text: "语速"
                        color: "#98989d"
                        font.pixelSize: 13
                    }
                    Slider {
                        objectName: "rateSlider"
                        width: parent.width
                        from: page.screen ? page.screen.rateFrom : 0
                        to: page.screen ? page.screen.rateTo : 1
                        value: page.screen ? page.screen.rate : 0.5
                        onMoved: page.screen.rate = value
                        // The played-through part in the accent, the rest dim.
                        palette.dark: "#ffd130"
                        palette.midlight: "#3a3a3c"
                    }
                    Label {
                        text: page.screen ? page.screen.rateCaption : ""
                        textFormat: Text.PlainText
                        color: "#98989d"
                        font.pixelSize: 12
                    }
                }
            }

            Label {
                objectName: "editorMessage"
                width: parent.width
                visible: text !== ""
                text: page.screen ? page.screen.message : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#98989d"
            }

            StudioButton {
                objectName: "makeButton"
                width: parent.width
                height: 48
                enabled: page.screen && page.screen.canMake
                highlighted: true
                text: page.screen ? page.screen.makeLabel : ""
                contentItem: Item {
                  Row {
                    spacing: 8
                    anchors.centerIn: parent
                    BusyIndicator {
                        visible: page.screen && page.screen.busy
                        running: visible
                        width: 24
                        height: 24
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.screen ? page.screen.makeLabel : ""
                        textFormat: Text.PlainText
                        color: "#000000"
                        font.pixelSize: 16
                        font.bold: true
                    }
                  }
                }
                onClicked: page.screen.make()
            }
        }
    }

    PhotoPickerPanel {
        picker: page.screen ? page.screen.picker : null
    }
}
