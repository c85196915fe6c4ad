import QtQuick
import QtQuick.Controls
import Pomelaro.Mine
import Pomelaro.Resources

// The named profile pages; the support chat fills the whole page.
Rectangle {
    id: page

    property ProfileDestination screen
    readonly property int kind: screen.kind

    color: "#000000"

    Loader {
        anchors.fill: parent
        active: page.kind === ProfileDestination.Support
        sourceComponent: SupportChat { conversation: page.screen.chat }
    }

    component MessageRow: Text {
        objectName: "messageRow"
        visible: page.screen.message.length > 0
        leftPadding: 16
        text: page.screen.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: "#98989d"
    }

    // "消息": the service decides how many notices there are, so only the
    // rows on screen get items; the rest of the page rides in the footer.
    ListView {
        id: noticeList
        objectName: "noticeList"
        visible: page.kind === ProfileDestination.Notices
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: page.screen.notices

        header: Item {
            width: noticeList.width
            height: 16 + sectionTitle.implicitHeight + 6
            Text {
                id: sectionTitle
                x: 32
                y: 16
                text: page.screen.sectionTitle
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#98989d"
            }
        }

        delegate: Item {
            id: notice
            required property int index
            required property string title
            required property string text
            x: 16
            width: noticeList.width - 32
            // Sized as it is made, so the view places the rows where they end up.
            height: noticeTitle.implicitHeight + 4 + noticeText.implicitHeight + 28

            // One rounded group: only its first and last rows round their corners.
            Rectangle { anchors.fill: parent; radius: 10; color: "#1c1c1e" }
            Rectangle { visible: notice.index > 0; width: parent.width; height: parent.height / 2; color: "#1c1c1e" }
            Rectangle {
                visible: notice.index < noticeList.count - 1
                y: parent.height / 2
                width: parent.width
                height: parent.height / 2
                color: "#1c1c1e"
            }
            Text {
                id: noticeTitle
                x: 14
                y: 14
                width: parent.width - 28
                text: notice.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.weight: Font.Bold
                color: "#ffffff"
            }
            Text {
                id: noticeText
                x: 14
                y: noticeTitle.y + noticeTitle.implicitHeight + 4
                width: parent.width - 28
                text: notice.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: "#d1d1d6"
            }
        }

        footer: Column {
            x: 16
            width: noticeList.width - 32
            topPadding: noticeList.count > 0 ? 20 : 0
            bottomPadding: 16
            spacing: 20

            Rectangle {
                visible: noticeList.count === 0
                width: parent.width
                height: fallback.implicitHeight
                radius: 10
                color: "#1c1c1e"
                Text {
                    id: fallback
                    width: parent.width
                    padding: 14
                    text: page.screen.fallbackNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    color: "#ffffff"
                }
            }
            ListSection {
                SettingsRow {
                    objectName: "supportRow"
                    text: qsTr("客服消息")
                    onClicked: page.screen.openSupport()
                }
            }
            MessageRow { width: parent.width }
        }
    }

    Flickable {
        id: scroll
        visible: page.kind !== ProfileDestination.Support && page.kind !== ProfileDestination.Notices
        anchors.fill: parent
        contentHeight: list.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: list
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 20

            // "账号凭证"
            ListSection {
                visible: page.kind === ProfileDestination.Credentials
                header: page.screen.sectionTitle
                SettingsRow { text: qsTr("账号"); value: page.screen.username; trailing: "" }
                SettingsRow { text: qsTr("用户 ID"); value: page.screen.publicID; trailing: "" }
                SettingsRow { text: qsTr("邀请码"); value: page.screen.inviteCode; trailing: "" }
                SettingsRow {
                    objectName: "copyAccountInfo"
                    text: qsTr("复制账号信息")
                    trailing: "doc.on.doc"
                    titleColor: Qt.rgba(1, 0.82, 0.19, 1)
                    enabled: page.screen.canCopy
                    onClicked: page.screen.copyAccountInfo()
                }
            }

            // "填写邀请码" and "填写兑换码"
            ListSection {
                visible: page.kind === ProfileDestination.InviteCode || page.kind === ProfileDestination.RedeemCode
                header: page.screen.sectionTitle
                AppTextField {
                    objectName: "codeField"
                    width: parent.width
                    height: 46
                    leftPadding: 16
                    rightPadding: 16
                    placeholderText: page.screen.placeholder
                    text: page.screen.code
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    color: "#ffffff"
                    background: null
                    onTextEdited: page.screen.code = text
                }
                Rectangle { width: parent.width - 16; x: 16; height: 1; color: "#2c2c2e" }
                SettingsRow {
                    objectName: "submitCode"
                    text: page.screen.submitTitle
                    trailing: ""
                    titleColor: Qt.rgba(1, 0.82, 0.19, 1)
                    enabled: page.screen.canSubmit
                    onClicked: page.screen.submitCode()
                }
            }

            // The about page.
            ListSection {
                visible: page.kind === ProfileDestination.About
                SettingsRow { text: qsTr("应用"); value: qsTr("柚岚短剧"); trailing: "" }
                SettingsRow { text: qsTr("版本"); value: page.screen.aboutVersion; trailing: "" }
                SettingsRow { text: qsTr("服务域名"); value: page.screen.aboutHost; trailing: "" }
                SettingsRow {
                    text: qsTr("帮助客服")
                    titleColor: Qt.rgba(1, 0.82, 0.19, 1)
                    onClicked: page.screen.openSupport()
                }
            }

            MessageRow { width: parent.width }
        }
    }
}
