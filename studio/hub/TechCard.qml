import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Pomelaro.Resources
import Pomelaro.Studio

// One tool card: the remote card art when it has arrived, else the app's
// art for the card's texts, with the texts the card face asks for drawn in
// the bottom-leading corner. Sizes are in card units (width / 1008 wide,
// width / 490 in the grid).
AbstractButton {
    id: card

    property TechView hub
    property var cardData: ({})
    property bool wide: false
    readonly property real unit: width / (wide ? 1008 : 490)
    readonly property string key: cardData && cardData.key ? cardData.key : ""
    readonly property string titleText: cardData && cardData.title !== undefined ? cardData.title : ""
    readonly property string subtitleText: cardData && cardData.subtitle !== undefined ? cardData.subtitle : ""
    readonly property var face: hub && key !== "" ? hub.faceOf(key, titleText, subtitleText, remote.ready) : ({})

    Accessible.name: titleText
    background: null
    opacity: pressed ? 0.8 : 1
    onClicked: hub.openCard(key, titleText)

    contentItem: Rectangle {
        id: face
        radius: 9
        clip: true
        color: Qt.rgba(0.035, 0.035, 0.035, 1)
        // clip cuts to the bounding box only: the art is masked to the
        // rounded corners. The software renderer runs no shader effects:
        // there the corners are painted over in the page's colour instead.
        readonly property bool drawsShaders: GraphicsInfo.api !== GraphicsInfo.Software
        layer.enabled: drawsShaders
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: face.width
                height: face.height
                radius: face.radius
            }
        }

        Image {
            objectName: "cardArt"
            anchors.fill: parent
            visible: !remote.ready && !!card.face.art
            source: card.face.art ? Assets.url(card.face.art) : ""
            sourceSize.width: width * 2
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            verticalAlignment: Image.AlignTop
        }

        Image {
            objectName: "cardOverlay"
            width: parent.width
            height: 335 * card.unit
            visible: !remote.ready && !!card.face.overlayArt
            source: card.face.overlayArt ? Assets.url(card.face.overlayArt) : ""
            sourceSize.width: width * 2
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            verticalAlignment: Image.AlignTop
        }

        DisplayImage {
            id: remote
            anchors.fill: parent
            url: card.hub && card.hub.displayRevision >= -1 && card.key !== "" ? card.hub.cardImageUrl(card.key) : ""
        }

        // The card's box less its rounded face: the four corners alone.
        Shape {
            objectName: "cardCorners"
            anchors.fill: parent
            visible: !face.drawsShaders
            antialiasing: true
            ShapePath {
                strokeWidth: -1
                fillColor: face.color
                fillRule: ShapePath.OddEvenFill
                startX: 0; startY: 0
                PathLine { x: face.width; y: 0 }
                PathLine { x: face.width; y: face.height }
                PathLine { x: 0; y: face.height }
                PathLine { x: 0; y: 0 }
                PathMove { x: face.radius; y: 0 }
                PathLine { x: face.width - face.radius; y: 0 }
                PathArc { x: face.width; y: face.radius; radiusX: face.radius; radiusY: face.radius }
                PathLine { x: face.width; y: face.height - face.radius }
                PathArc { x: face.width - face.radius; y: face.height; radiusX: face.radius; radiusY: face.radius }
                PathLine { x: face.radius; y: face.height }
                PathArc { x: 0; y: face.height - face.radius; radiusX: face.radius; radiusY: face.radius }
                PathLine { x: 0; y: face.radius }
                PathArc { x: face.radius; y: 0; radiusX: face.radius; radiusY: face.radius }
            }
        }

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: (card.wide ? 32 : 19) * card.unit
            anchors.rightMargin: (card.wide ? 32 : 19) * card.unit
            anchors.bottomMargin: (card.wide ? 37 : 19) * card.unit
            spacing: (card.wide ? 14 : 8) * card.unit

            Label {
                width: parent.width
                visible: !!card.face.drawsTitle
                text: card.titleText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Math.max(1, (card.wide ? 76 : 50) * card.unit)
                font.bold: true
                color: palette.highlight
            }
            Label {
                width: parent.width
                visible: !!card.face.drawsSubtitle
                text: card.subtitleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: card.face.subtitleLines ? card.face.subtitleLines : 2
                font.pixelSize: Math.max(1, (card.wide ? 30 : 25) * card.unit)
                color: "#ffffff"
            }
        }
    }
}
