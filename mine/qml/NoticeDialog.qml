import QtQuick
import QtQuick.Controls
import Pomelaro.Resources

// The alert "提示": shown while `message` is not empty; every way of closing
// it reports dismissed().
AppDialog {
    id: alert

    property string message
    signal dismissed()

    readonly property bool wanted: message.length > 0
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 80 : 300, 300)
    modal: true
    title: qsTr("提示")
    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
    onClosed: if (alert.message.length > 0) alert.dismissed()
    contentItem: Label {
        text: alert.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        AppDialogButton {
            text: qsTr("知道了")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: alert.dismissed()
        }
    }
}
