import QtQuick 2.12

// A check or a cross with its text, in the informative green or red; neutral, before there is
// anything to judge, the text alone in the hint colour, where the mark would be left empty.
Row {
    property bool acceptable: false
    property bool neutral: false
    property alias text: label.text

    spacing: Style.smallPadding

    Image {
        anchors.verticalCenter: parent.verticalCenter
        opacity: parent.neutral ? 0 : 1
        source: parent.acceptable ? Style.validationAcceptableImageSource : Style.validationUnacceptableImageSource
        sourceSize: Style.icon14Size
    }
    Label {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: Style.fontSizeExtraSmall
        color: parent.neutral ? Style.mainTextHintColor
                              : parent.acceptable ? Style.informativeGreenColor : Style.informativeRedColor
    }
}
