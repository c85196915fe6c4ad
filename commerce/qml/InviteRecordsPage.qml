import QtQuick
import QtQuick.Controls
import Pomelaro.Commerce

// The invited friends and the rewards, in two sections; nothing to tap.
Rectangle {
    id: page

    property InviteRecordsView screen

    color: "#000000"

    component Header: Label {
        width: parent ? parent.width : 0
        leftPadding: 16
        topPadding: 16
        bottomPadding: 6
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.bold: true
        color: "#98989d"
    }
    // A row grows to hold its whole line on a narrow window.
    component Row_: Rectangle {
        property alias text: rowLabel.text
        property color textColor: "#ffffff"
        width: parent ? parent.width : 0
        height: Math.max(44, rowLabel.implicitHeight + 22)
        color: "#1c1c1e"
        Label {
            id: rowLabel
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: parent.textColor
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true

        Column {
            id: content
            width: parent.width
            spacing: 1

            Header { objectName: "friendsHeader"; text: page.screen.friendsHeader }
            Repeater {
                model: page.screen.friendRows
                Row_ { text: modelData }
            }
            Header { objectName: "rewardsHeader"; text: page.screen.rewardsHeader }
            Row_ {
                visible: page.screen.showsNoRewards
                text: "暂无奖励记录"
                textColor: "#98989d"
            }
            Repeater {
                model: page.screen.rewardRows
                Row_ { text: modelData }
            }
            Label {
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
