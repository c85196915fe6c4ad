import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pomelaro.Shell

ApplicationWindow {
    id: window

    required property PomelaroApp app
    readonly property TabRoot currentTab: app.tabs[app.session.tab] ?? null

    width: 390
    height: 844
    visible: true
    title: qsTr("柚岚短剧")
    color: "#000000"
    palette.highlight: app.accent
    palette.link: app.accent

    // The first frame shows the shell alone; the visible tab's pages are
    // built on the next turn of the event loop, not inside the frame's
    // signal, and show a frame later.
    property bool firstFrameOut: false

    function markFirstFrameOut() { window.firstFrameOut = true }

    Connections {
        target: window
        enabled: !window.firstFrameOut
        function onFrameSwapped() { Qt.callLater(window.markFirstFrameOut) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            objectName: "tabStacks"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: window.app.session.tab

            // A tab's stack and pages are made when the tab is first shown
            // (not before the first frame) and then kept.
            Repeater {
                model: window.app.tabs
                delegate: Loader {
                    id: tabLoader
                    required property TabRoot modelData
                    active: (modelData.selected && window.firstFrameOut) || status !== Loader.Null
                    sourceComponent: TabStack {
                        tabRoot: tabLoader.modelData
                        objectName: "tabStack_" + tabLoader.modelData.key
                    }
                }
            }
        }

        BottomTabBar {
            objectName: "tabBar"
            Layout.fillWidth: true
            app: window.app
            screenWidth: window.width
            visible: !(window.currentTab && window.currentTab.top && window.currentTab.top.hidesTabBar)
        }
    }

    SignInSheet {
        app: window.app
    }
}
