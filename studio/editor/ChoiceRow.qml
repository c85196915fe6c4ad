import QtQuick
import QtQuick.Controls
import Pomelaro.Studio

// A labelled row of choices, one of them selected: the editor's pickers.
Column {
    id: row

    property string label
    property var options: []
    property string selected
    property string suffix: ""
    signal chosen(string value)

    spacing: 8

    Label {
        text: row.label
        textFormat: Text.PlainText
        color: "#98989d"
        font.pixelSize: 13
    }

    Row {
        spacing: 8

        Repeater {
            model: row.options

            StudioButton {
                required property string modelData
                objectName: "choice_" + modelData
                text: modelData + row.suffix
                checkable: false
                highlighted: modelData === row.selected
                onClicked: row.chosen(modelData)
            }
        }
    }
}
