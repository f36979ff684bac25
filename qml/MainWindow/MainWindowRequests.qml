import QtQml 2.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// What the main window opens for each request a workspace page, a stacked dialog, the viewer or
// the link service raises. Every dialog goes through open(), which first tells the view
// (dialogRequested, what the tests watch) and then pushes the file, relative to this folder, on the
// dialog stack; a file that is not there yet gives the stack's warning and nothing opens. Ids of 0,
// below 0 or of nothing known open nothing.
QtObject {
    id: requests

    // The main window view: its dialogRequested, profilePresenter, containerPresenter and pages.
    property var view: null

    // The settings pages by the name a request gives, all under "../Settings/".
    readonly property var settingsPages: [
        "SettingsDialog", "ProfileDialog", "SecurityOptionsDialog", "ContainerPasswordDialog",
        "AccountPasswordDialog", "CryptocontainerDialog", "ImportKeysPasswordDialog", "ExportKeysDialog",
        "ExportKeysPasswordDialog", "TechnicalInfoDialog", "BlockedContactListDialog", "AuthenticatorKeyDialog",
        "AuthenticatorCodeInputDialog", "ThemeColorPickerDialog", "FontsSettings", "NotificationSettingsDialog",
        "AutoDownloadDialog"
    ]
    readonly property string simpleDialog: "../imports/com/desktop/common/SimpleDialog.qml"

    function open(file, properties) {
        var props = properties || {}
        view.dialogRequested(file, props)
        return DialogStack.push(Qt.resolvedUrl(file), props)
    }

    // A positive id; the QML Int64 and numbers alike.
    function isId(id) {
        if (id === undefined || id === null)
            return false
        var text = id.toString()
        return /^[0-9]+$/.test(text) && text.replace(/^0+/, "") !== ""
    }
    function sameId(a, b) {
        return isId(a) && isId(b) && a.toString() === b.toString()
    }
    function ownContactId() {
        return view.profilePresenter ? view.profilePresenter.contactId : 0
    }
    function online() {
        var profile = view.profilePresenter
        // Without a profile there is nothing that says otherwise.
        return !profile || profile.connectionStatus === undefined
            || profile.connectionStatus === ProfilePresenter.Online
    }

    // The details of a chat by its kind.
    function openGroupChatDetails(chatId) {
        if (isId(chatId))
            open("../ChatDetails/GroupDetailsDialog.qml", { chatId: chatId })
    }
    function openChannelDetails(chatId) {
        if (isId(chatId))
            open("../ChatDetails/ChannelDetailsDialog.qml", { chatId: chatId })
    }
    function openSingleChatDetails(chatId) {
        if (isId(chatId))
            open("ContactDetailsDialog.qml", { chatId: chatId })
    }
    function openPrivateChatDetails(chatId) {
        if (isId(chatId))
            open("PrivateChatDetailsDialog.qml", { chatId: chatId })
    }

    // Contacts: the user's own contact opens the profile.
    function openContactDetails(contactId) {
        if (!isId(contactId))
            return
        if (sameId(contactId, ownContactId()))
            openSettings("ProfileDialog", {})
        else
            open("ContactDetailsDialog.qml", { contactId: contactId })
    }
    function openContactEditor(contactId) {
        if (isId(contactId))
            open("ContactEditorDialog.qml", { contactId: contactId })
    }
    function editProfile() {
        openContactEditor(ownContactId())
    }
    // The chat with a contact comes from the new-chat presenter once the view has one.
    function openChatWithContact(contactId) {
        if (!isId(contactId))
            return
        if (sameId(contactId, view.currentContactId)) {
            DialogStack.clear()
            return
        }
        if (view.newChatPresenter && typeof view.newChatPresenter.openChatWithContact === "function")
            view.newChatPresenter.openChatWithContact(contactId)
        else
            console.warn("MainWindow: no chat can be opened with a contact yet")
    }

    // A group or a channel: its editor and member lists, with the presenter of the chat.
    function openChatEditor(presenter) {
        if (presenter)
            view.newChatFlow.openChatEditor(presenter)
    }
    function openMembers(presenter) {
        if (presenter)
            view.newChatFlow.openMembers(presenter)
    }
    function openAddMembers(presenter) {
        if (presenter)
            view.newChatFlow.openAddMembers(presenter)
    }
    function openNewGroupOrChannel(chatType) {
        if (chatType !== Chat.GroupChat && chatType !== Chat.Channel)
            return
        view.newChatFlow.startNewGroup(chatType === Chat.Channel ? NewChatPresenter.Channel : NewChatPresenter.GroupChat)
    }

    function openFilesAndMedia(chatId) {
        if (isId(chatId))
            open("../ChatFiles/FilesAndMediaDialog.qml", { chatId: chatId })
    }
    // One message id or a list of them, or none with the type Attachment for what ShareHelper holds.
    function openMessageForward(messageId, messageType) {
        open("../ChatList/MessageForwardDialog.qml", {
            chatPresenter: view.forwardPresenter,
            forwardingMessageId: messageId === undefined ? null : messageId,
            forwardingMessageType: messageType
        })
    }
    function openSharedFilesForward() {
        openMessageForward(null, MessageEntry.Attachment)
    }
    // A contact sent as a message to the chat or contact the user picks.
    function openContactShare(contactId) {
        if (isId(contactId))
            open("../ChatList/MessageForwardDialog.qml", {
                chatPresenter: view.forwardPresenter,
                contactSharer: view.sharePresenter,
                sharedContactId: contactId,
                forwardingMessageType: MessageEntry.Contact
            })
    }
    // A call goes through the call presenter once the view has one.
    function callContact(contactId) {
        if (!isId(contactId))
            return
        var calls = view.callsPresenter
        if (calls && typeof calls.startCallByContactId === "function")
            calls.startCallByContactId(contactId)
        else
            console.warn("MainWindow: no call can be started yet")
    }

    function openCalls() {
        open("../Call/CallListDialog.qml", { presenter: view.callsPresenter || null })
    }
    // With a text, its search starts from it.
    function openContacts(text) {
        open("../ContactsPanel/ContactsDialog.qml", text ? { filterString: text } : {})
    }
    // The settings dialog for an empty name, else one of its pages.
    function openSettings(page, properties) {
        var name = page || "SettingsDialog"
        if (settingsPages.indexOf(name) < 0) {
            console.warn("MainWindow: no settings page", name)
            return
        }
        open("../Settings/" + name + ".qml", properties || {})
    }

    function openDevices() {
        if (online())
            open("../Settings/DevicesDialog.qml", {})
        else
            open(simpleDialog, { title: qsTr("No internet connection") })
    }
    // "Terminate" runs the callback; "Cancel" only goes back.
    function removeDevice(callback) {
        open(simpleDialog, {
            title: qsTr("Are you sure you want to terminate session?"),
            description: qsTr("The cryptocontainer will be deleted on the disconnected device. You will need to reconfirm your account to login on the device."),
            buttons: [
                { text: qsTr("Cancel"), role: Style.RoleMirrored, accept: false, objectName: "mainWindow.removeDeviceCancel" },
                { text: qsTr("Terminate"), role: Style.RoleDestructive, accept: true, radius: 16,
                  objectName: "mainWindow.removeDeviceTerminate" }
            ],
            callback: function(accepted) { if (accepted && callback) callback() }
        })
    }

    function openReauthorization() {
        open("../Registration/ReconfirmDialog.qml", {})
    }
    function openAuthenticatorReconfirmation() {
        open("../Registration/ReconfirmAuthenticatorCodeInputDialog.qml", {})
    }
    function openSupportChat() {
        AppLinkService.openLink(AppLinkService.supportChatLink)
    }
    function openLink(link) {
        AppLinkService.openLink(link)
    }
    function registration() {
        if (typeof RegistrationService !== "undefined" && RegistrationService !== null)
            return RegistrationService
        console.warn("MainWindow: no registration service for a new code")
        return null
    }
    function requestNewPhoneCode() {
        var service = registration()
        if (service)
            service.requestResendPhoneCode()
    }
    function requestNewEmailCode() {
        var service = registration()
        if (service)
            service.requestResendEmailCode()
    }

    // Both erase every message and key here, so neither answers a stray Return.
    function logout() {
        open("ContainerDeletionConfirmation.qml", {
            title: qsTr("Do you really want to logout?"),
            acceptText: qsTr("Logout"),
            containerPresenter: view.containerPresenter
        })
    }
    function recreateContainer() {
        open("ContainerDeletionConfirmation.qml", {
            title: qsTr("Recreate the container?"),
            containerPresenter: view.containerPresenter
        })
    }
    function recreateCryptocontainer() {
        open("RecreateContainerDialog.qml", { requests: requests, containerPresenter: view.containerPresenter })
    }

    // What the call presenter shows when a call is asked for during another.
    function showAnotherCallAlert() {
        open(simpleDialog, { title: qsTr("Warning"), description: qsTr("Another call in progress!") })
    }
    // What a link led to when it opened nothing. One such answer shows at a time: a newer one,
    // from a link handed over while the last answer is still open, takes its place.
    property var linkAnswer: null
    function showLinkAnswer(title) {
        if (linkAnswer && linkAnswer.visible) {
            linkAnswer.title = title
            return linkAnswer
        }
        linkAnswer = open(simpleDialog, { title: title })
        return linkAnswer
    }
    function showOpenLinkFailed() {
        showLinkAnswer(qsTr("Message not found"))
    }
    function showError(title, description, callback) {
        open(simpleDialog, { title: title, description: description, callback: callback || null })
    }
}
