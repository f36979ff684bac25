import QtQuick 2.12
import QtQuick.Templates 2.12 as T

// A flat button of text in the theme colour, with a soft background while hovered.
T.Button {
    id: control

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: Style.smallPadding
    horizontalPadding: Style.mediumPadding
    font: Style.textButtonFont
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? Style.textButtonTextColor : Style.buttonTextDisabledColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Style.mediumRadius
        color: control.hovered ? Style.textButtonHoveredBackgroundColor : "transparent"
    }
}
