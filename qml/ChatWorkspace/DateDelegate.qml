import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.project 1.0

// A day's separator in the timeline.
Item {
    id: dateDelegate
    property date date
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: background.height

    Rectangle {
        id: background
        anchors.horizontalCenter: parent.horizontalCenter
        width: label.implicitWidth + 24
        height: label.implicitHeight + 8
        radius: height / 2
        color: Style.mainBackgroundColor
        border.color: Style.borderColor
        Label {
            id: label
            anchors.centerIn: parent
            text: FormatUtils.formatRelativeDate(dateDelegate.date)
            wrapMode: Text.NoWrap
            font.pixelSize: Style.fontSizeExtraSmall
        }
    }
}
