import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.testing 1.0
import "qrc:/qml/ChatWorkspace" as Workspace

// The timeline's rows as the chat screen draws them, one row loader per entry over content maps as
// the timeline model's rows carry them: a selected row looks selected whatever its kind, the sent
// mark stands upright once the sending is over, a file names its state once, a found message has
// its words marked, and a centred row that has no bubble to light is centred all the same.
Item {
    id: root
    width: 800
    height: 700

    QtObject {
        id: presenter
        property bool voiceMessagePlaying: false
        function playVoiceMessage(id, url) {}
        function handleAttachmentClicked(id) {}
    }

    ListModel { id: rows; dynamicRoles: true }
    Component {
        id: timelineComponent
        ListView {
            id: view
            property bool wideMode: false
            property int wideModeMaxWidth: 0
            property bool selecting: false
            property var selectedId: 0
            property var centredId: 0
            property var foundId: 0
            property string foundText
            width: root.width
            height: root.height
            spacing: 20
            cacheBuffer: 10000
            model: rows
            delegate: Workspace.MessageRowLoader {
                chatPresenter: presenter
                selectionMode: view.selecting
                selected: String(view.selectedId) === String(messageId)
                centeredMessageId: view.centredId
                markedText: String(view.foundId) === String(messageId) ? view.foundText : ""
            }
            function centerOnItem(index) {}
        }
    }

    TestCase {
        name: "TimelineRows"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            QmlTestKit.installFeatures()
        }

        function findNamed(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findNamed(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        function findAll(item, test, found) {
            if (test(item))
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                findAll(item.children[i], test, found)
            return found
        }

        // One row of the kind, and the view it is drawn in once its delegate is made.
        // The bubble as drawn once it has settled: a picture's thumbnail and the fonts come a few
        // frames after the row, later on a loaded machine, so two grabs a moment apart must agree.
        function settledGrab(item) {
            var last = QmlTestKit.grab(item)
            for (var i = 0; i < 40; ++i) {
                wait(50)
                var next = QmlTestKit.grab(item)
                if (QmlTestKit.sameImage(next, last))
                    return next
                last = next
            }
            return last
        }

        function timelineOf(entry) {
            rows.clear()
            rows.append(entry)
            var view = createTemporaryObject(timelineComponent, root)
            tryVerify(function() {
                var row = view.itemAtIndex(0)
                return row && row.status === Loader.Ready && row.item.height > 0
            })
            return view
        }
        function file(state) {
            return {"fileName": "report.pdf", "fileSize": 20480, "fileContentState": state}
        }

        function kinds() {
            return [
                {tag: "text", type: MessageEntry.Text, content: {"text": "hello there", "textOriginal": "hello there"}},
                {tag: "file", type: MessageEntry.Attachment, content: file(MessageEntry.ContentAvailable)},
                {tag: "picture", type: MessageEntry.Image, content: file(MessageEntry.ContentAvailable),
                 imageSize: Qt.size(300, 200)},
                {tag: "voice", type: MessageEntry.Voice,
                 content: {"voiceUrl": "/.chats/5/v.ogg", "duration": 3000, "levels": [10, 40, 90, 40, 10]}},
                {tag: "call", type: MessageEntry.Call, content: {"text": "Outgoing call", "duration": 5000}},
                {tag: "contact", type: MessageEntry.Contact, content: {}},
                {tag: "deleted", type: MessageEntry.Deleted, content: {"text": "This message was deleted"}},
                {tag: "link preview", type: MessageEntry.TextWithPreview,
                 content: {"textOriginal": "https://example.org", "title": "Example", "url": "https://example.org"}}
            ]
        }
        function entryOf(data, direction, status) {
            var entry = {"identificator": 7, "type": data.type, "direction": direction,
                         "deliveryStatus": status, "dateTime": new Date(2026, 0, 1, 9, 30), "replyMessageId": 0,
                         "content": data.content}
            if (data.imageSize !== undefined)
                entry.imageSize = data.imageSize
            return entry
        }

        // Selected, the bubble is covered by the selection colour and drawn otherwise; cleared, it
        // is drawn as before.
        function test_aSelectedRowLooksSelected_data() { return kinds() }
        function test_aSelectedRowLooksSelected(data) {
            var view = timelineOf(entryOf(data, MessageEntry.Incoming, MessageEntry.UnknownStatus))
            view.selecting = true
            var bubble = view.itemAtIndex(0).item
            var cover = findNamed(bubble, "messageDelegate.selectionCover")
            verify(cover)
            verify(!cover.visible)
            var before = settledGrab(bubble)
            verify(QmlTestKit.imageWidth(before) > 0)
            view.selectedId = 7
            verify(bubble.selected)
            verify(cover.visible)
            verify(cover.width > 0 && cover.height > 0)
            wait(50)
            verify(!QmlTestKit.sameImage(QmlTestKit.grab(bubble), before), "the selected row is drawn as the others")
            view.selectedId = 0
            verify(!cover.visible)
            verify(QmlTestKit.sameImage(settledGrab(bubble), before))
        }

        // However long the sending turned its mark, the sent mark stands as the text's does.
        function test_theSentMarkStandsUpright_data() {
            return kinds().filter(function(kind) { return ["text", "file", "picture", "voice"].indexOf(kind.tag) >= 0 })
        }
        function test_theSentMarkStandsUpright(data) {
            var reference = timelineOf(entryOf(kinds()[0], MessageEntry.Outgoing, MessageEntry.StatusDelivered))
            var textMark = findAll(reference.itemAtIndex(0).item, function(item) {
                return item.imageName !== undefined && item.status === "delivered" }, [])[0]
            verify(textMark)
            // Its drawing comes through the theme's image provider, after the row.
            tryVerify(function() { return textMark.progress === 1 && textMark.paintedWidth > 0 })
            var textPicture = settledGrab(textMark)
            verify(QmlTestKit.imageWidth(textPicture) > 0)

            var view = timelineOf(entryOf(data, MessageEntry.Outgoing, MessageEntry.StatusUploading))
            var mark = findAll(view.itemAtIndex(0).item, function(item) { return item.imageName !== undefined }, [])[0]
            verify(mark)
            compare(mark.status, "uploading")
            // Long enough for the spinning to have turned it a good part of a turn.
            wait(380)
            rows.setProperty(0, "deliveryStatus", MessageEntry.StatusDelivered)
            compare(mark.status, "delivered")
            compare(mark.rotation, 0)
            tryVerify(function() { return mark.progress === 1 && mark.paintedWidth > 0 })
            var markPicture = settledGrab(mark)
            compare(mark.rotation, 0)
            verify(QmlTestKit.sameImage(markPicture, textPicture), "the mark is drawn as the text's")
        }

        // The bubble names the file's state on its own line, once.
        function test_aFileNamesItsStateOnce_data() {
            return [
                {tag: "here", state: MessageEntry.ContentAvailable, text: "Open"},
                {tag: "on the server", state: MessageEntry.ContentAvailableForDownload, text: "Download"}
            ]
        }
        function test_aFileNamesItsStateOnce(data) {
            var view = timelineOf({"identificator": 7, "type": MessageEntry.Attachment, "direction": MessageEntry.Incoming,
                                   "replyMessageId": 0, "content": file(data.state)})
            var shown = findAll(view.itemAtIndex(0).item, function(item) {
                return item.text === data.text && item.visible }, [])
            compare(shown.length, 1)
            compare(shown[0].objectName, "messageEntryAttachment.state")
        }

        // A message the search showed has each place of the words marked, case aside; another has none.
        function test_aFoundMessageHasItsWordsMarked() {
            var view = timelineOf({"identificator": 7, "type": MessageEntry.Text, "direction": MessageEntry.Incoming,
                                   "replyMessageId": 0, "content": {"text": "Apples and pears, apples again",
                                               "textOriginal": "Apples and pears, apples again"}})
            var bubble = view.itemAtIndex(0).item
            var text = findNamed(bubble, "messageEntryText.text")
            var marks = function() {
                return findAll(bubble, function(item) { return item.objectName === "messageEntryText.mark" }, [])
            }
            compare(marks().length, 0)
            view.foundText = "apple"
            view.foundId = 7
            tryCompare(bubble, "markedText", "apple")
            compare(marks().length, 2)
            var first = text.positionToRectangle(0)
            var end = text.positionToRectangle(5)
            compare(marks()[0].x, first.x)
            compare(marks()[0].width, end.x - first.x)
            verify(marks()[0].width > 0)
            var second = text.positionToRectangle(18)
            compare(marks()[1].x, second.x)
            view.foundId = 8
            compare(marks().length, 0)
        }

        // A centred service line is brought into the middle and left unlit, without a fault.
        function test_aCentredServiceLineHasNoBubbleToLight() {
            QmlTestKit.clearWarnings()
            var view = timelineOf({"identificator": 7, "type": MessageEntry.Service, "direction": MessageEntry.Incoming,
                                   "content": {"serviceMessage": "Alice joined the group"}})
            var row = view.itemAtIndex(0)
            tryVerify(function() { return row.complete })
            view.centredId = 7
            verify(row.centered)
            wait(50)
            compare(QmlTestKit.warnings().filter(function(line) { return line.indexOf("TypeError") >= 0 }), [])
        }
    }
}
