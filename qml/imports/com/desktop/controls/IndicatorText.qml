import QtQuick 2.12

// The one plain line of a button that has an indicator beside its text, leaving room for the
// indicator at the start or at the end (swapped when mirrored).
Text {
    property Item button: null
    property bool indicatorAtEnd: false

    readonly property real indicatorSpace: button && button.indicator ? button.indicator.width + button.spacing : 0
    readonly property bool leftSide: indicatorAtEnd === (button !== null && button.mirrored)

    leftPadding: leftSide ? indicatorSpace : 0
    rightPadding: leftSide ? 0 : indicatorSpace
    text: button ? button.text : ""
    textFormat: Text.PlainText
    font.family: Style.fontFamily
    font.pixelSize: Style.fontSizeSmall
    elide: Text.ElideRight
    maximumLineCount: 1
    verticalAlignment: Text.AlignVCenter
    color: button === null || button.enabled ? Style.mainTextColor : Style.mainTextDisabledColor
}
