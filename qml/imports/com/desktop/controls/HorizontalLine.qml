import QtQuick 2.12

// A line between the parts of a view.
Rectangle {
    implicitHeight: Style.itemBorderWidth
    color: Style.borderColor
}
