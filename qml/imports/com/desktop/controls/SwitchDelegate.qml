import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A settings row with a plain text and a switch at its end.
T.SwitchDelegate {
    id: control

    hoverEnabled: true
    padding: Style.mediumPadding
    horizontalPadding: Style.normalPadding
    spacing: Style.mediumPadding
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight,
                             Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding)

    indicator: SwitchIndicator {
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        checked: control.checked
        down: control.down
        enabled: control.enabled
    }
    contentItem: IndicatorText {
        button: control
        indicatorAtEnd: true
    }
    background: ItemDelegateBackground {
        implicitHeight: Style.smallEntryHeight
        hovered: control.hovered
        pressed: control.down
        current: control.highlighted
    }
}
