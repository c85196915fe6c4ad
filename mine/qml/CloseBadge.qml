import QtQuick
import QtQuick.Controls
import Pomelaro.Resources

// The small round close button of the campaign banner and badge.
AbstractButton {
    id: close

    implicitWidth: 26
    implicitHeight: 26
    padding: 3
    text: qsTr("关闭推广")
    Accessible.name: text

    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 16
            height: 16
            radius: 8
            color: "#ffffff"
        }
        Text {
            anchors.centerIn: parent
            text: Symbols.glyph("xmark.circle.fill")
            textFormat: Text.PlainText
            font.family: Symbols.family
            font.pixelSize: 20
            color: Qt.rgba(0, 0, 0, 0.68)
        }
    }
    background: null
}
