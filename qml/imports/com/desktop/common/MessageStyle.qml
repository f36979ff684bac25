import QtQuick 2.12

// The look a message bubble hands to its parts: suffix of its icons, decoration and text colours,
// background and shadow.
QtObject {
    property string iconNameSuffix
    property string decorationColorMapping
    property color decorationColor
    property color deliveryTextColor
    property color headerTextColor
    property color backgroundColor
    property color backgroundShadowColor
    property color deletedMessageTextColor
    property color deletedReplyTextColor
    property int headerTextSize
    property bool headerTextBold: true
    property real backgroundRadius
    readonly property string arrowRightIconName: "arrowRight16" + iconNameSuffix
    readonly property string arrowUpRightIconName: "arrowUpRight14" + iconNameSuffix
}
