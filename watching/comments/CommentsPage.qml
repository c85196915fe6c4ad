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
            model: page.screen ? page.screen.rows : []
            spacing: 12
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

            delegate: Column {
                id: row
                required property var modelData
                x: page.inset
                width: list.width - 2 * page.inset
                spacing: 6

                Label {
                    width: row.width
                    text: row.modelData.header
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: page.secondary
                }
                Label {
                    width: row.width
                    text: row.modelData.content
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: "#ffffff"
                }
                Repeater {
                    model: row.modelData.replies
                    delegate: Column {
                        id: reply
                        required property var modelData
                        x: page.inset
                        width: row.width - page.inset
                        spacing: 4

                        Label {
                            width: reply.width
                            text: reply.modelData.header
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: page.secondary
                        }
                        Label {
                            width: reply.width
                            text: reply.modelData.content
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: "#ffffff"
                        }
                    }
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
