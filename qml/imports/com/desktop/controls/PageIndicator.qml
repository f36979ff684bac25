import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// Dots for the pages of a view, the current one in the theme colour.
T.PageIndicator {
    id: control
    interactive: true
    spacing: Style.smallPadding
    padding: Style.extraSmallPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    contentItem: Row {
        spacing: control.spacing
        Repeater {
            model: control.count
            delegate: control.delegate
        }
    }
    delegate: Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: width / 2
        objectName: "pageIndicator.dot"
        color: index === control.currentIndex ? Style.pageIndicatorActiveColor : Style.pageIndicatorInactiveColor
        Behavior on color { ColorAnimation { duration: Style.shortColorAnimationDuration } }
    }
}
