import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The chat list page: the header with its search field over the list. Accepting the search opens
// the first chat found and clears the field.
Page {
    id: panel
    objectName: "chatsPanel.page"

    readonly property alias chatsModel: chatListView.model
    readonly property alias chatListModel: chatListView.chatListModel
    property alias searchText: chatsPanelHeader.searchText
    property alias currentChatId: chatListView.currentChatId
    signal headerButtonClicked()
    signal chatClicked(var chatId)
    signal openSideMenu()
    // Contacts with the text that found no chat.
    signal findPeople(string text)

    function openGlobalSearch() {
        chatsPanelHeader.forceActiveFocus()
    }

    header: ChatsPanelHeader {
        id: chatsPanelHeader
        onOpenSideMenu: panel.openSideMenu()
        onTryAcceptSearch: {
            var chatId = panel.chatsModel.getFirstChat()
            if (chatId.toString() === "0")
                return
            panel.chatClicked(chatId)
            chatsPanelHeader.closeGlobalSearch()
        }
    }

    ChatListView {
        id: chatListView
        anchors.fill: parent
        filterString: panel.searchText
        onChatClicked: panel.chatClicked(chatId)
        onFindPeople: panel.findPeople(panel.searchText)
    }
}
