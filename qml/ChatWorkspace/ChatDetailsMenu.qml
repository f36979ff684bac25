import QtQuick 2.12
import com.desktop.controls 1.0

// The open channel's or comment chat's header menu: "Join" until the user has joined, then the
// notifications switch by the mute state. Its entries follow the joined state as it changes.
Menu {
    id: menu
    objectName: "chatDetailsMenu.menu"

    property var chatPresenter: null
    readonly property bool joined: chatPresenter !== null && chatPresenter.joined

    MenuItem {
        objectName: "chatDetailsMenu.join"
        visible: !menu.joined
        text: qsTr("Join")
        onTriggered: menu.chatPresenter.join()
    }
    MenuItem {
        objectName: "chatDetailsMenu.notifications"
        visible: menu.joined
        text: menu.chatPresenter && menu.chatPresenter.chatMuted ? qsTr("Enable notifications")
                                                                 : qsTr("Disable notifications")
        onTriggered: menu.chatPresenter.setChatMuted(!menu.chatPresenter.chatMuted)
    }
}
