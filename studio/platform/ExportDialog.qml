import QtQuick
import QtQuick.Dialogs
import Pomelaro.Studio

// "导出作品": a save dialog, then a copy of the work file where the user chose.
// `finished` carries "" on success or the failure's text.
FileDialog {
    id: dialog

    property string sourcePath: ""
    property string suggestedName: ""
    signal finished(string error)

    title: "导出作品"
    fileMode: FileDialog.SaveFile
    selectedFile: suggestedName !== "" ? currentFolder + "/" + suggestedName : ""
    onAccepted: finished(FileActions.exportFile(sourcePath, selectedFile))
}
