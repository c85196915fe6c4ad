import QtQuick
import QtQuick.Controls
import Pomelaro.Mine
import Pomelaro.Resources

// The "我的" tab: laid out from MineView, which decides every text and tap.
Rectangle {
    id: page

    property MineView screen

    color: Qt.rgba(0.035, 0.035, 0.035, 1)

    Image {
        objectName: "headerArt"
        width: parent.width
        height: 170
        source: Assets.url("profile_header")
        sourceSize: Qt.size(1170, 510)
        fillMode: Image.Stretch
    }

    Flickable {
        id: scroll
        objectName: "mineScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 13
            y: 10
            width: scroll.width - 26
            spacing: 15

            // Top row: messages and settings.
            Row {
                anchors.right: parent.right
                spacing: 14
                Repeater {
                    model: [{ icon: "profile_message", title: "消息" }, { icon: "profile_settings", title: "设置" }]
                    delegate: AbstractButton {
                        required property var modelData
                        objectName: "top_" + modelData.title
                        width: 30
                        height: 30
                        padding: 3
                        text: modelData.title
                        Accessible.name: modelData.title
                        contentItem: MineIcon { name: modelData.icon; side: 24 }
                        background: null
                        onClicked: modelData.title === "消息" ? page.screen.openMessages() : page.screen.openSettings()
                    }
                }
            }

            // Header: avatar, title, ID line or tagline, bio.
            Row {
                width: parent.width
                spacing: 14
                bottomPadding: 3

                AbstractButton {
                    objectName: "headerAvatar"
                    width: 60
                    height: 60
                    text: qsTr("账号资料")
                    Accessible.name: text
                    contentItem: Item {
                        AccountAvatar {
                            anchors.fill: parent
                            key: page.screen.avatarKey
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.color: "#ffffff"
                            border.width: 0.8
                        }
                    }
                    background: null
                    onClicked: page.screen.openAccount()
                }

                Column {
                    width: parent.width - 74
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    AbstractButton {
                        objectName: "headerTitle"
                        text: page.screen.headerTitle
                        width: Math.min(implicitWidth, parent.width)
                        contentItem: Text {
                            text: page.screen.headerTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: "#ffffff"
                        }
                        background: null
                        onClicked: page.screen.openAccount()
                    }
                    AbstractButton {
                        objectName: "idLine"
                        visible: page.screen.showsIDLine
                        text: page.screen.idLine
                        contentItem: Row {
                            spacing: 4
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph("doc.on.doc")
                                font.family: Symbols.family
                                font.pixelSize: 12
                                color: "#98989d"
                            }
                            Text {
                                text: page.screen.idLine
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: "#98989d"
                            }
                        }
                        background: null
                        onClicked: page.screen.copyPublicID()
                    }
                    Text {
                        visible: !page.screen.showsIDLine
                        text: page.screen.tagline
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#98989d"
                    }
                    Text {
                        width: parent.width
                        visible: page.screen.bio.length > 0
                        text: page.screen.bio
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: "#98989d"
                    }
                }
            }

            // Benefit cards.
            Row {
                width: parent.width
                spacing: 6
                Repeater {
                    model: page.screen.benefitCards
                    delegate: AbstractButton {
                        id: card
                        required property var modelData
                        objectName: "card_" + modelData.key
                        width: (column.width - 12) / 3
                        height: 65
                        text: modelData.title
                        background: Image {
                            source: Assets.url("profile_" + card.modelData.key + "_bg")
                            sourceSize: Qt.size(360, 195)
                            fillMode: Image.Stretch
                            layer.enabled: false
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: "transparent"
                                border.color: Qt.rgba(1, 0.9, 0.65, 0.18)
                                border.width: 1
                            }
                        }
                        contentItem: Item {
                            Image {
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 2
                                width: 30
                                height: 33
                                source: Assets.url("profile_" + card.modelData.key + "_art")
                                sourceSize: Qt.size(90, 99)
                                fillMode: Image.Stretch
                            }
                            // Title at the top, subtitle and footer at the bottom:
                            // all three inside the card's 65 with its margins.
                            Item {
                                anchors.fill: parent
                                anchors.leftMargin: 7
                                anchors.rightMargin: 7
                                anchors.topMargin: 5
                                anchors.bottomMargin: 5
                                Text {
                                    objectName: "cardTitle"
                                    anchors.top: parent.top
                                    text: card.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    font.weight: Font.Bold
                                    color: Qt.rgba(1, 0.92, 0.66, 1)
                                }
                                Text {
                                    objectName: "cardSubtitle"
                                    anchors.bottom: cardFooter.top
                                    width: parent.width
                                    text: card.modelData.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 11
                                    color: "#ffffff"
                                }
                                Text {
                                    id: cardFooter
                                    objectName: "cardFooter"
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    text: card.modelData.trailing + "  ›"
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 11
                                    color: Qt.rgba(1, 0.87, 0.6, 1)
                                }
                            }
                        }
                        onClicked: page.screen.openCard(modelData.key)
                    }
                }
            }

            // Campaign banner with its own close button.
            Item {
                objectName: "campaignBanner"
                width: parent.width
                height: Math.max(83, bannerRow.implicitHeight + 20)
                visible: page.screen.showsBanner

                AbstractButton {
                    anchors.fill: parent
                    text: page.screen.campaignTitle
                    background: Rectangle {
                        radius: 10
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.rgba(0.36, 0.09, 0.035, 1) }
                            GradientStop { position: 1; color: Qt.rgba(0.16, 0.035, 0.02, 1) }
                        }
                    }
                    contentItem: Row {
                        id: bannerRow
                        leftPadding: 16
                        rightPadding: 16
                        spacing: 10
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 72
                            height: 66
                            source: Assets.url("profile_vip_art")
                            sourceSize: Qt.size(216, 198)
                            fillMode: Image.PreserveAspectFit
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: bannerRow.width - 72 - 10 - 32
                            spacing: 5
                            Text {
                                width: parent.width
                                text: page.screen.campaignTitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 17
                                font.weight: Font.DemiBold
                                color: Qt.rgba(1, 0.9, 0.65, 1)
                            }
                            Text {
                                width: parent.width
                                text: page.screen.campaignSubtitle + "  ›"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                color: Qt.rgba(1, 0.9, 0.65, 1)
                            }
                        }
                    }
                    onClicked: page.screen.openCampaign()
                }
                CloseBadge {
                    objectName: "closeBanner"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    onClicked: page.screen.closeBanner()
                }
            }

            // Quick links to the personal lists.
            Rectangle {
                width: parent.width
                height: quickRow.height + 22
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.06)
                Image {
                    anchors.fill: parent
                    source: Assets.url("profile_quick_bg")
                    sourceSize: Qt.size(1092, 270)
                    fillMode: Image.Stretch
                }
                Row {
                    id: quickRow
                    y: 11
                    width: parent.width
                    Repeater {
                        model: page.screen.quickLinks
                        delegate: AbstractButton {
                            required property var modelData
                            objectName: "quick_" + modelData.path
                            width: quickRow.width / 4
                            height: 26 + 7 + 16
                            text: modelData.title
                            contentItem: Column {
                                spacing: 7
                                MineIcon { anchors.horizontalCenter: parent.horizontalCenter; name: modelData.icon; side: 26 }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: "#ffffff"
                                }
                            }
                            background: null
                            onClicked: page.screen.openQuickLink(modelData.path)
                        }
                    }
                }
            }

            // Official links.
            Rectangle {
                width: parent.width
                height: 22 + 20
                radius: 9
                color: Qt.rgba(1, 1, 1, 0.1)
                Row {
                    id: officialRow
                    anchors.fill: parent
                    Repeater {
                        model: page.screen.officialLinks
                        delegate: Item {
                            required property var modelData
                            required property int index
                            width: officialRow.width / 3
                            height: officialRow.height
                            Rectangle {
                                visible: index > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: 1
                                height: 18
                                color: Qt.rgba(1, 1, 1, 0.2)
                            }
                            AbstractButton {
                                objectName: "official_" + modelData.key
                                anchors.fill: parent
                                text: modelData.title
                                contentItem: Item {
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 5
                                        MineIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; side: 22 }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: modelData.title
                                            textFormat: Text.PlainText
                                            font.pixelSize: 12
                                            color: "#ffffff"
                                        }
                                    }
                                }
                                background: null
                                onClicked: page.screen.openLink(modelData.key, modelData.title)
                            }
                        }
                    }
                }
            }

            // The menu.
            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: page.screen.menu
                    delegate: AbstractButton {
                        required property var modelData
                        objectName: "menu_" + modelData.title
                        width: column.width
                        height: 46
                        text: modelData.title
                        leftPadding: 15
                        rightPadding: 15
                        background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.1) }
                        contentItem: Row {
                            spacing: 12
                            MineIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; side: 22 }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: column.width - 30 - 22 - 24 - 36
                                text: modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                color: "#ffffff"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Symbols.glyph("chevron.right")
                                font.family: Symbols.family
                                font.pixelSize: 15
                                color: "#98989d"
                            }
                        }
                        onClicked: page.screen.menuAction(modelData.title)
                    }
                }
            }
        }
    }

    // The floating badge over the lower right corner.
    Item {
        objectName: "vipBadge"
        visible: page.screen.showsBadge
        width: 52
        height: 56
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 65

        AbstractButton {
            anchors.fill: parent
            text: page.screen.campaignTitle
            Accessible.name: page.screen.campaignTitle
            contentItem: Image {
                source: Assets.url("profile_vip_badge")
                sourceSize: Qt.size(156, 168)
                fillMode: Image.Stretch
            }
            background: null
            onClicked: page.screen.openCampaign()
        }
        CloseBadge {
            objectName: "closeBadge"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -5 - width / 2 + 8
            anchors.topMargin: -7 - height / 2 + 8
            onClicked: page.screen.closeBadge()
        }
    }

    NoticeDialog {
        parent: page
        message: page.screen.notice
        onDismissed: page.screen.dismissNotice()
    }
}
