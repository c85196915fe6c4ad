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

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            objectName: "tabStacks"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: window.app.session.tab

            // A tab's stack and pages are made when the tab is first shown
            // and then kept.
            Repeater {
                model: window.app.tabs
                delegate: Loader {
                    id: tabLoader
                    required property TabRoot modelData
                    active: modelData.selected || status !== Loader.Null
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
