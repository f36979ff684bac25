import QtQuick 2.12

// A round icon button whose icon comes from the theme by name.
ToolButton {
    background: Rectangle {
        radius: Style.getStyledRadius(Style.iconButtonBackgroundRadius, this)
        color: parent.hovered ? Style.toolButtonBackgroundHoveredColor : Style.iconButtonBackgroundColor
    }
}
