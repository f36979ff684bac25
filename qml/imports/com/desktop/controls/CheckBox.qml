import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A check box with the indicator before a one-line plain text.
T.CheckBox {
    id: control

    hoverEnabled: true
    spacing: Style.mediumPadding
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding

    indicator: CheckIndicator { button: control }
    contentItem: IndicatorText { button: control }
}
