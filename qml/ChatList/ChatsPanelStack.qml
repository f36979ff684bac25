import QtQuick 2.12
import com.desktop.controls 1.0

// The left column's pages: the chat list, under the chat's message search once that comes. Its
// chatsModel is the model the list shows, the filtered one while a search text is typed.
StackView {
    id: stack
    objectName: "chatsPanel.stack"

    property string title: qsTr("Chats")
    readonly property var chatsModel: chatsPanel.chatsModel
    readonly property var chatListModel: chatsPanel.chatListModel
    property alias currentChatId: chatsPanel.currentChatId
    signal openSideMenu()
    signal chatClicked(var chatId)

    // Moves the keyboard focus to the chat search field.
    function openGlobalSearch() {
        chatsPanel.openGlobalSearch()
    }

    implicitWidth: 320
    implicitHeight: 600

    initialItem: ChatsPanel {
        id: chatsPanel
        title: stack.title
        onOpenSideMenu: stack.openSideMenu()
        onChatClicked: stack.chatClicked(chatId)
    }
}
