import QtQuick
import Pomelaro.Studio

// An image of the display configuration with its fallback: the fallback
// component shows while there is no URL, while the image loads and after a
// failure. The image item draws nothing until its picture has arrived.
Item {
    id: root

    property url url
    property bool alignTop: false
    property Component fallback
    readonly property bool ready: image.status === StudioDisplayImage.Ready

    Loader {
        anchors.fill: parent
        sourceComponent: root.fallback
        visible: !root.ready
    }

    StudioDisplayImage {
        id: image
        anchors.fill: parent
        url: root.url
        alignTop: root.alignTop
    }
}
