import QtQuick 2.12

// A check or a cross with its text, in the informative green or red.
Row {
    property bool acceptable: false
    property alias text: label.text

    spacing: Style.smallPadding

    Image {
        anchors.verticalCenter: parent.verticalCenter
        source: parent.acceptable ? Style.validationAcceptableImageSource : Style.validationUnacceptableImageSource
        sourceSize: Style.icon14Size
    }
    Label {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: Style.fontSizeExtraSmall
        color: parent.acceptable ? Style.informativeGreenColor : Style.informativeRedColor
    }
}
