import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A settings row with a plain text and a switch at its end.
T.SwitchDelegate {
    id: control

    // A row whose switch shows a state its owner keeps, and whose click asks the owner to change
    // it (often through a dialog that may be left), sets this. "checkable: false" cannot say so:
    // a button turns itself checkable once it is checked, and a click would then move the switch
    // whatever became of the change. Such a row takes the click's flip back at once, so the switch
    // keeps following the owner's binding.
    property bool showsOwnerState: false
    onToggled: {
        if (showsOwnerState)
            toggle()
    }

    hoverEnabled: true
    padding: Style.mediumPadding
    horizontalPadding: Style.normalPadding
    spacing: Style.mediumPadding
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight,
                             Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding)

    indicator: SwitchIndicator { button: control; atEnd: true }
    contentItem: IndicatorText { button: control }
    background: ItemDelegateBackground {
        implicitHeight: Style.smallEntryHeight
        button: control
    }
}
