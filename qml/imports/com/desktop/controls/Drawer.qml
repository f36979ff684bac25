import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A panel that slides in from an edge of the window.
T.Drawer {
    id: drawer
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    background: Rectangle { color: Style.mainBackgroundColor }
    // The slide itself: the templates move nothing without a transition of the position.
    enter: Transition { SmoothedAnimation { velocity: 5 } }
    exit: Transition { SmoothedAnimation { velocity: 5 } }
    // The window turns Qt's dimmers off for its own; a drawer brings the theme's, fading with it.
    T.Overlay.modal: Rectangle {
        color: Style.mainModalDimmerColor
        opacity: drawer.position
    }
}
