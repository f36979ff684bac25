import QtQuick 2.12

// Waits, then fades its target out.
SequentialAnimation {
    id: fade
    property var target: null

    PauseAnimation { duration: Style.delayedAnimationPauseDuration }
    NumberAnimation {
        target: fade.target
        property: "opacity"
        to: 0
        duration: Style.delayedAnimationDuration
        easing.type: Easing.OutCubic
    }
}
