import QtQuick
import QtQuick.Controls

// A bottom sheet at a resting height (a fraction of the screen) that the
// grabber pulls to full height or down to close. Every way of closing it
// reports dismissed(), so the form's flag is written back.
Popup {
    id: sheet

    required property Item host
    property Component body
    property real rest: 0.5
    property bool full: false
    signal dismissed()

    parent: host
    width: host ? host.width : 0
    height: host ? (full ? host.height : host.height * rest) : 0
    y: host ? host.height - height : 0
    padding: 0
    modal: true
    // Takes the keyboard when shown, so Escape reaches it.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "#1c1c1e"; radius: 12 }
    onClosed: {
        full = false
        sheet.dismissed()
    }

    contentItem: Item {
        Loader {
            anchors.fill: parent
            anchors.topMargin: 18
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
