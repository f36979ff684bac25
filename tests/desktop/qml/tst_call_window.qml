import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The call window over a stand-in presenter: which footer each signal shows, the controls reaching
// the presenter for its chat, the state line, and the ended line with the call's length read from
// a clock the test sets.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: presenterComponent
        QtObject {
            property var chatId: 7
            property int chatType: Chat.SingleChat
            property bool muted: false
            property string state: "Incoming call"
            property string chatName: "<b>Alice</b>"
            property url chatAvatarUrl
            property var contactModel: null
            property var calls: []
            property int cleared: 0
            function acceptCall(id) { calls.push("accept " + id) }
            function rejectCall(id) { calls.push("reject " + id) }
            function hangupCall(id) { calls.push("hangup " + id) }
            function toggleMute(id) { calls.push("mute " + id); muted = !muted }
            function clearCall() { cleared++ }
        }
    }

    // The window's moves, and any change of its page's place or opacity, while it slides or shakes.
    SignalSpy { id: windowMovesX; signalName: "xChanged" }
    SignalSpy { id: windowMovesY; signalName: "yChanged" }
    SignalSpy { id: pageMovesX; signalName: "xChanged" }
    SignalSpy { id: pageMovesY; signalName: "yChanged" }
    SignalSpy { id: pageFades; signalName: "opacityChanged" }

    TestCase {
        name: "CallWindow"
        when: windowShown

        property var presenter: null
        property var window: null
        property real clock: 1000000

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
        }
        function init() {
            presenter = presenterComponent.createObject(null)
            var component = Qt.createComponent("qrc:/qml/Call/CallWindow.qml")
            verify(component.status === Component.Ready, component.errorString())
            var test = this
            window = component.createObject(root, { presenter: presenter, now: function() { return test.clock } })
            verify(window !== null)
        }
        function cleanup() {
            if (window)
                window.destroy()
            window = null
            wait(0)
            presenter.destroy()
        }
        function item(name) { return findChild(window.contentItem, name) }

        function test_incomingFooterThenAccept() {
            window.onIncomingCall("")
            verify(window.visible)
            compare(item("callWindow.state").text, "Incoming call")
            compare(item("callWindow.name").text, "<b>Alice</b>")
            compare(item("callWindow.name").textFormat, Text.PlainText)
            verify(item("callWindow.incomingFooter").visible)
            verify(!item("callWindow.progressFooter").visible)
            item("callWindow.accept").clicked()
            compare(presenter.calls, ["accept 7"])
            verify(!item("callWindow.accept").enabled)
            verify(!item("callWindow.reject").enabled)
            presenter.state = "Call in progress"
            window.onCallEstablished("")
            verify(!item("callWindow.incomingFooter").visible)
            verify(item("callWindow.progressFooter").visible)
            tryCompare(item("callWindow.state"), "text", "00:00", 2000)
            verify(!item("callWindow.participants").visible)
            item("callWindow.mute").clicked()
            verify(item("callWindow.mute").activated)
            item("callWindow.hangup").clicked()
            compare(presenter.calls, ["accept 7", "mute 7", "hangup 7"])
            verify(!item("callWindow.mute").enabled)
        }

        function test_outgoingAndOfflineShowProgressFooter_data() {
            return [
                { tag: "outgoing", signal: "onOutgoingCall", error: "", line: "Outgoing call", closing: false },
                { tag: "offline", signal: "onOfflineCall", error: "No internet", line: "No internet", closing: true },
            ]
        }
        function test_outgoingAndOfflineShowProgressFooter(data) {
            presenter.state = "Outgoing call"
            window[data.signal](data.error)
            verify(window.visible)
            verify(item("callWindow.progressFooter").visible)
            verify(!item("callWindow.incomingFooter").visible)
            compare(item("callWindow.state").text, data.line)
            compare(window.closing, data.closing)
        }

        function test_endedLine_data() {
            return [
                { tag: "after 7 s", seconds: 7, error: "", line: "00:07 Call ended" },
                { tag: "at once", seconds: 0, error: "", line: "Call ended" },
                { tag: "rejected", seconds: 7, error: "Rejected", line: "Rejected" },
            ]
        }
        function test_endedLine(data) {
            window.onOutgoingCall("")
            presenter.state = "Call in progress"
            window.onCallEstablished("")
            clock += data.seconds * 1000 + 400
            tryCompare(item("callWindow.state"), "text", data.seconds > 0 ? "00:0" + data.seconds : "00:00", 3000)
            presenter.state = "Call ended"
            window.onCallEnded(data.error)
            compare(item("callWindow.state").text, data.line)
            verify(window.closing)
            // Nothing acts on a call that is over: no red hang-up waits for a click.
            verify(!item("callWindow.hangup").enabled)
            verify(!item("callWindow.mute").enabled)
        }

        // The ended line's time is the one the history keeps, which the chat's notice shows, once
        // it comes; an ended line without a time keeps its words.
        function test_endedLineTakesTheHistorysLength_data() {
            return [
                { tag: "39.9 s here, 40.2 s kept", error: "", duration: 40200, line: "00:40 Call ended" },
                { tag: "0.8 s kept", error: "", duration: 800, line: "Call ended" },
                { tag: "rejected", error: "Rejected", duration: 40200, line: "Rejected" },
            ]
        }
        function test_endedLineTakesTheHistorysLength(data) {
            window.onOutgoingCall("")
            presenter.state = "Call in progress"
            window.onCallEstablished("")
            clock += 39900
            tryCompare(item("callWindow.state"), "text", "00:39", 3000)
            presenter.state = "Call ended"
            window.onCallEnded(data.error)
            window.onCallDuration(data.duration)
            compare(item("callWindow.state").text, data.line)
        }

        // An accepted call shows its hang-up while it connects, which may never end by itself.
        function test_acceptedCallCanBeHungUpWhileItConnects() {
            window.onIncomingCall("")
            item("callWindow.accept").clicked()
            presenter.state = "Establishing connection"
            window.onEstablishingCall("")
            compare(item("callWindow.state").text, "Establishing connection")
            verify(!item("callWindow.incomingFooter").visible)
            verify(item("callWindow.progressFooter").visible)
            verify(item("callWindow.hangup").enabled)
            item("callWindow.hangup").clicked()
            compare(presenter.calls, ["accept 7", "hangup 7"])
            verify(window.closing)
        }

        // The window moves and fades as a whole: its page never leaves it, so no part of the
        // window shows nothing where a compositor is missing.
        function test_theWindowSlidesAndShakesNotItsPage_data() {
            return [ { tag: "slide in", signal: "onOutgoingCall" }, { tag: "shake", signal: "onIncomingCall" } ]
        }
        function test_theWindowSlidesAndShakesNotItsPage(data) {
            var restX = window.x
            var restY = window.y
            var page = item("callWindow.page")
            for (var spy of [windowMovesX, windowMovesY])
                spy.target = window
            for (var pageSpy of [pageMovesX, pageMovesY, pageFades])
                pageSpy.target = page
            window[data.signal]("")
            tryVerify(function() { return windowMovesX.count + windowMovesY.count > 0 }, 1000)
            tryVerify(function() { return window.x === restX && window.y === restY }, 1000)
            compare(pageMovesX.count + pageMovesY.count + pageFades.count, 0)
            compare(page.x, 0)
            compare(page.y, 0)
            compare(page.opacity, 1)
        }

        // Pressed, the mute button shows the muted microphone in the call colours, not a bare disc.
        function test_mutedIconIsTheCallTables() {
            window.onOutgoingCall("")
            var icon = item("callWindow.mute").contentItem
            verify(String(icon.source) === String(Theme.images.callMicMute))
            item("callWindow.mute").clicked()
            verify(item("callWindow.mute").activated)
            compare(String(icon.source), String(Theme.images.callMicMuteActivated))
            verify(String(icon.source).indexOf("3=15") >= 0)
        }

        // A call that comes back after its connection was restored is the same call: the timer
        // stops while the connection is being restored and goes on counting from the call's
        // start, as the calls history counts it.
        function test_restoredCallKeepsItsTime() {
            window.onOutgoingCall("")
            presenter.state = "Call in progress"
            window.onCallEstablished("")
            clock += 5400
            tryCompare(item("callWindow.state"), "text", "00:05", 3000)
            presenter.state = "Restore connection"
            window.onReconnectingCall("")
            compare(item("callWindow.state").text, "Restore connection")
            verify(!window.talking)
            clock += 2000
            wait(1100)
            compare(item("callWindow.state").text, "Restore connection")
            presenter.state = "Call in progress"
            window.onContinueCall("")
            compare(item("callWindow.state").text, "Call in progress")
            window.onCallEstablished("")
            tryCompare(item("callWindow.state"), "text", "00:07", 3000)
            presenter.state = "Call ended"
            window.onCallEnded("")
            compare(item("callWindow.state").text, "00:07 Call ended")
        }

        // The hang-up and mute buttons sit in the middle of the footer, or of what the group
        // call's participant strip leaves of it.
        function test_progressButtonsCentred_data() {
            return [
                { tag: "single chat", chatType: Chat.SingleChat, centre: 85 },
                { tag: "group chat", chatType: Chat.GroupChat, centre: (75 + 170) / 2 },
            ]
        }
        function test_progressButtonsCentred(data) {
            presenter.chatType = data.chatType
            window.onOutgoingCall("")
            presenter.state = "Call in progress"
            window.onCallEstablished("")
            var footer = item("callWindow.progressFooter")
            var buttons = item("callWindow.progressButtons")
            compare(footer.height, 170)
            // Centred to the whole pixel.
            fuzzyCompare(buttons.mapToItem(footer, 0, buttons.height / 2).y, data.centre, 1)
            fuzzyCompare(buttons.mapToItem(footer, buttons.width / 2, 0).x, footer.width / 2, 1)
        }

        // The reject starts the close delay; the window goes and frees the call.
        function test_rejectClosesAndClears() {
            window.onIncomingCall("")
            item("callWindow.reject").clicked()
            compare(presenter.calls, ["reject 7"])
            verify(window.closing)
            tryCompare(presenter, "cleared", 1, 5000)
            window = null
        }
    }
}
