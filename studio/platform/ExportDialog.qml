import QtQuick
import QtQuick.Dialogs

// "导出作品": a save dialog proposing the work's name; `chosen` carries the
// file the user picked, where the screen copies the work.
FileDialog {
    id: dialog

    property string sourcePath: ""
    property string suggestedName: ""
    signal chosen(url target)

    title: "导出作品"
    fileMode: FileDialog.SaveFile
    nameFilters: ["所有文件 (*)"]
    acceptLabel: "保存"
    selectedFile: suggestedName !== "" ? currentFolder + "/" + suggestedName : ""
    onAccepted: chosen(selectedFile)
}
