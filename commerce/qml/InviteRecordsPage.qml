import QtQuick
import QtQuick.Controls
import Pomelaro.Commerce

// The invited friends and the rewards, in two sections; nothing to tap.
// The service decides how many rows there are, so only those on screen get
// items.
Rectangle {
    id: page

    property InviteRecordsView screen

    color: "#000000"

    ListView {
        id: list
        objectName: "recordsList"
        anchors.fill: parent
        clip: true
        spacing: 1
        boundsBehavior: Flickable.StopAtBounds
        model: page.screen.lines

        delegate: Rectangle {
            id: line
            required property string kind
            required property string text
            readonly property bool header: kind === "header"

            width: list.width
            // A row grows to hold its whole line on a narrow window.
            height: header ? headerLabel.implicitHeight : Math.max(44, rowLabel.implicitHeight + 22)
            color: header ? "transparent" : "#1c1c1e"

            Label {
                id: headerLabel
                visible: line.header
                width: parent.width
                leftPadding: 16
                topPadding: 16
                bottomPadding: 6
                text: line.header ? line.text : ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.bold: true
                color: "#98989d"
            }
            Label {
                id: rowLabel
                visible: !line.header
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: line.header ? "" : line.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: line.kind === "empty" ? "#98989d" : "#ffffff"
            }
        }

        footer: Item {
            width: list.width
            height: error.visible ? error.implicitHeight : 0
            Label {
                id: error
                objectName: "error"
                width: parent.width
                visible: page.screen.error !== ""
                padding: 16
                wrapMode: Text.Wrap
                text: page.screen.error
                textFormat: Text.PlainText
                color: "#ffffff"
            }
        }
    }
}
