import QtQuick
import QtQuick.Controls
import Pomelaro.Watching

// Play or pause, the progress slider, the times and the mute button.
Row {
    id: bar

    required property WatchView screen
    property color accent: "#ffd130"

    spacing: 6

    AbstractButton {
        width: 30
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        background: null
        Accessible.name: bar.screen.playLabel
        onClicked: bar.screen.togglePause()
        contentItem: WatchSymbol { name: bar.screen.playSymbol; size: 22 }
    }

    Slider {
        id: slider
        anchors.verticalCenter: parent.verticalCenter
        width: bar.width - 30 - times.width - 32 - 3 * bar.spacing
        from: 0
        to: bar.screen.sliderMaximum
        value: bar.screen.sliderValue
        enabled: bar.screen.sliderEnabled
        palette.dark: bar.accent
        palette.highlight: bar.accent
        Accessible.name: qsTr("播放进度")
        onMoved: bar.screen.scrub = slider.value
        onPressedChanged: {
            bar.screen.scrubEditingChanged(slider.pressed)
            if (slider.pressed)
                bar.screen.scrub = slider.value
        }
    }

    Text {
        id: times
        anchors.verticalCenter: parent.verticalCenter
        text: bar.screen.timeText
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.family: "monospace"
        color: "#ffffff"
    }

    AbstractButton {
        width: 32
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        background: null
        Accessible.name: bar.screen.muteLabel
        onClicked: bar.screen.toggleMute()
        contentItem: WatchSymbol { name: bar.screen.muteSymbol; size: 20 }
    }
}
