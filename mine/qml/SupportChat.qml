import QtQuick
import QtQuick.Controls
import Pomelaro.Mine
import Pomelaro.Resources

// The support conversation: bubbles, the status line and the input bar.
Rectangle {
    id: chat

    property SupportConversation conversation

    color: "#000000"

    ListView {
        id: messages
        objectName: "chatMessages"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: status.top
        anchors.margins: 16
        spacing: 10
        clip: true
        model: chat.conversation.messages
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property string content
            required property string time
            required property bool mine
            width: messages.width
            height: bubble.height

            Rectangle {
                id: bubble
                x: row.mine ? row.width - width : 0
                width: Math.min(Math.max(body.implicitWidth, stamp.implicitWidth) + 20, row.width - 30)
                height: column.height + 20
                radius: 10
                color: row.mine ? Qt.rgba(1, 0.58, 0, 0.23) : Qt.rgba(0.16, 0.16, 0.16, 1)

                Column {
                    id: column
                    x: 10
                    y: 10
                    width: bubble.width - 20
                    spacing: 3
                    Text {
                        id: body
                        width: parent.width
                        text: row.content
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: "#ffffff"
                    }
                    Text {
                        id: stamp
                        text: row.time
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: "#98989d"
                    }
                }
            }
        }
    }

    // The newest message comes into view whenever the last id changes.
    Connections {
        target: chat.conversation
        function onLastMessageIdChanged() {
            if (messages.count > 0)
                messages.positionViewAtEnd()
        }
    }

    Column {
        id: status
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: input.top
        spacing: 4
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: chat.conversation.loading
            running: visible
            width: 28
            height: 28
        }
        AbstractButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: chat.conversation.error.length > 0
            text: chat.conversation.errorLine
            contentItem: Text {
                text: chat.conversation.errorLine
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Qt.rgba(1, 0.82, 0.19, 1)
            }
            background: null
            onClicked: chat.conversation.retry()
        }
    }

    Row {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        padding: 16
        spacing: 10

        AppTextArea {
            width: input.width - 32 - 10 - send.width
            minLines: 1
            maxLines: 4
            value: chat.conversation.draft
            type: (text, cursor) => {
                chat.conversation.draft = text
                return cursor
            }
            area.objectName: "chatField"
            area.placeholderText: qsTr("请输入您的问题")
            area.color: "#ffffff"
            area.background: Rectangle { radius: 8; color: "#1c1c1e" }
        }
        Button {
            id: send
            objectName: "sendButton"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            text: qsTr("发送")
            enabled: chat.conversation.canSend
            onClicked: chat.conversation.send()
        }
    }
}
