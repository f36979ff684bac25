import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.testing 1.0

// The chat footer's editor over a stand-in presenter: Return sends, Shift or Ctrl with Return
// breaks the line, Up in an empty editor edits the last own message, the 8192 and 4096 limits, the
// reply and edit headers, and the draft written once an event-loop turn.
Item {
    id: root
    width: 600
    height: 400

    // Stands for the chat presenter: records what the footer asks of it.
    QtObject {
        id: presenter
        property bool canSendAttachment: true
        property var drafts: []
        property var sent: []
        property var edited: []
        function setDraft(draft) { drafts.push(draft) }
        function sendTextMessage(text, entities, callbackData, replyId) { sent.push({"text": text, "replyId": replyId}) }
        function editTextMessage(text, entities, editId) { edited.push({"text": text, "editId": editId}) }
        function reset() { drafts = []; sent = []; edited = [] }
    }

    Component {
        id: footerComponent
        Loader {
            width: root.width
            y: 200
            source: "qrc:/qml/ChatWorkspace/MessageEditorFooter.qml"
            onLoaded: item.chatPresenter = presenter
        }
    }

    SignalSpy { id: largeTextSpy; signalName: "sendLargeTextAsFileDialog" }
    SignalSpy { id: editLastSpy; signalName: "tryEditLastMessage" }
    SignalSpy { id: lastMessageSpy; signalName: "goToLastMessage" }

    TestCase {
        name: "MessageEditor"
        when: windowShown

        property var footer: null
        property var editor: null
        property var area: null

        function initTestCase() {
            QmlTestKit.installDesign()
        }

        function init() {
            presenter.reset()
            var loader = createTemporaryObject(footerComponent, root)
            tryVerify(function() { return loader.status === Loader.Ready })
            footer = loader.item
            editor = footer.messageEditor
            area = editor.textArea
            largeTextSpy.target = footer
            largeTextSpy.clear()
            editLastSpy.target = footer
            editLastSpy.clear()
            lastMessageSpy.target = footer
            lastMessageSpy.clear()
            area.forceActiveFocus()
            tryVerify(function() { return area.activeFocus })
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_returnSendsAndClears() {
            type("hi")
            keyClick(Qt.Key_Return)
            compare(presenter.sent.length, 1)
            compare(presenter.sent[0].text, "hi")
            compare(Number(presenter.sent[0].replyId), 0)
            compare(area.text, "")
            compare(lastMessageSpy.count, 1)
        }

        function test_modifiedReturnBreaksTheLine_data() {
            return [{"tag": "shift", "modifiers": Qt.ShiftModifier}, {"tag": "control", "modifiers": Qt.ControlModifier}]
        }

        function test_modifiedReturnBreaksTheLine(data) {
            type("ab")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Return, data.modifiers)
            compare(area.text, "a\nb")
            compare(presenter.sent.length, 0)
            // Return alone on an empty editor sends nothing.
            editor.clear()
            keyClick(Qt.Key_Return)
            compare(presenter.sent.length, 0)
        }

        function test_upInAnEmptyEditorEditsTheLastMessage() {
            keyClick(Qt.Key_Up)
            compare(editLastSpy.count, 1)
            type("x")
            keyClick(Qt.Key_Up)
            compare(editLastSpy.count, 1)
        }

        function test_lengthsForSending_data() {
            return [{"tag": "4096 sent", "length": 4096, "sent": 1}, {"tag": "4097 kept", "length": 4097, "sent": 0}]
        }

        function test_lengthsForSending(data) {
            var text = new Array(data.length + 1).join("a")
            editor.setTextDraft(text, "")
            keyClick(Qt.Key_Return)
            compare(presenter.sent.length, data.sent)
            compare(largeTextSpy.count, 1 - data.sent)
            compare(area.text.length, data.sent ? 0 : data.length)
        }

        function test_hardLimitStopsTyping() {
            editor.setTextDraft(new Array(8193).join("a"), "")
            area.cursorPosition = area.length
            keyClick("b")
            compare(area.length, 8192)
            keyClick(Qt.Key_Backspace)
            compare(area.length, 8191)
            keyClick("b")
            compare(area.length, 8192)
            compare(area.text[8191], "b")
        }

        function test_replyAndEditHeaders() {
            var header = findChild(footer, "messageEditorFooter.header")
            editor.setReplyDraft("kept", "", {"youOrDisplayName": "<b>Ann</b>"}, "quoted", 7)
            verify(header.visible)
            compare(header.title, "<b>Ann</b>")
            keyClick(Qt.Key_Return)
            compare(presenter.sent.length, 1)
            compare(Number(presenter.sent[0].replyId), 7)

            editor.setReplyDraft("kept", "", null, "quoted", 7)
            compare(header.title, "")
            editor.clearHeader()
            verify(!header.visible)
            compare(area.text, "kept")
            compare(Number(editor.replyMessageId), 0)

            editor.setEditDraft("old text", "", "old text", 9)
            compare(header.title, "Edit")
            type("!")
            keyClick(Qt.Key_Return)
            compare(presenter.edited.length, 1)
            compare(presenter.edited[0].text, "old text!")
            compare(Number(presenter.edited[0].editId), 9)

            // Closing an edit drops the edited text as well.
            editor.setEditDraft("old text", "", "old text", 9)
            editor.clearHeader()
            compare(area.text, "")
            compare(Number(editor.editMessageId), 0)
        }

        function test_draftWrittenOncePerTurn() {
            editor.setReplyDraft("draft", "", null, "quoted", 5)
            editor.setTextDraft("draft two", "")
            compare(presenter.drafts.length, 0)
            tryVerify(function() { return presenter.drafts.length > 0 })
            wait(0)
            compare(presenter.drafts.length, 1)
            compare(presenter.drafts[0].text, "draft two")
            compare(Number(presenter.drafts[0].replyId), 0)
            type("!")
            tryVerify(function() { return presenter.drafts.length === 2 })
            compare(presenter.drafts[1].text, "draft two!")
        }

        function test_typedEndingIsReplaced() {
            type("a--")
            compare(area.text, "a\u2014")
            keyClick(Qt.Key_Backspace)
            compare(area.text, "a--")
        }
    }
}
