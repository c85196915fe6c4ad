import QtQuick
import QtQuick.Controls

// A bottom sheet resting at half height: pull the grabber up for full
// height, down to go back to half or to close.
Popup {
    id: sheet

    required property Item host
    property Component body
    property bool full: false

    parent: host
    width: host.width
    height: full ? host.height : host.height * 0.5
    y: host.height - height
    padding: 0
    modal: true
    // Takes the keyboard when shown, so Escape reaches it.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "#1c1c1e"; radius: 12 }
    onClosed: full = false

    contentItem: Item {
        Loader {
            anchors.fill: parent
            anchors.topMargin: 16
            active: sheet.visible
            sourceComponent: sheet.body
        }

        Item {
            width: parent.width
            height: 20

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                width: 36
                height: 5
                radius: 2.5
                color: "#5a5a5e"
            }

            DragHandler {
                id: pull
                target: null
                xAxis.enabled: false
                onActiveChanged: {
                    if (pull.active)
                        return
                    if (pull.translation.y > 40) {
                        if (sheet.full)
                            sheet.full = false
                        else
                            sheet.close()
                    } else if (pull.translation.y < -40) {
                        sheet.full = true
                    }
                }
            }
        }
    }
}
