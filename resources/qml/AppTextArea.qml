import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// A dark, rounded text box of several lines. It grows with its text from
// minLines to maxLines, then scrolls and keeps the cursor in view. It shows
// what its model kept of each edit, with the cursor where the user typed.
Flickable {
    id: box

    // What the model holds.
    property string value
    // The model's typing action: (text, cursor) => the cursor it keeps.
    property var type
    property int minLines: 1
    property int maxLines: 4
    readonly property alias area: area
    // As the text lays its lines out, or as the font gives it while there is none.
    readonly property real lineHeight: area.length > 0 ? area.contentHeight / Math.max(1, area.lineCount) : Math.ceil(metrics.height)

    // The text, or the placeholder while there is none, within the bounds.
    implicitWidth: 200
    implicitHeight: Math.min(Math.max(area.contentHeight, placeholder.visible ? placeholder.implicitHeight : 0,
                                      minLines * lineHeight),
                             maxLines * lineHeight) + area.topPadding + area.bottomPadding
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    onValueChanged: if (area.text !== value) area.text = value
    onHeightChanged: keepCursorInView()
    onContentHeightChanged: keepCursorInView()

    // Scrolls the least that shows the cursor's line with the padding around it.
    function keepCursorInView() {
        const r = area.cursorRectangle
        const most = Math.max(0, contentHeight - height)
        let y = contentY
        if (r.y - area.topPadding < y)
            y = r.y - area.topPadding
        else if (r.y + r.height + area.bottomPadding > y + height)
            y = r.y + r.height + area.bottomPadding - height
        contentY = Math.max(0, Math.min(y, most))
    }

    FontMetrics {
        id: metrics
        font: area.font
    }

    T.TextArea.flickable: T.TextArea {
        id: area

        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        color: "#f2f2f2"
        placeholderTextColor: "#8a8a8e"
        selectionColor: palette.highlight
        selectedTextColor: "#000000"
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.pixelSize: 15
        text: box.value

        onTextChanged: {
            if (text === box.value)
                return
            const cursor = box.type(text, cursorPosition)
            if (text !== box.value) {
                text = box.value
                cursorPosition = cursor
            }
        }
        onCursorRectangleChanged: box.keepCursorInView()

        // Wraps, unlike the style's own, so a long hint reads whole.
        PlaceholderText {
            id: placeholder
            x: area.leftPadding
            y: area.topPadding
            width: area.width - (area.leftPadding + area.rightPadding)
            text: area.placeholderText
            font: area.font
            color: area.placeholderTextColor
            wrapMode: Text.Wrap
            visible: !area.length && !area.preeditText
            renderType: area.renderType
        }

        background: Rectangle {
            radius: 10
            color: "#1f1f21"
            border.width: 1
            border.color: area.activeFocus ? area.palette.highlight : "#2f2f32"
        }
    }
}
