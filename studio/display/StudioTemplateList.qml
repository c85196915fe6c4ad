import QtQuick
import QtQuick.Controls

// The prompt templates of a tool, in order: each a label (bold) over its
// text (small, secondary). `templates` is a list of {label, text}, as
// StudioDisplay.promptTemplates gives it. It draws no frame of its own.
Column {
    id: list

    property var templates: []
    property color textColor: "#ffffff"
    property color secondaryColor: "#98989d"

    spacing: 12

    Repeater {
        model: list.templates

        Column {
            required property var modelData
            width: list.width
            spacing: 3

            Label {
                width: parent.width
                text: modelData.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.bold: true
                color: list.textColor
            }
            Label {
                width: parent.width
                text: modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: list.secondaryColor
            }
        }
    }
}
