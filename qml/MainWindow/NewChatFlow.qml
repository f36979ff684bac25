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
    // The main window's request table, whose open() tells the view and pushes a dialog; without one
    // (a test of the flow alone) the dialogs go on the stack directly.
    property var requests: null
    signal chatOpened(var chatId)

    function pushDialog(file, properties) {
        return requests ? requests.open("../" + file, properties) : DialogStack.push("qrc:/qml/" + file, properties)
    }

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
        var nameDialog = pushDialog("ChatCreation/NewChatNameDialog.qml", { chatType: type })
        if (nameDialog)
            nameDialog.nextClicked.connect(function(name, avatarUrl) { flow.openNewChatMembers(name, avatarUrl) })
        return nameDialog
    }
    function openNewChatMembers(name, avatarUrl) {
        newChatPresenter.setChatName(name)
        newChatPresenter.setChatAvatarUrl(avatarUrl)
        var type = newChatPresenter.chatType
        var membersDialog = pushDialog("ChatCreation/NewChatMembersDialog.qml", {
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
        return pushDialog("ChatDetails/GroupDetailsDialog.qml", { chatId: chatId })
    }
    function openChannelDetails(chatId) {
        return pushDialog("ChatDetails/ChannelDetailsDialog.qml", { chatId: chatId })
    }
    function openMembers(chatPresenter) {
        return pushDialog("ChatDetails/MembersDialog.qml",
                                { presenter: chatPresenter, maxCount: maxCountOf(chatPresenter.chatType) })
    }
    function openAddMembers(chatPresenter) {
        return pushDialog("ChatDetails/AddMembersDialog.qml", {
            presenter: chatPresenter,
            contactListModel: contacts,
            maxCount: maxCountOf(chatPresenter.chatType)
        })
    }
    function openChatEditor(chatPresenter) {
        return pushDialog("ChatDetails/ChatEditorDialog.qml", { presenter: chatPresenter })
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
}
