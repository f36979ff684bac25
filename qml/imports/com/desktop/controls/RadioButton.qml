import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A radio button with the indicator before a one-line plain text; exclusive within its parent or
// its ButtonGroup.
T.RadioButton {
    id: control

    hoverEnabled: true
    spacing: Style.mediumPadding
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding

    indicator: RadioIndicator { button: control }
    contentItem: IndicatorText { button: control }
}
