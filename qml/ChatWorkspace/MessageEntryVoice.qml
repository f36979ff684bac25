import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// A voice message: the play button, the wave of its levels with the share played, and the time:
// the elapsed and the whole while it plays or pauses, else the whole. The button plays, pauses or
// resumes through the chat presenter by the entry's state, a click on the wave seeks while it plays
// or pauses, and a message that plays to its end asks for the next one.
MessageEntryAttachmentInterface {
    id: voiceDelegate

    property var chatPresenter: null
    property var messageId: 0
    property url voiceUrl
    property var duration: 0
    property real playbackProgress: 0
    property var levels: []
    property int voiceState: VoiceMessageEntry.Stopped
    property int modelIndex: -1
    readonly property bool playing: voiceState === VoiceMessageEntry.Playing
    readonly property bool started: playing || voiceState === VoiceMessageEntry.Paused
    readonly property string timeText: started
        ? formatTime(Number(duration) * Math.max(0, Math.min(1, playbackProgress))) + " / " + formatTime(duration)
        : formatTime(duration)

    // Played to its end while the view was playing: the row after it may follow on.
    signal playNextRequested()

    // Asked to play before its file was on this computer: it plays once the download brings it.
    property bool playOnArrival: false

    function togglePlayback() {
        if (selectionMode) {
            click(Qt.LeftButton)
            return
        }
        if (!chatPresenter)
            return
        if (String(voiceUrl) === "") {
            // Its file on the way (it comes by itself once the row is shown): played on arrival.
            if (fileContentState === MessageEntry.ContentAvailableForDownload) {
                playOnArrival = true
                chatPresenter.handleAttachmentClicked(messageId)
            } else if (fileContentState === MessageEntry.ContentDownloading) {
                playOnArrival = true
            }
            return
        }
        if (playing)
            chatPresenter.pauseVoiceMessage(messageId, voiceUrl)
        else if (voiceState === VoiceMessageEntry.Paused)
            chatPresenter.resumeVoiceMessage(messageId, voiceUrl)
        else
            chatPresenter.playVoiceMessage(messageId, voiceUrl)
    }
    onVoiceUrlChanged: {
        if (!playOnArrival || String(voiceUrl) === "" || !chatPresenter)
            return
        playOnArrival = false
        chatPresenter.playVoiceMessage(messageId, voiceUrl)
    }
    // The presenter's flag tells an end of its own from a stop that another message's start made
    // (that one is answered as interrupted, an error).
    onVoiceStateChanged: {
        if (!chatPresenter)
            return
        var wasPlaying = chatPresenter.voiceMessagePlaying
        // From the state itself: the bindings on it may not have followed yet.
        chatPresenter.voiceMessagePlaying = voiceState === VoiceMessageEntry.Playing
                || voiceState === VoiceMessageEntry.Paused
        if (voiceState === VoiceMessageEntry.Stopped && wasPlaying)
            playNextRequested()
    }

    // Minutes, a colon and seconds, each with at least two digits.
    function formatTime(milliseconds) {
        var seconds = Math.max(0, Math.floor((Number(milliseconds) || 0) / 1000))
        var minutes = Math.floor(seconds / 60)
        seconds = seconds % 60
        return (minutes < 10 ? "0" : "") + minutes + ":" + (seconds < 10 ? "0" : "") + seconds
    }

    constantWidth: 350

    Row {
        spacing: voiceDelegate.paddings
        height: 70 - 2 * voiceDelegate.paddings
        Rectangle {
            objectName: "messageEntryVoice.button"
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 20
            color: Style.textButtonTextColor
            // The theme's glyphs: a character would be drawn by whatever font has it, an emoji
            // font's coloured square among them.
            Image {
                objectName: "messageEntryVoice.glyph"
                anchors.centerIn: parent
                source: voiceDelegate.playing ? Theme.images.pause : Theme.images.play
                sourceSize: Style.icon20Size
            }
            MouseArea {
                anchors.fill: parent
                onClicked: voiceDelegate.togglePlayback()
            }
        }
        AudioWave {
            objectName: "messageEntryVoice.wave"
            anchors.verticalCenter: parent.verticalCenter
            width: voiceDelegate.resultWidth - 40 - timeLabel.width - 2 * parent.spacing
            height: 30
            levels: voiceDelegate.levels || []
            progress: voiceDelegate.playbackProgress
            progressColor: Style.textButtonTextColor
            backgroundColor: Style.mainTextHintColor
            // Only while it plays or pauses; otherwise the click is the bubble's.
            MouseArea {
                objectName: "messageEntryVoice.seek"
                anchors.fill: parent
                enabled: voiceDelegate.started && !voiceDelegate.selectionMode && voiceDelegate.chatPresenter !== null
                onClicked: voiceDelegate.chatPresenter.seekVoiceMessage(mouse.x / width * 100)
            }
        }
        Label {
            id: timeLabel
            objectName: "messageEntryVoice.time"
            anchors.top: parent.top
            text: voiceDelegate.timeText
            textFormat: Text.PlainText
            color: Style.mainTextHintColor
        }
    }
}
