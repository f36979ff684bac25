import QtQuick 2.12
import QtQml 2.15

// What the check box, radio and switch indicators have in common. Given the button it belongs to,
// an indicator shows the button's state and sits at the button's start or end (swapped when
// mirrored), centred across the text; without one (a mark in a list row), its owner sets the state
// and the place.
Rectangle {
    property Item button: null
    property bool atEnd: false
    property bool checked: button ? button.checked : false
    property bool down: button ? button.down : false

    readonly property bool onTheRight: button !== null && atEnd !== button.mirrored

    opacity: enabled ? 1.0 : 0.5

    Binding on x {
        when: button !== null
        value: !button ? 0 : onTheRight ? button.width - width - button.rightPadding : button.leftPadding
        restoreMode: Binding.RestoreBindingOrValue
    }
    Binding on y {
        when: button !== null
        value: button ? button.topPadding + (button.availableHeight - height) / 2 : 0
        restoreMode: Binding.RestoreBindingOrValue
    }
}
