import QtQuick
import QtQuick.Controls
import Pomelaro.Studio

// The full-window preview of one work file: the picture, the text, the
// host's player view (`media`) or the file's name by its suffix, or what
// failed to read it; closed by "关闭" or Escape, with an action that asks the
// host to open the file in the desktop's default application.
Popup {
    id: preview

    // The file shown; "" keeps the preview closed.
    property string path: ""
    property string suffix: ""
    property string text: ""
    // Shown instead of the file when the host cannot read it.
    property string failure: ""
    // The host's word on "用默认应用打开" (nothing opened the file).
    property string note: ""
    // Shown for a file the host plays (a video or a speech), over the window.
    property Component media: null
    signal dismissed()
    signal openRequested()

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    visible: path !== ""
    closePolicy: Popup.CloseOnEscape
    onClosed: if (path !== "") dismissed()

    background: Rectangle { color: "#000000" }

    contentItem: Item {
        Rectangle {
            id: bar
            width: parent.width
            height: 52
            color: "#141414"
            z: 1

            StudioButton {
                objectName: "previewClose"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 8
                flat: true
                text: "关闭"
                onClicked: preview.dismissed()
            }
            StudioButton {
                objectName: "previewOpenExternally"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.rightMargin: 8
                flat: true
                text: "用默认应用打开"
                onClicked: preview.openRequested()
            }
        }

        Label {
            objectName: "previewNote"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            z: 1
            padding: 12
            visible: text !== ""
            text: preview.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#ffffff"
            background: Rectangle { color: "#2c2c2e" }
        }

        WorkPicture {
            id: picture
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            visible: preview.suffix === "png"
            path: preview.visible && preview.suffix === "png" ? preview.path : ""
        }

        ScrollView {
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            visible: preview.suffix === "txt"

            Label {
                width: preview.width - 32
                text: preview.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#ffffff"
                font.pixelSize: 16
            }
        }

        Loader {
            objectName: "previewMedia"
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            active: preview.visible && preview.media !== null
            sourceComponent: preview.media
        }

        Label {
            objectName: "previewFailure"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: text !== ""
            text: preview.failure !== "" ? preview.failure : picture.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#ffffff"
            font.pixelSize: 18
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 12
            visible: preview.suffix !== "png" && preview.suffix !== "txt" && preview.media === null && preview.failure === ""

            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: preview.path.split("/").pop()
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "#ffffff"
                font.pixelSize: 18
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "此类文件可用默认应用打开"
                color: "#98989d"
            }
        }
    }
}
