import QtQuick 2.12

// The face of a list row by state.
Rectangle {
    property bool hovered: false
    property bool pressed: false
    property bool current: false
    color: pressed ? Style.itemDelegateBackgroundPressedColor
                   : current ? Style.itemDelegateBackgroundCurrentItemColor
                             : hovered ? Style.itemDelegateBackgroundHoveredColor : Style.itemDelegateBackgroundColor
}
