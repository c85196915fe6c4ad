import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pomelaro.Resources

// A labelled input box: symbol, field and an optional trailing control.
ColumnLayout {
    id: row

    property string label
    property string symbol
    property string placeholder
    property string value
    property bool secure: false
    property alias field: input
    property alias trailing: trailingHolder.data

    signal edited(string text)
    // Return or keypad Enter in the field.
    signal submitted()

    spacing: 8

    Label {
        text: row.label
        textFormat: Text.PlainText
        font.pixelSize: 15
        font.weight: Font.Medium
        color: "#ffffff"
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 26
        radius: 10
        color: Qt.rgba(0.12, 0.12, 0.12, 1)

        RowLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 13
            spacing: 10

            Text {
                text: Symbols.glyph(row.symbol)
                font.family: Symbols.family
                font.pixelSize: 20
                color: "#98989d"
            }

            AppTextField {
                id: input
                Layout.fillWidth: true
                padding: 0
                leftPadding: 0
                rightPadding: 0
                background: null
                text: row.value
                placeholderText: row.placeholder
                placeholderTextColor: "#6e6e73"
                color: "#ffffff"
                font.pixelSize: 16
                echoMode: row.secure ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextEdited: row.edited(text)
                onAccepted: row.submitted()
            }

            Item {
                id: trailingHolder
                visible: children.length > 0
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }
}
