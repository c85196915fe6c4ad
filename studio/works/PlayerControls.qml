import QtQuick
import QtQuick.Controls
import Pomelaro.Resources
import Pomelaro.Studio

// A player view's own controls: play or pause, and the time played.
Rectangle {
    id: controls

    property WorkPlayback playback

    height: 40
    color: Qt.rgba(0, 0, 0, 0.55)

    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        spacing: 8

        ToolButton {
            objectName: "playerPlayPause"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: controls.playback && controls.playback.playing ? "暂停" : "播放"
            contentItem: Text {
                text: Symbols.glyph(controls.playback && controls.playback.playing ? "pause.fill" : "play.fill")
                font.family: Symbols.family
                font.pixelSize: 24
                color: "#ffffff"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: null
            onClicked: controls.playback.toggle()
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: controls.playback ? controls.playback.timeLine : ""
            textFormat: Text.PlainText
            color: "#ffffff"
            font.pixelSize: 12
        }
    }
}
