import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Pomelaro.Studio

// The photo picker over the whole window: the pictures of the picker's
// folders in a grid, each chosen one with its number in the order of the
// taps. "完成" hands the choice to the picker's host.
Popup {
    id: panel

    property PhotoPicker picker

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    visible: picker ? picker.presented : false
    closePolicy: Popup.CloseOnEscape
    onClosed: if (picker && picker.presented) picker.cancel()

    background: Rectangle { color: "#0b0b0b" }

    contentItem: Item {
        Rectangle {
            id: bar
            width: parent.width
            height: 52
            color: "#141414"

            StudioButton {
                objectName: "pickerCancel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 8
                flat: true
                text: "取消"
                onClicked: panel.picker.cancel()
            }
            Label {
                anchors.centerIn: parent
                text: panel.picker ? panel.picker.countLine : ""
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: "#ffffff"
            }
            StudioButton {
                objectName: "pickerDone"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.rightMargin: 8
                flat: true
                text: "完成"
                onClicked: panel.picker.confirm()
            }
        }

        GridView {
            id: grid
            objectName: "pickerGrid"
            anchors.top: bar.bottom
            anchors.bottom: footer.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 2
            clip: true
            cellWidth: width / 3
            cellHeight: cellWidth
            model: panel.picker ? panel.picker.files : []

            delegate: Item {
                id: cell
                required property string modelData
                readonly property int number: panel.picker ? (panel.picker.chosen, panel.picker.badge(modelData)) : 0
                width: grid.cellWidth
                height: grid.cellHeight

                Label {
                    // A video has no picture here: its name stands in.
                    anchors.fill: parent
                    anchors.margins: 6
                    visible: thumbnail.status === Image.Error
                    text: cell.modelData.substring(cell.modelData.lastIndexOf("/") + 1)
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: "#98989d"
                }
                Image {
                    id: thumbnail
                    objectName: "pickerThumbnail"
                    anchors.fill: parent
                    anchors.margins: 2
                    source: FileActions.fileUrl(cell.modelData)
                    sourceSize: Qt.size(256, 256)
                    // Upright as the camera held it.
                    autoTransform: true
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    color: "transparent"
                    border.width: cell.number > 0 ? 3 : 0
                    border.color: palette.highlight
                }
                Rectangle {
                    objectName: "pickerBadge"
                    visible: cell.number > 0
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    width: 26
                    height: 26
                    radius: 13
                    color: palette.highlight
                    Label {
                        anchors.centerIn: parent
                        text: String(cell.number)
                        color: "#000000"
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
                TapHandler { onTapped: panel.picker.toggle(cell.modelData) }
            }
        }

        Label {
            anchors.centerIn: grid
            visible: grid.count === 0
            width: parent.width - 64
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "图片文件夹中没有照片，可以添加其他文件夹"
            color: "#98989d"
        }

        Rectangle {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 52
            color: "#141414"

            StudioButton {
                objectName: "pickerAddFolder"
                anchors.centerIn: parent
                flat: true
                text: "添加文件夹"
                onClicked: folderLoader.active = true
            }
        }
    }

    // The folder dialog is made when it is asked for, and let go when it closes.
    Loader {
        id: folderLoader
        active: false
        sourceComponent: Component {
            FolderDialog {
                title: "选择照片所在的文件夹"
                onAccepted: {
                    panel.picker.addFolder(selectedFolder)
                    folderLoader.active = false
                }
                onRejected: folderLoader.active = false
                Component.onCompleted: {
                    currentFolder = panel.picker.folderDialogStart
                    open()
                }
            }
        }
    }
}
