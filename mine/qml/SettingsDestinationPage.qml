import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Mine

// One settings page: its own rows, then "保存", the progress indicator, the
// note and "重新加载", as the page's state says.
Rectangle {
    id: page

    property SettingsDestination screen
    readonly property string name: screen.pageName
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    color: "#000000"

    component Paragraph: Text {
        width: parent ? parent.width : 0
        padding: 14
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: "#ffffff"
    }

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

            // "头像"
            ListSection {
                visible: page.name === "头像"
                header: qsTr("选择头像")
                Grid {
                    objectName: "avatarGrid"
                    width: parent.width
                    columns: 3
                    rowSpacing: 16
                    topPadding: 8
                    bottomPadding: 8
                    enabled: page.screen.editable
                    Repeater {
                        model: page.screen.avatars
                        delegate: AbstractButton {
                            id: cell
                            required property var modelData
                            objectName: "avatar_" + modelData.key
                            width: list.width / 3
                            height: 58 + 6 + 18
                            text: modelData.label
                            Accessible.name: modelData.label
                            Accessible.description: modelData.selected ? qsTr("已选中") : ""
                            contentItem: Column {
                                spacing: 6
                                Item {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 62
                                    height: 62
                                    AccountAvatar {
                                        anchors.centerIn: parent
                                        width: 58
                                        height: 58
                                        key: cell.modelData.key
                                    }
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: width / 2
                                        color: "transparent"
                                        border.width: 2
                                        border.color: cell.modelData.selected ? page.accent : "transparent"
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: cell.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: cell.enabled ? "#ffffff" : "#98989d"
                                }
                            }
                            background: null
                            onClicked: page.screen.selectAvatar(modelData.key)
                        }
                    }
                }
            }

            // "昵称" and "简介"
            ListSection {
                visible: page.name === "昵称" || page.name === "简介"
                enabled: page.screen.editable
                AppTextField {
                    id: nickname
                    objectName: "draftField"
                    visible: page.name === "昵称"
                    width: parent.width
                    height: 46
                    leftPadding: 16
                    rightPadding: 16
                    placeholderText: qsTr("输入昵称")
                    inputMethodHints: Qt.ImhNoAutoUppercase
                    color: "#ffffff"
                    background: null
                    onTextChanged: {
                        if (!visible || text === page.screen.draft)
                            return
                        typing = true
                        page.screen.draft = text
                        typing = false
                        // The page keeps no line break in a nickname: take it out
                        // in place, so the cursor stays where the user typed.
                        let i = 0
                        while (i < text.length && text[i] === page.screen.draft[i])
                            ++i
                        if (text !== page.screen.draft)
                            remove(i, i + 1)
                    }
                    // Whether the draft follows the field, not the other way.
                    property bool typing: false
                    Component.onCompleted: text = page.screen.draft
                    Connections {
                        target: page.screen
                        function onDraftChanged() {
                            if (!nickname.typing && nickname.text !== page.screen.draft)
                                nickname.text = page.screen.draft
                        }
                    }
                }
                AppTextArea {
                    visible: page.name === "简介"
                    width: parent.width
                    minLines: 3
                    maxLines: 6
                    value: page.screen.draft
                    type: (text, cursor) => {
                        page.screen.draft = text
                        return cursor
                    }
                    area.objectName: "draftField"
                    area.leftPadding: 16
                    area.rightPadding: 16
                    area.topPadding: 12
                    area.bottomPadding: 12
                    area.placeholderText: qsTr("写下你的简介")
                    area.color: "#ffffff"
                    area.background: null
                }
                Text {
                    objectName: "counter"
                    width: parent.width
                    padding: 12
                    leftPadding: 16
                    text: page.screen.counterText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#98989d"
                }
            }

            // "绑定手机" and "绑定邮箱"
            ListSection {
                visible: page.name === "绑定手机" || page.name === "绑定邮箱"
                SettingsRow {
                    visible: page.screen.showsBindingStatus
                    text: qsTr("绑定状态")
                    value: page.screen.bindingStatus
                    trailing: ""
                }
                Paragraph {
                    visible: page.screen.bindingNote.length > 0
                    text: page.screen.bindingNote
                    color: "#98989d"
                }
                SettingsRow { text: qsTr("联系客服"); titleColor: page.accent; onClicked: page.screen.contactSupport() }
            }

            // "账号找回"
            ListSection {
                visible: page.name === "账号找回"
                header: qsTr("还记得账号和密码")
                Paragraph { text: qsTr("使用原账号和密码登录，即可继续使用原有的收藏、权益和资料。") }
                SettingsRow {
                    text: page.screen.signedIn ? qsTr("查看我的账号凭证") : qsTr("使用原账号登录")
                    titleColor: page.accent
                    onClicked: page.screen.signedIn ? page.screen.openCredentials() : page.screen.signInWithAccount()
                }
            }
            ListSection {
                visible: page.name === "账号找回"
                header: qsTr("忘记账号或密码")
                Paragraph { text: qsTr("准备账号、用户 ID 或订单号，联系客服核实账号归属。") }
                SettingsRow { text: qsTr("联系客服找回"); titleColor: page.accent; onClicked: page.screen.contactSupport() }
            }

            // "清理缓存"
            ListSection {
                visible: page.name === "清理缓存"
                SettingsRow { objectName: "cacheSize"; text: qsTr("网络缓存"); value: page.screen.sizeText; trailing: "" }
                SettingsRow {
                    text: qsTr("清理网络缓存与封面缓存")
                    trailing: ""
                    titleColor: page.accent
                    onClicked: page.screen.confirmClear = true
                }
            }

            // "版本更新"
            ListSection {
                visible: page.name === "版本更新"
                SettingsRow { text: qsTr("当前版本"); value: page.screen.versionText; trailing: "" }
                SettingsRow {
                    visible: page.screen.hasPackage
                    text: qsTr("打开 iOS 发布地址")
                    titleColor: page.accent
                    onClicked: page.screen.openPackage()
                }
                SettingsRow {
                    text: qsTr("重新检查")
                    trailing: ""
                    titleColor: page.accent
                    enabled: !page.screen.busy
                    onClicked: page.screen.reload()
                }
            }

            // "常见问题"
            ListSection {
                visible: page.name === "常见问题"
                header: qsTr("如何管理自动连播？")
                Paragraph { text: qsTr("在设置中开启“自动连播下一集”。当前集结束后会进入同一部剧的下一集，付费集需要确认解锁。") }
            }
            ListSection {
                visible: page.name === "常见问题"
                header: qsTr("换设备后如何恢复资料？")
                Paragraph { text: qsTr("用同一账号登录后，即可查看保存的头像、昵称和简介。") }
                SettingsRow { text: qsTr("账号找回"); titleColor: page.accent; onClicked: page.screen.openRecovery() }
            }
            ListSection {
                visible: page.name === "常见问题"
                SettingsRow { text: qsTr("联系人工客服"); titleColor: page.accent; onClicked: page.screen.contactSupport() }
            }

            // The rows every page may add.
            ListSection {
                visible: page.screen.isProfileEditor || page.screen.busy || page.screen.note.length > 0 || page.screen.showsReload
                SettingsRow {
                    objectName: "saveButton"
                    visible: page.screen.isProfileEditor
                    text: qsTr("保存")
                    trailing: ""
                    titleColor: page.accent
                    enabled: page.screen.canSave
                    onClicked: page.screen.saveDraft()
                }
                Item {
                    visible: page.screen.busy
                    width: parent.width
                    height: 46
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        running: page.screen.busy
                    }
                }
                Paragraph {
                    objectName: "note"
                    visible: page.screen.note.length > 0
                    text: page.screen.note
                    color: "#98989d"
                }
                SettingsRow {
                    objectName: "reloadButton"
                    visible: page.screen.showsReload
                    text: qsTr("重新加载")
                    trailing: ""
                    titleColor: page.accent
                    onClicked: page.screen.reload()
                }
            }
        }
    }

    AppDialog {
        objectName: "clearCacheDialog"
        readonly property bool wanted: page.screen.confirmClear
        parent: page
        anchors.centerIn: parent
        width: Math.min(page.width - 80, 300)
        modal: true
        title: qsTr("清理应用的网络和封面缓存？")
        onWantedChanged: wanted ? open() : close()
        onClosed: page.screen.confirmClear = false
        footer: DialogButtonBox {
            AppDialogButton {
                text: qsTr("清理缓存")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: page.screen.clearCache()
            }
            AppDialogButton {
                text: qsTr("取消")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: page.screen.confirmClear = false
            }
        }
    }
}
