import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// The timeline's floating buttons: the next unread mention above the way to the bottom, each with
// its count.
Column {
    id: buttons
    property bool bottomVisible: false
    property bool mentionVisible: false
    property int unreadCount: 0
    property int mentionCount: 0
    signal bottomClicked()
    signal mentionClicked()

    spacing: Style.smallPadding

    Column {
        opacity: buttons.mentionVisible ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 100 } }
        UnreadIndicator { anchors.horizontalCenter: parent.horizontalCenter; count: buttons.mentionCount }
        FloatingIconButton {
            objectName: "chatWorkspace.nextMention"
            iconName: "mention24"
            onClicked: buttons.mentionClicked()
        }
    }
    Column {
        opacity: buttons.bottomVisible ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 100 } }
        UnreadIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: buttons.unreadCount > 0
            count: buttons.unreadCount
        }
        FloatingIconButton {
            objectName: "chatWorkspace.toBottom"
            iconName: "scrollToBottom"
            onClicked: buttons.bottomClicked()
        }
    }
}
