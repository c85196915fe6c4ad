import QtQuick
import QtQuick.Controls

// The prompt templates of a tool, in order: each a label (bold) over its
// text (small, secondary). `model` is a StudioTemplateModel; only the rows
// on screen get items. It scrolls by itself, so whatever stands above the
// templates goes in its header. Rows are inset by `inset` on both sides.
ListView {
    id: list

    property color textColor: "#ffffff"
    property color secondaryColor: "#98989d"
    property real inset: 16

    spacing: 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    delegate: Column {
        required property int index
        required property string label
        required property string text

        objectName: "template_" + index
        x: list.inset
        width: list.width - 2 * list.inset
        spacing: 3

        Label {
            width: parent.width
            text: parent.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.bold: true
            color: list.textColor
        }
        Label {
            width: parent.width
            text: parent.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: list.secondaryColor
        }
    }
}
