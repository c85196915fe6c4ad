import QtQuick
import Pomelaro.Resources

// The three upload samples: a clear face, a covered face, covered eyes.
Row {
    id: samples
    property real side: 60
    property bool symbolBadges: false

    readonly property var entries: [
        { art: "ai_example_clear", badge: "ai_example_ok", symbol: "checkmark", caption: "✓ 正面无遮挡", good: true },
        { art: "ai_example_hat", badge: "ai_example_no", symbol: "xmark", caption: "× 不能遮挡脸部", good: false },
        { art: "ai_example_glasses", badge: "ai_example_no", symbol: "xmark", caption: "× 不能遮挡眼睛", good: false }
    ]

    Repeater {
        model: samples.entries
        Item {
            required property var modelData
            required property int index
            width: samples.width / 3
            height: tile.height

            Column {
                id: tile
                spacing: 6
                x: index === 0 ? 0 : index === 1 ? (parent.width - width) / 2 : parent.width - width
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: samples.side
                    height: samples.side
                    Image {
                        anchors.fill: parent
                        source: Assets.url(modelData.art)
                        sourceSize: Qt.size(samples.side * 2, samples.side * 2)
                        fillMode: Image.PreserveAspectFit
                    }
                    Rectangle {
                        visible: samples.symbolBadges
                        width: 14
                        height: 14
                        radius: 7
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 2
                        color: modelData.good ? "#34c759" : "#ff3b30"
                        Text {
                            anchors.centerIn: parent
                            text: Symbols.glyph(modelData.symbol)
                            font.family: Symbols.family
                            font.pixelSize: 10
                            font.bold: true
                            color: "#000000"
                        }
                    }
                    Image {
                        visible: !samples.symbolBadges
                        width: 14
                        height: 14
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        source: Assets.url(modelData.badge)
                        sourceSize: Qt.size(28, 28)
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData.caption
                    textFormat: Text.PlainText
                    color: modelData.good ? "#34c759" : "#ff3b30"
                    font.pixelSize: 11
                }
            }
        }
    }
}
