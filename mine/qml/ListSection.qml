import QtQuick

// One group of an inset list: an optional header above rounded rows.
Column {
    id: section

    property string header
    default property alias rows: body.data

    width: parent ? parent.width : 0
    spacing: 6

    Text {
        visible: section.header.length > 0
        leftPadding: 16
        text: section.header
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: "#98989d"
    }
    Rectangle {
        width: section.width
        height: body.height
        radius: 10
        color: "#1c1c1e"
        Column {
            id: body
            width: parent.width
        }
    }
}
