import QtQuick
import QtQuick.Controls
import Pomelaro.Studio

// Names the AI form that will stand here and keeps its toolbar button.
Rectangle {
    id: page

    property StudioFormPlaceholder screen

    color: "#000000"

    StudioButton {
        objectName: page.screen && page.screen.showsJobsButton ? "jobsButton" : "localWorksButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        flat: true
        text: page.screen && page.screen.showsJobsButton ? "我的作品" : "本机作品"
        onClicked: page.screen.showsJobsButton ? page.screen.openJobs() : page.screen.openLocalWorks()
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.screen ? page.screen.screenName : ""
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: "#ffffff"
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: page.screen ? page.screen.summary : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: "#8e8e93"
        }
    }
}
