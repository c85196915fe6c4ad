import QtQuick
import QtQuick.Controls

// A horizontal row of text chips, 18 apart; the selected one in the accent.
// `chips` holds strings or {id, title} objects.
ListView {
    id: row

    property var chips: []
    property string selected
    property color accent: "#ffd130"

    signal chosen(string key)

    orientation: ListView.Horizontal
    spacing: 18
    height: 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: chips

    delegate: AbstractButton {
        id: chip

        readonly property string key: typeof modelData === "string" ? modelData : modelData.id
        readonly property string label: typeof modelData === "string" ? modelData : modelData.title

        height: row.height
        implicitWidth: chipText.implicitWidth
        background: null
        contentItem: Text {
            id: chipText
            text: chip.label
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 15
            color: chip.key === row.selected ? row.accent : "#ffffff"
        }
        onClicked: row.chosen(chip.key)
    }
}
