import QtQuick
import QtQuick.Controls
import Pomelaro.Core
import Pomelaro.Resources
import Pomelaro.Shell

// One stack entry: a back bar on pushed screens, and the screen's own page.
Page {
    id: frame

    property Screen screen
    property TabRoot tabRoot
    property bool pushed: false
    // A screen that draws its own back control declares hidesNavigationBar.
    readonly property bool showsBar: pushed && !(screen && screen.hidesNavigationBar)

    background: Rectangle { color: "#000000" }

    header: ToolBar {
        visible: frame.showsBar
        height: 44
        background: Rectangle { color: "#000000" }

        ToolButton {
            id: back
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            Accessible.name: qsTr("返回")
            contentItem: Text {
                text: Symbols.glyph("chevron.left")
                textFormat: Text.PlainText
                font.family: Symbols.family
                font.pixelSize: 30
                color: palette.highlight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: null
            onClicked: frame.tabRoot.back()
        }

        Label {
            anchors.centerIn: parent
            width: parent.width - 2 * back.width - 16
            horizontalAlignment: Text.AlignHCenter
            text: frame.screen ? frame.screen.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: "#ffffff"
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        Component.onCompleted: content.setSource(frame.screen.page, { screen: frame.screen })
    }
}
