import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// Dots for the pages of a view, the current one in the theme colour.
Controls.PageIndicator {
    id: control
    interactive: true
    delegate: Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: width / 2
        color: index === control.currentIndex ? Style.pageIndicatorActiveColor : Style.pageIndicatorInactiveColor
        Behavior on color { ColorAnimation { duration: Style.shortColorAnimationDuration } }
    }
}
