import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A short hint in the toast's colours.
T.ToolTip {
    id: control
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 3
    padding: Style.smallPadding
    implicitWidth: Math.min(320, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    contentItem: Text {
        text: control.text
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeExtraSmall
        color: Style.toastTextColor
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Style.toastBackgroundColor
        radius: Style.smallRadius
    }
}
