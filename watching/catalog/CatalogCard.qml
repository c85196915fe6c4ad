import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// One grid card: the cover at 3:4 over a dark placeholder, the title and the caption.
AbstractButton {
    id: card

    property var film
    property string filmTitle
    property string caption

    implicitHeight: column.implicitHeight
    background: null

    contentItem: Column {
        id: column
        spacing: 4

        Rectangle {
            width: card.width
            height: card.width / 0.75
            radius: 6
            clip: true
            color: Qt.rgba(1, 1, 1, 0.12)

            FilmArtwork {
                anchors.fill: parent
                film: card.film
            }
        }
        Label {
            width: card.width
            text: card.filmTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 15
            font.weight: Font.Bold
            color: "#ffffff"
        }
        Label {
            width: card.width
            text: card.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            color: "#98989d"
        }
    }
}
