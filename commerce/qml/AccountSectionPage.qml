import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Commerce

// The account commerce screen in its four modes, its bottom bar and the
// payment-method dialog. Layout only: AccountSection decides.
Rectangle {
    id: page

    property AccountSection screen
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    color: "#000000"

    component SectionTitle: Label {
        width: parent ? parent.width : 0
        topPadding: 8
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.bold: true
        color: "#98989d"
    }
    component ValueRow: Rectangle {
        property string label
        property string value
        width: parent ? parent.width : 0
        height: 44
        color: "#1c1c1e"
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: "#ffffff"
        }
        Label {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: parent.value
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: "#d1d1d6"
        }
    }

    ListView {
        id: list
        objectName: "accountList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.visible ? bottomBar.top : parent.bottom
        clip: true
        spacing: 1
        model: page.screen.ordersMode ? page.screen.orderRows
               : (page.screen.purchaseMode && page.screen.segment === 1 && page.screen.signedIn ? page.screen.recordRows
                  : (page.screen.diamondsMode && page.screen.showsLog ? page.screen.log : []))
        delegate: page.screen.diamondsMode ? logRow : orderRow

        Component {
            id: orderRow
            OrderRow {
                width: list.width
                title: modelData.title
                subtitle: modelData.subtitle
                onClicked: page.screen.openOrder(modelData.orderNo)
            }
        }
        // The diamond log's rows follow its title, which ends the header.
        Component {
            id: logRow
            Rectangle {
                id: logEntry
                required property string title
                required property string amount
                required property string time
                width: list.width
                height: logColumn.implicitHeight + 16
                color: "#1c1c1e"
                Column {
                    id: logColumn
                    x: 12
                    y: 8
                    width: parent.width - 24
                    spacing: 4
                    Item {
                        width: parent.width
                        height: logTitle.implicitHeight
                        Label {
                            id: logTitle
                            text: logEntry.title
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            color: "#ffffff"
                        }
                        Label {
                            anchors.right: parent.right
                            text: logEntry.amount
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            color: page.accent
                        }
                    }
                    Label {
                        text: logEntry.time
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#98989d"
                    }
                }
            }
        }

        header: Column {
            width: list.width
            spacing: 12
            bottomPadding: page.screen.diamondsMode && page.screen.showsLog ? list.spacing : 12

            Item {
                width: parent.width
                height: 36
                visible: page.screen.purchaseMode
                TextButton {
                    objectName: "recordsToggle"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.screen.toolbarTitle
                    onClicked: page.screen.toggleRecords()
                }
            }

            Row {
                objectName: "kindPicker"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.screen.purchaseMode
                Accessible.name: "购买类型"
                Repeater {
                    model: [{ "title": "会员", "value": "vip" }, { "title": "金币", "value": "coin" }]
                    Button {
                        width: (list.width - 32) / 2
                        height: 34
                        text: modelData.title
                        checkable: false
                        readonly property bool chosen: page.screen.kind === modelData.value
                        onClicked: page.screen.setKind(modelData.value)
                        background: Rectangle {
                            radius: 8
                            color: parent.chosen ? "#3a3a3c" : "#1c1c1e"
                        }
                        contentItem: Label {
                            text: parent.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 14
                            font.bold: parent.chosen
                            color: "#ffffff"
                        }
                    }
                }
            }

            TextButton {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.screen.purchaseMode && page.screen.segment === 1 && !page.screen.signedIn
                text: "登录查看充值记录"
                onClicked: page.screen.signInForRecords()
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: page.screen.purchaseMode && page.screen.segment === 1 && page.screen.signedIn
                         && page.screen.recordRows.length === 0
                text: "暂无充值记录"
                color: "#98989d"
            }

            PlanShelf {
                width: parent.width
                visible: page.screen.purchaseMode && page.screen.segment !== 1
                shelf: page.screen.shelf
            }
            Label {
                objectName: "userLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: page.screen.showsUserLine
                text: page.screen.userLine
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#98989d"
            }

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: page.screen.ordersMode && page.screen.orderRows.length === 0
                topPadding: 16
                text: "暂无订单"
                color: "#98989d"
            }

            // The diamond details.
            Label {
                objectName: "balance"
                x: 16
                visible: page.screen.diamondsMode && page.screen.showsBalance
                text: page.screen.balanceText
                font.pixelSize: 22
                font.bold: true
                color: page.accent
            }
            Column {
                width: parent.width
                visible: page.screen.showsAgent
                spacing: 1
                SectionTitle { leftPadding: 16; text: page.screen.agentTitle }
                Repeater {
                    model: page.screen.agentRows
                    ValueRow { label: modelData.label; value: modelData.value }
                }
            }
            Column {
                width: parent.width
                visible: page.screen.showsRebates
                spacing: 1
                SectionTitle { leftPadding: 16; text: page.screen.rebateTitle }
                Repeater {
                    model: page.screen.rebateRows
                    ValueRow { label: modelData.label; value: modelData.value }
                }
            }
            Column {
                width: parent.width
                visible: page.screen.showsLog
                spacing: 1
                SectionTitle { leftPadding: 16; text: "钻石流水" }
                Label {
                    x: 16
                    visible: page.screen.log.count === 0
                    text: "暂无钻石流水"
                    color: "#98989d"
                }
            }
        }

        footer: Column {
            width: list.width
            spacing: 12
            topPadding: 12
            bottomPadding: 12

            TextButton {
                objectName: "checkButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.screen.showsCheckButton
                text: "查询支付结果"
                onClicked: page.screen.checkPendingOrder()
            }
            Label {
                objectName: "message"
                x: 16
                width: parent.width - 32
                visible: page.screen.message !== ""
                text: page.screen.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: "#ffffff"
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.screen.showsBottomBar
        height: barColumn.implicitHeight + 12
        color: "#000000"

        Column {
            id: barColumn
            x: 16
            y: 6
            width: parent.width - 32
            spacing: 6

            Button {
                objectName: "buyButton"
                width: parent.width
                visible: page.screen.showsBuyButton
                enabled: !page.screen.working
                text: page.screen.buyButtonLabel
                topPadding: 14
                bottomPadding: 14
                onClicked: page.screen.buyChosen()
                background: Rectangle {
                    radius: 10
                    color: parent.enabled ? page.accent : Qt.rgba(1, 0.82, 0.19, 0.4)
                }
                contentItem: Label {
                    text: parent.text
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 17
                    font.bold: true
                    color: "#000000"
                }
            }
            TextButton {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.screen.supportLabel !== ""
                text: page.screen.supportLabel
                textColor: "#98989d"
                textSize: 13
                onClicked: page.screen.openSupport()
            }
        }
    }

    Popup {
        id: methods
        objectName: "paymentMethods"

        // Shown from the screen's state; every way of closing writes it back.
        readonly property bool wanted: page.screen.showMethods
        onWantedChanged: wanted ? open() : close()
        Component.onCompleted: if (wanted) open()
        onClosed: page.screen.showMethods = false

        parent: Overlay.overlay
        modal: true
        // No cancel button: Escape or a press outside closes it.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        x: 12
        y: parent ? parent.height - height - 12 : 0
        width: parent ? parent.width - 24 : 0
        padding: 0
        background: Rectangle { radius: 14; color: "#2c2c2e" }

        contentItem: Column {
            spacing: 1
            Label {
                width: parent.width
                topPadding: 14
                bottomPadding: 14
                horizontalAlignment: Text.AlignHCenter
                text: page.screen.methodsTitle
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#98989d"
            }
            // As tall as its rows, up to most of the window; then it scrolls
            // and makes items only for the rows on screen.
            ListView {
                id: methodList
                objectName: "methodList"
                width: parent.width
                height: Math.min(contentHeight, page.height * 0.6)
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                spacing: 1
                model: page.screen.methods
                delegate: TextButton {
                    required property int index
                    required property string name
                    width: methodList.width
                    height: 52
                    text: name
                    textSize: 18
                    onClicked: page.screen.chooseMethod(index)
                }
            }
            TextButton {
                width: parent.width
                height: 52
                visible: page.screen.methods.count === 0
                text: "当前金额暂无通道"
                textColor: "#ffffff"
                textSize: 18
                onClicked: methods.close()
            }
        }
    }
}
