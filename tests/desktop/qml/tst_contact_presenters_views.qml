import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.testing 1.0

// The views that show a contact through its presenter: the chat header's "Add" and "Block" for a
// stranger, a sender's name drawn as it stands (and only where there is one), the shared-contact
// bubble and the footer's "Unblock" row.
Item {
    id: root
    width: 800
    height: 600

    // Stands for a contact presenter.
    QtObject {
        id: eve
        property var contactId: 42
        property string displayName: "<b>x</b>"
        property url avatarUrl: ""
        property string youOrDisplayName: displayName
    }

    Component {
        id: headerComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/ChatWorkspaceHeader.qml" }
    }
    Component {
        id: textComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryText.qml" }
    }
    Component {
        id: contactComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryContact.qml" }
    }
    Component {
        id: footerComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEditorFooter.qml" }
    }
    Component {
        id: infoComponent
        Loader { width: 300; source: "qrc:/qml/MainWindow/ContactDetailsComponents/ContactInfo.qml" }
    }
    Component {
        id: actionsComponent
        Loader { width: 300; source: "qrc:/qml/MainWindow/ContactDetailsComponents/SelfContactActions.qml" }
    }
    Component {
        id: literalComponent
        Text { textFormat: Text.PlainText }
    }

    SignalSpy { id: spy }
    SignalSpy { id: secondSpy }

    TestCase {
        name: "ContactPresenterViews"
        when: windowShown

        function initTestCase() { QmlTestKit.installDesign() }

        function loaded(component) {
            var loader = createTemporaryObject(component, root)
            tryVerify(function() { return loader.status === Loader.Ready })
            return loader.item
        }
        function find(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_headerOffersAddAndBlockForAStranger_data() {
            return [{ tag: "stranger", unknown: true }, { tag: "known contact", unknown: false }]
        }
        function test_headerOffersAddAndBlockForAStranger(data) {
            var header = loaded(headerComponent)
            header.title = "Eve"
            header.chatWithUnknownContact = data.unknown
            var add = find(header, "chatWorkspaceHeader.add")
            var block = find(header, "chatWorkspaceHeader.block")
            compare(add.visible, data.unknown)
            compare(block.visible, data.unknown)
            if (!data.unknown)
                return
            compare(add.text, "Add")
            compare(block.text, "Block")
            waitForRendering(header)
            spy.clear(); spy.target = header; spy.signalName = "addContact"
            secondSpy.clear(); secondSpy.target = header; secondSpy.signalName = "blockContact"
            mouseClick(add)
            compare(spy.count, 1)
            compare(secondSpy.count, 0)
            mouseClick(block)
            compare(secondSpy.count, 1)
        }

        function test_aSenderNameWithMarkupIsDrawnLiterally() {
            var bubble = loaded(textComponent)
            bubble.senderPresenter = eve
            bubble.sender = eve.displayName
            bubble.senderAvatarVisible = true
            bubble.text = "hello"
            var sender = null
            var all = [bubble]
            while (all.length > 0) {
                var item = all.pop()
                if (item.text === "<b>x</b>" && item.textFormat !== undefined)
                    sender = item
                for (var i = 0; i < item.children.length; ++i)
                    all.push(item.children[i])
            }
            verify(sender !== null)
            compare(sender.textFormat, Text.PlainText)
            var literal = createTemporaryObject(literalComponent, root, { text: "<b>x</b>", font: sender.font })
            compare(sender.implicitWidth, literal.implicitWidth)
            verify(find(bubble, "messageDelegate.senderAvatar").visible)
            waitForRendering(bubble)
            spy.clear(); spy.target = bubble; spy.signalName = "openContactDetails"
            mouseClick(sender)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 42)
        }

        // The sender line and the forwarded mark are there only in a bubble that has them.
        function test_aTextBubbleShowsTheSenderAndTheForwardedMarkOnlyWhenItHasThem() {
            var bubble = loaded(textComponent)
            bubble.text = "hello"
            var shownText = function(text) {
                var all = [bubble]
                while (all.length > 0) {
                    var item = all.pop()
                    if (item.text === text && item.visible && item.height > 0)
                        return item
                    for (var i = 0; i < item.children.length; ++i)
                        all.push(item.children[i])
                }
                return null
            }
            waitForRendering(bubble)
            var plainHeight = bubble.height
            compare(shownText("Forwarded message"), null)
            compare(shownText("eve"), null)
            bubble.isForwarded = true
            bubble.sender = "eve"
            tryVerify(function() { return shownText("Forwarded message") !== null && shownText("eve") !== null })
            tryVerify(function() { return bubble.height > plainHeight })
            bubble.isForwarded = false
            bubble.sender = ""
            tryVerify(function() { return shownText("Forwarded message") === null && shownText("eve") === null })
            tryCompare(bubble, "height", plainHeight)
        }

        function test_aSharedContactShowsItsNameAndOpens() {
            var bubble = loaded(contactComponent)
            bubble.contactPresenter = eve
            compare(bubble.width > 0, true)
            var name = find(bubble, "messageEntryContact.name")
            compare(name.text, "<b>x</b>")
            compare(name.textFormat, Text.PlainText)
            var open = find(bubble, "messageEntryContact.open")
            compare(open.text, "Open")
            verify(open.font.bold)
            compare(bubble.constantWidth, 222)
            waitForRendering(bubble)
            spy.clear(); spy.target = bubble; spy.signalName = "openContactDetails"
            mouseClick(open)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 42)
        }

        function test_theFooterOffersUnblockWhileBlocked() {
            var footer = loaded(footerComponent)
            var row = find(footer, "messageEditorFooter.unblockRow")
            verify(!row.visible)
            footer.contactBlocked = true
            verify(row.visible)
            spy.clear(); spy.target = footer; spy.signalName = "unblockContact"
            mouseClick(find(footer, "messageEditorFooter.unblock"))
            compare(spy.count, 1)
        }

        function test_contactInfoHidesAnEmptyDetailAndShowsNamesAsTheyStand() {
            var info = loaded(infoComponent)
            info.title = "<b>Me</b>"
            info.avatarText = "Me"
            var detail = find(info, "contactInfo.detail")
            verify(!detail.visible)
            info.detail = "+100"
            verify(detail.visible)
            compare(find(info, "contactInfo.title").textFormat, Text.PlainText)
        }

        function test_selfContactActionsAskForDevicesAndLogout_data() {
            return [{ tag: "devices", name: "selfContactActions.devices", signal: "openDevices", text: "Devices" },
                    { tag: "logout", name: "selfContactActions.logout", signal: "logout", text: "Logout" }]
        }
        function test_selfContactActionsAskForDevicesAndLogout(data) {
            var actions = loaded(actionsComponent)
            waitForRendering(actions)
            var row = find(actions, data.name)
            compare(row.text, data.text)
            spy.clear(); spy.target = actions; spy.signalName = data.signal
            mouseClick(row)
            compare(spy.count, 1)
        }
    }
}
