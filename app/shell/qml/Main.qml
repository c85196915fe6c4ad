import QtQuick
import Pomelaro.Shell

// Plain QtQuick only: the first frame loads neither the controls nor the
// layouts; the pages that use them come a turn later.
Window {
    id: window

    required property PomelaroApp app
    readonly property TabRoot currentTab: app.tabs[app.session.tab] ?? null

    width: 390
    height: 844
    visible: true
    title: qsTr("柚岚短剧")
    color: "#000000"

    // The first frame shows the shell alone; the visible tab's pages are
    // built on the next turn of the event loop, not inside the frame's
    // signal, and show a frame later.
    property bool firstFrameOut: false

    // The tab showing at the first frame builds its pages in small steps
    // between events, so its first answers are handled as they arrive, not
    // after the whole page; a tab selected later is built at once.
    property int launchTab: -1

    function markFirstFrameOut() {
        window.launchTab = window.app.session.tab
        window.firstFrameOut = true
    }

    Connections {
        target: window
        enabled: !window.firstFrameOut
        function onFrameSwapped() { Qt.callLater(window.markFirstFrameOut) }
    }

    // One stack per tab; only the current one shows.
    Item {
        id: tabStacks
        objectName: "tabStacks"
        readonly property int currentIndex: window.app.session.tab
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tabBar.visible ? tabBar.top : parent.bottom

        // A tab's stack and pages are made when the tab is first shown
        // (not before the first frame) and then kept.
        Repeater {
            model: window.app.tabs
            delegate: Loader {
                id: tabLoader
                asynchronous: index === window.launchTab
                required property TabRoot modelData
                required property int index
                readonly property bool wanted: modelData.selected && window.firstFrameOut

                function build() {
                    if (wanted && status === Loader.Null)
                        setSource("TabStack.qml", { tabRoot: modelData, objectName: "tabStack_" + modelData.key })
                }

                anchors.fill: parent
                visible: index === tabStacks.currentIndex
                onWantedChanged: build()
                Component.onCompleted: build()
            }
        }
    }

    BottomTabBar {
        id: tabBar
        objectName: "tabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        app: window.app
        screenWidth: window.width
        visible: !(window.currentTab && window.currentTab.top && window.currentTab.top.hidesTabBar)
    }

    // Made when first asked for.
    Loader {
        id: sheetLoader
        readonly property bool wanted: window.app.session.signIn

        function build() {
            if (wanted && status === Loader.Null)
                setSource("SignInSheet.qml", { app: window.app })
        }

        onWantedChanged: build()
        Component.onCompleted: build()
    }
}
