import QtQuick
import QtQuick.Controls

// One order: its plan and amount, then its status and time. A tap checks it.
ItemDelegate {
    id: row

    property string title
    property string subtitle

    padding: 12
    background: Rectangle { color: row.down ? "#2c2c2e" : "#1c1c1e" }
    contentItem: Column {
        spacing: 4
        Label {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 16
            color: "#ffffff"
        }
        Label {
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: "#98989d"
        }
    }
}
