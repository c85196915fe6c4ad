import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.StudioForms

// "我的作品": tool tabs, state segments and the content area. Layout only.
Rectangle {
    id: page

    property AccountStudioShelf screen
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(0.06, 0.08, 0.14, 1) }
        GradientStop { position: 0.5; color: "#000000" }
        GradientStop { position: 1; color: "#000000" }
    }

    Column {
        id: column
        x: 12
        width: parent.width - 24
        height: parent.height
        spacing: 12

        Item {
            width: parent.width
            height: 22
            Button {
                objectName: "openLocalWorks"
                anchors.right: parent.right
                padding: 0
                background: null
                contentItem: Text { text: "本机作品"; textFormat: Text.PlainText; color: page.accent; font.pixelSize: 15 }
                onClicked: page.screen.openLocalWorks()
            }
        }

        // The tabs share the width when they all fit, else they scroll.
        Flickable {
            id: tabs
            objectName: "toolTabs"
            width: parent.width
            height: 34
            contentWidth: tabRow.width
            clip: true
            interactive: !tabRow.fits
            Row {
                id: tabRow
                readonly property real natural: {
                    let sum = 0
                    for (let i = 0; i < tabRepeater.count; ++i)
                        sum += tabRepeater.itemAt(i) ? tabRepeater.itemAt(i).naturalWidth : 0
                    return sum
                }
                readonly property bool fits: natural <= tabs.width
                spacing: fits ? 0 : 4
                Repeater {
                    id: tabRepeater
                    model: page.screen.names
                    Button {
                        required property string modelData
                        required property int index
                        readonly property bool chosen: page.screen.tool === index
                        readonly property real naturalWidth: name.implicitWidth + 8
                        objectName: "tool_" + index
                        width: tabRow.fits ? tabs.width / tabRepeater.count : naturalWidth
                        height: 34
                        padding: 0
                        Accessible.selected: chosen
                        background: null
                        contentItem: Column {
                            spacing: 6
                            Text {
                                id: name
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData
                                textFormat: Text.PlainText
                                color: parent.parent.chosen ? page.accent : "#98989d"
                                font.pixelSize: 15
                            }
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 20
                                height: 3
                                radius: 1.5
                                color: parent.parent.chosen ? page.accent : "transparent"
                            }
                        }
                        onClicked: page.screen.tool = index
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 38
            radius: 9
            color: Qt.rgba(1, 1, 1, 0.13)
            Row {
                x: 4
                y: 4
                width: parent.width - 8
                spacing: 1
                Repeater {
                    model: page.screen.states
                    Button {
                        required property string modelData
                        required property int index
                        readonly property bool chosen: page.screen.state === index
                        objectName: "state_" + index
                        width: (parent.width - 2) / 3
                        height: 30
                        Accessible.selected: chosen
                        background: Rectangle { radius: 6; color: parent.chosen ? page.accent : "transparent" }
                        contentItem: Text {
                            text: modelData
                            textFormat: Text.PlainText
                            color: parent.chosen ? "#000000" : "#98989d"
                            font.pixelSize: 15
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: page.screen.state = index
                    }
                }
            }
        }

        Item {
            id: contentArea
            width: parent.width
            height: column.height - y

            Column {
                visible: page.screen.content === AccountStudioShelf.SignedOut
                anchors.centerIn: parent
                spacing: 12
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "登录后可查看账号作品"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15 }
                Button {
                    objectName: "signInButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "登录"
                    onClicked: page.screen.askSignIn()
                }
            }

            Column {
                visible: page.screen.content === AccountStudioShelf.Loading
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "正在读取作品"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15 }
            }

            Column {
                visible: page.screen.content === AccountStudioShelf.Failed
                anchors.centerIn: parent
                spacing: 12
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "作品读取失败"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15 }
                Button {
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "重试"
                    onClicked: page.screen.retryLoad()
                }
            }

            ListView {
                id: list
                objectName: "jobList"
                visible: page.screen.content === AccountStudioShelf.List
                anchors.fill: parent
                spacing: 8
                clip: true
                model: page.screen.rows
                // Pulled past the threshold and let go: the screen loads again.
                onDragEnded: if (contentY < -60) page.screen.refresh()
                delegate: Button {
                    required property var modelData
                    required property int index
                    width: list.width
                    padding: 12
                    background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.1) }
                    contentItem: Column {
                        spacing: 4
                        Text { text: modelData.title; textFormat: Text.PlainText; color: "#ffffff"; font.pixelSize: 17 }
                        Text { text: modelData.caption; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 12 }
                    }
                    onClicked: page.screen.openRow(index)
                }
            }

            Column {
                visible: page.screen.content === AccountStudioShelf.Empty
                anchors.centerIn: parent
                spacing: 5
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 95
                    height: 108
                    source: Assets.url("figma_record_empty_art")
                    sourceSize: Qt.size(190, 216)
                    fillMode: Image.PreserveAspectFit
                    Accessible.ignored: true
                }
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无作品"; textFormat: Text.PlainText; color: "#98989d"; font.pixelSize: 15 }
            }
        }
    }

    AppDialog {
        objectName: "detailAlert"
        parent: page
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 300)
        modal: true
        title: "作品详情"
        visible: page.screen.hasDetail
        standardButtons: Dialog.NoButton
        onClosed: page.screen.closeDetail()
        contentItem: Text {
            text: page.screen.detail
            textFormat: Text.PlainText
            color: "#ffffff"
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            AppDialogButton {
                text: "关闭"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }
}
