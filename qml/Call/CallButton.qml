import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// A round button of the call window in the call colours: red for reject and hang up, green for accept.
ToolButton {
    id: button

    property bool destructive: false
    property bool accept: false

    implicitWidth: 56
    implicitHeight: 56
    // The call table's own activated form (the icon drawn light on the active disc), not the
    // accent-coloured one other buttons take.
    contentItem: ThemeImage {
        imageName: button.iconName
        hovered: button.hovered
        enabled: button.enabled
        sourceSize: button.iconSize
        source: button.activated && Theme.images[button.iconName + "Activated"] !== undefined
                ? Theme.images[button.iconName + "Activated"] : iconSource(Theme.images)
    }
    background: Rectangle {
        radius: width / 2
        color: !button.enabled ? Theme.callDisabledButtonBackgroundColor
             : button.destructive ? (button.hovered ? Theme.callRejectHoveredButtonBackgroundColor : Theme.callRejectButtonBackgroundColor)
             : button.accept ? (button.hovered ? Theme.callAcceptHoveredButtonBackgroundColor : Theme.callAcceptButtonBackgroundColor)
             : button.activated ? Theme.callActiveButtonBackgroundColor
             : button.hovered ? Theme.callHoveredButtonBackgroundColor : Theme.callButtonBackgroundColor
    }
}
