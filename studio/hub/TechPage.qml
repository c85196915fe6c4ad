import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Studio

// The studio tab: header art with the works button, the wide poster card,
// the grid of the other cards and the promotion badge. Sizes are in hub
// units, the page's width divided by 1080.
Rectangle {
    id: page

    property TechView screen
    readonly property real unit: width / 1080

    color: Qt.rgba(0.035, 0.035, 0.035, 1)

    Flickable {
        id: scroller
        objectName: "techScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 16
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: scroller.width

            Item {
                id: header
                objectName: "techHeader"
                width: parent.width
                height: 420 * page.unit
                Accessible.role: Accessible.Graphic
                Accessible.name: "把想象变成作品"

                DisplayImage {
                    anchors.fill: parent
                    url: page.screen ? page.screen.headerImageUrl : ""
                    fallback: Component {
                        Column {
                            Image {
                                width: header.width
                                height: 61 * page.unit
                                source: Assets.url("tech_header_top")
                                sourceSize.width: width
                                asynchronous: true
                                fillMode: Image.Stretch
                                Accessible.ignored: true
                            }
                            Image {
                                width: header.width
                                height: 359 * page.unit
                                source: Assets.url("tech_header")
                                sourceSize.width: width
                                asynchronous: true
                                fillMode: Image.Stretch
                            }
                        }
                    }
                }

                AbstractButton {
                    objectName: "worksButton"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 154 * page.unit
                    anchors.rightMargin: 36 * page.unit
                    width: 238 * page.unit
                    height: worksArt.implicitHeight > 0 ? width * worksArt.implicitHeight / worksArt.implicitWidth : width / 3
                    Accessible.name: "我的作品"
                    contentItem: Image {
                        id: worksArt
                        source: Assets.url("tech_works")
                        sourceSize.width: 238 * page.unit * 2
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                    }
                    background: null
                    opacity: pressed ? 0.7 : 1
                    onClicked: page.screen.openWorks()
                }
            }

            Column {
                x: 36 * page.unit
                width: parent.width - 72 * page.unit
                spacing: 28 * page.unit

                TechCard {
                    objectName: "wideCard"
                    visible: page.screen ? page.screen.hasWideCard : false
                    hub: page.screen
                    wide: true
                    cardData: page.screen ? page.screen.wideCard : ({})
                    width: parent.width
                    height: width * 418 / 1008
                }

                Grid {
                    id: grid
                    objectName: "cardGrid"
                    columns: 2
                    spacing: 28 * page.unit
                    width: parent.width
                    readonly property real cardWidth: Math.max(10, (width - spacing) / 2)

                    Repeater {
                        model: page.screen ? page.screen.gridCards : []

                        TechCard {
                            required property var modelData
                            hub: page.screen
                            wide: false
                            cardData: modelData
                            width: grid.cardWidth
                            height: width * 662 / 490
                        }
                    }
                }
            }
        }
    }

    Item {
        id: promo
        objectName: "promoBadge"
        visible: page.screen ? page.screen.showsPromo : false
        width: 48
        height: 53
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 11
        anchors.bottomMargin: 48

        AbstractButton {
            anchors.fill: parent
            Accessible.name: page.screen ? page.screen.promoTitle : ""
            contentItem: Image {
                source: Assets.url("profile_vip_badge")
                sourceSize: Qt.size(96, 106)
                asynchronous: true
                fillMode: Image.PreserveAspectFit
            }
            background: null
            onClicked: page.screen.openPromo()
        }

        AbstractButton {
            objectName: "closePromo"
            width: 22
            height: 22
            x: parent.width - width / 2 + 5 - 4
            y: -height / 2 - 7 + 4
            Accessible.name: "关闭推广"
            padding: 2
            background: Rectangle {
                anchors.centerIn: parent
                width: 14
                height: 14
                radius: 7
                color: "#000000"
            }
            contentItem: Text {
                text: Symbols.glyph("xmark.circle.fill")
                textFormat: Text.PlainText
                font.family: Symbols.family
                font.pixelSize: 18
                color: "#ffffff"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: page.screen.closePromo()
        }
    }
}
