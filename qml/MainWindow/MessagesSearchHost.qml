import QtQuick 2.12
import com.desktop.project 1.0

// The main window's one search in a chat, shared by the chat workspace (which starts it and shows
// the message asked for), the chat list (which shows the search panel while it is active) and the
// panel. It adds what those screens share: active from searchStarted to searchClosed, the result
// last clicked, and the request to show a message. Closing gives the keyboard focus back to the
// workspace; opening another chat than the one searched closes the search.
MessagesSearchPresenter {
    id: search
    objectName: "mainWindow.messagesSearch"

    property bool active: false
    property var currentMessageId: 0
    // The main window's current workspace page.
    property var workspace: null
    signal showMessage(var messageId)

    readonly property var workspaceChatId: workspace && workspace.chatId !== undefined ? workspace.chatId : 0

    onSearchStarted: {
        currentMessageId = 0
        active = true
    }
    onSearchClosed: {
        if (!active)
            return
        active = false
        // Only to the chat searched: a search closed because another page came leaves its focus be.
        if (workspace && workspaceChatId !== 0 && workspaceChatId.toString() === chatId.toString())
            workspace.forceActiveFocus()
    }
    onWorkspaceChatIdChanged: {
        if (active && (workspaceChatId === 0 || workspaceChatId.toString() !== chatId.toString()))
            closeSearch()
    }
}
