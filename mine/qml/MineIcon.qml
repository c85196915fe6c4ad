import QtQuick
import Pomelaro.Resources

// An icon by name: "profile_*" is an image asset stretched to the square,
// any other name a symbol at side - 2 in the accent colour.
Item {
    id: icon

    property string name
    property real side: 24
    readonly property bool isAsset: name.startsWith("profile_")

    width: side
    height: side

    Image {
        anchors.fill: parent
        visible: icon.isAsset
        source: icon.isAsset ? Assets.url(icon.name) : ""
        sourceSize: Qt.size(Math.ceil(icon.side * 3), Math.ceil(icon.side * 3))
        fillMode: Image.Stretch
        smooth: true
    }
    Text {
        anchors.centerIn: parent
        visible: !icon.isAsset
        text: icon.isAsset ? "" : Symbols.glyph(icon.name)
        textFormat: Text.PlainText
        font.family: Symbols.family
        font.pixelSize: icon.side - 2
        font.weight: Font.DemiBold
        color: Qt.rgba(1, 0.82, 0.19, 1)
    }
}
