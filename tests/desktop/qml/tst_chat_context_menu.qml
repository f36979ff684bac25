import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The chat list's context menu over a stand-in chat list model: what it offers for a chat's state,
// what each entry asks of the model, and the deletion that waits for the confirmation.
Item {
    id: root
    width: 600
    height: 500

    // Stands for the full chat list model: the chats' data and what the menu asked of it.
    QtObject {
        id: chats
        property var data: ({
            "1": { chatId: 1, muted: false, type: 1, name: "Team", unreadMessageCount: 0, unreadMentionsCount: 0 },
            "2": { chatId: 2, muted: true, type: 0, name: "Ann", unreadMessageCount: 3, unreadMentionsCount: 0 }
        })
        property var asked: []
        function getChatData(chatId) { return data[chatId.toString()] || ({}) }
        function note(text) { asked = asked.concat([text]) }
        function setChatMuted(chatId, muted) { note("mute " + chatId + " " + muted) }
        function markRead(chatId) { note("read " + chatId) }
        function deleteChat(chatId) { note("delete " + chatId) }
    }


    TestCase {
        name: "ChatContextMenu"
        when: windowShown

        property var menu: null

        // Made once the theme is there, so its icons resolve.
        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
            var component = Qt.createComponent("qrc:/qml/ChatList/ChatContextMenu.qml")
            menu = component.createObject(root, { chatListModel: chats })
            verify(menu !== null, component.errorString())
            QmlTestKit.clearWarnings()
        }

        function cleanup() {
            menu.close()
            DialogStack.clear()
            if (DialogStack.currentDialog)
                DialogStack.currentDialog.close()
            tryCompare(menu, "opened", false)
            chats.asked = []
            compare(QmlTestKit.warnings(), [])
        }

        function entry(name) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.objectName === "chatContextMenu." + name)
                    return item
            }
            return null
        }

        function open(chatId) {
            menu.openMenuForChatId(chatId, 20, 20)
            tryCompare(menu, "opened", true)
            // The items take presses once the open menu has been drawn.
            waitForRendering(menu.contentItem)
        }

        function test_entriesFollowTheChat_data() {
            return [
                { tag: "read and audible", chatId: 1, mute: "Mute", icon: "notificationOff20", markRead: false,
                  asked: "mute 1 true" },
                { tag: "unread and muted", chatId: 2, mute: "Unmute", icon: "notificationOn20", markRead: true,
                  asked: "mute 2 false" }
            ]
        }
        function test_entriesFollowTheChat(data) {
            open(data.chatId)
            compare(entry("mute").text, data.mute)
            compare(entry("mute").icon.name, data.icon)
            compare(entry("markRead").visible, data.markRead)
            compare(entry("markRead").height > 0, data.markRead)
            compare(entry("delete").text, "Delete")
            compare(entry("delete").icon.name, "delete20")
            compare(entry("delete").role, Style.RoleDestructive)
            mouseClick(entry("mute"))
            compare(chats.asked, [data.asked])
            tryCompare(menu, "opened", false)
        }

        function test_markAsReadAsksTheModel() {
            open(2)
            mouseClick(entry("markRead"))
            compare(chats.asked, ["read 2"])
        }

        function test_aChatWithoutDataOpensNoMenu() {
            menu.openMenuForChatId(9, 20, 20)
            wait(0)
            verify(!menu.opened)
        }

        function test_deleteWaitsForTheConfirmation() {
            open(1)
            mouseClick(entry("delete"))
            tryVerify(function() { return DialogStack.currentDialog !== null && DialogStack.currentDialog.opened })
            var dialog = DialogStack.currentDialog
            compare(dialog.objectName, "chatContextMenu.confirmation")
            compare(dialog.title, "Delete the chat?")
            var cancel = findChild(dialog.contentItem, "chatContextMenu.confirmCancel")
            var accept = findChild(dialog.contentItem, "chatContextMenu.confirmDelete")
            tryVerify(function() { return cancel.activeFocus })
            compare(accept.role, Style.RoleDestructive)
            compare(chats.asked, [])
            // Return on the focused "Cancel" keeps the chat.
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !dialog.opened })
            compare(chats.asked, [])

            open(1)
            mouseClick(entry("delete"))
            tryVerify(function() { return DialogStack.currentDialog !== null && DialogStack.currentDialog.opened
                                          && DialogStack.currentDialog !== dialog })
            dialog = DialogStack.currentDialog
            mouseClick(findChild(dialog.contentItem, "chatContextMenu.confirmDelete"))
            compare(chats.asked, ["delete 1"])
        }
    }
}
