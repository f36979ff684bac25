import QtQuick 2.12
import com.desktop.controls 1.0

// What a right click on a chat row offers: mute or unmute, mark as read while something is unread,
// and delete after a confirmation. It acts on the full chat list model, whose getChatData tells it
// the chat's state when it opens. Items carry objectNames "chatContextMenu.<item>".
Menu {
    id: menu
    objectName: "chatContextMenu.menu"

    // The full chat list model (getChatData, setChatMuted, markRead, deleteChat).
    property var chatListModel: null
    property var chatData: ({})
    readonly property bool chatMuted: chatData.muted === true
    // The confirmation that is showing, if any.
    property var confirmation: null

    // Opens at the pointer, or at (x, y) of the parent item when they are given; not for a chat
    // without data.
    function openMenuForChatId(chatId, x, y) {
        var data = chatListModel ? chatListModel.getChatData(chatId) : ({})
        if (data.chatId === undefined) {
            console.error("Unable to get data for chatId " + chatId)
            return
        }
        chatData = data
        markReadItem.visible = data.unreadMessageCount !== 0
        if (x !== undefined && y !== undefined)
            popup(x, y)
        else
            popup()
    }

    function confirmDeletion() {
        var chatId = chatData.chatId
        confirmation = DialogStack.push("qrc:/qml/ChatList/ChatDeleteConfirmation.qml", {
            callback: function(accepted) {
                menu.confirmation = null
                if (accepted && menu.chatListModel)
                    menu.chatListModel.deleteChat(chatId)
            }
        })
    }

    MenuItem {
        objectName: "chatContextMenu.mute"
        text: menu.chatMuted ? qsTr("Unmute") : qsTr("Mute")
        icon.name: menu.chatMuted ? "notificationOn20" : "notificationOff20"
        onTriggered: menu.chatListModel.setChatMuted(menu.chatData.chatId, !menu.chatMuted)
    }
    MenuItem {
        id: markReadItem
        objectName: "chatContextMenu.markRead"
        text: qsTr("Mark as read")
        icon.name: "markAsRead20"
        onTriggered: menu.chatListModel.markRead(menu.chatData.chatId)
    }
    MenuSeparator {}
    MenuItem {
        objectName: "chatContextMenu.delete"
        role: Style.RoleDestructive
        text: qsTr("Delete")
        icon.name: "delete20"
        // Once the menu has closed and given the focus back, so that the confirmation keeps it.
        onTriggered: Qt.callLater(menu.confirmDeletion)
    }
}
