import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Window 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// A contact's card, its editor and a private chat's details over stand-in presenters: the menu by
// blocked state and own contact, each confirmation's text and what its acceptance asks for, the keys
// that leave the chat's deletion unasked, the
// copy of a detail, the editor's "Save" rules, its saving order and failures, and the question
// before unsaved changes are given up.
Item {
    id: root
    width: 900
    height: 800

    Component {
        id: contactComponent
        QtObject {
            property var contactId: 7
            property var selfContactId: 1
            property bool contactIsBlocked: false
            property bool inContactListFlag: true
            property url avatarUrl: ""
            property string displayName: "Alice <b>bold</b>"
            property var detailsInfo: ({ companyName: "Acme & Co" })
            property string credential: "alice"
            property bool notFound: false
            property var calls: []
            signal contactAddedResult(bool succeeded)
            signal contactRemovedResult(bool succeeded)
            signal contactBlockedResult(bool succeeded)
            signal contactUnblockedResult(bool succeeded)
            signal displayNameChangeError()
            signal contactPublished(bool result)
            signal contactAvatarUploaded(bool result)
            signal contactAvatarDeleted()
            function addContact() { calls.push("add") }
            function deleteContact() { calls.push("delete") }
            function blockContact() { calls.push("block") }
            function unblockContact() { calls.push("unblock") }
            function updateContactAvatar(url) { calls.push("avatar " + url) }
            function deleteContactAvatar() { calls.push("delete avatar") }
            function updateContactNameStrings(name, company) { calls.push("names " + name + "|" + company) }
            function requestPublishMyContact() { calls.push("publish") }
        }
    }
    Component {
        id: chatComponent
        QtObject {
            property var chatId: 5
            property var singleChatContactId: 7
            property int chatType: Chat.SingleChat
            property string chatName: "Alice"
            property url chatAvatarUrl: ""
            property bool chatMuted: false
            property var calls: []
            signal chatDeleted()
            signal chatActionError(string errorMessage)
            function setChatMuted(muted) { calls.push("muted " + muted); chatMuted = muted }
            function deleteChat() { calls.push("delete chat") }
        }
    }
    Component {
        id: profileComponent
        QtObject { property int connectionStatus: ProfilePresenter.Online }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "ContactCard"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }
        function cleanup() {
            if (DialogStack.uiBlocked)
                DialogStack.unblockUi()
            if (DialogStack.currentDialog)
                DialogStack.currentDialog.close()
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }
        function open(url, properties) {
            var dialog = DialogStack.push(url, properties)
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function openCard(contactProperties, forChat) {
            var contact = contactComponent.createObject(root, contactProperties || {})
            var properties = { contact: contact }
            if (forChat) {
                properties.chatId = 5
                properties.chat = chatComponent.createObject(root)
            } else {
                properties.contactId = contact.contactId
            }
            return open("qrc:/qml/MainWindow/ContactDetailsDialog.qml", properties)
        }
        function item(dialog, name) {
            var found = findChild(dialog.contentItem, name) || findChild(dialog.detailsMenu, name)
            verify(found !== null, name)
            return found
        }

        function test_menuAndActions_data() {
            return [
                { tag: "another user's contact", contact: {}, block: "Block", blockEnabled: true,
                  deleteEnabled: true, call: true, add: false },
                { tag: "blocked", contact: { contactIsBlocked: true }, block: "Unblock", blockEnabled: true,
                  deleteEnabled: true, call: true, add: false },
                { tag: "not in the list", contact: { inContactListFlag: false }, block: "Block", blockEnabled: true,
                  deleteEnabled: false, call: true, add: true },
                { tag: "own contact", contact: { contactId: 1 }, block: "Block", blockEnabled: false,
                  deleteEnabled: false, call: false, add: false }
            ]
        }
        function test_menuAndActions(data) {
            var dialog = openCard(data.contact, false)
            var block = item(dialog, "contactDetails.block")
            compare(block.text, data.block)
            compare(block.enabled, data.blockEnabled)
            compare(item(dialog, "contactDetails.delete").enabled, data.deleteEnabled)
            compare(item(dialog, "contactDetails.call").visible, data.call)
            compare(item(dialog, "contactDetails.addContact").visible, data.add)
            verify(item(dialog, "contactDetails.sendMessage").visible)
            verify(!item(dialog, "contactDetails.notifications").visible)
            verify(!item(dialog, "contactDetails.deleteChat").visible)
            // Another user's markup stays words.
            compare(findChild(dialog.contentItem, "contactInfo.title").textFormat, Text.PlainText)
            compare(findChild(dialog.contentItem, "contactInfo.title").text, "Alice <b>bold</b>")
        }

        // A chat's card at the window's smallest size: inside the window, and its last row, "Delete
        // chat", comes into sight by scrolling.
        function test_cardFitsTheSmallestWindow() {
            var window = root.Window.window
            var size = Qt.size(window.width, window.height)
            window.width = 800
            window.height = 500
            try {
                var overlay = root.Controls.Overlay.overlay
                tryCompare(overlay, "height", 500)
                var dialog = openCard({}, true)
                verify(dialog.y >= 0)
                verify(dialog.y + dialog.height <= overlay.height - Style.largeVerticalMargin,
                       "the card ends at " + (dialog.y + dialog.height))
                var rows = dialog.contentItem
                compare(rows.objectName, "contactDetails.flickable")
                var last = item(dialog, "contactDetails.deleteChat")
                verify(rows.contentHeight > rows.height, "the rows scroll")
                rows.contentY = rows.contentHeight - rows.height
                var bottom = last.mapToItem(overlay, 0, last.height).y
                verify(bottom <= dialog.y + dialog.height, "the last row ends at " + bottom)
                mouseClick(last)
                tryCompare(dialog.confirmation, "opened", true)
            } finally {
                window.width = size.width
                window.height = size.height
            }
        }

        function test_confirmations_data() {
            return [
                { tag: "delete contact", entry: "contactDetails.delete", chat: false,
                  text: "Do you want to delete the contact?", call: "delete" },
                { tag: "block", entry: "contactDetails.block", chat: false,
                  text: "Do you want to block the contact?", call: "block" },
                { tag: "delete chat", entry: "contactDetails.deleteChat", chat: true,
                  text: "The chat will be deleted for you and your conversation partner", call: "delete chat" }
            ]
        }
        function test_confirmations(data) {
            var dialog = openCard({}, data.chat)
            var entry = item(dialog, data.entry)
            var target = data.chat ? dialog.chat : dialog.contact
            entry.clicked ? entry.clicked() : entry.triggered()
            tryCompare(dialog.confirmation, "opened", true)
            compare(dialog.confirmation.text, data.text)
            compare(dialog.confirmation.acceptRole, Style.RoleDestructive)
            verify(dialog.confirmation.plainText)
            dialog.confirmation.reject()
            tryCompare(dialog.confirmation, "opened", false)
            compare(target.calls, [])
            entry.clicked ? entry.clicked() : entry.triggered()
            tryCompare(dialog.confirmation, "opened", true)
            dialog.confirmation.accept()
            compare(target.calls, [data.call])
        }

        // Deleting the chat for both is not undone: a key struck without a look keeps the chat.
        function test_deleteChatConfirmationKeys_data() {
            return [
                { tag: "Space", key: Qt.Key_Space },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Escape", key: Qt.Key_Escape }
            ]
        }
        function test_deleteChatConfirmationKeys(data) {
            var dialog = openCard({}, true)
            item(dialog, "contactDetails.deleteChat").clicked()
            tryCompare(dialog.confirmation, "opened", true)
            var cancel = findChild(dialog.confirmation.contentItem, "confirmationDialog.cancel")
            var proceed = findChild(dialog.confirmation.contentItem, "confirmationDialog.proceed")
            tryVerify(function() { return cancel.activeFocus || proceed.activeFocus }, 1000, "a button takes the focus")
            var startedOnCancel = cancel.activeFocus
            keyClick(data.key)
            compare(dialog.chat.calls, [], "the chat is kept")
            verify(!DialogStack.uiBlocked)
            tryCompare(dialog.confirmation, "opened", false)
            verify(startedOnCancel, "the focus starts on Cancel")
        }

        function test_unblockAsksNothing() {
            var dialog = openCard({ contactIsBlocked: true }, false)
            item(dialog, "contactDetails.block").triggered()
            compare(dialog.contact.calls, ["unblock"])
            verify(!dialog.confirmation.opened)
        }

        function test_copyAndRequests() {
            var dialog = openCard({}, false)
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            var chats = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "openChatWithContact" })
            var shares = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "openContactShare" })
            mouseClick(item(dialog, "contactDetails.company"))
            compare(Clipboard.content, "Acme & Co")
            compare(toasts.count, 1)
            compare(toasts.signalArguments[0][0], "Copied to buffer")
            mouseClick(item(dialog, "contactDetails.credential"))
            compare(Clipboard.content, "alice")
            mouseClick(item(dialog, "contactDetails.sendMessage"))
            compare(chats.count, 1)
            compare(String(chats.signalArguments[0][0]), "7")
            item(dialog, "contactDetails.share").triggered()
            compare(String(shares.signalArguments[0][0]), "7")
        }

        // The action's row goes as the contact joins the list; the toast says whether it did.
        function test_addContactSaysSo_data() {
            return [
                { tag: "added", succeeded: true, toast: "Contact added" },
                { tag: "refused", succeeded: false, toast: "Unable to add the contact" }
            ]
        }
        function test_addContactSaysSo(data) {
            var dialog = openCard({ inContactListFlag: false }, false)
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            var add = item(dialog, "contactDetails.addContact")
            verify(add.visible)
            mouseClick(add)
            compare(dialog.contact.calls, ["add"])
            dialog.contact.contactAddedResult(data.succeeded)
            compare(toasts.count, 1)
            compare(toasts.signalArguments[0][0], data.toast)
        }

        function test_singleChatCard() {
            var dialog = openCard({}, true)
            compare(String(dialog.shownContactId), "7")
            var notifications = item(dialog, "contactDetails.notifications")
            verify(notifications.visible)
            verify(notifications.checked)
            mouseClick(notifications)
            compare(dialog.chat.calls, ["muted true"])
            verify(!notifications.checked)
            verify(item(dialog, "contactDetails.filesAndMedia").visible)
            dialog.chat.chatDeleted()
            tryCompare(DialogStack, "level", 0)
        }

        function test_noContactCloses() {
            var dialog = DialogStack.push("qrc:/qml/MainWindow/ContactDetailsDialog.qml", { contactId: 0 })
            tryCompare(DialogStack, "level", 0)
        }

        // An id no contact has closes the card and the editor with a word, whether the repository
        // knew it before the dialog opened or says so after.
        function test_unknownContactCloses_data() {
            return [
                { tag: "card, known unknown", url: "qrc:/qml/MainWindow/ContactDetailsDialog.qml", atOnce: true },
                { tag: "card, answered later", url: "qrc:/qml/MainWindow/ContactDetailsDialog.qml", atOnce: false },
                { tag: "editor, known unknown", url: "qrc:/qml/MainWindow/ContactEditorDialog.qml", atOnce: true },
                { tag: "editor, answered later", url: "qrc:/qml/MainWindow/ContactEditorDialog.qml", atOnce: false }
            ]
        }
        function test_unknownContactCloses(data) {
            var contact = contactComponent.createObject(root, { contactId: 404, notFound: data.atOnce,
                                                                displayName: "" })
            var properties = { contactId: 404, contact: contact }
            if (data.url.indexOf("Editor") >= 0)
                properties.profile = profileComponent.createObject(root)
            var dialog = DialogStack.push(data.url, properties)
            verify(dialog !== null)
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            if (!data.atOnce) {
                tryCompare(dialog, "opened", true)
                compare(toasts.count, 0)
                contact.notFound = true
            }
            tryCompare(DialogStack, "level", 0)
            compare(toasts.count, 1)
            compare(toasts.signalArguments[0][0], "Contact not found")
        }

        function openEditor(contactProperties, online) {
            var contact = contactComponent.createObject(root, contactProperties || {})
            var profile = profileComponent.createObject(root, {
                connectionStatus: online === false ? ProfilePresenter.Offline : ProfilePresenter.Online })
            return open("qrc:/qml/MainWindow/ContactEditorDialog.qml",
                        { contactId: contact.contactId, contact: contact, profile: profile })
        }

        function test_saveEnabling_data() {
            return [
                { tag: "unchanged", name: null, online: true, save: false },
                { tag: "a new name", name: "Alice Smith", online: true, save: true },
                { tag: "fifty characters", name: "a".repeat(50), online: true, save: true },
                { tag: "fifty-one characters", name: "a".repeat(51), online: true, save: false },
                { tag: "five thousand characters", name: "a".repeat(5000), online: true, save: false },
                { tag: "only blanks", name: "     ", online: true, save: false },
                { tag: "two characters", name: "Al", online: true, save: false },
                { tag: "offline", name: "Alice Smith", online: false, save: false }
            ]
        }
        function test_saveEnabling(data) {
            var dialog = openEditor({}, data.online)
            compare(dialog.nameInput.text, "Alice <b>bold</b>")
            compare(dialog.companyField.text, "Acme & Co")
            if (data.name !== null)
                dialog.nameInput.text = data.name
            compare(item(dialog, "contactEditor.save").enabled, data.save)
            var length = findChild(dialog.contentItem, "displayNameRequirement.length")
            verify(length !== null)
            compare(length.met, data.name === null || data.name.length >= 3 && data.name.length <= 50 && data.name.trim() !== "")
        }

        function test_savingOrder_data() {
            return [
                { tag: "another user's names", contact: {}, avatar: false,
                  steps: [["names Bob|Acme & Co", "displayNameChanged"]] },
                { tag: "own names and new avatar", contact: { contactId: 1 }, avatar: "file:///tmp/a.png",
                  steps: [["avatar file:///tmp/a.png", "uploaded"], ["names Bob|Acme & Co", "displayNameChanged"],
                          ["publish", "published"]] },
                { tag: "own avatar deleted only", contact: { contactId: 1, avatarUrl: "file:///nonexistent/own.png" },
                  avatar: "placeholder", name: false,
                  steps: [["delete avatar", "deleted"], ["publish", "published"]] }
            ]
        }
        function test_savingOrder(data) {
            var dialog = openEditor(data.contact, true)
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            if (data.name !== false)
                dialog.nameInput.text = "Bob"
            if (data.avatar === "placeholder")
                dialog.avatarPicker.avatarUrl = dialog.avatarPicker.placeholderUrl
            else if (data.avatar)
                dialog.avatarPicker.avatarUrl = data.avatar
            mouseClick(item(dialog, "contactEditor.save"))
            var contact = dialog.contact
            for (var i = 0; i < data.steps.length; ++i) {
                compare(contact.calls.length, i + 1)
                compare(contact.calls[i], data.steps[i][0])
                // Under way: no second save.
                verify(!item(dialog, "contactEditor.save").enabled)
                compare(toasts.count, 0)
                var answer = data.steps[i][1]
                if (answer === "uploaded") contact.contactAvatarUploaded(true)
                else if (answer === "deleted") contact.contactAvatarDeleted()
                else if (answer === "published") contact.contactPublished(true)
                else contact.displayNameChanged()
            }
            compare(contact.calls.length, data.steps.length)
            compare(toasts.count, 1)
            compare(toasts.signalArguments[0][0], "The changes are saved")
            tryCompare(DialogStack, "level", 0)
        }

        function test_savingFailures_data() {
            return [
                { tag: "avatar upload", contact: { contactId: 1 }, avatar: true, toast: "Avatar upload failed!" },
                { tag: "another user's name", contact: {}, avatar: false, toast: "Unable to update contact" }
            ]
        }
        function test_savingFailures(data) {
            var dialog = openEditor(data.contact, true)
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            dialog.nameInput.text = "Bob"
            if (data.avatar)
                dialog.avatarPicker.avatarUrl = "file:///tmp/not-an-image.txt"
            mouseClick(item(dialog, "contactEditor.save"))
            if (data.avatar)
                dialog.contact.contactAvatarUploaded(false)
            else
                dialog.contact.displayNameChangeError()
            compare(toasts.count, 1)
            compare(toasts.signalArguments[0][0], data.toast)
            compare(DialogStack.level, 1)
            // The editor stays open and can try again.
            verify(item(dialog, "contactEditor.save").enabled)
            compare(dialog.contact.calls.length, 1)
        }

        function test_avatarMenuOnlyForOwnContact_data() {
            return [{ tag: "own", id: 1, menu: true }, { tag: "another user's", id: 7, menu: false }]
        }
        function test_avatarMenuOnlyForOwnContact(data) {
            var dialog = openEditor({ contactId: data.id }, true)
            compare(dialog.avatarPicker.visible, data.menu)
            compare(item(dialog, "contactEditor.contactAvatar").visible, !data.menu)
            // With no avatar there is none to delete.
            verify(!findChild(dialog.avatarPicker.menu, "contactEditor.deleteAvatar").enabled)
        }

        function test_unsavedChangesQuestion() {
            var dialog = openEditor({}, true)
            dialog.companyField.text = "Other"
            mouseClick(item(dialog, "contactEditor.cancel"))
            tryVerify(function() { return DialogStack.currentDialog !== null && DialogStack.currentDialog !== dialog })
            var question = DialogStack.currentDialog
            compare(question.title, "Do you want to quit without saving changes?")
            compare(question.buttons.map(function(button) { return button.text }), ["Cancel", "Don't save"])
            tryCompare(question, "opened", true)
            question.reject()
            tryCompare(DialogStack, "currentDialog", null)
            compare(DialogStack.level, 1)
            mouseClick(item(dialog, "contactEditor.cancel"))
            tryVerify(function() { return DialogStack.currentDialog !== null })
            tryCompare(DialogStack.currentDialog, "opened", true)
            DialogStack.currentDialog.accept()
            tryCompare(DialogStack, "level", 0)
            compare(dialog.contact.calls, [])
        }

        // A rule's line changes its height by a pixel or two when its mark does; the editor follows
        // it and comes back to where it was, "Save" with it.
        function test_heightFollowsNameRules_data() {
            return [
                { tag: "own profile, too short", contactId: 1, invalid: "D" },
                { tag: "own profile, emptied", contactId: 1, invalid: "" },
                { tag: "another user's contact, too short", contactId: 7, invalid: "D" },
                { tag: "another user's contact, a control character", contactId: 7, invalid: "Da\tve" }
            ]
        }
        function test_heightFollowsNameRules(data) {
            var dialog = openEditor({ contactId: data.contactId }, true)
            dialog.nameInput.text = "Dave"
            waitForRendering(dialog.contentItem)
            var height = dialog.height
            var save = item(dialog, "contactEditor.save")
            var saveY = save.mapToItem(root, 0, 0).y
            verify(!dialog.fullHeight)

            dialog.nameInput.text = data.invalid
            waitForRendering(dialog.contentItem)
            verify(!dialog.fullHeight)
            verify(Math.abs(dialog.height - height) <= 4, "a rule's line moved the editor to " + dialog.height)
            verify(Math.abs(dialog.contentItem.implicitHeight - dialog.contentItem.height) < 1)

            dialog.nameInput.text = "Dave Z"
            waitForRendering(dialog.contentItem)
            compare(dialog.height, height)
            compare(save.mapToItem(root, 0, 0).y, saveY)
        }

        // The name under the big avatar keeps the room the editors leave under theirs, on every
        // card that shows a contact.
        function test_nameKeepsItsRoomUnderTheAvatar_data() {
            return [
                { tag: "contact card", url: "qrc:/qml/MainWindow/ContactDetailsDialog.qml" },
                { tag: "private chat", url: "qrc:/qml/MainWindow/PrivateChatDetailsDialog.qml" },
                { tag: "own profile", url: "qrc:/qml/Settings/ProfileDialog.qml" }
            ]
        }
        function test_nameKeepsItsRoomUnderTheAvatar(data) {
            var contact = contactComponent.createObject(root)
            var properties = { contact: contact, contactId: contact.contactId }
            if (data.url.indexOf("PrivateChat") >= 0)
                properties = { chatId: 5, chat: chatComponent.createObject(root, { chatType: Chat.Private }) }
            if (data.url.indexOf("Profile") >= 0)
                properties = { contact: contact, profile: { contactId: 1, credential: "anna" } }
            var dialog = open(data.url, properties)
            var avatar = item(dialog, "contactInfo.avatar")
            var title = item(dialog, "contactInfo.title")
            waitForRendering(dialog.contentItem)
            var avatarBottom = avatar.mapToItem(root, 0, avatar.height).y
            compare(title.mapToItem(root, 0, 0).y - avatarBottom, Style.normalPadding)
        }

        function test_privateChatDetails() {
            var chat = chatComponent.createObject(root, { chatType: Chat.Private, chatName: "Notes <i>" })
            var dialog = open("qrc:/qml/MainWindow/PrivateChatDetailsDialog.qml", { chatId: 5, chat: chat })
            compare(findChild(dialog.contentItem, "contactInfo.title").text, "Notes <i>")
            verify(!findChild(dialog.contentItem, "privateChatDetails.chatDetails").visible)
            var files = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "openFilesAndMedia" })
            mouseClick(findChild(dialog.contentItem, "privateChatDetails.filesAndMedia"))
            compare(files.count, 1)
            mouseClick(findChild(dialog.contentItem, "privateChatDetails.delete"))
            tryCompare(dialog.confirmation, "opened", true)
            compare(dialog.confirmation.text, "Do you want to delete the chat?")
            compare(dialog.confirmation.acceptRole, Style.RoleDestructive)
            dialog.confirmation.accept()
            compare(chat.calls, ["delete chat"])
            chat.chatDeleted()
            tryCompare(DialogStack, "level", 0)
        }
    }
}
