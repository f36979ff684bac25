import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A one-line field: the bullet masks passwords, the mouse selects, the placeholder shows in the
// inactive hint colour while empty, and a right-button release asks for the context menu.
T.TextField {
    id: control

    signal contextMenuRequested(real x, real y)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding, 120)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding, placeholder.implicitHeight + topPadding + bottomPadding)
    padding: Style.mediumPadding
    passwordCharacter: Style.passwordMaskCharacter
    selectByMouse: true
    persistentSelection: true
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    color: enabled ? Style.mainTextColor : Style.mainTextDisabledColor
    selectionColor: Style.mainSelectionColor
    selectedTextColor: Style.mainTextSelectedColor
    verticalAlignment: TextInput.AlignVCenter

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: Style.mainTextInactiveHintColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: Style.textFieldBackgroundRadius
        color: control.activeFocus ? Style.textFieldFocusedBackgroundColor : Style.textFieldBackgroundColor
        border.width: Style.textFieldBackgroundBorderWidth
        border.color: Style.textFieldBackgroundBorderColor
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onReleased: control.contextMenuRequested(mouse.x, mouse.y)
    }
}
