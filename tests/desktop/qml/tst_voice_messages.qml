import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.testing 1.0
import "qrc:/qml/ChatWorkspace" as Workspace

// Voice messages in the chat screen over a stand-in chat presenter: the editor's microphone and the
// recorder bar with its running time, the voice bubble's button by the entry's state and its seek,
// and a message that plays to its end handing on to the next row of the same direction only.
Item {
    id: root
    width: 800
    height: 600

    // Stands for the chat presenter: records every voice call and sends the recording's signals.
    QtObject {
        id: presenter
        property bool canSendAttachment: true
        property bool voiceMessagePlaying: false
        property var calls: []
        signal voiceRecordStarted()
        signal voiceRecordFinished()
        signal voiceRecordCanceled()
        function setDraft(draft) {}
        function startVoiceRecord() { calls.push("start") }
        function finishVoiceRecord() { calls.push("finish") }
        function cancelVoiceRecord() { calls.push("cancel") }
        function playVoiceMessage(id, url) { calls.push("play " + id + " " + url) }
        function pauseVoiceMessage(id, url) { calls.push("pause " + id + " " + url) }
        function resumeVoiceMessage(id, url) { calls.push("resume " + id + " " + url) }
        function seekVoiceMessage(position) { calls.push("seek " + position) }
        function handleAttachmentClicked(id) { calls.push("download " + id) }
        function reset() { calls = []; voiceMessagePlaying = false }
    }

    Component {
        id: footerComponent
        Loader {
            width: root.width
            y: 500
            source: "qrc:/qml/ChatWorkspace/MessageEditorFooter.qml"
            onLoaded: item.chatPresenter = presenter
        }
    }
    Component {
        id: voiceComponent
        Loader { width: root.width; source: "qrc:/qml/ChatWorkspace/MessageEntryVoice.qml" }
    }

    // Content maps as the timeline model's rows carry them.
    ListModel { id: rows; dynamicRoles: true }
    Component {
        id: timelineComponent
        ListView {
            property bool wideMode: false
            property int wideModeMaxWidth: 0
            width: root.width
            height: 500
            spacing: 20
            cacheBuffer: 10000
            model: rows
            delegate: Workspace.MessageRowLoader {
                chatPresenter: presenter
            }
        }
    }

    TestCase {
        name: "VoiceMessages"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            QmlTestKit.installFeatures()
        }

        function init() {
            presenter.reset()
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

        function footer() {
            var loader = createTemporaryObject(footerComponent, root)
            tryCompare(loader, "status", Loader.Ready)
            return loader.item
        }

        function test_theMicrophoneShowsInAnEmptyEditorWhereFilesMayGo() {
            var editorFooter = footer()
            var microphone = findNamed(editorFooter, "messageEditor.microphone")
            verify(microphone.visible)
            mouseClick(microphone)
            compare(presenter.calls, ["start"])
            editorFooter.messageEditor.setTextDraft("hello", "")
            verify(!microphone.visible)
            editorFooter.messageEditor.setTextDraft("", "")
            verify(microphone.visible)
            presenter.canSendAttachment = false
            verify(!microphone.visible)
            presenter.canSendAttachment = true
        }

        function test_theRecorderBarCountsFromTheStartToTheEnd_data() {
            return [
                {tag: "accepted", button: "voiceRecorderBar.accept", call: "finish", end: "voiceRecordFinished"},
                {tag: "cancelled", button: "voiceRecorderBar.cancel", call: "cancel", end: "voiceRecordCanceled"}
            ]
        }

        function test_theRecorderBarCountsFromTheStartToTheEnd(data) {
            var editorFooter = footer()
            var bar = findNamed(editorFooter, "voiceRecorderBar")
            var time = findNamed(bar, "voiceRecorderBar.time")
            verify(!bar.visible)
            bar.stepInterval = 50
            presenter.voiceRecordStarted()
            verify(bar.visible)
            verify(findNamed(bar, "voiceRecorderBar.dot").visible)
            compare(time.text, "00:00")
            tryVerify(function() { return bar.seconds >= 3 })
            verify(bar.seconds < 10 && time.text === "00:0" + bar.seconds, time.text)
            // The editor underneath takes no click while the bar is up.
            verify(!findNamed(editorFooter, "messageEditor.send").parent.enabled)
            mouseClick(findNamed(bar, data.button))
            compare(presenter.calls, [data.call])
            // Up until the presenter says the recording is over.
            verify(bar.visible)
            presenter[data.end]()
            verify(!bar.visible)
            compare(time.text, "00:00")
            presenter.voiceRecordStarted()
            compare(time.text, "00:00")
            presenter.voiceRecordCanceled()
        }

        function test_theRecorderBarTime_data() {
            return [
                {tag: "seconds", seconds: 7, text: "00:07"},
                {tag: "a minute", seconds: 60, text: "01:00"},
                {tag: "three minutes seven", seconds: 187, text: "03:07"},
                {tag: "ten hours", seconds: 36000, text: "600:00"}
            ]
        }

        function test_theRecorderBarTime(data) {
            var bar = findNamed(footer(), "voiceRecorderBar")
            bar.seconds = data.seconds
            compare(findNamed(bar, "voiceRecorderBar.time").text, data.text)
        }

        function voice(state) {
            var loader = createTemporaryObject(voiceComponent, root)
            tryCompare(loader, "status", Loader.Ready)
            var bubble = loader.item
            bubble.chatPresenter = presenter
            bubble.messageId = 42
            bubble.voiceUrl = "/.chats/5/note.ogg"
            bubble.duration = 187000
            // A minute in, and a half second.
            bubble.playbackProgress = 60500 / 187000
            bubble.voiceState = state
            presenter.reset()
            return bubble
        }

        function test_theButtonCallsByTheState_data() {
            return [
                {tag: "stopped", state: VoiceMessageEntry.Stopped, call: "play", time: "03:07"},
                {tag: "playing", state: VoiceMessageEntry.Playing, call: "pause", time: "01:00 / 03:07"},
                {tag: "paused", state: VoiceMessageEntry.Paused, call: "resume", time: "01:00 / 03:07"},
                {tag: "failed", state: VoiceMessageEntry.Error, call: "play", time: "03:07"}
            ]
        }

        function test_theButtonCallsByTheState(data) {
            var bubble = voice(data.state)
            compare(findNamed(bubble, "messageEntryVoice.time").text, data.time)
            mouseClick(findNamed(bubble, "messageEntryVoice.button"))
            compare(presenter.calls.length, 1)
            compare(presenter.calls[0].split(" ")[0], data.call)
            compare(presenter.calls[0].split(" ")[1], "42")
            verify(presenter.calls[0].split(" ")[2].indexOf("/.chats/5/note.ogg") >= 0, presenter.calls[0])
        }

        // A message whose file is still on the server is fetched by the click and played on arrival.
        function test_aClickBeforeTheDownloadPlaysOnArrival() {
            var bubble = voice(VoiceMessageEntry.Stopped)
            bubble.voiceUrl = ""
            bubble.fileContentState = MessageEntry.ContentAvailableForDownload
            mouseClick(findNamed(bubble, "messageEntryVoice.button"))
            compare(presenter.calls, ["download 42"])
            bubble.fileContentState = MessageEntry.ContentDownloading
            mouseClick(findNamed(bubble, "messageEntryVoice.button"))
            compare(presenter.calls, ["download 42"])
            bubble.fileContentState = MessageEntry.ContentAvailable
            bubble.voiceUrl = "/.chats/5/note.ogg"
            compare(presenter.calls.length, 2)
            verify(presenter.calls[1].indexOf("play 42 ") === 0, presenter.calls[1])
            // Only once: a later change of the file plays nothing by itself.
            bubble.voiceUrl = "/.chats/5/other.ogg"
            compare(presenter.calls.length, 2)
        }

        // A received message starts its download once shown: a click meanwhile plays it on arrival,
        // without a second download.
        function test_aClickWhileItDownloadsByItselfPlaysOnArrival() {
            var bubble = voice(VoiceMessageEntry.Stopped)
            bubble.voiceUrl = ""
            bubble.fileContentState = MessageEntry.ContentDownloading
            mouseClick(findNamed(bubble, "messageEntryVoice.button"))
            compare(presenter.calls, [])
            bubble.fileContentState = MessageEntry.ContentAvailable
            bubble.voiceUrl = "/.chats/5/note.ogg"
            compare(presenter.calls.length, 1)
            verify(presenter.calls[0].indexOf("play 42 ") === 0, presenter.calls[0])
        }

        function test_aClickOnTheWaveSeeksWhilePlayingOrPaused_data() {
            return [
                {tag: "playing", state: VoiceMessageEntry.Playing, seeks: true},
                {tag: "paused", state: VoiceMessageEntry.Paused, seeks: true},
                {tag: "stopped", state: VoiceMessageEntry.Stopped, seeks: false}
            ]
        }

        // The middle of the wave is 50 %, to the pixel the click lands on.
        function test_aClickOnTheWaveSeeksWhilePlayingOrPaused(data) {
            var bubble = voice(data.state)
            var seek = findNamed(bubble, "messageEntryVoice.seek")
            mouseClick(seek, seek.width / 2, seek.height / 2)
            if (!data.seeks) {
                compare(presenter.calls, [])
                return
            }
            compare(presenter.calls.length, 1)
            var parts = presenter.calls[0].split(" ")
            compare(parts[0], "seek")
            fuzzyCompare(Number(parts[1]), 50, 100 / seek.width)
        }

        function voiceContent(state) {
            return {"voiceUrl": "/.chats/5/v.ogg", "duration": 2000, "state": state}
        }

        function test_aMessagePlayedToItsEndHandsOnToTheNextOfItsDirection() {
            rows.clear()
            rows.append({"identificator": 1, "type": MessageEntry.Voice, "direction": MessageEntry.Outgoing,
                         "content": voiceContent(VoiceMessageEntry.Stopped)})
            rows.append({"identificator": 2, "type": MessageEntry.Voice, "direction": MessageEntry.Outgoing,
                         "content": voiceContent(VoiceMessageEntry.Stopped)})
            rows.append({"identificator": 3, "type": MessageEntry.Voice, "direction": MessageEntry.Incoming,
                         "content": voiceContent(VoiceMessageEntry.Stopped)})
            var view = createTemporaryObject(timelineComponent, root)
            tryVerify(function() {
                for (var i = 0; i < 3; ++i) {
                    var row = view.itemAtIndex(i)
                    if (!row || row.status !== Loader.Ready)
                        return false
                }
                return true
            })

            rows.setProperty(0, "content", voiceContent(VoiceMessageEntry.Playing))
            verify(presenter.voiceMessagePlaying)
            rows.setProperty(0, "content", voiceContent(VoiceMessageEntry.Stopped))
            compare(presenter.calls.length, 1)
            verify(presenter.calls[0].indexOf("play 2 ") === 0, presenter.calls[0])
            verify(!presenter.voiceMessagePlaying)

            // The next one is incoming: nothing follows.
            presenter.reset()
            rows.setProperty(1, "content", voiceContent(VoiceMessageEntry.Playing))
            rows.setProperty(1, "content", voiceContent(VoiceMessageEntry.Stopped))
            compare(presenter.calls, [])

            // Stopped by another message's start (answered as an error first): nothing follows.
            rows.setProperty(0, "content", voiceContent(VoiceMessageEntry.Playing))
            rows.setProperty(0, "content", voiceContent(VoiceMessageEntry.Error))
            rows.setProperty(0, "content", voiceContent(VoiceMessageEntry.Stopped))
            compare(presenter.calls, [])
        }
    }
}
