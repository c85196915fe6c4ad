import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// The theater's featured film: a 150-high cover with its title at the bottom left.
AbstractButton {
    id: hero

    property var film
    property string filmTitle

    height: 150
    background: null

    contentItem: Rectangle {
        radius: 8
        clip: true
        color: Qt.rgba(1, 1, 1, 0.12)

        FilmArtwork {
            objectName: "heroArtwork"
            anchors.fill: parent
            film: hero.film
            // The card is far wider than the cover: keep the cover's subject.
            cropFocus: 0.38
        }
        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: Math.min(parent.width, heroTitle.implicitWidth + 20)
            height: heroTitle.implicitHeight + 20
            color: Qt.rgba(0, 0, 0, 0.55)

            Text {
                id: heroTitle
                anchors.centerIn: parent
                width: Math.min(implicitWidth, hero.width - 20)
                text: hero.filmTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: "#ffffff"
            }
        }
    }
}
