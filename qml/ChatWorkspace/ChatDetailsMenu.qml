import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The open chat's header menu. A channel or comment chat offers "Join" until the user has joined,
// then the notifications switch by the mute state, its entries following the joined state as it
// changes; every chat offers to clear its history, which the workspace confirms first.
Menu {
    id: menu
    objectName: "chatDetailsMenu.menu"

    property var chatPresenter: null
    // A channel or comment chat: the entries of joining and notifications.
    property bool joinable: false
    readonly property bool joined: chatPresenter !== null && chatPresenter.joined
    signal clearHistoryRequested()

    MenuItem {
        objectName: "chatDetailsMenu.join"
        visible: menu.joinable && !menu.joined
        text: qsTr("Join")
        onTriggered: menu.chatPresenter.join()
    }
    MenuItem {
        objectName: "chatDetailsMenu.notifications"
        visible: menu.joinable && menu.joined
        text: menu.chatPresenter && menu.chatPresenter.chatMuted ? qsTr("Enable notifications")
                                                                 : qsTr("Disable notifications")
        onTriggered: menu.chatPresenter.setChatMuted(!menu.chatPresenter.chatMuted)
    }
    MenuItem {
        objectName: "chatDetailsMenu.clearHistory"
        text: qsTr("Clear History")
        role: Style.RoleDestructive
        onTriggered: Qt.callLater(menu.clearHistoryRequested)
    }
}
