import QtQuick
import QtQuick.Controls

// A switch whose track is the accent when on and dark grey when off.
Switch {
    id: control

    property color accent: palette.highlight

    indicator: Rectangle {
        implicitWidth: 51
        implicitHeight: 31
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.accent : "#3a3a3c"
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            width: 27
            height: 27
            radius: 13.5
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
