import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The member dialogs over stand-in presenters: the members dialog offers no action on the user's
// own row, which says "You", and none at all while the chat may not be edited, names keep the row's
// width while the actions are hidden, and each change it offers is confirmed
// before the presenter hears of it; the add-members and new-chat members dialogs stop ticking at
// their limit and send the ticked contacts in the order they were ticked.
Item {
    id: root
    width: 900
    height: 700

    readonly property int selfFlag: ChatContactListModel.IsSelfContact

    Component {
        id: chatPresenterComponent
        QtObject {
            property bool canEditChatProperties: true
            property int chatType: Chat.GroupChat
            property int membersCount: 3
            property var calls: []
            // The member rows by the names the chat member model gives them.
            property var chatMembers: ListModel {
                Component.onCompleted: {
                    append({ contactId: 10, contactName: "Me", contactAvatarUrl: "", chatContactRole: Chat.Admin,
                             contactFlags: root.selfFlag, comment: "" })
                    append({ contactId: 20, contactName: "<b>Bob</b>", contactAvatarUrl: "",
                             chatContactRole: Chat.User, contactFlags: 0, comment: "" })
                    append({ contactId: 30, contactName: "Alice", contactAvatarUrl: "", chatContactRole: Chat.Admin,
                             contactFlags: 0, comment: "<i>boss</i>" })
                }
            }
            function deleteMember(id) { calls.push("delete " + id) }
            function setMemberToAdmin(id) { calls.push("admin " + id) }
            function setMemberToUser(id) { calls.push("user " + id) }
            function addMembers(ids) { calls.push("add " + ids.join(",")) }
        }
    }
    // What the add-members dialog reads of the member model: its ids by row.
    Component {
        id: memberIdsComponent
        QtObject {
            property var ids: [10, 20]
            function rowCount() { return ids.length }
            function index(row, column) { return row }
            function data(index, role) { return role === ContactListModelRoles.ContactIdRole ? ids[index] : undefined }
        }
    }
    Component {
        id: newChatPresenterComponent
        QtObject {
            property var contacts: []
            function addContact(id) { var list = contacts.slice(); list.push(id); contacts = list }
            function removeContact(id) { contacts = contacts.filter(function(c) { return c !== id }) }
        }
    }

    TestCase {
        name: "ChatMemberDialogs"
        when: windowShown

        property var presenter: null

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }
        function init() {
            presenter = chatPresenterComponent.createObject(null)
        }
        function cleanup() {
            if (DialogStack.currentDialog)
                DialogStack.currentDialog.close()
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function openMembers(editable) {
            presenter.canEditChatProperties = editable
            var dialog = DialogStack.push("qrc:/qml/ChatDetails/MembersDialog.qml", { presenter: presenter, maxCount: 100 })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function hovered(dialog, contactId) {
            var row = findChild(dialog.contentItem, "chatMemberList.row." + contactId)
            verify(row !== null)
            mouseMove(row, row.width / 2, row.height / 2)
            tryCompare(row, "hovered", true)
            // The actions take their room in the row's next layout.
            waitForRendering(row)
            return row
        }
        function shownActions(row, contactId) {
            var shown = []
            var names = ["chatMember.remove.", "chatMember.setAdmin.", "chatMember.removeAdmin."]
            for (var i = 0; i < names.length; ++i) {
                var button = findChild(row, names[i] + contactId)
                if (button !== null && button.visible && row.actionsShown)
                    shown.push(names[i].split(".")[1])
            }
            return shown
        }

        function test_actions_data() {
            return [
                { tag: "own row, editable", editable: true, contactId: 10, shown: [] },
                { tag: "user, editable", editable: true, contactId: 20, shown: ["remove", "setAdmin"] },
                { tag: "admin, editable", editable: true, contactId: 30, shown: ["remove", "removeAdmin"] },
                { tag: "user, not editable", editable: false, contactId: 20, shown: [] },
                { tag: "admin, not editable", editable: false, contactId: 30, shown: [] }
            ]
        }
        function test_actions(data) {
            var dialog = openMembers(data.editable)
            compare(findChild(dialog.header, "membersDialogHeader.title").text, "Members")
            compare(findChild(dialog.header, "membersDialogHeader.subtitle").text, "3 / 100")
            compare(findChild(dialog.contentItem, "chatMemberList.addMembers").visible, data.editable)
            var row = hovered(dialog, data.contactId)
            compare(shownActions(row, data.contactId), data.shown)
        }

        function test_rowsArePlainText() {
            var dialog = openMembers(true)
            var bob = findChild(dialog.contentItem, "chatMemberList.row.20")
            var alice = findChild(dialog.contentItem, "chatMemberList.row.30")
            compare(bob.title, "<b>Bob</b>")
            compare(bob.subtitle, "")
            compare(alice.subtitle, "Admin, <i>boss</i>")
        }

        // The own row says so; a name has the row's width while the actions are hidden.
        function test_ownRowAndWholeNames() {
            presenter.chatMembers.setProperty(1, "contactName", "Alexandra Papadopoulou")
            var dialog = openMembers(true)
            compare(findChild(dialog.contentItem, "chatMemberList.row.10").subtitle, "You, Admin")
            var row = findChild(dialog.contentItem, "chatMemberList.row.20")
            mouseMove(root, 1, 1)
            tryCompare(row, "hovered", false)
            var name = findChild(row, "entry.title")
            compare(name.text, "Alexandra Papadopoulou")
            tryCompare(name, "truncated", false)
        }

        function test_confirmed_data() {
            return [
                { tag: "remove, yes", button: "chatMember.remove.20", question: "Do you want to delete member?",
                  accept: true, calls: ["delete 20"] },
                { tag: "set admin, yes", button: "chatMember.setAdmin.20",
                  question: "Do you want to add member to admins?", accept: true, calls: ["admin 20"] },
                { tag: "remove from admins, yes", button: "chatMember.removeAdmin.30",
                  question: "Do you want to remove member from admins?", accept: true, calls: ["user 30"] },
                { tag: "remove, cancel", button: "chatMember.remove.30", question: "Do you want to delete member?",
                  accept: false, calls: [] }
            ]
        }
        function test_confirmed(data) {
            var dialog = openMembers(true)
            var contactId = data.button.split(".")[2]
            var row = hovered(dialog, contactId)
            var button = findChild(row, data.button)
            tryCompare(button, "visible", true)
            mouseClick(button)
            tryVerify(function() { return DialogStack.currentDialog !== null })
            var confirmation = DialogStack.currentDialog
            compare(confirmation.objectName, "membersDialog.confirmation")
            compare(confirmation.text, data.question)
            tryCompare(confirmation, "opened", true)
            compare(presenter.calls, [])
            if (data.accept)
                confirmation.accept()
            else
                confirmation.reject()
            tryCompare(DialogStack, "currentDialog", null)
            compare(presenter.calls, data.calls)
        }

        function test_addMembersStopsAtTheLimit() {
            presenter.chatMembers = memberIdsComponent.createObject(null)
            var dialog = DialogStack.push("qrc:/qml/ChatDetails/AddMembersDialog.qml",
                                          { presenter: presenter, contactListModel: null, maxCount: 4 })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            compare(dialog.memberIds, [10, 20])
            var add = findChild(dialog.contentItem, "addMembers.add")
            verify(!add.enabled)
            compare(findChild(dialog.contentItem, "addMembers.placeholder").text, "All contacts already added")
            dialog.toggle(50)
            dialog.toggle(40)
            // The limit: two members and two ticked.
            dialog.toggle(60)
            compare(dialog.selectedIds, [50, 40])
            compare(findChild(dialog.header, "membersDialogHeader.subtitle").text, "4 / 4")
            dialog.toggle(50)
            dialog.toggle(60)
            compare(dialog.selectedIds, [40, 60])
            verify(add.enabled)
            mouseClick(add)
            compare(presenter.calls, ["add 40,60"])
            tryCompare(DialogStack, "level", 0)
        }

        // Escape in the search field clears a search first; on an empty field it does what it does
        // anywhere else in the dialog. Both pickers are opened over the members dialog, so going
        // back and closing can be told apart.
        function test_escapeInTheSearchField_data() {
            return [
                { tag: "add members", url: "qrc:/qml/ChatDetails/AddMembersDialog.qml" },
                { tag: "new chat members", url: "qrc:/qml/ChatCreation/NewChatMembersDialog.qml" }
            ]
        }
        function escapeOutcome(url, inSearch) {
            var members = openMembers(true)
            var properties = { presenter: url.indexOf("NewChat") >= 0 ? newChatPresenterComponent.createObject(null)
                                                                      : presenter,
                               contactListModel: null, maxCount: 4 }
            var dialog = DialogStack.push(url, properties)
            tryCompare(dialog, "opened", true)
            compare(DialogStack.level, 2)
            var search = dialog.header.searchField
            tryCompare(search, "activeFocus", true)
            if (inSearch) {
                search.text = "al"
                keyClick(Qt.Key_Escape)
                compare(search.text, "")
                verify(dialog.opened)
                compare(DialogStack.level, 2)
            } else {
                findChild(dialog.contentItem, dialog.objectPrefix + ".cancel").forceActiveFocus()
                verify(!search.activeFocus)
            }
            keyClick(Qt.Key_Escape)
            wait(50)
            var outcome = { level: DialogStack.level, opened: dialog.opened, membersOpened: members.opened }
            cleanup()
            return outcome
        }
        function test_escapeInTheSearchField(data) {
            var elsewhere = escapeOutcome(data.url, false)
            verify(elsewhere.level < 2, "Escape outside the field left the dialog on the stack")
            compare(escapeOutcome(data.url, true), elsewhere)
        }

        function test_newChatMembersStopAtTheLimit() {
            var newChat = newChatPresenterComponent.createObject(null)
            var dialog = DialogStack.push("qrc:/qml/ChatCreation/NewChatMembersDialog.qml",
                                          { presenter: newChat, contactListModel: null, maxCount: 3 })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            var create = findChild(dialog.contentItem, "newChatMembers.create")
            compare(findChild(dialog.header, "membersDialogHeader.subtitle").text, "1 / 3")
            verify(!create.enabled)
            dialog.toggle(7)
            dialog.toggle(8)
            dialog.toggle(9)
            compare(newChat.contacts, [7, 8])
            compare(findChild(dialog.header, "membersDialogHeader.subtitle").text, "3 / 3")
            dialog.toggle(7)
            compare(newChat.contacts, [8])
            verify(create.enabled)
        }
    }
}
