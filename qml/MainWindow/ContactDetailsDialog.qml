import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "ContactDetailsComponents"

// A contact's card, opened with a contact id or with a single chat's id (the contact is then the
// chat's other party, and the card also offers the chat's notifications, files and deletion).
// The menu edits, shares, blocks or unblocks and deletes the contact; the dangerous entries are
// confirmed first, unblocking is not. Names, credential and company are other users' words and are
// drawn as plain text. Without a contact, or for an id no contact has, the card closes at once. Items carry objectNames
// "contactDetails.<item>".
StackableDialog {
    id: dialog
    objectName: "contactDetails.dialog"
    title: qsTr("Contact")

    property var contactId: 0
    property var chatId: 0
    readonly property bool forChat: positiveId(chatId)
    // Presenters of their own unless a test gives stand-ins.
    property var chat: ChatPresenter { chatId: dialog.forChat ? dialog.chatId : 0 }
    readonly property var shownContactId: forChat ? chat.singleChatContactId : contactId
    property var contact: ContactDetailsPresenter { contactId: dialog.shownContactId }
    readonly property bool ownContact: positiveId(shownContactId)
                                       && String(contact.selfContactId) === String(shownContactId)
    readonly property string companyName: contact.detailsInfo ? (contact.detailsInfo.companyName || "") : ""
    readonly property alias confirmation: confirmation

    signal openContactEditor(var contactId)
    signal openChatWithContact(var contactId)
    signal openContactShare(var contactId)
    signal callContact(var contactId)
    signal openFilesAndMedia(var chatId)
    signal showToast(string text)

    detailsMenu: detailsMenu

    function positiveId(id) {
        if (id === undefined || id === null)
            return false
        var text = id.toString()
        return /^[0-9]+$/.test(text) && text.replace(/^0+/, "") !== ""
    }
    function copy(text) {
        Clipboard.content = text
        showToast(qsTr("Copied to buffer"))
    }
    function confirm(text, acceptText, action) {
        confirmation.text = text
        confirmation.acceptText = acceptText
        confirmation.action = action
        confirmation.open()
    }
    function askDeleteContact() {
        confirm(qsTr("Do you want to delete the contact?"), qsTr("Delete"), function() { dialog.contact.deleteContact() })
    }
    function askBlockContact() {
        confirm(qsTr("Do you want to block the contact?"), qsTr("Block"), function() { dialog.contact.blockContact() })
    }
    function askDeleteChat() {
        confirm(qsTr("The chat will be deleted for you and your conversation partner"), qsTr("Delete"), function() {
            DialogStack.blockUi()
            dialog.chat.deleteChat()
        })
    }

    // A card with nothing to show goes away instead of standing empty; an id no contact has says so.
    function closeIfNotFound() {
        if (contact.notFound)
            Qt.callLater(dialog.closeNotFound)
    }
    // Later, so the window that pushed the dialog hears the toast.
    function closeNotFound() {
        showToast(qsTr("Contact not found"))
        reject()
    }
    Component.onCompleted: {
        if (!forChat && !positiveId(contactId))
            Qt.callLater(dialog.reject)
        else
            closeIfNotFound()
    }

    Connections {
        target: dialog.contact
        ignoreUnknownSignals: true
        function onNotFoundChanged() { dialog.closeIfNotFound() }
        function onContactRemovedResult(succeeded) {
            if (succeeded)
                dialog.finishAll()
            else
                dialog.showToast(qsTr("Unable to delete the contact"))
        }
        function onContactBlockedResult(succeeded) {
            if (!succeeded)
                dialog.showToast(qsTr("Unable to block the contact"))
        }
        function onContactUnblockedResult(succeeded) {
            if (!succeeded)
                dialog.showToast(qsTr("Unable to unblock the contact"))
        }
        function onContactAddedResult(succeeded) {
            // The action's row goes as the contact joins the list: the toast says why.
            dialog.showToast(succeeded ? qsTr("Contact added") : qsTr("Unable to add the contact"))
        }
    }
    Connections {
        target: dialog.forChat ? dialog.chat : null
        ignoreUnknownSignals: true
        function onChatDeleted() { dialog.finishAll() }
        function onChatActionError(errorMessage) {
            if (DialogStack.uiBlocked)
                DialogStack.unblockUi()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml",
                             { title: qsTr("Error"), description: errorMessage })
        }
    }
    function finishAll() {
        if (DialogStack.uiBlocked)
            DialogStack.unblockUi()
        DialogStack.clear()
    }

    Menu {
        id: detailsMenu
        objectName: "contactDetails.menu"
        MenuItem {
            objectName: "contactDetails.edit"
            text: qsTr("Edit")
            onTriggered: dialog.openContactEditor(dialog.shownContactId)
        }
        MenuItem {
            objectName: "contactDetails.share"
            text: qsTr("Share")
            onTriggered: dialog.openContactShare(dialog.shownContactId)
        }
        MenuItem {
            objectName: "contactDetails.block"
            text: dialog.contact.contactIsBlocked ? qsTr("Unblock") : qsTr("Block")
            enabled: !dialog.ownContact
            onTriggered: {
                if (dialog.contact.contactIsBlocked)
                    dialog.contact.unblockContact()
                else
                    dialog.askBlockContact()
            }
        }
        MenuItem {
            objectName: "contactDetails.delete"
            text: qsTr("Delete")
            enabled: !dialog.ownContact && dialog.contact.inContactListFlag
            onTriggered: dialog.askDeleteContact()
        }
    }

    // Taller than a short window allows, the rows scroll.
    contentItem: Flickable {
        id: flickable
        objectName: "contactDetails.flickable"
        implicitWidth: rows.implicitWidth
        implicitHeight: rows.implicitHeight
        contentHeight: rows.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: rows
            width: flickable.width
            spacing: Style.smallPadding

            ContactInfo {
                objectName: "contactDetails.info"
                Layout.fillWidth: true
                avatarUrl: dialog.contact.avatarUrl
                avatarText: dialog.contact.displayName
                title: dialog.contact.displayName
            }
            SectionTitle {
                Layout.fillWidth: true
                visible: credentialRow.visible || companyRow.visible
                text: qsTr("Information")
            }
            SmallActionDelegate {
                id: credentialRow
                objectName: "contactDetails.credential"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialog.contact.credential
                onClicked: dialog.copy(text)
            }
            SmallActionDelegate {
                id: companyRow
                objectName: "contactDetails.company"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialog.companyName
                onClicked: dialog.copy(text)
            }

            SectionTitle {
                Layout.fillWidth: true
                text: qsTr("Actions")
            }
            SmallActionDelegate {
                objectName: "contactDetails.sendMessage"
                Layout.fillWidth: true
                text: qsTr("Send a message")
                onClicked: dialog.openChatWithContact(dialog.shownContactId)
            }
            SmallActionDelegate {
                objectName: "contactDetails.call"
                Layout.fillWidth: true
                visible: !dialog.ownContact
                text: qsTr("Call")
                onClicked: dialog.callContact(dialog.shownContactId)
            }
            SmallActionDelegate {
                objectName: "contactDetails.addContact"
                Layout.fillWidth: true
                visible: !dialog.ownContact && !dialog.contact.inContactListFlag && !dialog.contact.contactIsBlocked
                text: qsTr("Add contact")
                onClicked: dialog.contact.addContact()
            }

            SectionTitle {
                Layout.fillWidth: true
                visible: dialog.forChat
                text: qsTr("Chat Details")
            }
            SwitchDelegate {
                objectName: "contactDetails.notifications"
                Layout.fillWidth: true
                visible: dialog.forChat
                text: qsTr("Notifications")
                showsOwnerState: true
                checked: !dialog.chat.chatMuted
                onClicked: dialog.chat.setChatMuted(!dialog.chat.chatMuted)
            }
            SmallActionDelegate {
                objectName: "contactDetails.filesAndMedia"
                Layout.fillWidth: true
                visible: dialog.forChat
                text: qsTr("Files and Media")
                onClicked: dialog.openFilesAndMedia(dialog.chatId)
            }
            SmallActionDelegate {
                objectName: "contactDetails.deleteChat"
                Layout.fillWidth: true
                visible: dialog.forChat
                role: Style.RoleDestructive
                text: qsTr("Delete chat")
                onClicked: dialog.askDeleteChat()
            }
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "contactDetails.confirmation"
        property var action: null
        plainText: true
        acceptRole: Style.RoleDestructive
        onAccepted: {
            var run = action
            action = null
            if (run)
                run()
        }
        onRejected: action = null
    }
}
