import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The search in a chat over a stand-in presenter: the field writes the text, Return searches at
// once, Escape clears the field and then closes, the results show their sender, text and time with
// the current one highlighted, and a click asks the chat to show that message. The chat list's stack
// shows the panel while the search is active.
Item {
    id: root
    width: 400
    height: 600

    // Stands for the main window's search: its properties, and what the panel asked of it.
    QtObject {
        id: search
        property var chatId: 0
        property string searchText
        property string headerText: "Messages search"
        property var searchResultModel: results
        property bool active: false
        property var currentMessageId: 0
        property var asked: []
        signal searchStarted()
        signal showMessage(var messageId)
        function note(text) { asked = asked.concat([text]) }
        function forceSearch() { note("force") }
        function closeSearch() { note("close"); active = false }
        onShowMessage: note("show " + messageId)
    }
    ListModel {
        id: results
    }

    TestCase {
        name: "SearchPanel"
        when: windowShown

        property var panel: null

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }

        function init() {
            search.asked = []
            search.searchText = ""
            search.currentMessageId = 0
            results.clear()
            var now = new Date()
            results.append({ identificator: 30, name: "<b>Alice</b>", avatarUrl: "", text: "apple three",
                             dateTime: now, direction: MessageEntry.Incoming, deliveryStatus: 0 })
            results.append({ identificator: 20, name: "Bob", avatarUrl: "", text: "apple two",
                             dateTime: now, direction: MessageEntry.Outgoing,
                             deliveryStatus: MessageEntry.StatusRead })
            var component = Qt.createComponent("qrc:/qml/MainWindow/SearchPanel.qml")
            panel = component.createObject(root, { presenter: search, width: root.width, height: root.height })
            verify(panel !== null, component.errorString())
            QmlTestKit.clearWarnings()
        }

        function cleanup() {
            panel.destroy()
            panel = null
            compare(QmlTestKit.warnings(), [])
        }

        function child(name) {
            var item = findChild(panel, name)
            verify(item !== null, name)
            return item
        }
        function row(messageId) {
            var item = null
            tryVerify(function() { item = findChild(panel, "searchPanel.result." + messageId); return item !== null })
            return item
        }

        function test_theFieldWritesTheTextAndReturnSearchesAtOnce() {
            tryVerify(function() { return child("searchPanel.searchField").activeFocus })
            compare(panel.title, "Search in chat")
            keyClick("a")
            keyClick("p")
            compare(search.searchText, "ap")
            keyClick(Qt.Key_Return)
            compare(search.asked, ["force"])
            search.headerText = "Found 2 messages"
            compare(child("searchPanel.headerText").text, "Found 2 messages")
        }

        function test_theFieldTakesAtMost300Characters() {
            var field = child("searchPanel.searchField")
            field.text = new Array(401).join("x")
            compare(field.text.length, 300)
            compare(search.searchText.length, 300)
        }

        function test_escapeClearsTheFieldAndThenCloses() {
            var field = child("searchPanel.searchField")
            tryVerify(function() { return field.activeFocus })
            keyClick("a")
            keyClick(Qt.Key_Escape)
            compare(field.text, "")
            compare(search.searchText, "")
            compare(search.asked, [])
            keyClick(Qt.Key_Escape)
            compare(search.asked, ["close"])
        }

        function test_theCloseButtonCloses() {
            mouseClick(child("searchPanel.close"))
            compare(search.asked, ["close"])
        }

        function test_aClickShowsTheMessageAndMakesItCurrent() {
            var alice = row(30)
            var bob = row(20)
            compare(findChild(alice, "chatDelegate.title").text, "<b>Alice</b>")
            compare(findChild(alice, "chatDelegate.title").textFormat, Text.PlainText)
            compare(findChild(bob, "chatDelegate.message").text, "apple two")
            verify(alice.timeText !== "")
            verify(!alice.highlighted && !bob.highlighted)
            mouseClick(bob)
            compare(search.asked, ["show 20"])
            compare(Number(search.currentMessageId), 20)
            verify(bob.highlighted)
            verify(!alice.highlighted)
        }

        function test_aSearchStartedAnewEmptiesTheField() {
            var field = child("searchPanel.searchField")
            field.text = "apple"
            search.searchStarted()
            compare(field.text, "")
            verify(field.activeFocus)
        }

        function test_theChatListShowsThePanelWhileTheSearchIsActive() {
            var component = Qt.createComponent("qrc:/qml/ChatList/ChatsPanelStack.qml")
            var stack = component.createObject(root, { messagesSearch: search, width: 320, height: 600 })
            verify(stack !== null, component.errorString())
            compare(stack.depth, 1)
            search.active = true
            tryCompare(stack, "depth", 2)
            compare(stack.currentItem.objectName, "searchPanel.page")
            compare(stack.currentItem.presenter, search)
            search.active = false
            tryCompare(stack, "depth", 1)
            compare(stack.currentItem.objectName, "chatsPanel.page")
            stack.destroy()
        }
    }
}
