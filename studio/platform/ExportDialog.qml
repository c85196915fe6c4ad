import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Pomelaro.Resources
import Pomelaro.Studio

// "导出作品": the save dialog while the export is choosing, then the question
// before an existing file is replaced. Every answer goes back to `flow`.
Item {
    id: root

    property WorkExport flow

    anchors.fill: parent

    // Made for each time the dialog is shown, so it opens where the flow says.
    Loader {
        active: root.flow !== null && root.flow.choosing
        sourceComponent: Component {
            FileDialog {
                title: "导出作品"
                fileMode: FileDialog.SaveFile
                nameFilters: ["所有文件 (*)"]
                acceptLabel: "保存"
                // The flow asks before replacing, and refuses a link: a
                // desktop's dialog must neither ask too nor hand back where
                // a link points.
                options: FileDialog.DontConfirmOverwrite | FileDialog.DontResolveSymlinks
                onAccepted: root.flow.choose(selectedFile)
                onRejected: root.flow.dismiss()
                Component.onCompleted: {
                    currentFolder = root.flow.folder
                    selectedFile = root.flow.proposal
                    open()
                }
            }
        }
    }

    AppDialog {
        objectName: "replaceDialog"
        readonly property bool wanted: root.flow !== null && root.flow.question.length > 0
        parent: root
        // The question is long for a title row: it wraps as the content.
        contentItem: Label {
            objectName: "replaceQuestion"
            text: root.flow ? root.flow.question : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 17
            font.bold: true
            color: "#f2f2f2"
        }
        closePolicy: Popup.CloseOnEscape
        onWantedChanged: wanted ? open() : close()
        // Escape answers "取消".
        onClosed: if (wanted) root.flow.keep()
        footer: DialogButtonBox {
            Button {
                objectName: "replaceButton"
                text: "替换"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: root.flow.replace()
            }
            Button {
                objectName: "keepButton"
                text: "取消"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: root.flow.keep()
            }
        }
    }
}
