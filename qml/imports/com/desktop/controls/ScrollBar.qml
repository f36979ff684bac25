import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A slim scroll bar that shows while scrolling or hovered.
T.ScrollBar {
    id: control
    hoverEnabled: true
    padding: 2
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    visible: policy !== T.ScrollBar.AlwaysOff && size < 1.0
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: width / 2
        color: Style.scrollbarColor
        opacity: control.active || control.hovered ? 0.5 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
