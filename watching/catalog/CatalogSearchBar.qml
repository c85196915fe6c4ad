import QtQuick
import QtQuick.Controls
import Pomelaro.Resources

// The search row: a field and a button on a translucent capsule.
Rectangle {
    id: bar

    property string text
    signal edited(string text)
    signal submitted()

    implicitHeight: field.implicitHeight + 20

    // The search page opens ready for typing: a turn later, once the page
    // stands in the window.
    Component.onCompleted: Qt.callLater(() => { if (bar.visible) field.forceActiveFocus() })
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.14)

    AppTextField {
        id: field
        objectName: "searchField"
        anchors.left: parent.left
        anchors.right: go.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        leftPadding: 10
        rightPadding: 10
        placeholderText: "搜索短剧、演员或题材"
        text: bar.text
        color: "#ffffff"
        placeholderTextColor: "#98989d"
        verticalAlignment: TextInput.AlignVCenter
        background: null
        EnterKey.type: Qt.EnterKeySearch
        onTextEdited: bar.edited(text)
        onAccepted: bar.submitted()
    }
    Button {
        id: go
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 10
        flat: true
        onClicked: bar.submitted()
        contentItem: Text {
            text: "搜索"
            font.pixelSize: 15
            color: "#ffffff"
            verticalAlignment: Text.AlignVCenter
        }
    }
}
