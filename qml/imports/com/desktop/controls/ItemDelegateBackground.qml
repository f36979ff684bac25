import QtQuick 2.12

// The face of a list row by state: the state of the given button, or the one set.
Rectangle {
    property Item button: null
    property bool hovered: button ? button.hovered : false
    property bool pressed: button ? button.down : false
    property bool current: button ? button.highlighted : false
    color: pressed ? Style.itemDelegateBackgroundPressedColor
                   : current ? Style.itemDelegateBackgroundCurrentItemColor
                             : hovered ? Style.itemDelegateBackgroundHoveredColor : Style.itemDelegateBackgroundColor
}
