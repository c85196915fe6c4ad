import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.StudioForms

// The price, time and balance panel: two rows side by side.
Rectangle {
    id: panel

    required property StudioQuote quote
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    implicitHeight: rows.implicitHeight + 20
    radius: 9
    border.color: Qt.rgba(1, 0.82, 0.19, 0.65)
    border.width: 0.7
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(0.32, 0.26, 0.10, 1) }
        GradientStop { position: 1; color: Qt.rgba(0.12, 0.12, 0.12, 1) }
    }

    component QuoteRow: Column {
        property string icon
        property string line
        property color lineColor
        property string footnote
        spacing: 7
        Row {
            spacing: 3
            Image {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                source: Assets.url(parent.parent.icon)
                sourceSize: Qt.size(32, 32)
            }
            Text {
                text: parent.parent.line
                textFormat: Text.PlainText
                color: parent.parent.lineColor
                font.pixelSize: 15
            }
        }
        Text {
            width: parent.width
            text: parent.footnote
            textFormat: Text.PlainText
            color: "#98989d"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    Row {
        id: rows
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 6

        QuoteRow {
            objectName: "quoteCost"
            width: (rows.width - rows.spacing) / 2
            icon: "ai_image_coin"
            line: panel.quote ? panel.quote.costLine : ""
            lineColor: panel.accent
            footnote: panel.quote ? panel.quote.balance : ""
        }
        QuoteRow {
            objectName: "quoteTime"
            width: (rows.width - rows.spacing) / 2
            icon: "ai_image_clock"
            line: panel.quote ? panel.quote.timeLine : ""
            lineColor: "#ffffff"
            footnote: panel.quote ? panel.quote.note : ""
        }
    }
}
