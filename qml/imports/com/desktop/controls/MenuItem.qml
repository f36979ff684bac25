import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.target 1.0

// A row of a menu: the theme's icon by name, the text, the destructive colour by role, an arrow
// when it opens a submenu; a hidden item takes no height.
T.MenuItem {
    id: control

    property int role: action && action.role !== undefined ? action.role : Style.RoleNone

    hoverEnabled: true
    padding: Style.mediumPadding
    horizontalPadding: Style.normalPadding
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding
                                                      + (subMenu ? 24 : 0))
    implicitHeight: visible ? Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding) : 0
    height: visible ? implicitHeight : 0
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall

    contentItem: Row {
        spacing: Style.mediumPadding
        opacity: control.enabled ? 1 : 0.5
        ThemeImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: imageName !== ""
            imageName: control.icon.name
            role: control.role
            hovered: control.hovered
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.role === Style.RoleDestructive ? Style.destructiveActionTextColor : Style.mainTextColor
        }
    }

    // A submenu's item takes the submenu's icon, and points the way it opens.
    Component.onCompleted: if (subMenu && subMenu.iconName) icon.name = subMenu.iconName
    arrow: ThemeImage {
        x: control.mirrored ? control.padding : control.width - width - control.padding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.subMenu
        imageName: "arrowSimpleRight14"
        hovered: control.hovered
    }

    background: Rectangle {
        implicitHeight: 36
        x: Style.menuItemHorizontalInset / 2
        width: control.width - Style.menuItemHorizontalInset
        radius: Style.mediumRadius
        color: control.down ? Style.menuItemPressedColor
                            : control.hovered || control.highlighted ? Style.menuItemHoverColor : "transparent"
    }
}
