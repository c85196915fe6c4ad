import QtQuick
import QtQuick.Controls
import Pomelaro.Shell

// One tab's visible stack: the root page and one page per pushed screen,
// always the same list as the tab's screens.
StackView {
    id: stack

    required property TabRoot tabRoot

    function pageOf(index) {
        const item = stack.get(index, StackView.DontLoad)
        return item ? item.screen : null
    }

    // Keeps the pages whose screens are still there, pops the rest and
    // pushes the new ones. A single push slides in; everything else is
    // immediate, so a popped page never outlives its screen.
    function mirror() {
        const screens = stack.tabRoot.screens
        let keep = 0
        while (keep < screens.length && keep + 1 < stack.depth && pageOf(keep + 1) === screens[keep])
            ++keep
        const onePush = stack.depth === keep + 1 && screens.length === keep + 1
        if (stack.depth > keep + 1)
            stack.pop(stack.get(keep, StackView.DontLoad), StackView.Immediate)
        for (let i = keep; i < screens.length; ++i)
            stack.push(frame, { screen: screens[i], tabRoot: stack.tabRoot, pushed: true },
                       onePush ? StackView.PushTransition : StackView.Immediate)
    }

    Component {
        id: frame
        ScreenFrame {}
    }

    Connections {
        target: stack.tabRoot
        function onScreensChanged() { stack.mirror() }
    }

    Component.onCompleted: {
        stack.push(frame, { screen: stack.tabRoot.root, tabRoot: stack.tabRoot, pushed: false }, StackView.Immediate)
        stack.mirror()
    }
}
