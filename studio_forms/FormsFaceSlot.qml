import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.StudioForms

// One media slot: title, the picker tile with its preview or placeholder,
// the duration caption of a video, the remove button and the refusal text.
Rectangle {
    id: card

    required property FaceSlot slot

    implicitHeight: content.implicitHeight + 16
    radius: 9
    color: Qt.rgba(0.08, 0.08, 0.08, 1)

    Column {
        id: content
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 8

        Row {
            spacing: 2
            Text { text: card.slot.title; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15; font.bold: true }
            Text { text: "*"; textFormat: Text.PlainText; color: "#ff3b30"; font.pixelSize: 15 }
        }

        Item {
            width: parent.width
            height: width / 0.75

            Button {
                objectName: card.slot.source ? "sourcePicker" : "targetPicker"
                anchors.fill: parent
                padding: 0
                Accessible.name: "选择" + card.slot.title
                background: Rectangle { color: Qt.rgba(0.12, 0.12, 0.12, 1); radius: 8 }
                contentItem: Item {
                    clip: true
                    PictureView {
                        anchors.fill: parent
                        visible: card.slot.hasPreview
                        image: card.slot.preview
                    }
                    Column {
                        visible: !card.slot.hasPreview
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 7
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: 36
                            width: 36
                            source: Assets.url(card.slot.placeholderIcon)
                            sourceSize: Qt.size(72, 72)
                            fillMode: Image.PreserveAspectFit
                        }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: Symbols.glyph("plus"); font.family: Symbols.family; font.pixelSize: 26; color: "#ffffff" }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "选择素材"; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 15 }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: card.slot.hint
                            textFormat: Text.PlainText
                            color: "#98989d"
                            font.pixelSize: 10
                            wrapMode: Text.Wrap
                        }
                    }
                    Rectangle {
                        objectName: "durationCaption"
                        visible: card.slot.durationCaption !== ""
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: caption.implicitWidth + 8
                        height: caption.implicitHeight + 8
                        color: Qt.rgba(0, 0, 0, 0.7)
                        Text { id: caption; anchors.centerIn: parent; text: card.slot.durationCaption; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 11 }
                    }
                }
                onClicked: card.slot.picker.present()
            }

            Button {
                visible: card.slot.hasPreview
                anchors.right: parent.right
                anchors.top: parent.top
                padding: 8
                Accessible.name: "移除" + card.slot.title
                background: null
                // "xmark.circle.fill": a white cross on a black disc.
                contentItem: Item {
                    implicitWidth: 24; implicitHeight: 24
                    Rectangle { anchors.centerIn: parent; width: 12; height: 12; radius: 6; color: "#ffffff" }
                    Text { anchors.centerIn: parent; text: Symbols.glyph("xmark.circle.fill"); font.family: Symbols.family; font.pixelSize: 24; color: "#000000" }
                }
                onClicked: card.slot.reset()
            }
        }

        Text {
            visible: card.slot.message !== ""
            width: parent.width
            text: card.slot.message
            textFormat: Text.PlainText
            color: "#ff3b30"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
}
