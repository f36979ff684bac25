import QtQuick 2.12

// The one plain line of a button that has an indicator beside its text, in the button's font,
// leaving room on the side the indicator sits (its start or its end, swapped when mirrored).
Text {
    property Item button: null

    readonly property Item indicator: button ? button.indicator : null
    readonly property real indicatorSpace: indicator ? indicator.width + button.spacing : 0
    readonly property bool leftSide: indicator !== null && !indicator.onTheRight

    leftPadding: leftSide ? indicatorSpace : 0
    rightPadding: leftSide ? 0 : indicatorSpace
    text: button ? button.text : ""
    textFormat: Text.PlainText
    font: button ? button.font : Qt.font({ family: Style.fontFamily, pixelSize: Style.fontSizeSmall })
    elide: Text.ElideRight
    maximumLineCount: 1
    verticalAlignment: Text.AlignVCenter
    color: button === null || button.enabled ? Style.mainTextColor : Style.mainTextDisabledColor
}
