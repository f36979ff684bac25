import QtQuick 2.12
import com.desktop.common 1.0

// A message bubble drawn after its style, with a shadow one pixel below.
Item {
    property MessageStyle messageStyle: Theme.incomingMessageStyle

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: parent.messageStyle.backgroundRadius
        color: parent.messageStyle.backgroundShadowColor
    }
    Rectangle {
        anchors.fill: parent
        radius: parent.messageStyle.backgroundRadius
        color: parent.messageStyle.backgroundColor
    }
}
