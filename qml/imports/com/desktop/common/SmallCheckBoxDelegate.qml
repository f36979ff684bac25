import QtQuick 2.12
import QtQuick.Templates 2.12 as T
import com.desktop.controls 1.0

// A one-line settings row that a click or Space checks, the check box at its end.
T.CheckDelegate {
    id: delegate

    hoverEnabled: true
    padding: Style.smallPadding
    horizontalPadding: Style.normalPadding
    spacing: Style.mediumPadding
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Style.smallEntryHeight

    indicator: CheckIndicator { button: delegate; atEnd: true }
    contentItem: IndicatorText { button: delegate }
    background: ItemDelegateBackground { button: delegate }
}
