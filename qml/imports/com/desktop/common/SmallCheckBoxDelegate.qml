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

    indicator: CheckIndicator {
        x: delegate.mirrored ? delegate.leftPadding : delegate.width - width - delegate.rightPadding
        y: delegate.topPadding + (delegate.availableHeight - height) / 2
        checked: delegate.checked
        down: delegate.down
        enabled: delegate.enabled
    }
    contentItem: Text {
        rightPadding: !delegate.mirrored ? delegate.indicator.width + delegate.spacing : 0
        leftPadding: delegate.mirrored ? delegate.indicator.width + delegate.spacing : 0
        text: delegate.text
        textFormat: Text.PlainText
        font: delegate.font
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        color: delegate.enabled ? Style.mainTextColor : Style.mainTextDisabledColor
    }
    background: ItemDelegateBackground {
        hovered: delegate.hovered
        pressed: delegate.down
    }
}
