import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The link-preview card and the invitation card drawn from their content maps: the description cut
// to three lines, the picture area from the delivered thumbnail only, the texts as plain text, which
// links the card follows, the card's short link until the chat is named, and the comments line.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: previewComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryTextWithPreview.qml" }
    }
    Component {
        id: cardComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryMiniBubble.qml" }
    }

    SignalSpy { id: followSpy; signalName: "followTheLink" }
    SignalSpy { id: linkSpy; signalName: "openLink" }
    SignalSpy { id: commentsSpy; signalName: "commentsChatRequested" }

    TestCase {
        name: "MessagePreviews"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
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

        function loaded(component, content) {
            var loader = createTemporaryObject(component, root)
            tryCompare(loader, "status", Loader.Ready)
            var item = loader.item
            for (var key in content)
                item[key] = content[key]
            return item
        }

        function test_descriptionCut_data() {
            var longText = ""
            for (var i = 0; i < 300; ++i)
                longText += "word" + i + " "
            return [
                {tag: "short", text: "A short description", lines: 1, cut: false},
                {tag: "long", text: longText, lines: 3, cut: true},
                {tag: "one unbroken word", text: "x".repeat(2000), lines: 1, cut: true},
                {tag: "empty", text: "", lines: 0, cut: false}
            ]
        }

        function test_descriptionCut(data) {
            var card = loaded(previewComponent, {wideModeMaxWidth: 494, wideMode: true, title: "T",
                                                 descriptionText: data.text})
            var label = findNamed(card, "messageEntryTextWithPreview.description")
            tryVerify(function() { return (card.shownDescription === "") === (data.lines === 0) })
            var lines = card.shownDescription === "" ? [] : card.shownDescription.split("\n")
            compare(lines.length, data.lines)
            compare(card.shownDescription.endsWith(" ..."), data.cut)
            // Never wider than the card, the last line leaving room for the time.
            verify(label.implicitWidth <= card.cardWidth + 1)
            compare(label.textFormat, Text.PlainText)
        }

        function test_pictureArea_data() {
            return [
                {tag: "a delivered picture", thumbnail: "qrc:/images/app_icon.svg", shown: true},
                {tag: "none", thumbnail: "", shown: false},
                {tag: "not an image", thumbnail: "qrc:/qml/ChatWorkspace/MessageEntryText.qml", shown: false}
            ]
        }

        function test_pictureArea(data) {
            var card = loaded(previewComponent, {wideModeMaxWidth: 494, wideMode: true, title: "T",
                                                 thumbnailUrl: data.thumbnail})
            var area = findNamed(card, "messageEntryTextWithPreview.imageArea")
            tryCompare(area, "visible", data.shown)
            if (data.shown) {
                // The card takes its whole width, the picture that width by 1.91.
                compare(card.resultWidth, card.cardWidth)
                compare(area.width, card.cardWidth)
                compare(area.height, area.width / 1.91)
            }
        }

        function test_textsArePlain() {
            var card = loaded(previewComponent, {title: "<b>bold</b> <img src='http://127.0.0.1/x.png'>",
                                                 descriptionText: "<i>not</i> markup"})
            var title = findNamed(card, "messageEntryTextWithPreview.title")
            compare(title.textFormat, Text.PlainText)
            compare(title.text, "<b>bold</b> <img src='http://127.0.0.1/x.png'>")
            tryCompare(card, "shownDescription", "<i>not</i> markup")
        }

        function test_followsOnlyWebPages_data() {
            return [
                {tag: "web page", followable: true, follows: 1},
                {tag: "other scheme", followable: false, follows: 0}
            ]
        }

        function test_followsOnlyWebPages(data) {
            var card = loaded(previewComponent, {title: "Title", url: "x", canFollowLink: data.followable})
            followSpy.target = card
            followSpy.clear()
            var arrow = findNamed(card, "messageEntryTextWithPreview.arrow")
            compare(arrow.visible, data.followable)
            var title = findNamed(card, "messageEntryTextWithPreview.title")
            tryVerify(function() { return title.width > 0 && title.height > 0 })
            mouseClick(title)
            compare(followSpy.count, data.follows)
            // The title and text stay either way.
            compare(findNamed(card, "messageEntryTextWithPreview.title").text, "Title")
        }

        function test_cardShowsTheShortLinkUntilNamed() {
            var card = loaded(cardComponent, {shortUrl: "https://zorbel.example/c/news"})
            linkSpy.target = card
            linkSpy.clear()
            var name = findNamed(card, "messageEntryMiniBubble.name")
            compare(name.text, "https://zorbel.example/c/news")
            compare(card.updateOnLoad, true)
            mouseClick(name)
            compare(linkSpy.count, 1)
            compare(linkSpy.signalArguments[0][0], "https://zorbel.example/c/news")
            card.chatDisplayName = "<b>News</b>"
            card.internalUrl = "app://chat/5"
            compare(name.text, "<b>News</b>")
            compare(name.textFormat, Text.PlainText)
            mouseClick(name)
            compare(linkSpy.signalArguments[1][0], "app://chat/5")
            compare(card.linkToCopy, "https://zorbel.example/c/news")
        }

        function test_commentsFooter_data() {
            return [
                {tag: "loading", loadedInfo: false, count: 0, text: ""},
                {tag: "none yet", loadedInfo: true, count: 0, text: "Comment"},
                {tag: "a negative count", loadedInfo: true, count: -1, text: "Comment"},
                {tag: "counted", loadedInfo: true, count: 7, text: "7 comments"}
            ]
        }

        function test_commentsFooter(data) {
            var commentators = []
            for (var i = 0; i < 10000; ++i)
                commentators.push({text: "C" + i, url: ""})
            var card = loaded(previewComponent, {title: "Post", commentsReferenceUrl: "https://c/1",
                                                 commentsLoaded: data.loadedInfo, commentsCount: data.count,
                                                 commentatorsIds: commentators})
            commentsSpy.target = card
            commentsSpy.clear()
            var footer = findNamed(card, "messageDelegate.comments")
            verify(footer.visible)
            compare(footer.state, data.loadedInfo ? (data.count > 0 ? "hasComments" : "noComments") : "loading")
            if (data.text !== "")
                compare(findNamed(footer, "comments.text").text, data.text)
            mouseClick(footer)
            compare(commentsSpy.count, 1)
            // No comments chat: no line.
            card.commentsReferenceUrl = ""
            compare(footer.visible, false)
        }
    }
}
