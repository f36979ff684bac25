import QtQuick 2.12

// The rounded, bordered face of popups.
Rectangle {
    color: Style.mainBackgroundColor
    radius: Style.largeRadius
    border.color: Style.borderColor
    border.width: Style.itemBorderWidth
}
