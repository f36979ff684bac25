import QtQuick 2.12

// The track of a switch with its pin: a bordered track while off, filled in the theme colour
// without border while on; the pin slides across.
ButtonIndicator {
    id: indicator

    implicitWidth: Style.switchDelegateWidth
    implicitHeight: Style.switchDelegateHeight
    radius: height / 2
    color: checked ? Style.mainThemeColor : Style.sliderProgressColor
    border.width: checked ? Style.switchDelegateCheckedBorderWidth : Style.switchDelegateBorderWidth
    // The off track has the colour of a hovered row and of the alternative background: its border in
    // the hint grey keeps it in sight on both.
    border.color: Style.mainTextHintColor

    Rectangle {
        readonly property real inset: (indicator.height - height) / 2
        x: indicator.checked ? indicator.width - width - inset : inset
        y: inset
        width: Style.switchDelegatePinSize
        height: Style.switchDelegatePinSize
        radius: width / 2
        // The button text colour is the one that reads on the theme colour in every theme.
        color: Style.buttonTextColor

        Behavior on x {
            NumberAnimation { duration: Style.switchDelegateAnimationDuration }
        }
    }
}
