import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A list row with the theme's icon (activated or plain) and a separator line above all but the
// first.
T.ItemDelegate {
    id: control

    property int role: Style.RoleNone
    property bool activated: false
    property bool firstItem: typeof index === "undefined" || index === 0

    hoverEnabled: true
    padding: Style.mediumPadding
    horizontalPadding: Style.normalPadding
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Row {
        spacing: Style.mediumPadding
        ThemeImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: imageName !== ""
            imageName: control.icon.name
            activated: control.activated
            role: control.role
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            elide: Text.ElideRight
            color: control.role === Style.RoleDestructive ? Style.destructiveActionTextColor : Style.mainTextColor
        }
    }
    background: ItemDelegateBackground {
        implicitHeight: Style.smallEntryHeight
        hovered: control.hovered
        pressed: control.down
        current: control.highlighted
        Rectangle {
            visible: !control.firstItem
            width: parent.width
            height: Style.itemBorderWidth
            color: Style.borderColor
        }
    }
}
