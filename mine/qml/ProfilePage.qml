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

    Flickable {
        id: scroll
        visible: page.kind !== ProfileDestination.Support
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

            // "消息"
            ListSection {
                visible: page.kind === ProfileDestination.Notices
                header: page.screen.sectionTitle
                Repeater {
                    model: page.screen.noticeRows
                    delegate: Column {
                        required property var modelData
                        width: parent.width
                        padding: 14
                        spacing: 4
                        Text {
                            width: parent.width - 28
                            text: modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            color: "#ffffff"
                        }
                        Text {
                            width: parent.width - 28
                            text: modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: "#d1d1d6"
                        }
                    }
                }
                Text {
                    visible: page.screen.noticeRows.length === 0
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
                visible: page.kind === ProfileDestination.Notices
                SettingsRow {
                    objectName: "supportRow"
                    text: qsTr("客服消息")
                    onClicked: page.screen.openSupport()
                }
            }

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

            Text {
                objectName: "messageRow"
                visible: page.screen.message.length > 0
                width: parent.width
                leftPadding: 16
                text: page.screen.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: "#98989d"
            }
        }
    }
}
