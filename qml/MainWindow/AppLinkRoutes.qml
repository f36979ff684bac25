import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// What the link service keeps for the main window until it can take it: the pending chat or message
// link (opened once, then acknowledged), and local files opened from outside, which go to the share
// helper and, when it takes them, to the recipient dialog. Its navigation signals are the view's
// request rows.
QtObject {
    id: routes

    // The main window view: openChat, resetWorkspace, showError, openMessageForward, currentChatId,
    // currentPage.
    property var view: null

    readonly property var links: typeof AppLinkService !== "undefined" ? AppLinkService : null

    function call(name, args) {
        if (view && typeof view[name] === "function")
            return view[name].apply(view, args)
        console.warn("AppLinkRoutes:", name, "is not available in this window yet")
    }

    // The pending link names a chat, and for a message link the message: the chat opens, the chat
    // view goes to the message, and each step acknowledges its link. The chat is in sight either
    // way: opening closes the dialogs over it, and the current chat, opened again by a chat link (a
    // popup's), goes to its last message; a message link to the current chat only closes the
    // dialogs before it goes to its message.
    function openPendingLink() {
        if (!links || !view)
            return
        var url = links.pendingAppUrl
        var chatId = links.chatIdFromUrl(url)
        if (chatId.toString() === "0")
            return
        var messageId = links.messageIdFromUrl(url)
        if (messageId.toString() !== "0" && view.sameChat(view.currentChatId, chatId))
            DialogStack.clear()
        else
            view.openChat(chatId)
        links.acknowledgePendingAppUrl(links.makeChatUrl(chatId))
        if (messageId.toString() !== "0" && view.currentPage && view.currentPage.goToMessage) {
            view.currentPage.goToMessage(messageId)
            links.acknowledgePendingAppUrl(links.makeMessageUrl(chatId, messageId))
        }
    }

    // Local files from outside: once per turn of the event loop, however many arrived in it.
    function sharePendingFiles() {
        if (!links || links.pendingFileUrls.length === 0)
            return
        if (typeof ShareHelper !== "undefined" && ShareHelper) {
            ShareHelper.input = links.pendingFileUrls
            if (ShareHelper.canShare)
                call("openMessageForward", [undefined, 3])
        } else {
            console.warn("AppLinkRoutes: no share helper; the files opened from outside are dropped")
        }
        links.clearPendingFileUrls()
    }

    property Connections linkSignals: Connections {
        target: routes.links
        ignoreUnknownSignals: true
        function onPendingAppUrlChanged() { routes.openPendingLink() }
        function onPendingFileUrlsChanged() { Qt.callLater(routes.sharePendingFiles) }
    }

    // What arrived before the window was there.
    Component.onCompleted: {
        openPendingLink()
        Qt.callLater(sharePendingFiles)
    }
}
