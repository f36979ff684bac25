import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0
import com.desktop.project.models 1.0
import "../ChatFiles" as ChatFiles

// One open chat: its header, the timeline with the bottom and next-mention buttons, and the editor.
// The chat id reaches the timeline model first, then the presenter; the editor is loaded from the
// presenter's draft whenever it changes, so each chat keeps its own.
Workspace {
    id: workspace
    objectName: "chatWorkspace"

    property var chatId: 0
    property var centeredMessageId: 0
    property var jumpList: []
    property bool followChatUnreadCount: true
    readonly property alias model: timelineModel
    readonly property alias chatPresenter: presenter
    readonly property alias messageEditor: footer.messageEditor
    readonly property alias listView: listView
    property var defaultFocusItem: footer.messageEditor
    // While messages are selected, the selection footer stands in for the editor.
    readonly property bool selectionMode: presenter.selectedMessages.length > 0
    // Made at the first right click on a message; null until then.
    readonly property var contextMenu: messageContextMenu.item
    // The other party of a single chat, and the senders and shared contacts of the timeline.
    readonly property var contactId: presenter.singleChatContactId
    readonly property alias contactPresenter: contactPresenter
    readonly property alias contactPresenters: contactPresenters
    readonly property bool singleChat: presenter.chatType === Chat.SingleChat && !presenter.deviceBotChat
    readonly property bool chatWithUnknownContact: singleChat && contactPresenter.ready
        && !contactPresenter.inContactListFlag && !contactPresenter.contactIsBlocked
    // The main window's search in a chat: started here for this chat, and asked to show a result.
    property var messagesSearch: null
    // The main window's call presenter, which the header's phone button asks to call this chat.
    property var callsPresenter: null
    readonly property bool messagesSearchOfThisChat: messagesSearch !== null && messagesSearch.active === true
        && String(messagesSearch.chatId) === String(chatId)

    role: Workspace.Role.MessageView
    header: ChatWorkspaceHeader {
        chatId: workspace.chatId
        title: presenter.chatName
        avatarText: presenter.chatName
        avatarUrl: presenter.chatAvatarUrl
        busy: timelineModel.busy
        chatWithUnknownContact: workspace.chatWithUnknownContact
        onAddContact: contactPresenter.addContact()
        onBlockContact: blockConfirmation.ensure().open()
        canSearch: presenter.canSearch && workspace.messagesSearch !== null
        searchActive: workspace.messagesSearchOfThisChat
        onStartSearch: workspace.startMessageSearch()
        callsAvailable: presenter.canCall && workspace.callsPresenter !== null
        onStartCall: workspace.callsPresenter.startCall(workspace.chatId)
        hasDetailsMenu: !presenter.deviceBotChat
        onDetailsMenuRequested: detailsMenu.ensure().popup(button, 0, button.height)
        onClicked: workspace.openDetails()
    }
    OnDemandLoader {
        id: detailsMenu
        sourceComponent: ChatDetailsMenu {
            chatPresenter: presenter
            joinable: presenter.chatType === Chat.Channel || presenter.commentChat
            onClearHistoryRequested: clearHistoryConfirmation.ensure().open()
        }
    }
    // The messages go from this device only; the other members keep theirs.
    OnDemandLoader {
        id: clearHistoryConfirmation
        sourceComponent: ConfirmationDialog {
            objectName: "chatWorkspace.clearHistoryConfirmation"
            plainText: true
            title: qsTr("Do you really want to clear the history of %1?").arg(presenter.chatName)
            text: qsTr("Its messages are removed from this device only.")
            acceptText: qsTr("Clear")
            acceptRole: Style.RoleDestructive
            onAccepted: presenter.clearHistory()
        }
    }
    signal openDevicesDialog()
    // By the chat's kind: the devices of the device chat, else the details of its type.
    function openDetails() {
        if (presenter.deviceBotChat)
            openDevicesDialog()
        else if (!presenter.canOpenDetails)
            return
        else if (presenter.chatType === Chat.SingleChat)
            openSingleChatDetails(chatId)
        else if (presenter.chatType === Chat.GroupChat)
            openGroupChatDetails(chatId)
        else if (presenter.chatType === Chat.Channel)
            openChannelDetails(chatId)
        else if (presenter.chatType === Chat.Private)
            openPrivateChatDetails(chatId)
        else
            console.error("Unable to open details for invalid chat type")
    }
    function startMessageSearch() {
        if (messagesSearch !== null && presenter.canSearch)
            messagesSearch.startSearch(chatId)
    }
    // Only while this is the main window's page: a page on its way out keeps its shortcuts a while.
    Shortcut {
        sequence: StandardKey.Find
        enabled: workspace.visible && workspace.messagesSearch !== null
                 && workspace.messagesSearch.workspace === workspace
        onActivated: workspace.startMessageSearch()
    }
    // The message the search last showed and the words searched for, marked in it while the search
    // of this chat is open.
    property var foundMessageId: 0
    property string foundText
    onMessagesSearchOfThisChatChanged: if (!messagesSearchOfThisChat) foundMessageId = 0
    Connections {
        target: workspace.messagesSearch
        ignoreUnknownSignals: true
        function onShowMessage(messageId) {
            if (!workspace.messagesSearchOfThisChat)
                return
            workspace.foundText = workspace.messagesSearch.searchText || ""
            workspace.foundMessageId = messageId
            timelineModel.showMessage(messageId)
        }
    }

    function goToLastMessage() {
        followChatUnreadCount = false
        listView.unreadMessageCount = 0
        if (timelineModel.canFetchNext())
            timelineModel.showLastMessage()
        else
            listView.positionViewAtEnd()
    }
    function clearSelection() { presenter.clearSelectedMessages() }
    // The selected text of every row to the clipboard; the rows without a selection copy nothing.
    signal copySelection()
    onCopySelection: {
        for (var i = 0; i < listView.count; ++i) {
            var row = listView.itemAtIndex(i)
            if (row && row.item && typeof row.item.copySelection === "function")
                row.item.copySelection()
        }
    }
    // The copy key that no field took (a field with a selection copies its own).
    Keys.onPressed: {
        if (event.matches(StandardKey.Copy)) {
            workspace.copySelection()
            event.accepted = true
        }
    }
    // A link clicked in a row goes on with the row's message id in its query.
    function openRowLink(link, messageId) {
        if (typeof AppLinkService === "undefined" || !AppLinkService
                || typeof AppLinkService.messageIdQueryName !== "string") {
            workspace.openLink(link)
            return
        }
        workspace.openLink(AppUtils.addUrlQueryItem(link, AppLinkService.messageIdQueryName, String(messageId)).toString())
    }
    function openComments(row) {
        if (typeof StatisticService !== "undefined" && StatisticService)
            StatisticService.infoBubbleCommentsClicked(row.messageContent.title || "",
                                                       presenter.chatType === Chat.Channel ? presenter.chatName : "")
        presenter.openCommentsChat(row.messageId)
    }
    // One message, or the whole selection in selection mode, to the recipient dialog.
    function onMessageForward(messageId, messageType) {
        if (messageId === undefined || messageId === null) {
            console.error("Invalid messageId on forwarding requested")
            return
        }
        workspace.openMessageForward(selectionMode ? presenter.selectedMessages : messageId, messageType)
    }
    function onDeleteMessages(messageIds) { presenter.deleteMessages(messageIds) }
    function deleteSelection() {
        onDeleteMessages(presenter.selectedMessages)
        clearSelection()
    }
    function toggleSelection(messageId) {
        if (presenter.selectedMessagesContains(messageId))
            presenter.removeSelectedMessage(messageId)
        else
            presenter.addSelectedMessage(messageId)
    }
    function removeFromJumpList(messageId) {
        while (jumpList.length > 0 && Number(jumpList[jumpList.length - 1]) <= Number(messageId))
            jumpList.pop()
    }
    function goToMessage(messageId) {
        removeFromJumpList(messageId)
        jumpList.push(messageId)
        timelineModel.showMessage(messageId)
    }
    function goToRepliedMessage(fromId, repliedId) {
        removeFromJumpList(fromId)
        jumpList.push(fromId)
        timelineModel.showMessage(repliedId)
    }
    function scrollToBottomClicked() {
        var centre = listView.messageIdInCenter()
        removeFromJumpList(centre)
        if (jumpList.length > 0)
            timelineModel.showMessage(jumpList[jumpList.length - 1])
        else
            goToLastMessage()
    }
    // Someone who has the window in front of him reads what it shows, also without moving the
    // mouse: only a user who is idle away from it leaves messages unread.
    readonly property bool userReading: (typeof ClientProperties === "undefined" || !ClientProperties
                                         || !ClientProperties.userIdle)
                                        || (Window.window !== null && Window.window.active)
    function setReadMessageStatus(messageId) {
        if (presenter.unreadMessageCount === 0 || !userReading || Number(messageId) <= 0)
            return
        // The device bot's notices live on this device alone, with no read pointer on the server to
        // move: seen, they are all read.
        if (presenter.deviceBotChat)
            presenter.clearUnreadMessageCount()
        else
            presenter.setMessageReadStatus(messageId)
    }
    onUserReadingChanged: {
        if (!userReading)
            return
        unreadSignPending = false
        readDisplayedRows()
    }
    // Messages that come in unread after everything was read get the sign before them, so it
    // marks what is new since the user last looked, not where the chat was opened.
    // The count and the rows come apart (a row waits for its message's data): the sign is placed
    // again with each of them until the user reads.
    property int lastUnreadCount: 0
    property bool unreadSignPending: false
    function placeUnreadSign() {
        if (unreadSignPending && presenter.unreadMessageCount > 0)
            timelineModel.placeUnreadSign(presenter.unreadMessageCount)
    }
    Connections {
        target: presenter
        function onUnreadMessageCountChanged() {
            var count = presenter.unreadMessageCount
            if (workspace.lastUnreadCount === 0 && count > 0 && !workspace.userReading)
                workspace.unreadSignPending = true
            else if (count === 0)
                workspace.unreadSignPending = false
            workspace.lastUnreadCount = count
            workspace.placeUnreadSign()
        }
    }
    Connections {
        target: timelineModel
        function onCountChanged() { workspace.placeUnreadSign() }
    }
    function loadDraft() {
        var draft = presenter.draft
        var editor = footer.messageEditor
        if (draft.replyText !== undefined)
            editor.setReplyDraft(draft.text, draft.textEntities,
                                 contactPresenters.ensurePresenterForId(draft.replySenderId || 0),
                                 draft.replyText, draft.replyId)
        else if (draft.editTextPreview !== undefined)
            editor.setEditDraft(draft.text, draft.textEntities, draft.editTextPreview, draft.editId)
        else if (draft.text !== undefined)
            editor.setTextDraft(draft.text, draft.textEntities)
        else
            editor.setTextDraft("", "")
    }
    function markDisplayedRows() {
        var top = listView.contentY
        var bottom = top + listView.height
        for (var i = 0; i < listView.count; ++i) {
            var row = listView.itemAtIndex(i)
            if (row && row.item && row.item.displayed !== undefined)
                row.item.displayed = row.y + row.height > top && row.y < bottom
        }
    }
    // On return from idle: read up to the last row of the first run of displayed ones.
    function readDisplayedRows() {
        var lastId = 0
        var seen = false
        for (var i = 0; i < listView.count; ++i) {
            var row = listView.itemAtIndex(i)
            if (!row || !row.item || Number(row.messageId) === 0)
                continue
            if (row.item.displayed) {
                lastId = row.messageId
                seen = true
            } else if (seen) {
                break
            }
        }
        if (seen)
            setReadMessageStatus(lastId)
    }

    onChatIdChanged: {
        timelineModel.chatId = chatId
        presenter.chatId = chatId
        presenter.requestChatInfoUpdate()
        pendingLink.follow()
    }
    // The in-app link the main window is to open, when it names a message of this chat.
    ChatWorkspacePendingLink {
        id: pendingLink
        chatId: workspace.chatId
        onGoToMessage: workspace.goToMessage(messageId)
    }
    onActiveFocusChanged: if (activeFocus) footer.messageEditor.forceActiveFocus()
    onSelectionModeChanged: if (selectionMode) selectionFooter.ensure()
    // A closed chat plays and records nothing on (the cancel acts only on a recording under way).
    Component.onDestruction: {
        if (presenter.voiceMessagePlaying)
            presenter.stopVoiceMessage()
        presenter.cancelVoiceRecord()
    }

    Shortcut {
        sequence: StandardKey.Cancel
        enabled: workspace.visible
        onActivated: {
            if (workspace.selectionMode)
                workspace.clearSelection()
            else if (footer.messageEditor.editorHeader.visible)
                footer.messageEditor.clearHeader()
            else
                workspace.close()
        }
    }

    ChatMessageModel {
        id: timelineModel
        fetchPortion: 50
        prefetchPortion: listView.estimatedRowsPerPage
        // A view not laid out yet has no screen to fill: its opening page goes in whole.
        openingRows: listView.height > 0 ? listView.estimatedRowsPerPage : 0
        onCenterViewOnMessage: {
            workspace.centeredMessageId = 0
            workspace.centeredMessageId = messageId
            listView.bringMessageIntoView(messageId)
            pendingLink.acknowledge(messageId)
        }
    }

    ChatPresenter {
        id: presenter
        onDraftChanged: workspace.loadDraft()
        onChatIdChanged: workspace.loadDraft()
    }

    ContactDetailsPresenter {
        id: contactPresenter
        contactId: workspace.singleChat ? presenter.singleChatContactId : 0
    }
    ContactDetailsPresenterList {
        id: contactPresenters
    }
    // The contact actions' outcomes, as toasts.
    Connections {
        target: contactPresenter
        function onContactAddedResult(ok) {
            workspace.showToast(ok ? qsTr("Contact added") : qsTr("Unable to add contact"))
        }
        function onContactRemovedResult(ok) {
            workspace.showToast(ok ? qsTr("Contact removed") : qsTr("Unable to remove contact"))
        }
        function onContactBlockedResult(ok) {
            workspace.showToast(ok ? qsTr("Contact blocked") : qsTr("Unable to block contact"))
        }
        function onContactUnblockedResult(ok) {
            workspace.showToast(ok ? qsTr("Contact unblocked") : qsTr("Unable to unblock contact"))
        }
    }
    OnDemandLoader {
        id: blockConfirmation
        sourceComponent: ConfirmationDialog {
            objectName: "chatWorkspace.blockConfirmation"
            plainText: true
            title: qsTr("Block %1?").arg(contactPresenter.displayName)
            text: qsTr("You won't receive messages and calls from %1").arg(contactPresenter.displayName)
            acceptText: qsTr("Block")
            acceptRole: Style.RoleDestructive
            onAccepted: contactPresenter.blockContact()
        }
    }

    // The chat actions' outcomes: a deleted chat closes the workspace, a failure shows as an alert,
    // a downloaded file not opened as a toast, and a chat closed and deleted on the server is
    // announced before every screen lets it go.
    Connections {
        target: presenter
        function onChatDeleted() { workspace.close() }
        function onChatActionError(errorMessage) { workspace.showError(qsTr("Error"), errorMessage, null) }
        function onMessageForwardResultNotification(text) { workspace.showToast(text) }
        function onAttachmentNotOpened(text) { workspace.showToast(text) }
        function onChatClosedAndDeletedNotify(chatId) {
            workspace.showError(qsTr("This chat is unavailable."), "", function() {
                // After the alert has left the dialog stack: the deletion closes this workspace.
                Qt.callLater(presenter.removeDeletedChat, chatId)
            })
        }
    }

    Timer {
        id: displayedTimer
        interval: 300
        onTriggered: workspace.markDisplayedRows()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MessageListView {
            id: listView
            objectName: "chatWorkspace.timeline"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Whatever the rows ask for, the timeline gets what the footer leaves.
            Layout.preferredHeight: 0
            model: timelineModel
            unreadMessageCount: workspace.followChatUnreadCount ? presenter.unreadMessageCount : 0

            function messageIdInCenter() {
                var row = itemAt(width / 2, contentY + height / 2)
                return row ? row.messageId : 0
            }

            onCountChanged: if (count > 0) displayedTimer.restart()
            onScrolled: if (inMotion) workspace.markDisplayedRows()
            onScrolledToBottom: workspace.markDisplayedRows()

            delegate: MessageRowLoader {
                id: rowLoader
                groupChat: presenter.chatType === Chat.GroupChat
                selectionMode: workspace.selectionMode
                selected: presenter.selectedMessages.length > 0 && presenter.selectedMessagesContains(messageId)
                contactPresenters: workspace.contactPresenters
                chatPresenter: presenter
                centeredMessageId: workspace.centeredMessageId
                markedText: Number(workspace.foundMessageId) !== 0
                            && String(workspace.foundMessageId) === String(messageId) ? workspace.foundText : ""
                onCenterRequested: Qt.callLater(function() { workspace.centeredMessageId = 0 })
                onFollowTheLinkRequested: presenter.openTextPreview(messageId)
                // A file's or picture's click and an image's download toggle act by the attachment's state.
                onAttachmentClicked: presenter.handleAttachmentClicked(messageId)
                onToggleAttachmentDownload: presenter.handleAttachmentClicked(messageId)
                Connections {
                    target: rowLoader.item
                    ignoreUnknownSignals: true
                    function onDisplayedChanged() {
                        if (!rowLoader.item.displayed)
                            return
                        presenter.messageDisplayed(rowLoader.messageId)
                        workspace.setReadMessageStatus(rowLoader.messageId)
                    }
                    function onReplySelected() {
                        presenter.setDraftReplyMessageId(rowLoader.messageId)
                        footer.messageEditor.forceActiveFocus()
                    }
                    function onEditSelected() { presenter.openMessageForEdit(rowLoader.messageId) }
                    function onGoToRepliedMessage() {
                        workspace.goToRepliedMessage(rowLoader.messageId, rowLoader.messageReplyId)
                    }
                    function onOpenLink(link) { workspace.openRowLink(link, rowLoader.messageId) }
                    function onCommentsChatRequested() { workspace.openComments(rowLoader) }
                    function onSelectMessage() { presenter.addSelectedMessage(rowLoader.messageId) }
                    function onDeselectMessage() { presenter.removeSelectedMessage(rowLoader.messageId) }
                    function onClearSelection() { workspace.clearSelection() }
                    function onMessageForwarded() { workspace.onMessageForward(rowLoader.messageId, rowLoader.messageType) }
                    function onForwardToPrivateMessages() {
                        presenter.forwardToPrivateMessages(workspace.selectionMode ? presenter.selectedMessages
                                                                                   : [rowLoader.messageId])
                    }
                    function onDeleteMessage() {
                        if (workspace.selectionMode)
                            workspace.deleteSelection()
                        else
                            presenter.deleteMessage(rowLoader.messageId)
                    }
                    function onContextMenuRequested() { messageContextMenu.ensure().showMenu(rowLoader) }
                    function onMessageClicked(button) {
                        if (button === Qt.LeftButton && workspace.selectionMode && rowLoader.item.isSelectable)
                            workspace.toggleSelection(rowLoader.messageId)
                    }
                    function onOpenContactDetails(contactId) { workspace.openContactDetails(contactId) }
                }
            }

            TapHandler { onTapped: footer.messageEditor.forceActiveFocus() }

            RoundButtonColumn {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 20
                bottomVisible: !listView.atYEnd
                mentionVisible: presenter.unreadMentionCount > 0 && !listView.atYEnd
                unreadCount: presenter.unreadMessageCount
                mentionCount: presenter.unreadMentionCount
                onBottomClicked: workspace.scrollToBottomClicked()
                onMentionClicked: timelineModel.showTheNextMention()
            }
        }

        // Made with the first selection, kept for the next.
        OnDemandLoader {
            id: selectionFooter
            Layout.fillWidth: true
            visible: workspace.selectionMode
            sourceComponent: MessageSelectionFooter {
                objectName: "chatWorkspace.selectionFooter"
                selectCount: presenter.selectedMessages.length
                canForwardSelectedMessages: presenter.canForwardSelectedMessages
                onForward: workspace.onMessageForward(presenter.selectedMessages, MessageEntry.Text)
                onDeleteMessages: workspace.deleteSelection()
                onCancel: workspace.clearSelection()
            }
        }

        MessageEditorFooter {
            id: footer
            Layout.fillWidth: true
            visible: !workspace.selectionMode
            chatPresenter: presenter
            canSendMessage: presenter.canSendMessage
            contactBlocked: workspace.singleChat && contactPresenter.contactIsBlocked
            onUnblockContact: contactPresenter.unblockContact()
            onGoToLastMessage: workspace.goToLastMessage()
            onOpenAttachmentDialog: attachments.openAttachmentDialog()
            onSendLargeTextAsFileDialog: attachments.sendLargeText()
            onTooManyFilesError: attachments.tooManyFiles(ShareHelper.input.length)
            onTryEditLastMessage: {
                var id = timelineModel.getLastEditableMessage()
                if (Number(id) !== 0)
                    presenter.openMessageForEdit(id)
            }
        }
    }

    OnDemandLoader {
        id: messageContextMenu
        sourceComponent: MessageContextMenu {
            enableForwardToPrivateMessages: presenter.chatType !== Chat.Private
            viewHasSelectedMessages: workspace.selectionMode
            selectedMessagesHaveAttachment: presenter.selectedMessagesHaveAttachment
            canForwardSelectedMessages: presenter.canForwardSelectedMessages
            canSaveSelectedMessageAttachments: presenter.canSaveSelectedMessageAttachments
            canSendMessage: presenter.canSendMessage
            saveAvailable: true
            onSaveAttachments: {
                var saving = attachmentSaving.ensure()
                saving.containerFilePathList = presenter.getAttachmentFiles(messageId)
                saving.saveFilesAs()
            }
        }
    }
    // A message's "Save as...": its attachments, or the selection's, out of the container.
    OnDemandLoader {
        id: attachmentSaving
        sourceComponent: ChatFiles.FilesSaveDialogSet {
            visible: false
        }
    }

    ChatWorkspaceAttachments {
        id: attachments
        anchors.fill: parent
        chatPresenter: presenter
        messageEditor: footer.messageEditor
        workspace: workspace
        onFilesSent: workspace.goToLastMessage()
    }

    // Mention suggestions over the editor and the link editor.
    EditorMentionsAndLinks {
        anchors.fill: parent
        editorFooter: footer
        chatPresenter: presenter
        editorTop: footer.y
    }
}
