import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Core
import Pomelaro.Watching

// The watch screen, from back to front: black, the swipe layer (neighbours'
// posters, the picture, the poster until the first frame), the overlay with
// its shades, the wide button, the status button, then the sheets, the
// dialog and the alert.
// WatchView decides everything; this page lays it out and binds to it.
Item {
    id: page

    property WatchView screen
    readonly property Playback model: screen ? screen.model : null
    readonly property color accent: Qt.rgba(1, 0.82, 0.19, 1)

    clip: true

    Rectangle {
        anchors.fill: parent
        color: "#000000"
    }

    // ---- swipe layer ----------------------------------------------------
    Item {
        id: layer
        anchors.fill: parent
        clip: true
        onHeightChanged: page.screen.setLayerHeight(layer.height)
        Component.onCompleted: page.screen.setLayerHeight(layer.height)

        Loader {
            width: layer.width
            height: layer.height
            y: page.screen.offset - layer.height
            active: page.screen.previousNeighbor !== undefined
            sourceComponent: FilmArtwork { film: page.screen.previousNeighbor }
        }

        Loader {
            width: layer.width
            height: layer.height
            y: page.screen.offset + layer.height
            active: page.screen.nextNeighbor !== undefined
            sourceComponent: FilmArtwork { film: page.screen.nextNeighbor }
        }

        Item {
            id: current
            width: layer.width
            height: layer.height
            y: page.screen.offset

            Rectangle {
                anchors.fill: parent
                color: "#000000"
            }

            // A pane is bound to one item: a new item gets a new pane.
            Repeater {
                model: page.model.displayItem ? [page.model.displayItem] : []
                delegate: VideoPane {
                    required property var modelData
                    width: current.width
                    height: current.height
                    player: page.model.player
                    item: modelData
                    onFirstFrame: (shown) => page.model.markFrameReady(shown)
                }
            }

            Loader {
                anchors.fill: parent
                // A channel change drops the film before the next one loads.
                active: page.screen.showsPoster && page.model.film !== undefined
                sourceComponent: FilmArtwork { film: page.model.film }
            }
        }

        TapHandler {
            onTapped: page.screen.handleTap()
        }

        DragHandler {
            id: drag
            target: null
            dragThreshold: 8
            onTranslationChanged: {
                if (drag.active)
                    page.screen.dragChanged(drag.translation.x, drag.translation.y, layer.height)
            }
            onActiveChanged: {
                if (!drag.active)
                    page.screen.dragReleased(drag.translation.x, drag.translation.y, layer.height)
            }
            onCanceled: (point) => page.screen.pointCanceled(point)
        }
    }

    // ---- overlay ----------------------------------------------------------
    Item {
        id: chrome
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12

        // A shade behind the header, for a picture that reaches the top.
        Rectangle {
            id: headerShade
            objectName: "headerShade"
            x: -chrome.anchors.leftMargin
            width: page.width
            height: header.y + header.height + 40
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.66) }
                GradientStop { position: 1.0 - 40 / Math.max(1, headerShade.height); color: Qt.rgba(0, 0, 0, 0.66) }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0) }
            }
        }

        Item {
            id: header
            anchors.top: parent.top
            anchors.topMargin: 12
            width: chrome.width
            height: 44

            Row {
                anchors.centerIn: parent
                spacing: 20
                visible: page.screen.showsChannelTabs
                Repeater {
                    model: page.screen.channelTitles
                    delegate: AbstractButton {
                        id: tab
                        required property string modelData
                        required property int index
                        background: null
                        onClicked: page.screen.channelTab(tab.index)
                        contentItem: Text {
                            text: tab.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: page.model.channel === tab.index ? page.accent : "#ffffff"
                        }
                    }
                }
            }

            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                visible: page.screen.showsBackButton
                AbstractButton {
                    width: 44
                    height: 44
                    background: null
                    Accessible.name: qsTr("返回")
                    onClicked: page.screen.goBack()
                    contentItem: WatchSymbol { name: "chevron.left"; size: 28 }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.screen.episodeText
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: "#ffffff"
                }
            }

            AbstractButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                visible: page.screen.showsSearch
                background: null
                Accessible.name: qsTr("搜索")
                onClicked: page.screen.openSearch()
                contentItem: WatchSymbol { name: "magnifyingglass"; size: 24 }
            }
        }

        Item {
            id: moving
            anchors.fill: parent
            transform: Translate { y: page.screen.offset }

            // A shade from above the rail (or, in wide mode, the control bar)
            // to the bottom edge: fully dark 40 points in, so the white and
            // accent texts read on a white frame.
            Rectangle {
                id: shade
                objectName: "overlayShade"
                x: -chrome.anchors.leftMargin
                width: page.width
                y: (info.visible ? rail.y : controls.y) - 40
                height: parent.height - y
                visible: info.visible || controls.visible
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0) }
                    GradientStop { position: 40 / Math.max(40, shade.height); color: Qt.rgba(0, 0, 0, 0.66) }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.72) }
                }
            }

            WatchControlBar {
                id: controls
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                width: chrome.width
                screen: page.screen
                accent: page.accent
                visible: page.screen.showsControlBar
            }

            WatchInfoBlock {
                id: info
                // The bar's place is kept while it is hidden, so the rail and
                // the title stay where the finger expects them.
                anchors.bottom: controls.top
                anchors.bottomMargin: 8
                width: chrome.width - 8
                screen: page.screen
                accent: page.accent
                visible: page.screen.showsRailAndInfo
            }

            WatchSideRail {
                id: rail
                anchors.right: parent.right
                anchors.bottom: info.top
                anchors.bottomMargin: 4
                screen: page.screen
                accent: page.accent
                visible: page.screen.showsRailAndInfo
            }
        }
    }

    // ---- wide button ----------------------------------------------------
    // Over the overlay, so its shade does not dim the button.
    Button {
        id: wideButton
        readonly property real centreY: page.model.aspect > 0 ? page.screen.wideButtonY(page.width, page.height) : 0
        visible: page.screen.showsWideButton
        opacity: page.screen.wideButtonOpacity
        x: (page.width - width) / 2
        y: centreY - height / 2
        font.pixelSize: 12
        onClicked: page.screen.enterWide()
        // A filled capsule: its label reads over any frame.
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.6)
            border.color: Qt.rgba(1, 1, 1, 0.35)
        }
        contentItem: Row {
            spacing: 4
            WatchSymbol { name: "viewfinder"; size: 14 }
            Text {
                text: qsTr("全屏观看")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#ffffff"
            }
        }
    }

    // ---- status button ------------------------------------------------------
    Button {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: page.screen.offset
        visible: page.screen.showsStatus
        onClicked: page.screen.playOrUnlock()
        background: Rectangle {
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.74)
        }
        contentItem: Text {
            text: page.model.status
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: "#ffffff"
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // ---- sheets ---------------------------------------------------------------
    WatchSheet {
        id: episodeSheet
        host: page
        readonly property bool wanted: page.screen.panel === WatchView.Episodes
        onWantedChanged: wanted ? open() : close()
        onClosed: {
            if (page.screen.panel === WatchView.Episodes)
                page.screen.panel = WatchView.NoPanel
        }
        body: WatchEpisodeSheet {
            screen: page.screen
            accent: page.accent
        }
    }

    // Hosts the comments sheet's own page while its view exists.
    WatchSheet {
        id: commentsSheet
        host: page
        readonly property bool wanted: page.screen.panel === WatchView.Comments
        onWantedChanged: wanted ? open() : close()
        onClosed: {
            if (page.screen.panel === WatchView.Comments)
                page.screen.panel = WatchView.NoPanel
        }
        body: Loader {
            id: comments
            function reload() {
                const view = page.screen.commentsView
                if (view)
                    comments.setSource(view.page, { screen: view })
                else
                    comments.source = ""
            }
            Component.onCompleted: comments.reload()
            Connections {
                target: page.screen
                function onCommentsViewChanged() { comments.reload() }
            }
        }
    }

    // ---- unlock dialog and alert ------------------------------------------------
    AppDialog {
        id: unlock
        readonly property bool wanted: page.screen.confirm
        parent: page
        anchors.centerIn: parent
        modal: true
        title: page.screen.unlockTitle
        onWantedChanged: wanted ? open() : close()
        onClosed: page.screen.cancelUnlock()
        footer: DialogButtonBox {
            AppDialogButton {
                text: page.screen.unlockConfirmText
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: page.screen.confirmUnlock()
            }
            AppDialogButton {
                text: qsTr("取消")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: page.screen.cancelUnlock()
            }
        }
    }

    AppDialog {
        id: alert
        readonly property bool wanted: page.screen.error.length > 0
        parent: page
        anchors.centerIn: parent
        width: Math.min(page.width - 80, 300)
        modal: true
        title: qsTr("操作提示")
        onWantedChanged: wanted ? open() : close()
        onClosed: page.screen.error = ""
        contentItem: Label {
            text: page.screen.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            AppDialogButton {
                text: qsTr("关闭")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: page.screen.error = ""
            }
        }
    }
}
