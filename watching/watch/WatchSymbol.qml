import QtQuick
import Pomelaro.Resources

// One named symbol drawn with the icon font.
Text {
    property string name
    property int size: 25

    text: name.length > 0 ? Symbols.glyph(name) : ""
    textFormat: Text.PlainText
    font.family: Symbols.family
    font.pixelSize: size
    color: "#ffffff"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
