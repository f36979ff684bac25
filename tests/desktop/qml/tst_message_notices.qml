import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The timeline's notices drawn from their entries' content maps: a call's icon coloured by its
// state and its result or duration under the text; a service line whose links are only passed out.
Item {
    id: root
    width: 500
    height: 400

    Component {
        id: callComponent
        Loader {
            width: root.width
            source: "qrc:/qml/ChatWorkspace/MessageEntryCall.qml"
        }
    }
    Component {
        id: serviceComponent
        Loader {
            width: root.width
            source: "qrc:/qml/ChatWorkspace/MessageEntryService.qml"
        }
    }

    SignalSpy { id: linkSpy; signalName: "openLink" }
    SignalSpy { id: clickSpy; signalName: "messageClicked" }

    TestCase {
        name: "MessageNotices"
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

        // A call bubble from its entry's content map, as the row gives it.
        function callFrom(content) {
            var loader = createTemporaryObject(callComponent, root)
            tryCompare(loader, "status", Loader.Ready)
            var call = loader.item
            call.text = content.text
            call.duration = content.duration
            call.isIncoming = content.isIncoming
            call.stateText = content.stateText
            call.callState = content.state
            return call
        }

        function test_callBubble_data() {
            return [
                {tag: "accepted", content: {text: "Outgoing call", duration: 0, isIncoming: false,
                                            stateText: "Outgoing", state: CallMessageEntry.Accepted},
                 icon: "callstatusout_48", color: "&3=14", detail: "Outgoing"},
                {tag: "missed", content: {text: "Incoming call", duration: 0, isIncoming: true,
                                          stateText: "Missed", state: CallMessageEntry.Missed},
                 icon: "callstatusin_48", color: "&3=13", detail: "Missed"},
                {tag: "declined", content: {text: "Incoming call", duration: 0, isIncoming: true,
                                            stateText: "Declined", state: CallMessageEntry.Declined},
                 icon: "callstatusin_48", color: "&3=3", detail: "Declined"},
                {tag: "unknown", content: {text: "Call details", duration: 0, isIncoming: false,
                                           stateText: "", state: CallMessageEntry.Unknown},
                 icon: "callstatusout_48", color: "&3=3", detail: ""},
                {tag: "lasted", content: {text: "Incoming call", duration: 65000, isIncoming: true,
                                          stateText: "Incoming", state: CallMessageEntry.Accepted},
                 icon: "callstatusin_48", color: "&3=14", detail: FormatUtils.formatDurationFromMSecs(65000)}
            ]
        }

        function test_callBubble(data) {
            var call = callFrom(data.content)
            var icon = findNamed(call, "messageEntryCall.icon")
            var source = String(icon.source)
            verify(source.indexOf(data.icon) >= 0, source)
            verify(source.indexOf(data.color + "&") >= 0, source)
            verify(source.endsWith(data.color.replace("&3=", "&21=")), source)
            compare(icon.width, 48)
            compare(findNamed(call, "messageEntryCall.text").text, data.content.text)
            compare(findNamed(call, "messageEntryCall.detail").text, data.detail)
            // A constant width, whatever the row's.
            compare(call.resultWidth + 2 * call.paddings, 222)
            verify(!call.forwardEnabled)
        }

        function test_serviceLinkClickOnlyPassesTheLinkOut() {
            var loader = createTemporaryObject(serviceComponent, root)
            tryCompare(loader, "status", Loader.Ready)
            var line = loader.item
            line.serviceMessage = "<a href=\"app://contact-details/9\">Ann</a> created the group \"Cats &amp; Dogs\""
            linkSpy.target = line
            linkSpy.clear()
            var text = findNamed(line, "messageEntryService.text")
            verify(text.width <= line.width)
            // Centred in the row.
            fuzzyCompare(text.x + text.width / 2, line.width / 2, 1)
            var y = text.height / 2
            var linkX = -1
            for (var x = 0; x < text.width; ++x) {
                if (text.linkAt(x, y) !== "") {
                    linkX = x
                    break
                }
            }
            verify(linkX >= 0, "the sender is a link")
            mouseClick(text, text.width - text.rightPadding - 2, y)
            compare(linkSpy.count, 0)
            mouseClick(text, linkX + 1, y)
            compare(linkSpy.count, 1)
            compare(linkSpy.signalArguments[0][0], "app://contact-details/9")
            compare(text.leftPadding, 12)
            compare(text.topPadding, 4)
        }

        function test_aLongServiceLineWrapsInsideTheRow() {
            var loader = createTemporaryObject(serviceComponent, root)
            tryCompare(loader, "status", Loader.Ready)
            loader.width = 200
            var line = loader.item
            line.serviceMessage = "Detected a new login into your account from a new device on Wed Mar 4 2026."
                    + "<br />Device: .<br />IP address: ."
            var text = findNamed(line, "messageEntryService.text")
            compare(text.width, 200)
            // Wrapped onto several lines rather than running past the row.
            verify(text.height > 3 * text.font.pixelSize, "height " + text.height)
        }
    }
}
