import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0

// The main window's part in new chats and in the members of existing ones: the one new-chat
// presenter (active while a new group or channel is being made), the contact list that every
// member dialog shares, and the dialogs of both, with the member limit of the chat's kind. The
// window opens a chat when chatOpened comes. Items carry objectNames "newChatFlow.<item>".
Item {
    id: flow
    objectName: "newChatFlow"

    // The main window's current view, so that asking for a chat already shown only closes dialogs.
    property var currentContactId: 0
    readonly property alias presenter: newChatPresenter
    readonly property alias contactListModel: contacts
    signal chatOpened(var chatId)
    signal contactDetailsRequested(var contactId)
    signal filesAndMediaRequested(var chatId)

    function maxCountOf(chatType) {
        return chatType === Chat.GroupChat ? newChatPresenter.maxGroupSize : newChatPresenter.maxChannelSize
    }

    // A new group (NewChatPresenter.GroupChat, encrypted) or channel (NewChatPresenter.Channel, not
    // encrypted): the name step, then the members step, then the creation.
    function startNewGroup(type) {
        newChatPresenter.reject()
        newChatPresenter.setChatType(type)
        newChatPresenter.encrypted = type === NewChatPresenter.GroupChat
        newChatPresenter.active = true
        var nameDialog = DialogStack.push("qrc:/qml/ChatCreation/NewChatNameDialog.qml", { chatType: type })
        if (nameDialog)
            nameDialog.nextClicked.connect(function(name, avatarUrl) { flow.openNewChatMembers(name, avatarUrl) })
        return nameDialog
    }
    function openNewChatMembers(name, avatarUrl) {
        newChatPresenter.setChatName(name)
        newChatPresenter.setChatAvatarUrl(avatarUrl)
        var type = newChatPresenter.chatType
        var membersDialog = DialogStack.push("qrc:/qml/ChatCreation/NewChatMembersDialog.qml", {
            presenter: newChatPresenter,
            contactListModel: contacts,
            maxCount: type === NewChatPresenter.GroupChat ? newChatPresenter.maxGroupSize
                                                          : newChatPresenter.maxChannelSize,
            chatName: name,
            avatarUrl: avatarUrl
        })
        if (membersDialog)
            membersDialog.createClicked.connect(flow.createNewChat)
        return membersDialog
    }
    function createNewChat() {
        newChatPresenter.accept()
        DialogStack.clear()
    }
    function openChatWithContact(contactId) {
        if (currentContactId && contactId && currentContactId.toString() === contactId.toString()) {
            DialogStack.clear()
            return
        }
        newChatPresenter.openChatWithContact(contactId)
    }

    function openGroupDetails(chatId) {
        return DialogStack.push("qrc:/qml/ChatDetails/GroupDetailsDialog.qml", { chatId: chatId })
    }
    function openChannelDetails(chatId) {
        return DialogStack.push("qrc:/qml/ChatDetails/ChannelDetailsDialog.qml", { chatId: chatId })
    }
    function openMembers(chatPresenter) {
        return DialogStack.push("qrc:/qml/ChatDetails/MembersDialog.qml",
                                { presenter: chatPresenter, maxCount: maxCountOf(chatPresenter.chatType) })
    }
    function openAddMembers(chatPresenter) {
        return DialogStack.push("qrc:/qml/ChatDetails/AddMembersDialog.qml", {
            presenter: chatPresenter,
            contactListModel: contacts,
            maxCount: maxCountOf(chatPresenter.chatType)
        })
    }
    function openChatEditor(chatPresenter) {
        return DialogStack.push("qrc:/qml/ChatDetails/ChatEditorDialog.qml", { presenter: chatPresenter })
    }

    NewChatPresenter {
        id: newChatPresenter
        objectName: "newChatFlow.presenter"
        property bool active: false
        onRejected: active = false
        onChatOpened: {
            active = false
            flow.chatOpened(chatId)
        }
        onChatCreationFailed: {
            active = false
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml",
                             { title: qsTr("Unable to create the chat. Try again later.") })
        }
    }
    ContactListModel {
        id: contacts
    }

    // The requests of the stacked member and details dialogs.
    Connections {
        target: DialogStack.currentStackableDialog
        ignoreUnknownSignals: true
        function onOpenMembers(chatPresenter) { flow.openMembers(chatPresenter) }
        function onOpenAddMembers(chatPresenter) { flow.openAddMembers(chatPresenter) }
        function onOpenChatEditor(chatPresenter) { flow.openChatEditor(chatPresenter) }
        function onOpenContactDetails(contactId) { flow.contactDetailsRequested(contactId) }
        function onOpenFilesAndMedia(chatId) { flow.filesAndMediaRequested(chatId) }
    }
}
