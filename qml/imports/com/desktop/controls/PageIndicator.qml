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
    // Each dot takes a click on the square around it, gaps included: the dot alone is too small a
    // target for a mouse.
    contentItem: Row {
        Repeater {
            model: control.count
            delegate: control.delegate
        }
    }
    delegate: Item {
        objectName: "pageIndicator.dot"
        implicitWidth: dot.width + control.spacing
        implicitHeight: 20
        Rectangle {
            id: dot
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: width / 2
            color: index === control.currentIndex ? Style.pageIndicatorActiveColor : Style.pageIndicatorInactiveColor
            Behavior on color { ColorAnimation { duration: Style.shortColorAnimationDuration } }
        }
    }
}
