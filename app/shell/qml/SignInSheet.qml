import QtQuick
import QtQuick.Controls
import Pomelaro.Shell

// The sign-in sheet, shown while Session.signIn is true. Every way of
// closing it writes false back; the app then runs its dismissal handler.
Popup {
    id: sheet

    required property PomelaroApp app
    readonly property real fullY: parent ? parent.height - height : 0

    objectName: "signInSheet"
    parent: Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height - 40 : 0
    x: 0
    y: fullY
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.fullY; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; from: sheet.fullY; to: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }

    Overlay.modal: Rectangle { color: "#80000000" }

    background: Rectangle {
        color: "#121212"
        radius: 12
    }

    contentItem: Loader {
        active: sheet.app.authView !== null
        sourceComponent: AuthSheet {
            view: sheet.app.authView
            accent: sheet.app.accent
            onCloseRequested: sheet.close()
        }
    }

    // At the start of the closing slide, so the session knows at once.
    onAboutToHide: sheet.app.session.signIn = false

    Connections {
        target: sheet.app.session
        function onSignInChanged() {
            if (sheet.app.session.signIn)
                sheet.open()
            else
                sheet.close()
        }
    }

    Component.onCompleted: {
        if (sheet.app.session.signIn)
            sheet.open()
    }
}
