import QtQuick
import QtQuick.Controls
import Pomelaro.Resources

// A list row: icon, title, a value on the right and a trailing symbol.
AbstractButton {
    id: row

    property string symbol
    property string value
    property string trailing: "chevron.right"
    property color titleColor: "#ffffff"
    default property alias accessory: extra.data

    width: parent ? parent.width : 0
    height: 46
    leftPadding: 16
    rightPadding: 16
    Accessible.name: text

    background: Rectangle {
        color: row.down ? "#2c2c2e" : "transparent"
        radius: 10
    }
    contentItem: Item {
        Row {
            id: lead
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Item {
                visible: row.symbol.length > 0
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.centerIn: parent
                    text: row.symbol.length > 0 ? Symbols.glyph(row.symbol) : ""
                    font.family: Symbols.family
                    font.pixelSize: 18
                    color: Qt.rgba(1, 0.82, 0.19, 1)
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                textFormat: Text.PlainText
                font.pixelSize: 16
                // Disabled, the title keeps its colour, dimmed: it still reads
                // as the same button, not as a field's grey hint.
                color: row.enabled ? row.titleColor : Qt.rgba(row.titleColor.r, row.titleColor.g, row.titleColor.b, 0.5)
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.value.length > 0
                width: Math.min(implicitWidth, row.width - lead.width - 90)
                text: row.value
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 15
                color: "#98989d"
            }
            Item {
                id: extra
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.trailing.length > 0
                text: row.trailing.length > 0 ? Symbols.glyph(row.trailing) : ""
                font.family: Symbols.family
                font.pixelSize: row.trailing === "chevron.right" ? 14 : 15
                color: row.trailing === "chevron.right" ? "#6e6e73" : "#98989d"
            }
        }
    }
}
