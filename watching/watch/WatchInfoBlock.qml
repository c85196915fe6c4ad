import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// Title, summary, tags and the link to the drama or its episode list.
Column {
    id: info

    required property WatchView screen
    property color accent: "#ffd130"

    spacing: 5

    Text {
        width: info.width
        text: info.screen.filmTitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: "#ffffff"
    }

    AbstractButton {
        id: summary
        visible: info.screen.model.summary.length > 0
        width: info.width
        implicitHeight: summaryText.implicitHeight
        background: null
        onClicked: info.screen.toggleExpanded()
        contentItem: Row {
            spacing: 6
            Text {
                id: summaryText
                width: summary.width - toggle.implicitWidth - 6
                text: info.screen.model.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: info.screen.summaryLines
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "#ffffff"
            }
            Text {
                id: toggle
                text: info.screen.summaryToggleText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: info.accent
            }
        }
    }

    Text {
        width: info.width
        text: info.screen.tagsText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 11
        color: Qt.rgba(0.92, 0.92, 0.96, 0.8)
    }

    AbstractButton {
        id: link
        padding: 8
        onClicked: info.screen.dramaLink()
        background: Rectangle {
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.65)
        }
        contentItem: Row {
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: info.screen.linkText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#ffffff"
            }
            WatchSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: 13
            }
        }
    }
}
