import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.target 1.0

// An icon button whose icon comes from the theme's image table by name and state.
T.ToolButton {
    id: control

    property string iconName
    property string customColorId
    property int role: Style.RoleNone
    property bool activated: false
    property size iconSize: Theme.images[iconName + "Size"] || Qt.size(Style.icon20Width, Style.icon20Width)

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: Style.extraSmallPadding
    implicitWidth: iconSize.width + 2 * padding
    implicitHeight: iconSize.height + 2 * padding

    contentItem: ThemeImage {
        imageName: control.iconName
        customColorId: control.customColorId
        role: control.role
        activated: control.activated
        hovered: control.hovered
        enabled: control.enabled
        sourceSize: control.iconSize
    }
    background: Rectangle {
        radius: Style.getStyledRadius(Style.toolButtonSmallBackgroundRadius, this)
        color: control.hovered ? (control.role === Style.RoleCritical ? Style.toolButtonCriticalBackgroundHoveredColor
                                                                       : Style.toolButtonBackgroundHoveredColor)
                               : Style.toolButtonBackgroundColor
    }
}
