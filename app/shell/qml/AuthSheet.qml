import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pomelaro.Core
import Pomelaro.Resources

// The sign-in and registration form; AuthView decides, this only shows it.
Item {
    id: sheet

    required property AuthView view
    property color accent: "#ffd130"
    readonly property color secondary: "#98989d"

    signal closeRequested()

    Item {
        id: bar
        width: parent.width
        height: 48

        Button {
            objectName: "closeButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: qsTr("关闭")
            contentItem: Text {
                text: parent.text
                textFormat: Text.PlainText
                font.pixelSize: 17
                color: sheet.accent
            }
            background: null
            onClicked: sheet.closeRequested()
        }
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 22
            width: scroller.width - 44
            spacing: 18

            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 18
                Layout.bottomMargin: 18
                spacing: 12

                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 75
                    Layout.preferredHeight: 75
                    source: Assets.url("profile_avatar")
                    sourceSize: Qt.size(225, 225)
                    fillMode: Image.Stretch
                }
                Label {
                    objectName: "authTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: sheet.view.register ? qsTr("创建账号") : qsTr("欢迎回来")
                    textFormat: Text.PlainText
                    font.pixelSize: 32
                    font.bold: true
                    color: sheet.accent
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: sheet.view.register ? qsTr("注册柚岚账号，保存追剧记录") : qsTr("使用柚岚账号继续追好剧")
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: sheet.secondary
                }
            }

            FieldRow {
                objectName: "nameRow"
                Layout.fillWidth: true
                label: qsTr("用户名")
                symbol: "person.crop.rectangle"
                placeholder: qsTr("请输入账号")
                value: sheet.view.name
                onEdited: (text) => sheet.view.name = text
                onSubmitted: sheet.view.submitFromButton()
            }

            FieldRow {
                objectName: "passwordRow"
                Layout.fillWidth: true
                label: qsTr("密码")
                symbol: "lock"
                placeholder: qsTr("请输入密码")
                value: sheet.view.password
                secure: !sheet.view.revealPassword
                onEdited: (text) => sheet.view.password = text
                onSubmitted: sheet.view.submitFromButton()

                trailing: ToolButton {
                    objectName: "revealButton"
                    width: 28
                    height: 28
                    padding: 0
                    Accessible.name: sheet.view.revealPassword ? qsTr("隐藏密码") : qsTr("显示密码")
                    contentItem: Text {
                        text: Symbols.glyph(sheet.view.revealPassword ? "eye.slash" : "eye")
                        textFormat: Text.PlainText
                        font.family: Symbols.family
                        font.pixelSize: 20
                        color: sheet.secondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: null
                    onClicked: sheet.view.toggleReveal()
                }
            }

            FieldRow {
                objectName: "againRow"
                Layout.fillWidth: true
                visible: sheet.view.register
                label: qsTr("确认密码")
                symbol: "lock"
                placeholder: qsTr("请再次输入密码")
                value: sheet.view.again
                secure: true
                onEdited: (text) => sheet.view.again = text
                onSubmitted: sheet.view.submitFromButton()
            }

            FieldRow {
                objectName: "inviteRow"
                Layout.fillWidth: true
                visible: sheet.view.register
                label: qsTr("邀请码（选填）")
                symbol: "person.2"
                placeholder: qsTr("填写邀请人的邀请码")
                value: sheet.view.invite
                onEdited: (text) => sheet.view.invite = text
                onSubmitted: sheet.view.submitFromButton()
            }

            Label {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: sheet.view.error !== ""
                text: sheet.view.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: "#ff9f0a"
            }

            Button {
                id: submit
                objectName: "submitButton"
                Layout.fillWidth: true
                enabled: !sheet.view.busy
                text: sheet.view.busy ? qsTr("请稍候…") : (sheet.view.register ? qsTr("注册") : qsTr("登录"))
                topPadding: 8 + 7
                bottomPadding: 8 + 7
                contentItem: Text {
                    text: submit.text
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.bold: true
                    color: "#000000"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 10
                    color: sheet.accent
                    opacity: submit.enabled ? (submit.down ? 0.8 : 1) : 0.45
                }
                onClicked: sheet.view.submitFromButton()
            }

            RowLayout {
                Layout.fillWidth: true

                Item { Layout.fillWidth: true }

                Button {
                    id: switcher
                    objectName: "modeButton"
                    flat: true
                    enabled: !sheet.view.busy
                    text: sheet.view.register ? qsTr("已有账号？去登录") : qsTr("没有账号？去注册")
                    contentItem: Text {
                        text: switcher.text
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: sheet.accent
                        opacity: switcher.enabled ? 1 : 0.45
                    }
                    background: null
                    onClicked: sheet.view.switchMode()
                }
            }
        }
    }
}
