import QtQuick 2.12
import QtQuick.Window 2.12
import QtTest 1.2
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.testing 1.0

// The chat footer's editor with text entities on, with the suggestion list and the link editor
// around it, over a stand-in presenter: the "@" term asks for members, Return, Up and Down work
// the list, an accepted member becomes a mention, Ctrl+K edits links, Ctrl+B and Ctrl+I format a
// selection, and a draft's entities come back.
Item {
    id: root
    width: 600
    height: 500

    readonly property int editorTop: 360

    // Stands for the chat presenter: records the terms and what is sent, and answers on demand.
    QtObject {
        id: presenter
        property bool canSendAttachment: true
        property var suggestedMentionsModel: suggestionRows
        property var terms: []
        property var sent: []
        signal mentionSuggestionsReady()
        function setDraft(draft) { }
        function requestMentionSuggestions(term) { terms.push(term) }
        function sendTextMessage(text, entities, callbackData, replyId) { sent.push(text) }
        function editTextMessage(text, entities, editId) { }
        function answer(rows) {
            suggestionRows.clear()
            for (var i = 0; i < rows.length; ++i)
                suggestionRows.append(rows[i])
            mentionSuggestionsReady()
        }
        function reset() { terms = []; sent = []; suggestionRows.clear() }
    }

    ListModel { id: suggestionRows }

    Component {
        id: chatComponent
        Item {
            width: root.width
            height: root.height
            readonly property var footer: footerLoader.item
            readonly property var assists: assistsLoader.item
            Loader {
                id: footerLoader
                width: parent.width
                y: root.editorTop
                source: "qrc:/qml/ChatWorkspace/MessageEditorFooter.qml"
                onLoaded: item.chatPresenter = presenter
            }
            Loader {
                id: assistsLoader
                anchors.fill: parent
                source: "qrc:/qml/ChatWorkspace/EditorMentionsAndLinks.qml"
                onLoaded: {
                    item.chatPresenter = presenter
                    item.editorTop = root.editorTop
                    item.editorFooter = Qt.binding(function() { return footerLoader.item })
                }
            }
        }
    }

    SignalSpy { id: editLinkSpy; signalName: "editLink" }

    TestCase {
        name: "MessageEditorEntities"
        when: windowShown

        property var chat: null
        property var editor: null
        property var area: null
        // Both are made the first time they show.
        readonly property var suggestions: chat && chat.assists ? chat.assists.suggestions : null
        readonly property var linkEditor: chat && chat.assists ? chat.assists.linkEditor : null

        function initTestCase() {
            QmlTestKit.installDesign()
            QmlTestKit.installFeatures()
        }

        function init() {
            presenter.reset()
            chat = createTemporaryObject(chatComponent, root)
            tryVerify(function() { return chat.footer && chat.assists && chat.assists.editorFooter })
            editor = chat.footer.messageEditor
            area = editor.textArea
            editLinkSpy.target = editor
            editLinkSpy.clear()
            area.forceActiveFocus()
            tryVerify(function() { return area.activeFocus })
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function entities() {
            editor.syncTextEntities()
            var json = QmlTestKit.utf8(editor.textEntitiesData)
            return json === "" ? [] : (JSON.parse(json).entities || [])
        }
        // A draft into the editor, its deferred move of the cursor to the end done.
        function load(text, entities) {
            editor.setTextDraft(text, entities)
            wait(1)
        }
        function entitiesOf(type) {
            return entities().filter(function(entity) { return entity.type === type })
        }
        // The stretches one type covers, runs that meet joined: the document keeps a run per piece
        // of text, and a mention or link inside a bold stretch splits it.
        function runsOf(type) {
            var pieces = entitiesOf(type).sort(function(a, b) { return a.begin - b.begin })
            var runs = []
            for (var i = 0; i < pieces.length; ++i) {
                if (runs.length > 0 && runs[runs.length - 1][1] === pieces[i].begin)
                    runs[runs.length - 1][1] = pieces[i].end
                else
                    runs.push([pieces[i].begin, pieces[i].end])
            }
            return runs
        }
        // Every entity lies inside the text.
        function verifyInside() {
            var all = entities()
            for (var i = 0; i < all.length; ++i)
                verify(all[i].begin >= 0 && all[i].begin < all[i].end && all[i].end <= area.length,
                       JSON.stringify(all[i]) + " in " + area.length)
        }
        function showSuggestions(typed) {
            type(typed)
            tryVerify(function() { return presenter.terms.length > 0
                                   && presenter.terms[presenter.terms.length - 1] === typed.substring(1) })
            presenter.answer([{"contactId": "7", "contactName": "Ann", "contactCredentials": "ann",
                               "contactAvatarUrl": ""},
                              {"contactId": "8", "contactName": "<b>Andy</b>", "contactCredentials": "andy@host",
                               "contactAvatarUrl": ""}])
            tryVerify(function() { return chat.assists.suggestionsShown })
        }
        function openLinkEditor() {
            keyClick(Qt.Key_K, Qt.ControlModifier)
            tryVerify(function() { return linkEditor !== null && linkEditor.opened })
        }

        function test_termAsked_data() {
            return [{"tag": "after a parenthesis", "typed": "(@an", "term": "@an", "asked": "an"},
                    {"tag": "at the start", "typed": "@an", "term": "@an", "asked": "an"},
                    {"tag": "one character", "typed": "@", "term": "@", "asked": ""},
                    {"tag": "after a letter", "typed": "x@an", "term": "", "asked": null},
                    {"tag": "digits first", "typed": "@1a", "term": "", "asked": undefined}]
        }

        function test_termAsked(data) {
            type(data.typed)
            tryVerify(function() { return editor.currentMentionString === data.term }, 1000,
                      "the term is " + editor.currentMentionString)
            wait(20)
            if (data.asked === null)
                compare(presenter.terms, [])
            else if (data.asked !== undefined)
                compare(presenter.terms[presenter.terms.length - 1], data.asked)
            verify(!chat.assists.suggestionsShown)
        }

        function test_aLongTermIsAskedWhole() {
            var letters = new Array(301).join("a")
            editor.setTextDraft("@" + letters, "")
            tryVerify(function() { return presenter.terms.length > 0 })
            compare(presenter.terms[presenter.terms.length - 1], letters)
        }

        function test_returnAcceptsTheHighlightedRow() {
            showSuggestions("@an")
            verify(chat.footer.bypassNavigationKeys)
            compare(suggestions.currentIndex, 0)
            keyClick(Qt.Key_Down)
            compare(suggestions.currentIndex, 1)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(presenter.sent, [])
            verify(!chat.assists.suggestionsShown)
            // The name is the user's text, never markup.
            compare(area.text, "@<b>Andy</b> ")
            var mentions = entitiesOf("Mention")
            compare(mentions.length, 1)
            compare(mentions[0].begin, 0)
            compare(mentions[0].end, 12)
            compare(Number(mentions[0].mention.contactId), 8)
            tryVerify(function() { return editor.currentMentionString === "" })
            // With the list gone Return sends again.
            keyClick(Qt.Key_Return)
            compare(presenter.sent.length, 1)
        }

        function test_rowsArePlainText() {
            showSuggestions("@a")
            var list = findChild(suggestions, "suggestedMentions.list")
            tryVerify(function() { return list.itemAtIndex(1) !== null })
            var andy = list.itemAtIndex(1)
            var title = findChild(andy, "entry.title")
            compare(title.text, "<b>Andy</b>")
            compare(title.textFormat, Text.PlainText)
            compare(findChild(andy, "entry.detail").text, "andy@host")
            verify(suggestions.height <= 203)
        }

        function test_noTermHidesTheList() {
            showSuggestions("@an")
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            tryVerify(function() { return !chat.assists.suggestionsShown })
            verify(!chat.footer.bypassNavigationKeys)
            // A late answer finds no term to show it for.
            presenter.answer([{"contactId": "7", "contactName": "Ann", "contactCredentials": "", "contactAvatarUrl": ""}])
            wait(20)
            verify(!chat.assists.suggestionsShown)
        }

        function test_controlKOnAMentionDoesNothing() {
            load("@Ann hi",
                                '{"version":1,"entities":[{"type":"Mention","begin":0,"end":4,"mention":{"contactId":7}}]}')
            compare(entitiesOf("Mention").length, 1)
            area.cursorPosition = 2
            keyClick(Qt.Key_K, Qt.ControlModifier)
            area.cursorPosition = 4
            keyClick(Qt.Key_K, Qt.ControlModifier)
            area.select(1, 3)
            keyClick(Qt.Key_K, Qt.ControlModifier)
            wait(20)
            compare(editLinkSpy.count, 0)
            verify(linkEditor === null || !linkEditor.opened)
        }

        function test_linkEditorTitleAndFocus_data() {
            return [{"tag": "nothing there", "text": "plain", "entities": "", "from": 2, "to": 2,
                     "title": "Create link", "field": "linkEditorDialog.text", "shownText": "", "shownUrl": ""},
                    {"tag": "a selection", "text": "see docs", "entities": "", "from": 4, "to": 8,
                     "title": "Edit link", "field": "linkEditorDialog.url", "shownText": "docs", "shownUrl": ""},
                    {"tag": "in a link", "text": "see docs",
                     "entities": '{"version":1,"entities":[{"type":"TextUrl","begin":4,"end":8,"url":"https://old.example/"}]}',
                     "from": 6, "to": 6, "title": "Edit link", "field": "linkEditorDialog.text", "shownText": "docs",
                     "shownUrl": "https://old.example/"}]
        }

        function test_linkEditorTitleAndFocus(data) {
            load(data.text, data.entities)
            area.select(data.from, data.to)
            openLinkEditor()
            compare(linkEditor.title, data.title)
            var textField = findChild(linkEditor.contentItem, "linkEditorDialog.text")
            var urlField = findChild(linkEditor.contentItem, "linkEditorDialog.url")
            compare(textField.text, data.shownText)
            compare(urlField.text, data.shownUrl)
            var focused = findChild(linkEditor.contentItem, data.field)
            tryVerify(function() { return focused.activeFocus !== undefined ? focusedInside(focused) : false })
            // OK needs a text; Return in the text goes on to the URL.
            var ok = findChild(linkEditor.contentItem, "linkEditorDialog.ok")
            textField.text = ""
            verify(!ok.enabled)
            textField.text = "a text"
            verify(ok.enabled)
            textField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(focusedInside(urlField))
            verify(linkEditor.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !linkEditor.visible })
        }
        function focusedInside(field) {
            var item = root.Window.activeFocusItem
            for (; item; item = item.parent) {
                if (item === field)
                    return true
            }
            return false
        }

        function test_anEditedLinkKeepsItsText() {
            load("see docs now",
                                '{"version":1,"entities":[{"type":"TextUrl","begin":4,"end":8,"url":"https://old.example/"}]}')
            area.cursorPosition = 6
            openLinkEditor()
            var urlField = findChild(linkEditor.contentItem, "linkEditorDialog.url")
            urlField.text = "https://new.example/page"
            urlField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(function() { return !linkEditor.visible })
            compare(area.text, "see docs now")
            var links = entitiesOf("TextUrl")
            compare(links.length, 1)
            compare(links[0].begin, 4)
            compare(links[0].end, 8)
            compare(links[0].url, "https://new.example/page")
        }

        function test_aNewLinkOverASelection() {
            load("read me please", "")
            area.select(5, 7)
            editor.updateLink("me", "example.org/a b\"<i>")
            var links = entitiesOf("TextUrl")
            compare(links.length, 1)
            compare(links[0].begin, 5)
            compare(links[0].end, 7)
            verify(links[0].url.indexOf("http://example.org/") === 0, links[0].url)
            compare(area.cursorPosition, 7)
            verifyInside()
        }

        function test_oddLinks_data() {
            return [{"tag": "no text", "text": "", "url": "https://a.example/"},
                    {"tag": "10000 characters of text", "text": new Array(10001).join("t"), "url": "https://a.example/"},
                    {"tag": "5000 characters of URL", "text": "long", "url": "https://a.example/" + new Array(5001).join("u")},
                    {"tag": "newlines and markup", "text": "two\nlines <b>", "url": "https://a.example/\n<script>"},
                    {"tag": "an in-app target", "text": "me", "url": "app://contact-details/1"},
                    {"tag": "no URL", "text": "nowhere", "url": ""}]
        }

        function test_oddLinks(data) {
            load("start ", "")
            area.cursorPosition = area.length
            editor.updateLink(data.text, data.url)
            verify(area.text.indexOf("start ") === 0)
            verifyInside()
            // A line break in the text makes a link of each line, all to one place.
            var links = entitiesOf("TextUrl")
            for (var i = 1; i < links.length; ++i)
                compare(links[i].url, links[0].url)
            if (data.url === "" || data.url.indexOf("app://") === 0)
                compare(links.length, 0)
            compare(entitiesOf("Mention").length, 0)
        }

        function test_boldAndItalicOnASelectionOnly_data() {
            return [{"tag": "bold", "key": Qt.Key_B, "type": "Bold"},
                    {"tag": "italic", "key": Qt.Key_I, "type": "Italic"}]
        }

        function test_boldAndItalicOnASelectionOnly(data) {
            load("one two", "")
            area.cursorPosition = 5
            keyClick(data.key, Qt.ControlModifier)
            compare(entitiesOf(data.type).length, 0)
            compare(area.text, "one two")
            area.select(4, 7)
            keyClick(data.key, Qt.ControlModifier)
            compare(runsOf(data.type), [[4, 7]])
            keyClick(data.key, Qt.ControlModifier)
            compare(entitiesOf(data.type).length, 0)
        }

        function test_formattingAcrossAMentionAndTheWholeText() {
            load("hi @Ann there",
                                '{"version":1,"entities":[{"type":"Mention","begin":3,"end":7,"mention":{"contactId":7}}]}')
            area.select(0, 5)
            keyClick(Qt.Key_B, Qt.ControlModifier)
            // The mention is taken whole and stays a mention.
            compare(runsOf("Bold"), [[0, 7]])
            compare(entitiesOf("Mention").length, 1)

            load(new Array(8193).join("w"), "")
            area.selectAll()
            keyClick(Qt.Key_I, Qt.ControlModifier)
            compare(runsOf("Italic"), [[0, 8192]])
        }

        function test_aDraftLoadsItsEntities() {
            load("bold and link",
                                '{"version":1,"entities":[{"type":"Bold","begin":0,"end":4},'
                                + '{"type":"TextUrl","begin":9,"end":13,"url":"https://a.example/"},'
                                + '{"type":"Italic","begin":5,"end":400}]}')
            compare(area.text, "bold and link")
            compare(runsOf("Bold"), [[0, 4]], JSON.stringify(entities()))
            compare(runsOf("TextUrl"), [[9, 13]])
            // Clipped to the text.
            compare(runsOf("Italic"), [[5, 13]])
            verifyInside()
        }

        function test_contextMenuFormatting() {
            load("@Ann hi",
                                '{"version":1,"entities":[{"type":"Mention","begin":0,"end":4,"mention":{"contactId":7}}]}')
            area.cursorPosition = 2
            // The first right click in the editor makes the menu.
            mouseClick(area, area.width / 2, area.height / 2, Qt.RightButton)
            var menu = null
            tryVerify(function() {
                menu = findChild(editor, "messageEditor.contextMenu")
                return menu !== null && menu.opened
            })
            compare(area.cursorPosition, 2)
            var formatting = menu.menuAt(menu.count - 3)
            verify(formatting !== null)
            compare(formatting.title, "Formatting")
            var linkItem = formatting.itemAt(2)
            compare(linkItem.text, "Create link")
            verify(!linkItem.enabled)
            var deleteItem = menu.itemAt(menu.count - 1)
            compare(deleteItem.text, "Delete")
            compare(deleteItem.role, Style.RoleDestructive)
            verify(!deleteItem.enabled)
            menu.close()

            load("see docs",
                                '{"version":1,"entities":[{"type":"TextUrl","begin":4,"end":8,"url":"https://old.example/"}]}')
            area.select(0, 3)
            menu.popup()
            tryVerify(function() { return menu.opened })
            compare(formatting.itemAt(2).text, "Create link")
            verify(formatting.itemAt(0).enabled)
            menu.close()
            area.cursorPosition = 6
            menu.popup()
            tryVerify(function() { return menu.opened })
            compare(formatting.itemAt(2).text, "Edit link")
            verify(formatting.itemAt(2).enabled)
            area.select(0, 3)
            menu.itemAt(menu.count - 1).triggered()
            compare(area.text, "")
            menu.close()
        }
    }
}
