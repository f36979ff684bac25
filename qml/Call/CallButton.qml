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
    background: Rectangle {
        radius: width / 2
        color: !button.enabled ? Theme.callDisabledButtonBackgroundColor
             : button.destructive ? (button.hovered ? Theme.callRejectHoveredButtonBackgroundColor : Theme.callRejectButtonBackgroundColor)
             : button.accept ? (button.hovered ? Theme.callAcceptHoveredButtonBackgroundColor : Theme.callAcceptButtonBackgroundColor)
             : button.activated ? Theme.callActiveButtonBackgroundColor
             : button.hovered ? Theme.callHoveredButtonBackgroundColor : Theme.callButtonBackgroundColor
    }
}
