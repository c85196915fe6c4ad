import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.StudioForms

// The novel form. Layout only; NovelStudioForm decides.
Rectangle {
    id: page

    property NovelStudioForm screen
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: Qt.rgba(0.05, 0.07, 0.12, 1) }
        GradientStop { position: 1; color: "#000000" }
    }

    component FieldBlock: Column {
        id: block
        property string field
        property string placeholder
        property string value
        property string counter
        property int lines: 3
        // The form's typing action for this field.
        property var type
        spacing: 5
        Item {
            width: parent.width
            height: 22
            Row {
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                Text { text: block.field; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "必填"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 12 }
            }
            Button {
                objectName: "templates_" + block.field
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                background: null
                contentItem: Text { text: "提示词优化 ›"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 12 }
                onClicked: page.screen.openTemplates(block.field)
            }
        }
        Rectangle {
            width: parent.width
            height: box.implicitHeight + 20
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.09)
            Column {
                id: box
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 4
                AppTextArea {
                    width: parent.width
                    minLines: block.lines
                    maxLines: 7
                    value: block.value
                    type: block.type
                    area.objectName: "field_" + block.field
                    area.placeholderText: block.placeholder
                    area.placeholderTextColor: "#6e6e73"
                    area.color: "#ffffff"
                    area.leftPadding: 0
                    area.rightPadding: 0
                    area.topPadding: 0
                    area.bottomPadding: 0
                    area.background: null
                }
                Text {
                    anchors.right: parent.right
                    text: block.counter
                    textFormat: Text.PlainText
                    color: "#98989d"
                    font.pixelSize: 12
                }
            }
        }
    }

    Flickable {
        id: scroll
        objectName: "formScroll"
        anchors.fill: parent
        contentHeight: column.height + 20
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 14
            y: 10
            width: scroll.width - 28
            spacing: 16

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

            Column {
                spacing: 6
                Text { text: "让你的灵感成为故事"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 20; font.bold: true }
                Text { text: "描述故事情节，AI为你创作专属小说"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15 }
            }

            FieldBlock {
                id: charactersBlock
                width: parent.width
                field: "人物设定"
                placeholder: "例如：勇敢善良的少年，和一位神秘的旅行者"
                value: page.screen.characters
                counter: page.screen.charactersCounter
                type: (text, cursor) => page.screen.typeCharacters(text, cursor)
            }
            FieldBlock {
                id: plotBlock
                width: parent.width
                field: "故事描述"
                placeholder: "例如：一个平凡少年意外获得预知未来的能力，却为现状所困……"
                value: page.screen.plot
                counter: page.screen.plotCounter
                type: (text, cursor) => page.screen.typePlot(text, cursor)
            }

            AppButton {
                objectName: "tutorialButton"
                visible: page.screen.hasTutorial
                text: "新手教程"
                onClicked: page.screen.showTutorial = true
            }
            AppButton {
                objectName: "exampleButton"
                visible: page.screen.hasExample
                text: "创作示例"
                onClicked: page.screen.showExample = true
            }

            Rectangle {
                width: parent.width
                height: notes.implicitHeight + 24
                radius: 9
                color: Qt.rgba(1, 1, 1, 0.1)
                Column {
                    id: notes
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Button {
                        objectName: "notesHeader"
                        width: parent.width
                        padding: 0
                        background: null
                        contentItem: Item {
                            implicitHeight: 22
                            Text { anchors.verticalCenter: parent.verticalCenter; text: "注意事项"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                            Text {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph(page.screen.showNotes ? "chevron.up" : "chevron.down")
                                font.family: Symbols.family; font.pixelSize: 16; color: page.accent
                            }
                        }
                        onClicked: page.screen.showNotes = !page.screen.showNotes
                    }
                    Repeater {
                        model: page.screen.showNotes ? page.screen.notes : []
                        Text {
                            required property string modelData
                            width: notes.width
                            text: modelData
                            textFormat: Text.PlainText
                            color: "#98989d"
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Text { text: "故事题材（选填）"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }

            // One row when the six chips fit, else a grid of columns at least 56 wide.
            Flow {
                id: chips
                objectName: "genreChips"
                width: parent.width
                spacing: 5
                readonly property real rowWidth: 6 * 44 + 5 * 5
                readonly property bool oneRow: rowWidth <= width
                readonly property int columns: oneRow ? 6 : Math.max(1, Math.floor((width + 5) / (56 + 5)))
                Repeater {
                    model: page.screen.genres
                    Button {
                        required property string modelData
                        readonly property bool chosen: page.screen.genre === modelData
                        objectName: "genre_" + modelData
                        width: (chips.width - (chips.columns - 1) * chips.spacing) / chips.columns
                        topPadding: 7
                        bottomPadding: 7
                        Accessible.selected: chosen
                        background: Rectangle {
                            radius: 6
                            color: parent.chosen ? Qt.rgba(1, 0.82, 0.19, 0.18) : Qt.rgba(1, 1, 1, 0.12)
                        }
                        contentItem: Text {
                            text: modelData
                            textFormat: Text.PlainText
                            color: parent.chosen ? page.accent : "#ffffff"
                            font.pixelSize: 13
                            horizontalAlignment: Text.AlignHCenter
                        }
                        onClicked: page.screen.toggleGenre(modelData)
                    }
                }
            }

            Row {
                spacing: 4
                Text { text: "小说字数"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "必填"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 12 }
            }
            AppTextField {
                id: lengthField
                objectName: "lengthField"
                width: parent.width
                placeholderText: "目标字数"
                placeholderTextColor: "#6e6e73"
                inputMethodHints: Qt.ImhDigitsOnly
                color: "#ffffff"
                background: Rectangle { implicitHeight: 44; radius: 8; color: Qt.rgba(1, 1, 1, 0.09) }
                text: page.screen.length
                onTextChanged: if (text !== page.screen.length) page.screen.length = text
                Connections {
                    target: page.screen
                    function onLengthChanged() {
                        if (lengthField.text !== page.screen.length)
                            lengthField.text = page.screen.length
                    }
                }
            }

            FormsQuotePanel { objectName: "quotePanel"; width: parent.width; quote: page.screen.quote }
            FormsStartButton { width: parent.width }

            AppButton {
                objectName: "manuscriptLink"
                width: parent.width
                text: "本机故事手稿"
                onClicked: page.screen.openManuscript()
            }
        }
    }

    FormsSheet {
        objectName: "templateSheet"
        host: page
        visible: page.screen.templateField !== ""
        onDismissed: page.screen.closeTemplates()
        // Only the templates on screen get items: the service's list may be very long.
        body: ListView {
            id: templateList
            objectName: "templateList"
            clip: true
            spacing: 14
            boundsBehavior: Flickable.StopAtBounds
            model: page.screen.templates
            header: Item {
                width: templateList.width
                height: 28 + templateList.spacing
                Item {
                    x: 16
                    width: parent.width - 32
                    height: 28
                    Text { anchors.verticalCenter: parent.verticalCenter; text: page.screen.templateTitle; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                    SheetCloseButton {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: page.screen.closeTemplates()
                    }
                }
            }
            delegate: Item {
                id: row
                required property int index
                required property string label
                required property string text
                objectName: "template_" + index
                x: 16
                width: templateList.width - 32
                height: choice.height
                Button {
                    id: choice
                    width: parent.width
                    background: Rectangle { color: Qt.rgba(1, 1, 1, 0.06); radius: 8 }
                    // Sized as it is made (a positioner would size it a frame
                    // later), so the view places the rows where they end up.
                    contentItem: Item {
                        implicitHeight: labelText.implicitHeight + 4 + bodyText.implicitHeight
                        Text { id: labelText; width: parent.width; text: row.label; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 15; wrapMode: Text.Wrap }
                        Text { id: bodyText; y: labelText.implicitHeight + 4; width: parent.width; text: row.text; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13; wrapMode: Text.Wrap }
                    }
                    onClicked: page.screen.insertTemplate(row.index)
                }
            }
            footer: Item { width: 1; height: 32 }
        }
    }

    FormsSheet {
        objectName: "exampleSheet"
        host: page
        visible: page.screen.showExample
        onDismissed: page.screen.showExample = false
        body: Flickable {
            contentHeight: example.height + 32
            clip: true
            Column {
                id: example
                x: 16
                width: parent.width - 32
                spacing: 12
                Item {
                    width: parent.width
                    height: 28
                    Text { anchors.verticalCenter: parent.verticalCenter; text: "创作示例"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                    SheetCloseButton {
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
                AppButton {
                    objectName: "applyExample"
                    visible: page.screen.examplePrompt !== ""
                    text: "使用示例描述"
                    onClicked: page.screen.applyExample()
                }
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
            spacing: 12
            Item {
                width: parent.width - 32
                height: 28
                Text { anchors.verticalCenter: parent.verticalCenter; text: "新手教程"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                SheetCloseButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: page.screen.showTutorial = false
                }
            }
            Item {
                width: parent.width - 32
                height: 240
                Image {
                    id: tutorialImage
                    anchors.fill: parent
                    source: page.screen.tutorialImage
                    fillMode: Image.PreserveAspectFit
                    visible: status === Image.Ready
                }
                Text {
                    anchors.centerIn: parent
                    visible: tutorialImage.status !== Image.Ready
                    text: "请填写人物设定和故事描述"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15
                }
            }
        }
    }
}
