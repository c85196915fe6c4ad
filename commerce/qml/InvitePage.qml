import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Commerce

// The invite screen: the poster in a scroll view under its own header bar,
// the note line and the two buttons. Layout only: InviteView decides.
Rectangle {
    id: page

    property InviteView screen
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    color: Qt.rgba(0.05, 0.05, 0.05, 1)

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: noteLine.visible ? noteLine.top : buttons.top
        clip: true
        contentWidth: width
        contentHeight: poster.visible ? poster.height : 0
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        PictureView {
            id: poster
            objectName: "invitePoster"
            width: scroller.width
            height: width * 1670 / 1080
            visible: page.screen.hasPoster
            image: page.screen.poster
            Accessible.name: page.screen.posterLabel
        }
    }

    Item {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44

        ToolButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            Accessible.name: "返回"
            background: null
            contentItem: Text {
                text: Symbols.glyph("chevron.left")
                font.family: Symbols.family
                font.pixelSize: 30
                color: "#ffffff"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: page.screen.dismiss()
        }
        Label {
            anchors.centerIn: parent
            text: "邀请好友"
            font.pixelSize: 20
            color: "#ffffff"
        }
        ToolButton {
            objectName: "recordsButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            background: null
            contentItem: Label {
                text: "邀请记录"
                font.pixelSize: 15
                color: "#ffffff"
            }
            onClicked: page.screen.openRecords()
        }
    }

    Label {
        id: noteLine
        objectName: "note"
        anchors.bottom: buttons.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        visible: page.screen.note !== ""
        topPadding: 2
        bottomPadding: 2
        text: page.screen.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: "#98989d"
    }

    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        x: 6
        width: parent.width - 12
        spacing: 10

        Button {
            objectName: "saveButton"
            width: (buttons.width - buttons.spacing) / 2
            height: 46
            enabled: page.screen.canSave
            text: "保存到相册"
            onClicked: page.screen.savePoster()
            background: Rectangle { radius: 7; color: Qt.rgba(0.12, 0.12, 0.12, 1) }
            contentItem: Label {
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                color: parent.enabled ? "#ffffff" : "#6e6e73"
            }
        }
        Button {
            objectName: "copyButton"
            width: (buttons.width - buttons.spacing) / 2
            height: 46
            text: page.screen.copyButtonLabel
            onClicked: page.screen.copyOrLoad()
            background: Rectangle { radius: 7; color: page.accent }
            contentItem: Label {
                text: parent.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                font.bold: true
                color: "#000000"
            }
        }
    }
}
