import QtQuick
import QtQuick.Controls

// A form's text area: scrolls to its cursor, and shows what its form kept of
// each edit, with the cursor where the user typed.
Flickable {
    id: box

    // What the form holds.
    property string value
    // The form's typing action: (text, cursor) => the cursor it keeps.
    property var type
    readonly property alias area: area

    clip: true
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    onValueChanged: if (area.text !== value) area.text = value

    TextArea.flickable: TextArea {
        id: area
        wrapMode: TextEdit.Wrap
        padding: 0
        background: null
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
        onCursorRectangleChanged: {
            const r = cursorRectangle
            if (r.y < box.contentY)
                box.contentY = r.y
            else if (r.y + r.height > box.contentY + box.height)
                box.contentY = r.y + r.height - box.height
        }
    }
}
