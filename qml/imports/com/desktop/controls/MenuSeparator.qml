import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A line between groups of a menu.
T.MenuSeparator {
    padding: Style.extraSmallPadding
    implicitWidth: 160
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    contentItem: Rectangle {
        implicitHeight: Style.itemBorderWidth
        color: Style.borderColor
    }
}
