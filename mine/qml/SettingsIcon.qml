import QtQuick
import Pomelaro.Resources

// A row's symbol in its 20-point frame.
Item {
    property string name
    width: 20
    height: 20
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    Text {
        anchors.centerIn: parent
        text: Symbols.glyph(parent.name)
        font.family: Symbols.family
        font.pixelSize: 18
        color: Qt.rgba(1, 0.82, 0.19, 1)
    }
}
