import QtQml 2.12
import com.desktop.project 1.0

// The in-app link the link service holds for the main window: when it names a message of this chat,
// the workspace goes to that message, and acknowledges the link once the timeline has centred it. A
// link to another chat, or to no message (id 0), is left for whoever it names.
QtObject {
    id: pendingLink

    property var chatId: 0
    readonly property var links: typeof AppLinkService !== "undefined" && AppLinkService
                                 && typeof AppLinkService.chatIdFromUrl === "function" ? AppLinkService : null
    readonly property url url: links ? links.pendingAppUrl : ""
    readonly property var linkChatId: links ? links.chatIdFromUrl(url) : 0
    readonly property var messageId: links ? links.messageIdFromUrl(url) : 0
    readonly property bool forThisChat: Number(chatId) !== 0 && String(linkChatId) === String(chatId)
                                        && Number(messageId) > 0

    signal goToMessage(var messageId)

    function follow() {
        if (forThisChat)
            goToMessage(messageId)
    }
    function acknowledge(centredId) {
        if (forThisChat && String(centredId) === String(messageId))
            links.acknowledgePendingAppUrl(links.makeMessageUrl(chatId, messageId))
    }

    onUrlChanged: follow()
}
