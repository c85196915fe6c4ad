import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Mine

// "设置": four grouped sections, the sign-out confirmation and the alert.
Rectangle {
    id: page

    property AccountSettings screen

    color: "#000000"

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: list.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: list
            x: 16
            y: 16
            width: scroll.width - 32
            spacing: 20

            ListSection {
                header: qsTr("账号资料")
                SettingsRow {
                    objectName: "row_头像"
                    symbol: "person.crop.circle"
                    text: qsTr("头像")
                    AccountAvatar {
                        width: 35
                        height: 35
                        key: page.screen.avatarKey
                    }
                    onClicked: page.screen.activate(text)
                }
                SettingsRow { objectName: "row_昵称"; symbol: "pencil"; text: qsTr("昵称"); value: page.screen.nickname; onClicked: page.screen.activate(text) }
                SettingsRow {
                    objectName: "row_用户 ID"
                    symbol: "number"
                    text: qsTr("用户 ID")
                    value: page.screen.userIDValue
                    trailing: "doc.on.doc"
                    onClicked: page.screen.activate(text)
                }
                SettingsRow { objectName: "row_简介"; symbol: "text.alignleft"; text: qsTr("简介"); value: page.screen.bio; onClicked: page.screen.activate(text) }
            }

            ListSection {
                header: qsTr("账号与安全")
                SettingsRow { objectName: "row_绑定手机"; symbol: "iphone"; text: qsTr("绑定手机"); value: page.screen.phoneValue; onClicked: page.screen.activate(text) }
                SettingsRow { objectName: "row_绑定邮箱"; symbol: "envelope"; text: qsTr("绑定邮箱"); value: page.screen.emailValue; onClicked: page.screen.activate(text) }
                SettingsRow { symbol: "person.text.rectangle"; text: qsTr("账号凭证"); onClicked: page.screen.activate(text) }
                SettingsRow { symbol: "key"; text: qsTr("账号找回"); onClicked: page.screen.activate(text) }
            }

            ListSection {
                header: qsTr("播放与应用")
                Item {
                    width: parent.width
                    height: 46
                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        SettingsIcon { name: "play.rectangle.on.rectangle" }
                        Text { text: qsTr("自动连播下一集"); font.pixelSize: 16; color: "#ffffff" }
                    }
                    AppSwitch {
                        objectName: "autoplaySwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: page.screen.autoplay
                        onToggled: page.screen.autoplay = checked
                    }
                }
                Item {
                    width: parent.width
                    height: 46
                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        SettingsIcon { name: "play.square" }
                        Text { text: qsTr("首页自动播放"); font.pixelSize: 16; color: "#ffffff" }
                    }
                    AppSwitch {
                        objectName: "feedAutoplaySwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        checked: page.screen.feedAutoplay
                        onToggled: page.screen.feedAutoplay = checked
                    }
                }
                SettingsRow { symbol: "trash"; text: qsTr("清理缓存"); onClicked: page.screen.activate(text) }
                SettingsRow { symbol: "arrow.down.circle"; text: qsTr("版本更新"); value: page.screen.versionText; onClicked: page.screen.activate(text) }
                SettingsRow { symbol: "questionmark.circle"; text: qsTr("常见问题"); onClicked: page.screen.activate(text) }
                SettingsRow { symbol: "bubble.left.and.bubble.right"; text: qsTr("帮助客服"); onClicked: page.screen.activate(text) }
                SettingsRow { symbol: "info.circle"; text: qsTr("关于我们"); onClicked: page.screen.activate(text) }
            }

            ListSection {
                SettingsRow {
                    objectName: "accountButton"
                    text: page.screen.signedIn ? qsTr("退出登录") : qsTr("登录 / 注册")
                    trailing: ""
                    titleColor: page.screen.signedIn ? "#ff453a" : Qt.rgba(1, 0.82, 0.19, 1)
                    enabled: !page.screen.signingOut
                    onClicked: page.screen.accountButton()
                }
            }
        }
    }

    AppDialog {
        id: confirm
        objectName: "signOutDialog"
        readonly property bool wanted: page.screen.confirmingExit
        parent: page
        anchors.centerIn: parent
        width: Math.min(page.width - 80, 300)
        modal: true
        title: qsTr("退出当前账号？")
        onWantedChanged: wanted ? open() : close()
        onClosed: page.screen.confirmingExit = false
        footer: DialogButtonBox {
            AppDialogButton {
                text: qsTr("退出登录")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: page.screen.logout()
            }
            AppDialogButton {
                text: qsTr("取消")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: page.screen.confirmingExit = false
            }
        }
    }

    NoticeDialog {
        parent: page
        message: page.screen.notice
        onDismissed: page.screen.dismissNotice()
    }
}
