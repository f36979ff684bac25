import QtQuick 2.12
import com.desktop.controls 1.0

// The time of a message and, for an outgoing one, its delivery mark.
Row {
    property string timeText
    property string status
    property bool outgoing: false
    property bool selected: false
    property MessageStyle messageStyle: null

    spacing: Style.extraSmallPadding

    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.timeText
        font.pixelSize: Style.fontSizeExtraSmall
        color: parent.messageStyle ? parent.messageStyle.deliveryTextColor : Style.secondaryTextColor
    }
    DeliveryStatusIcon {
        anchors.verticalCenter: parent.verticalCenter
        visible: parent.outgoing && imageName !== ""
        status: parent.status
        selected: parent.selected
    }
}
