import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The badge with the count of unread messages, shortened for large counts ("1K").
BaseUnreadIndicator {
    id: indicator

    property int count: 0
    readonly property string text: FormatUtils.formatUnreadMessageCount(count)

    visible: count > 0
    implicitWidth: Math.max(implicitHeight, label.implicitWidth + 2 * Style.extraSmallPadding + 2)

    Text {
        id: label
        objectName: "unreadIndicator.text"
        anchors.centerIn: parent
        text: indicator.text
        color: Style.indicatorTextColor
        font.family: Style.fontFamily
        font.pixelSize: Style.fontSizeExtraSmall
        font.bold: true
    }
}
