import QtQuick 2.12

// A compact list row: the item delegate in the small font with a smaller padding.
ItemDelegate {
    padding: Style.smallPadding
    horizontalPadding: Style.mediumPadding
    font.pixelSize: Style.fontSizeSmall
    background: ItemDelegateBackground {
        implicitHeight: Style.icon32Width + 2 * Style.smallPadding
        hovered: parent.hovered
        pressed: parent.down
        current: parent.highlighted
    }
}
