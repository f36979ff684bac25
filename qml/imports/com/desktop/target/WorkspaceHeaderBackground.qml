import QtQuick 2.12
import com.desktop.controls 1.0

// A header's background with a line at its bottom.
Rectangle {
    color: Style.mainBackgroundColor
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Style.itemBorderWidth
        color: Style.borderColor
    }
}
