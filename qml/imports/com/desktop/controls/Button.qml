import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A push button coloured by state and role: disabled; hovered with the destructive, mirrored or
// normal colour; else the critical, mirrored or normal colour. A checkable button that is not
// checked wears a light face with the theme colour's text, so the checked one of a row of tabs
// stands out whether the pointer is on it or not. Tab alone gives it focus.
T.Button {
    id: control

    property int role: action && action.role !== undefined ? action.role : Style.RoleNone
    property real radius: Style.mediumRadius
    readonly property bool unchecked: checkable && !checked

    function backgroundColor() {
        if (!enabled)
            return Style.buttonDisabledColor
        if (unchecked)
            return hovered ? Style.buttonHoveredUncheckedColor : Style.buttonUncheckedColor
        if (hovered) {
            if (role === Style.RoleDestructive || role === Style.RoleCritical)
                return Style.buttonHoveredCriticalColor
            if (role === Style.RoleMirrored)
                return Style.buttonHoveredMirroredColor
            return Style.buttonHoveredColor
        }
        if (role === Style.RoleCritical || role === Style.RoleDestructive)
            return Style.buttonCriticalColor
        if (role === Style.RoleMirrored)
            return Style.buttonMirroredColor
        return Style.buttonColor
    }

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    font: Style.buttonFont
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 44
    leftPadding: Style.largePadding
    rightPadding: Style.largePadding

    background: Rectangle {
        objectName: "button.background"
        radius: control.radius
        color: control.backgroundColor()
        Behavior on color { ColorAnimation { duration: Style.shortColorAnimationDuration } }
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: !control.enabled ? Style.buttonTextDisabledColor
                                : control.unchecked ? Style.buttonUncheckedTextColor : Style.buttonTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.NoButton
    }
}
