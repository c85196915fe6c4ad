import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Studio
import Pomelaro.StudioForms

// The face-swap form. Layout only; FaceStudioForm decides.
Rectangle {
    id: page

    property FaceStudioForm screen
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    color: Qt.rgba(0.04, 0.04, 0.04, 1)

    // The coloured band at the top, fading into the page.
    Rectangle {
        width: parent.width
        height: 180
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.05, 0.10, 0.16, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.09, 0.07, 0.17, 1) }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0.04, 0.04, 0.04, 1) }
            }
        }
    }

    Flickable {
        id: scroll
        objectName: "formScroll"
        anchors.fill: parent
        contentHeight: column.height + 28
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 12
            y: 14
            width: scroll.width - 24
            spacing: 13

            Item {
                width: parent.width
                height: 22
                Button {
                    objectName: "showWorks"
                    anchors.right: parent.right
                    padding: 0
                    background: null
                    contentItem: Text { text: "我的作品"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 15 }
                    onClicked: page.screen.showWorks()
                }
            }

            Image {
                width: parent.width
                height: width * 0.36
                source: Assets.url("ai_face_banner")
                sourceSize: Qt.size(width * 2, height * 2)
                fillMode: Image.PreserveAspectFit
                Accessible.name: "AI换脸"
            }

            Row {
                width: parent.width
                spacing: 9
                FormsFaceSlot {
                    objectName: "sourceSlot"
                    width: (parent.width - 9) / 2
                    slot: page.screen.sourceSlot
                }
                FormsFaceSlot {
                    objectName: "targetSlot"
                    width: (parent.width - 9) / 2
                    slot: page.screen.targetSlot
                }
            }

            Button {
                objectName: "tutorialCard"
                width: parent.width
                padding: 12
                background: Rectangle { color: Qt.rgba(0.08, 0.08, 0.08, 1); radius: 9 }
                contentItem: Column {
                    spacing: 8
                    Text { text: "新手教程"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                    Text { width: parent.width; text: page.screen.steps; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 12; wrapMode: Text.Wrap }
                }
                onClicked: page.screen.showTutorial = true
            }

            Button {
                objectName: "examplesButton"
                width: parent.width
                padding: 12
                background: Rectangle { color: Qt.rgba(1, 0.82, 0.19, 0.11); radius: 9 }
                contentItem: Item {
                    implicitHeight: 20
                    Row {
                        spacing: 6
                        anchors.verticalCenter: parent.verticalCenter
                        Text { text: Symbols.glyph("photo"); font.family: Symbols.family; font.pixelSize: 18; color: page.accent }
                        Text { text: "生成效果示例"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 15 }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: Symbols.glyph("chevron.right"); font.family: Symbols.family; font.pixelSize: 18; color: page.accent
                    }
                }
                onClicked: page.screen.showExample = true
            }

            Rectangle {
                width: parent.width
                height: notes.implicitHeight
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.05)
                border.color: Qt.rgba(1, 1, 1, 0.09)
                border.width: 1
                Column {
                    id: notes
                    x: 10
                    width: parent.width - 20
                    Button {
                        objectName: "notesHeader"
                        width: parent.width
                        topPadding: 13
                        bottomPadding: 13
                        leftPadding: 0
                        rightPadding: 0
                        Accessible.name: page.screen.notesAccessibleName
                        background: null
                        contentItem: Item {
                            implicitHeight: 22
                            Row {
                                spacing: 6
                                anchors.verticalCenter: parent.verticalCenter
                                Text { text: Symbols.glyph("exclamationmark.circle"); font.family: Symbols.family; font.pixelSize: 18; color: "#ff3b30" }
                                Text { text: "注意事项"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17 }
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph(page.screen.showNotes ? "chevron.up" : "chevron.down")
                                font.family: Symbols.family; font.pixelSize: 16; color: "#98989d"
                            }
                        }
                        onClicked: page.screen.toggleNotes()
                    }
                    Column {
                        visible: page.screen.showNotes
                        width: parent.width
                        Rectangle { width: parent.width; height: 1; color: "#2c2c2e" }
                        Item { width: 1; height: 13 }
                        Column {
                            width: parent.width
                            spacing: 4
                            Repeater {
                                model: page.screen.guidelines
                                Row {
                                    required property string modelData
                                    required property int index
                                    spacing: 2
                                    Text { width: 15; text: (index + 1) + "."; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13 }
                                    Text { width: notes.width - 17; text: modelData; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13; lineHeight: 1.2; wrapMode: Text.Wrap }
                                }
                            }
                        }
                        Item { width: 1; height: 32 }
                        Text { text: "上传示例"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                        Item { width: 1; height: 12 }
                        FormsNotesSamples { width: parent.width; side: 62; symbolBadges: true }
                        Item { width: 1; height: 24 }
                    }
                }
            }

            Item { width: 1; height: 0 }
            FormsQuotePanel { objectName: "quotePanel"; width: parent.width; quote: page.screen.quote }
            FormsStartButton {
                width: parent.width
                fill: Qt.rgba(0.20, 0.18, 0.15, 1)
                textColor: Qt.rgba(0.52, 0.52, 0.52, 1)
                cornerRadius: 5
            }
        }
    }

    FormsSheet {
        objectName: "tutorialSheet"
        host: page
        visible: page.screen.showTutorial
        onDismissed: page.screen.showTutorial = false
        body: Column {
            padding: 16
            spacing: 16
            Item {
                width: parent.width - 32
                height: 28
                Text { anchors.verticalCenter: parent.verticalCenter; text: "新手教程"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                SheetCloseButton {
                    objectName: "closeTutorial"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: page.screen.showTutorial = false
                }
            }
            Item {
                width: parent.width - 32
                height: 220
                Image {
                    id: tutorialImage
                    anchors.fill: parent
                    source: page.screen.tutorialImage
                    fillMode: Image.PreserveAspectFit
                    visible: status === Image.Ready
                }
                Text {
                    visible: tutorialImage.status !== Image.Ready
                    width: parent.width
                    text: page.screen.steps
                    textFormat: Text.PlainText
                    color: page.accent
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    FormsSheet {
        objectName: "exampleSheet"
        host: page
        visible: page.screen.showExample
        onDismissed: page.screen.showExample = false
        body: StudioTemplateList {
            id: templateList
            objectName: "templateList"
            model: page.screen.templates
            header: Column {
                id: example
                x: 16
                width: templateList.width - 32
                spacing: 16
                bottomPadding: 16
                Item {
                    width: parent.width
                    height: 28
                    Text { anchors.verticalCenter: parent.verticalCenter; text: "生成效果示例"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                    SheetCloseButton {
                        objectName: "closeExample"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: page.screen.showExample = false
                    }
                }
                Item {
                    width: parent.width
                    height: 180
                    Image {
                        id: exampleImage
                        anchors.fill: parent
                        source: page.screen.exampleImage
                        fillMode: Image.PreserveAspectFit
                        visible: status === Image.Ready
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: exampleImage.status !== Image.Ready
                        text: "暂无结果预览"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13
                    }
                }
                Text {
                    visible: page.screen.examplePrompt !== ""
                    width: parent.width
                    text: page.screen.examplePrompt
                    textFormat: Text.PlainText
                    color: "#ffffff"
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
            }
            footer: Item { width: 1; height: 32 }
        }
    }

    PhotoPickerPanel { picker: page.screen.sourceSlot.picker }
    PhotoPickerPanel { picker: page.screen.targetSlot.picker }
}
