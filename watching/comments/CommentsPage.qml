import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pomelaro.Resources
import Pomelaro.Watching

// Lays out the comments sheet; CommentsView decides everything shown here.
Rectangle {
    id: page

    property CommentsView screen
    property color accent: "#ffd130"
    readonly property color secondary: "#98989d"
    readonly property int inset: 16

    color: "#1c1c1e"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title bar: inline title, "关闭" on the trailing side.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48

            Label {
                objectName: "commentsTitle"
                anchors.centerIn: parent
                width: parent.width - 2 * (closeButton.width + 16)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: page.screen ? page.screen.title : ""
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: "#ffffff"
            }
            Button {
                id: closeButton
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: qsTr("关闭")
                contentItem: Text {
                    text: closeButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    color: page.accent
                }
                background: null
                onClicked: if (page.screen) page.screen.close()
            }
        }

        ListView {
            id: list
            objectName: "commentsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Comments and their replies, one line each: only those on
            // screen get items, however many replies a comment has.
            model: page.screen ? page.screen.lines : null
            boundsBehavior: Flickable.StopAtBounds

            header: Item {
                width: list.width
                height: summaryLine.visible ? summaryLine.implicitHeight + 16 : 0
                Label {
                    id: summaryLine
                    objectName: "commentsSummary"
                    x: page.inset
                    y: 8
                    width: parent.width - 2 * page.inset
                    visible: page.screen ? page.screen.summaryVisible : false
                    text: page.screen ? page.screen.summary : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: page.secondary
                }
            }

            // A reply sits under its comment, inset, in smaller type;
            // comments stand 12 apart, replies 6 below what they follow.
            delegate: Item {
                id: row
                required property int index
                required property string header
                required property string content
                required property bool reply
                readonly property real gap: index === 0 ? 0 : (reply ? 6 : 12)
                x: page.inset + (reply ? page.inset : 0)
                width: list.width - 2 * page.inset - (reply ? page.inset : 0)
                // Sized as it is made, so the view places the lines where they end up.
                height: gap + headerText.implicitHeight + (reply ? 4 : 6) + contentText.implicitHeight

                Label {
                    id: headerText
                    y: row.gap
                    width: row.width
                    text: row.header
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: row.reply ? 11 : 12
                    color: page.secondary
                }
                Label {
                    id: contentText
                    y: headerText.y + headerText.implicitHeight + (row.reply ? 4 : 6)
                    width: row.width
                    text: row.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: row.reply ? 13 : 15
                    color: "#ffffff"
                }
            }

            footer: Column {
                width: list.width
                topPadding: 8
                bottomPadding: 8
                spacing: 8

                Button {
                    objectName: "loadMoreButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.screen ? page.screen.hasMore : false
                    enabled: page.screen ? !page.screen.loading : false
                    text: qsTr("加载更多")
                    onClicked: page.screen.loadMore()
                }
                Label {
                    objectName: "emptyLine"
                    x: page.inset
                    width: parent.width - 2 * page.inset
                    horizontalAlignment: Text.AlignHCenter
                    visible: text !== ""
                    text: page.screen ? page.screen.emptyText : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: page.secondary
                }
            }
        }

        Label {
            objectName: "statusLine"
            Layout.fillWidth: true
            Layout.leftMargin: page.inset
            Layout.rightMargin: page.inset
            visible: text !== ""
            text: page.screen ? page.screen.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: page.secondary
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: page.inset
            spacing: 8

            AppTextField {
                id: field
                objectName: "commentField"
                Layout.fillWidth: true
                placeholderText: page.screen ? page.screen.placeholder : ""
                text: page.screen ? page.screen.text : ""
                onTextEdited: if (page.screen) page.screen.text = text
            }
            Button {
                objectName: "sendButton"
                text: qsTr("发送")
                enabled: page.screen ? !page.screen.busy : false
                onClicked: page.screen.send()
            }
        }
    }
}
