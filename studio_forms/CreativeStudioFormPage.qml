import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Studio
import Pomelaro.StudioForms

// The poster and motion form. Layout only; CreativeStudioForm decides.
Rectangle {
    id: page

    property CreativeStudioForm screen
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)
    readonly property color panel: Qt.rgba(0.085, 0.085, 0.085, 1)
    readonly property color stroke: Qt.rgba(0.21, 0.21, 0.21, 1)

    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(0.06, 0.09, 0.15, 1) }
        GradientStop { position: 0.5; color: "#000000" }
        GradientStop { position: 1; color: "#000000" }
    }

    Flickable {
        id: scroll
        objectName: "formScroll"
        anchors.fill: parent
        contentHeight: column.height + 16
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 14
            y: 8
            width: scroll.width - 28
            spacing: 14

            // Toolbar item of the navigation bar.
            Item {
                width: parent.width
                height: 22
                Button {
                    objectName: "showWorks"
                    anchors.right: parent.right
                    flat: true
                    padding: 0
                    contentItem: Text { text: "我的作品"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 15 }
                    background: null
                    onClicked: page.screen.showWorks()
                }
            }

            Column {
                visible: page.screen.poster
                width: parent.width
                spacing: 5
                Text { text: "用文字描绘你的画面"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 20; font.bold: true }
                Text { text: "描述主体、场景或风格，让灵感变成图片"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13 }
            }

            // Photo row: the picker and the tutorial tile.
            Row {
                id: photoRow
                width: parent.width
                spacing: 8
                readonly property real tileWidth: (width - spacing) / 2

                Item {
                    width: photoRow.tileWidth
                    height: width / 0.75
                    Button {
                        objectName: "photoPicker"
                        anchors.fill: parent
                        padding: 0
                        Accessible.name: page.screen.poster ? "上传参考图片（选填）" : "上传参考图片"
                        background: Rectangle { color: page.panel; radius: 9 }
                        contentItem: Item {
                            clip: true
                            PictureView {
                                anchors.fill: parent
                                visible: page.screen.hasImage
                                image: page.screen.image
                            }
                            Column {
                                visible: !page.screen.hasImage
                                anchors.centerIn: parent
                                spacing: 8
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: Symbols.glyph("plus"); font.family: Symbols.family; font.pixelSize: 28; color: "#ffffff"
                                }
                                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "点击上传图片"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    horizontalAlignment: Text.AlignHCenter
                                    text: "支持 JPG、PNG\n单张 ≤ 5 MB"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 12
                                }
                            }
                            Rectangle {
                                visible: page.screen.poster && !page.screen.hasImage
                                x: 6
                                y: 6
                                width: badge.implicitWidth + 8
                                height: badge.implicitHeight + 8
                                color: Qt.rgba(0, 0, 0, 0.7)
                                Text { id: badge; anchors.centerIn: parent; text: "选填"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 11 }
                            }
                        }
                        onClicked: page.screen.picker.present()
                    }
                    Button {
                        objectName: "removePhoto"
                        visible: page.screen.hasImage
                        anchors.right: parent.right
                        anchors.top: parent.top
                        padding: 8
                        Accessible.name: "移除参考图片"
                        background: null
                        // "xmark.circle.fill": a white cross on a black disc.
                        contentItem: Item {
                            implicitWidth: 24; implicitHeight: 24
                            Rectangle { anchors.centerIn: parent; width: 12; height: 12; radius: 6; color: "#ffffff" }
                            Text { anchors.centerIn: parent; text: Symbols.glyph("xmark.circle.fill"); font.family: Symbols.family; font.pixelSize: 24; color: "#000000" }
                        }
                        onClicked: page.screen.removePhoto()
                    }
                }

                Button {
                    objectName: "tutorialTile"
                    width: photoRow.tileWidth
                    height: width / 0.75
                    padding: 0
                    Accessible.name: "新手教程"
                    background: Rectangle { color: page.panel; radius: 9 }
                    contentItem: Item {
                        clip: true
                        Image {
                            id: tutorialServer
                            anchors.fill: parent
                            source: page.screen.tutorialImage
                            fillMode: Image.PreserveAspectFit
                            visible: status === Image.Ready
                        }
                        Image {
                            anchors.fill: parent
                            visible: tutorialServer.status !== Image.Ready
                            source: Assets.url(page.screen.tutorialArt)
                            sourceSize: Qt.size(width * 2, height * 2)
                            fillMode: Image.PreserveAspectFit
                        }
                    }
                    onClicked: page.screen.showTutorial = true
                }
            }

            Text {
                objectName: "uploadError"
                visible: page.screen.uploadError !== ""
                width: parent.width
                text: page.screen.uploadError
                textFormat: Text.PlainText
                color: "#ff3b30"
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            // Poster: prompt before the guidance; motion: after it.
            Loader { width: parent.width; sourceComponent: page.screen.poster ? promptSection : guidance }
            Loader { width: parent.width; sourceComponent: page.screen.poster ? guidance : promptSection }

            Column {
                width: parent.width
                spacing: 8
                visible: page.screen.poster
                Row {
                    spacing: 4
                    Text { text: "图片比例"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                    Text { anchors.baseline: parent.children[0].baseline; text: "必填"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 12 }
                }
                Row {
                    id: ratioRow
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: page.screen.ratioOptions
                        Button {
                            required property string modelData
                            objectName: "ratio_" + modelData
                            width: (ratioRow.width - 2 * ratioRow.spacing) / 3
                            height: 66
                            checkable: false
                            Accessible.selected: page.screen.ratio === modelData
                            background: Rectangle {
                                color: page.panel
                                radius: 8
                                border.width: 1
                                border.color: page.screen.ratio === modelData ? page.accent : page.stroke
                            }
                            contentItem: Column {
                                spacing: 8
                                topPadding: 8
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    color: "#ffffff"
                                    width: modelData === "竖版" ? 15 : 25
                                    height: modelData === "横版" ? 15 : 25
                                }
                                Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 12 }
                            }
                            onClicked: page.screen.selectRatio(modelData)
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                visible: !page.screen.poster
                Text { text: "视频时长"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                Row {
                    id: durationRow
                    width: parent.width
                    spacing: 9
                    Repeater {
                        model: page.screen.durationOptions
                        Button {
                            required property var modelData
                            readonly property bool chosen: page.screen.seconds === modelData
                            objectName: "duration_" + modelData
                            width: (durationRow.width - 2 * durationRow.spacing) / 3
                            height: 35
                            Accessible.selected: chosen
                            background: Rectangle {
                                color: Qt.rgba(0.12, 0.12, 0.12, 1)
                                radius: 8
                                border.width: 0.7
                                border.color: parent.chosen ? page.accent : page.stroke
                            }
                            contentItem: Text {
                                text: modelData + " 秒"
                                textFormat: Text.PlainText
                                color: parent.chosen ? page.accent : "#98989d"
                                font.pixelSize: 15
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: page.screen.selectSeconds(modelData)
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                bottomPadding: 10
                FormsQuotePanel { objectName: "quotePanel"; width: parent.width; quote: page.screen.quote }
                FormsStartButton { width: parent.width }
            }
        }
    }

    Component {
        id: promptSection
        Rectangle {
            readonly property bool card: !page.screen.poster
            implicitHeight: promptColumn.implicitHeight + (card ? 20 : 0)
            color: card ? page.panel : "transparent"
            radius: 9
            Column {
                id: promptColumn
                x: parent.card ? 10 : 0
                y: parent.card ? 10 : 0
                width: parent.width - (parent.card ? 20 : 0)
                spacing: 7
                Item {
                    width: parent.width
                    height: 22
                    Row {
                        spacing: 4
                        anchors.verticalCenter: parent.verticalCenter
                        Image {
                            visible: !page.screen.poster
                            width: 16; height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            source: Assets.url("ai_video_prompt_icon")
                            sourceSize: Qt.size(32, 32)
                        }
                        Text { text: page.screen.poster ? "画面描述" : "视频内容描述"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.screen.poster ? "必填" : "*"
                            textFormat: Text.PlainText
                            color: page.screen.poster ? page.accent : "#ff3b30"
                            font.pixelSize: page.screen.poster ? 12 : 17
                        }
                    }
                    Button {
                        objectName: "openSuggestions"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 0
                        background: null
                        contentItem: Row {
                            spacing: 2
                            Image { width: 14; height: 14; anchors.verticalCenter: parent.verticalCenter; source: Assets.url("ai_image_wand"); sourceSize: Qt.size(28, 28) }
                            Text { text: "提示词优化"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 12 }
                            Image { width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter; source: Assets.url("ai_image_chevron_right"); sourceSize: Qt.size(24, 24) }
                        }
                        onClicked: page.screen.openSuggestions()
                    }
                }
                Rectangle {
                    width: parent.width
                    height: promptBox.implicitHeight + 20
                    radius: 8
                    color: page.screen.poster ? page.panel : Qt.rgba(0.105, 0.105, 0.105, 1)
                    Column {
                        id: promptBox
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 4
                        AppTextArea {
                            width: parent.width
                            minLines: 3
                            maxLines: 6
                            value: page.screen.prompt
                            type: (text, cursor) => page.screen.typePrompt(text, cursor)
                            area.objectName: "promptField"
                            area.placeholderText: page.screen.poster ? "请输入画面描述" : "例如：人物微笑着缓缓转身，微风吹动头发，镜头逐渐拉近"
                            area.placeholderTextColor: "#6e6e73"
                            area.color: "#ffffff"
                            area.leftPadding: 0
                            area.rightPadding: 0
                            area.topPadding: 0
                            area.bottomPadding: 0
                            area.background: null
                        }
                        Item {
                            width: parent.width
                            height: 16
                            Button {
                                objectName: "clearPrompt"
                                visible: !page.screen.poster
                                padding: 0
                                background: null
                                contentItem: Text { text: "清空"; textFormat: Text.PlainText; color: "#ff3b30"; font.pixelSize: 12 }
                                onClicked: page.screen.clearPrompt()
                            }
                            Text {
                                objectName: "promptCounter"
                                anchors.right: parent.right
                                text: page.screen.counter
                                textFormat: Text.PlainText
                                color: "#98989d"
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: guidance
        Column {
            spacing: 14
            Button {
                objectName: "examplesButton"
                width: parent.width
                padding: 12
                background: Rectangle { color: Qt.rgba(1, 0.82, 0.19, 0.10); radius: 9 }
                contentItem: Item {
                    implicitHeight: 20
                    Row {
                        spacing: 6
                        anchors.verticalCenter: parent.verticalCenter
                        Text { text: Symbols.glyph("photo.on.rectangle"); font.family: Symbols.family; font.pixelSize: 18; color: page.accent }
                        Text { text: "生成效果示例"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 15 }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: Symbols.glyph("chevron.right"); font.family: Symbols.family; font.pixelSize: 18; color: page.accent
                    }
                }
                onClicked: page.screen.showExamples = true
            }
            Rectangle {
                width: parent.width
                height: notes.implicitHeight + 24
                color: page.panel
                radius: 9
                Column {
                    id: notes
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12
                    Button {
                        objectName: "notesHeader"
                        width: parent.width
                        padding: 0
                        background: null
                        contentItem: Item {
                            implicitHeight: 22
                            Row {
                                spacing: 6
                                anchors.verticalCenter: parent.verticalCenter
                                Text { text: Symbols.glyph("exclamationmark.circle"); font.family: Symbols.family; font.pixelSize: 18; color: "#ffffff" }
                                Text { text: "注意事项"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph(page.screen.notesExpanded ? "chevron.up" : "chevron.down")
                                font.family: Symbols.family; font.pixelSize: 18; color: "#98989d"
                            }
                        }
                        onClicked: page.screen.toggleNotes()
                    }
                    Rectangle { visible: page.screen.notesExpanded; width: parent.width; height: 1; color: "#2c2c2e" }
                    Repeater {
                        model: page.screen.notesExpanded ? page.screen.notesLines : []
                        Text {
                            required property string modelData
                            required property int index
                            width: notes.width
                            text: (index + 1) + ". " + modelData
                            textFormat: Text.PlainText
                            color: "#98989d"
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                    Text {
                        visible: page.screen.notesExpanded
                        topPadding: 14
                        text: "上传示例"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 13
                    }
                    FormsNotesSamples {
                        visible: page.screen.notesExpanded
                        width: parent.width
                        side: 60
                    }
                }
            }
        }
    }

    FormsSheet {
        objectName: "examplesSheet"
        host: page
        rest: 0.65
        visible: page.screen.showExamples
        onDismissed: page.screen.closeExamples()
        body: Flickable {
            contentHeight: examples.height + 36
            clip: true
            Column {
                id: examples
                x: 18
                y: 18
                width: parent.width - 36
                spacing: 15
                Item {
                    width: parent.width
                    height: 28
                    Text { anchors.centerIn: parent; text: "生成效果示例"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                    Button {
                        objectName: "closeExamples"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        padding: 6
                        Accessible.name: "关闭"
                        background: null
                        contentItem: Text { text: Symbols.glyph("xmark"); font.family: Symbols.family; font.pixelSize: 18; color: "#ffffff" }
                        onClicked: page.screen.closeExamples()
                    }
                }
                Row {
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        width: (parent.width - 8) / 2
                        height: width / 0.75
                        color: page.panel
                        clip: true
                        Image {
                            anchors.fill: parent
                            source: Assets.url(page.screen.exampleInputArt)
                            sourceSize: Qt.size(width * 2, height * 2)
                            fillMode: Image.PreserveAspectFit
                        }
                        Rectangle {
                            x: 6
                            y: parent.height - height - 6
                            width: inputCaption.implicitWidth + 10
                            height: inputCaption.implicitHeight + 10
                            color: Qt.rgba(0, 0, 0, 0.75)
                            Text { id: inputCaption; anchors.centerIn: parent; text: page.screen.exampleInputCaption; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 11 }
                        }
                    }
                    Rectangle {
                        width: (parent.width - 8) / 2
                        height: width / 0.75
                        color: page.panel
                        clip: true
                        Image {
                            id: resultImage
                            anchors.fill: parent
                            source: page.screen.exampleImage
                            fillMode: Image.PreserveAspectFit
                            visible: status === Image.Ready
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: resultImage.status !== Image.Ready
                            text: "暂无结果预览"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13
                        }
                    }
                }
                Text { text: "示例描述"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                Text { width: parent.width; text: page.screen.examplePrompt; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15; wrapMode: Text.Wrap }
                Item {
                    width: parent.width
                    height: 36
                    Button {
                        objectName: "applyExample"
                        anchors.right: parent.right
                        text: "使用示例描述"
                        onClicked: page.screen.applyExample()
                    }
                }
            }
        }
    }

    FormsSheet {
        objectName: "tutorialSheet"
        host: page
        rest: 0.75
        visible: page.screen.showTutorial
        onDismissed: page.screen.closeTutorial()
        body: Column {
            padding: 16
            spacing: 12
            Item {
                width: parent.width - 32
                height: 28
                Text { anchors.verticalCenter: parent.verticalCenter; text: "新手教程"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17; font.bold: true }
                SheetCloseButton {
                    objectName: "closeTutorial"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: page.screen.closeTutorial()
                }
            }
            Item {
                width: parent.width - 32
                height: width / 0.75
                Image {
                    id: tutorialBig
                    anchors.fill: parent
                    source: page.screen.tutorialImage
                    fillMode: Image.PreserveAspectFit
                    visible: status === Image.Ready
                }
                Image {
                    anchors.fill: parent
                    visible: tutorialBig.status !== Image.Ready
                    source: Assets.url(page.screen.tutorialArt)
                    sourceSize: Qt.size(width * 2, height * 2)
                    fillMode: Image.PreserveAspectFit
                }
            }
        }
    }

    // "选择描述提示": one action per suggestion.
    FormsSheet {
        objectName: "suggestionsDialog"
        host: page
        rest: 0.45
        visible: page.screen.showSuggestions
        onDismissed: page.screen.showSuggestions = false
        // Only the suggestions on screen get items: the service's list may be very long.
        body: ListView {
            id: suggestionList
            objectName: "suggestionList"
            clip: true
            spacing: 8
            boundsBehavior: Flickable.StopAtBounds
            model: page.screen.suggestions
            header: Item {
                width: suggestionList.width
                height: suggestionsTitle.implicitHeight + suggestionList.spacing
                Text { id: suggestionsTitle; x: 16; width: parent.width - 32; horizontalAlignment: Text.AlignHCenter; text: "选择描述提示"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 13 }
            }
            delegate: Item {
                id: suggestion
                required property int index
                required property string label
                required property string text
                objectName: "suggestion_" + index
                x: 16
                width: suggestionList.width - 32
                height: action.height
                Button {
                    id: action
                    width: parent.width
                    contentItem: Text {
                        text: suggestion.label
                        textFormat: Text.PlainText
                        color: page.accent
                        font.pixelSize: 15
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    background: Rectangle { color: "#2c2c2e"; radius: 10 }
                    onClicked: {
                        page.screen.appendSuggestion(suggestion.text)
                        page.screen.showSuggestions = false
                    }
                }
            }
            footer: Item { width: 1; height: 20 }
        }
    }

    PhotoPickerPanel { picker: page.screen.picker }
}
