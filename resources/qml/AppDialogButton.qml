import QtQuick
import QtQuick.Controls

// A button of an AppDialog's button row: bare accent text, red when its role
// is destructive.
Button {
    readonly property bool destructive: DialogButtonBox.buttonRole === DialogButtonBox.DestructiveRole

    palette.buttonText: destructive ? "#ff453a" : Qt.rgba(1, 0.82, 0.19, 1)
}
