import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// The film list: its strips and lines above a lazy two-column grid of cards,
// the progress indicator and "加载更多" below. Layout only; Catalog decides.
Rectangle {
    id: page

    property Catalog screen

    color: "#000000"

    GridView {
        id: grid
        objectName: "catalogGrid"

        // Two columns 8 apart: each cell carries the gap on its right.
        readonly property real gap: 8
        readonly property real cardWidth: cellWidth - gap

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12 - gap
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        clip: true
        cellWidth: width / 2
        cellHeight: cardWidth / 0.75 + 4 + 20 + 4 + 16 + 14
        model: page.screen ? page.screen.films : null

        // The header grows when the hero card or the chips arrive; a list the
        // user has not scrolled stays at its top instead of keeping its old offset.
        property bool scrolledByUser: false
        onMovementStarted: scrolledByUser = true
        onMovementEnded: scrolledByUser = !atYBeginning
        // A turn later: the header also grows while it is being made (its
        // content already there), when the view cannot be moved yet.
        function keepAtTop() {
            if (!grid.scrolledByUser)
                grid.positionViewAtBeginning()
        }

        delegate: CatalogCard {
            width: grid.cardWidth
            film: model.film
            filmTitle: model.title
            caption: model.caption
            onClicked: page.screen.openFilm(index)
        }

        header: Column {
            width: grid.width - grid.gap
            spacing: 12
            bottomPadding: 12
            onHeightChanged: Qt.callLater(grid.keepAtTop)

            CatalogSearchBar {
                width: parent.width
                visible: page.screen && page.screen.showsSearchBar
                text: page.screen ? page.screen.input : ""
                onEdited: text => page.screen.input = text
                onSubmitted: page.screen.submitSearch()
            }
            // Hot words wrap onto further lines rather than run off the edge.
            // The lines come laid out for this width and font; past six of
            // them they scroll in a box of their own, so only the lines on
            // screen get items however many words the service sends.
            ListView {
                id: hotWords
                objectName: "hotWords"
                readonly property HotWordLines lines: page.screen ? page.screen.hotWordLines : null
                readonly property real lineHeight: 32
                width: parent.width
                height: Math.min(contentHeight, 6 * lineHeight + 5 * spacing)
                visible: page.screen && page.screen.showsHotWords && count > 0
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                spacing: 10
                model: lines

                TextMetrics { id: hotWordFont; font.pixelSize: 15 }
                Binding { target: hotWords.lines; property: "width"; value: hotWords.width; when: hotWords.lines !== null }
                Binding { target: hotWords.lines; property: "font"; value: hotWordFont.font; when: hotWords.lines !== null }
                Binding { target: hotWords.lines; property: "spacing"; value: hotWords.spacing; when: hotWords.lines !== null }

                delegate: Row {
                    required property var words
                    height: hotWords.lineHeight
                    spacing: hotWords.spacing
                    Repeater {
                        model: words
                        delegate: AbstractButton {
                            id: hotWord
                            required property string modelData
                            height: hotWords.lineHeight
                            implicitWidth: hotWordText.implicitWidth
                            background: null
                            contentItem: Text {
                                id: hotWordText
                                text: hotWord.modelData
                                textFormat: Text.PlainText
                                verticalAlignment: Text.AlignVCenter
                                font: hotWordFont.font
                                color: "#ffffff"
                            }
                            onClicked: page.screen.selectHotWord(hotWord.modelData)
                        }
                    }
                }
            }
            Button {
                objectName: "searchButton"
                width: parent.width
                visible: page.screen && page.screen.showsSearchButton
                onClicked: page.screen.openSearch()
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.color: "#3a3a3c"
                    border.width: 1
                }
                contentItem: Row {
                    spacing: 8
                    Item {
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            width: 11; height: 11; radius: 5.5
                            color: "transparent"
                            border.color: "#98989d"
                            border.width: 2
                        }
                        Rectangle {
                            x: 9; y: 12; width: 7; height: 2
                            rotation: 45
                            color: "#98989d"
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "搜索短剧、演员或题材"
                        font.pixelSize: 15
                        color: "#98989d"
                    }
                }
            }
            CatalogChips {
                width: parent.width
                visible: page.screen && page.screen.categoryChoices.length > 0
                chips: page.screen ? page.screen.categoryChoices : []
                selected: page.screen ? page.screen.selectedCategory : ""
                accent: page.screen ? page.screen.accent : "#ffd130"
                onChosen: key => page.screen.selectFilter(key)
            }
            CatalogChips {
                width: parent.width
                visible: page.screen && page.screen.showsChannels && page.screen.pinnedChannels.length > 0
                chips: page.screen ? page.screen.pinnedChannels : []
                selected: page.screen ? page.screen.effectiveChannel : ""
                accent: page.screen ? page.screen.accent : "#ffd130"
                onChosen: key => page.screen.selectFilter(key)
            }
            CatalogChips {
                width: parent.width
                visible: page.screen && page.screen.showsChannels && page.screen.otherChannels.length > 0
                chips: page.screen ? page.screen.otherChannels : []
                selected: page.screen ? page.screen.effectiveChannel : ""
                accent: page.screen ? page.screen.accent : "#ffd130"
                onChosen: key => page.screen.selectFilter(key)
            }
            Loader {
                width: parent.width
                active: page.screen && page.screen.showsHero
                visible: active
                sourceComponent: CatalogHero {
                    film: page.screen.hero
                    filmTitle: page.screen.hero.title
                    onClicked: page.screen.openHero()
                }
            }
            Label {
                visible: page.screen && page.screen.showsFoundLine
                text: page.screen ? page.screen.foundLine : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#98989d"
            }
            Button {
                width: parent.width
                visible: page.screen && page.screen.error !== ""
                flat: true
                onClicked: page.screen.retry()
                contentItem: Text {
                    text: page.screen ? page.screen.errorLine : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: page.screen ? page.screen.accent : "#ffd130"
                }
            }
            Label {
                visible: page.screen && page.screen.showsEmptyLine
                text: "暂无记录"
                font.pixelSize: 14
                color: "#98989d"
            }
        }

        footer: Column {
            width: grid.width - grid.gap
            spacing: 12

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.screen && page.screen.busy
                running: visible
            }
            Button {
                width: parent.width
                visible: page.screen && page.screen.showsLoadMore
                text: "加载更多"
                onClicked: page.screen.loadMore()
            }
        }
    }
}
