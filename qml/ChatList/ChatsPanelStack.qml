import QtQuick 2.12
import com.desktop.controls 1.0

// The left column's pages: the chat list, and over it the search in a chat ("Search in chat")
// while the main window's message search is active. Its chatsModel is the model the list shows,
// the filtered one while a search text is typed.
StackView {
    id: stack
    objectName: "chatsPanel.stack"

    property string title: qsTr("Chats")
    readonly property var chatsModel: chatsPanel.chatsModel
    readonly property var chatListModel: chatsPanel.chatListModel
    property alias currentChatId: chatsPanel.currentChatId
    // The main window's message search; its panel is pushed while it is active.
    property var messagesSearch: null
    readonly property bool messagesSearchActive: messagesSearch !== null && messagesSearch.active === true
    signal openSideMenu()
    signal chatClicked(var chatId)
    signal findPeople(string text)

    // Moves the keyboard focus to the chat search field.
    function openGlobalSearch() {
        chatsPanel.openGlobalSearch()
    }

    onMessagesSearchActiveChanged: {
        if (messagesSearchActive)
            push(Qt.resolvedUrl("../MainWindow/SearchPanel.qml"), { presenter: messagesSearch })
        else
            pop(null, StackView.Immediate)
    }

    implicitWidth: 320
    implicitHeight: 600

    initialItem: ChatsPanel {
        id: chatsPanel
        title: stack.title
        onOpenSideMenu: stack.openSideMenu()
        onChatClicked: stack.chatClicked(chatId)
        onFindPeople: stack.findPeople(text)
    }
}
