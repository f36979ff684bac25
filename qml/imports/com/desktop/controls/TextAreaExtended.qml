import QtQuick 2.12

// A wrapping text area with a floating label that shrinks while focused or filled. With
// ignoreTabEnterKeys, Return or Enter is accepted() (a line break with Ctrl or Shift) and Tab is
// switchFocus().
TextArea {
    id: area

    property string label
    property bool ignoreTabEnterKeys: false
    readonly property bool floated: activeFocus || length > 0
    signal accepted()
    signal switchFocus()

    topPadding: Style.mediumPadding + labelText.height
    wrapMode: TextEdit.Wrap

    function handleReturn(event) {
        if (!ignoreTabEnterKeys) {
            event.accepted = false
            return
        }
        if (event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier))
            insert(cursorPosition, "\n")
        else
            accepted()
        event.accepted = true
    }

    Keys.onReturnPressed: handleReturn(event)
    Keys.onEnterPressed: handleReturn(event)
    Keys.onTabPressed: {
        if (ignoreTabEnterKeys) {
            switchFocus()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    Text {
        id: labelText
        x: area.leftPadding
        y: Style.extraSmallPadding
        text: area.label
        font.family: Style.fontFamily
        font.pixelSize: area.floated ? Style.fontSizeExtraSmall : Style.fontSizeSmall
        color: Style.mainTextHintColor
    }
}
