import QtQuick 2.12

// Grows the adaptive margins of its target with the room the window has beyond its minimum: one
// sixth of the excess per dimension, at most largePadding on top of largePadding.
Item {
    id: updater

    property var target: null
    property size availableSize: Qt.size(1024, 768)
    property size minimumSize: Qt.size(800, 600)
    property int steps: 6

    function addition(available, minimum) {
        if (available <= minimum)
            return 0
        return Math.round(Math.min((available - minimum) / steps, Style.largePadding))
    }

    readonly property int horizontalAddition: addition(availableSize.width, minimumSize.width)
    readonly property int verticalAddition: addition(availableSize.height, minimumSize.height)
    property int horizontalMargin: Style.largePadding + (enabled ? horizontalAddition : 0)
    property int verticalMargin: Style.largePadding + (enabled ? verticalAddition : 0)
    Behavior on horizontalMargin { NumberAnimation { duration: 100 } }
    Behavior on verticalMargin { NumberAnimation { duration: 100 } }

    Binding {
        target: updater.target
        property: "extraLargeAdaptiveHorizontalMargin"
        value: updater.horizontalMargin
        when: updater.target !== null
    }
    Binding {
        target: updater.target
        property: "extraLargeAdaptiveVerticalMargin"
        value: updater.verticalMargin
        when: updater.target !== null
    }
}
