import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A list row with a plain text and the radio indicator at its end.
T.RadioDelegate {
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

    indicator: RadioIndicator { button: control; atEnd: true }
    contentItem: IndicatorText { button: control }
    background: ItemDelegateBackground {
        implicitHeight: Style.smallEntryHeight
        button: control
    }
}
