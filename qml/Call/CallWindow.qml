import QtQuick 2.12
import QtQuick.Window 2.12
import QtMultimedia 5.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// The window of the current call: who, its state line and timer, and either the incoming buttons
// (reject, accept) or the in-progress ones (participants, hang up, mute). It cannot be closed by
// the system; it closes itself 3 s after the call ended and then tells the presenter, which frees
// the call. Names are other users' choice, so they are plain text.
Window {
    id: callWindow

    property var presenter: null
    // The main window it is centred on when made.
    property var mainWindow: null
    // Tests give a fixed clock; the call timer reads it.
    property var now: function() { return Date.now() }
    property bool incoming: false
    property bool talking: false
    property bool participantsShown: false
    property string stateLine: ""
    property real timerStartedAt: 0
    property bool timerEverStarted: false
    // The ended line shows the talk's length.
    property bool endedWithTime: false
    property int elapsedSeconds: 0
    // Where the window stands while no animation moves it.
    property real restX: 0
    property real restY: 0
    readonly property int closeDelay: 3000
    readonly property int animationDuration: 200
    readonly property bool closing: closeTimer.running || closeAnimation.running

    signal finished()

    objectName: "callWindow"
    width: 300
    height: 500
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    x: mainWindow ? mainWindow.x + (mainWindow.width - width) / 2 : 0
    y: mainWindow ? mainWindow.y + (mainWindow.height - height) / 2 : 0

    onClosing: close.accepted = false

    function textOf(error) { return error !== "" ? error : (presenter ? presenter.state : "") }
    function twoDigits(n) { return (n < 10 ? "0" : "") + n }
    function elapsedText() { return twoDigits(Math.floor(elapsedSeconds / 60)) + ":" + twoDigits(elapsedSeconds % 60) }
    function play(source) {
        sound.stop()
        sound.source = source
        sound.play()
    }
    // A call established again after its connection was restored is the same call: its time
    // counts from the first start, as the calls history counts it.
    function startCallTimer() {
        if (!timerEverStarted) {
            timerStartedAt = now()
            elapsedSeconds = 0
            timerEverStarted = true
        }
        callTimer.start()
    }
    function stopCallTimer() { callTimer.stop() }
    function startCloseDelay() { closeTimer.restart() }
    // The window itself moves and fades, not its page inside it: without a compositor the
    // window's transparent part is drawn black.
    function slideIn() {
        restY = y
        showAnimation.start()
        show()
    }
    // Nothing on the window acts on a call that is over.
    function disableButtons() {
        rejectButton.enabled = false
        acceptButton.enabled = false
        hangupButton.enabled = false
        muteButton.enabled = false
    }

    function onIncomingCall(error) {
        stateLine = textOf(error)
        incoming = true
        show()
        restX = x
        shakeAnimation.start()
        play(Theme.sounds.ringing)
    }
    function onOutgoingCall(error) {
        stateLine = textOf(error)
        incoming = false
        slideIn()
        play(Theme.sounds.dialing)
    }
    function onOfflineCall(error) {
        stateLine = error
        startCloseDelay()
        stopCallTimer()
        incoming = false
        slideIn()
        play(Theme.sounds.ending)
    }
    // An accepted call shows its hang-up at once: the connection may take long or never come.
    function onEstablishingCall(error) {
        stateLine = textOf(error)
        incoming = false
        if (!visible)
            slideIn()
        sound.stop()
    }
    function onCallEstablished(error) {
        if (error !== "")
            stateLine = error
        else {
            stateLine = presenter ? presenter.state : ""
            startCallTimer()
        }
        talking = true
        incoming = false
        participantsShown = presenter !== null && presenter.chatType === Chat.GroupChat
        sound.stop()
    }
    function onReconnectingCall(error) {
        stateLine = textOf(error)
        talking = false
        stopCallTimer()
        play(Theme.sounds.reconnecting)
    }
    function onContinueCall(error) {
        stateLine = textOf(error)
        talking = true
    }
    function onCallEnded(error) {
        var state = presenter ? presenter.state : ""
        if (error !== "")
            stateLine = error
        else if (timerEverStarted) {
            elapsedSeconds = Math.floor((now() - timerStartedAt) / 1000)
            stateLine = elapsedSeconds >= 1 ? elapsedText() + " " + state : state
        } else
            stateLine = state
        endedWithTime = error === "" && timerEverStarted
        talking = false
        disableButtons()
        startCloseDelay()
        stopCallTimer()
        play(Theme.sounds.ending)
    }

    // The talk's length as the calls history keeps it, which the chat's call notice shows too:
    // the ended line takes it in place of the window's own count.
    function onCallDuration(durationMs) {
        if (!endedWithTime)
            return
        elapsedSeconds = Math.floor(durationMs / 1000)
        var state = presenter ? presenter.state : ""
        stateLine = elapsedSeconds >= 1 ? elapsedText() + " " + state : state
    }

    Timer {
        id: callTimer
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            callWindow.elapsedSeconds = Math.floor((callWindow.now() - callWindow.timerStartedAt) / 1000)
            callWindow.stateLine = callWindow.elapsedText()
        }
    }
    Timer {
        id: closeTimer
        interval: callWindow.closeDelay
        onTriggered: closeAnimation.start()
    }
    Audio {
        id: sound
        loops: Audio.Infinite
    }

    Rectangle {
        id: page
        objectName: "callWindow.page"
        width: parent.width
        height: parent.height
        radius: 12
        color: Theme.callWindowBackgroundColor
        border.width: Theme.callWindowBorderSize
        border.color: Theme.callWindowBorderColor
        clip: true

        MouseArea {
            anchors.fill: parent
            property point pressedAt
            onPressed: pressedAt = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                callWindow.x += mouse.x - pressedAt.x
                callWindow.y += mouse.y - pressedAt.y
            }
        }

        Column {
            id: header
            anchors.top: parent.top
            anchors.topMargin: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 32
            spacing: 4
            Label {
                objectName: "callWindow.name"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.bold: true
                color: Theme.callTextColor
                text: (callWindow.presenter ? callWindow.presenter.chatName : "")
                      + (callWindow.participantsShown ? " (" + participants.count + ")" : "")
            }
            Label {
                objectName: "callWindow.state"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                color: Theme.callSubTextColor
                text: callWindow.stateLine
            }
        }

        Item {
            anchors.top: header.bottom
            anchors.bottom: footer.top
            width: parent.width
            clip: true
            CallBackground {
                anchors.centerIn: parent
                status: callWindow.talking ? CallBackground.Status.Talking : CallBackground.Status.Connecting
            }
            ThemeImage {
                anchors.centerIn: parent
                imageName: "callLoadIndicator"
                visible: !callWindow.talking
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1500
                    loops: Animation.Infinite
                    running: callWindow.visible && !callWindow.talking
                }
            }
            Avatar {
                objectName: "callWindow.avatar"
                anchors.centerIn: parent
                size: Avatar.Size.Big
                text: callWindow.presenter ? callWindow.presenter.chatName : ""
                url: callWindow.presenter ? callWindow.presenter.chatAvatarUrl : ""
            }
        }

        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 170

            Row {
                objectName: "callWindow.incomingFooter"
                visible: callWindow.incoming
                anchors.centerIn: parent
                spacing: 64
                CallButton {
                    id: rejectButton
                    objectName: "callWindow.reject"
                    iconName: "rejectCall"
                    destructive: true
                    onClicked: {
                        rejectButton.enabled = false
                        acceptButton.enabled = false
                        callWindow.startCloseDelay()
                        callWindow.presenter.rejectCall(callWindow.presenter.chatId)
                    }
                }
                CallButton {
                    id: acceptButton
                    objectName: "callWindow.accept"
                    iconName: "acceptCall"
                    accept: true
                    onClicked: {
                        rejectButton.enabled = false
                        acceptButton.enabled = false
                        callWindow.presenter.acceptCall(callWindow.presenter.chatId)
                    }
                }
            }

            // The participants along the top while a group call runs; the buttons centred in the
            // rest of the footer, as the incoming ones are in all of it.
            Item {
                objectName: "callWindow.progressFooter"
                visible: !callWindow.incoming
                anchors.fill: parent
                ListView {
                    id: participants
                    objectName: "callWindow.participants"
                    visible: callWindow.participantsShown
                    anchors.top: parent.top
                    width: parent.width
                    height: visible ? 75 : 0
                    orientation: ListView.Horizontal
                    model: callWindow.presenter ? callWindow.presenter.contactModel : null
                    delegate: Column {
                        width: 75
                        Avatar {
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: Avatar.Size.Small
                            text: model.contactName
                            url: model.contactAvatarUrl
                        }
                        Label {
                            width: 75
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.callTextColor
                            text: model.contactName
                        }
                    }
                }
                Item {
                    anchors.top: participants.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    Row {
                        objectName: "callWindow.progressButtons"
                        anchors.centerIn: parent
                        spacing: 64
                        CallButton {
                            id: hangupButton
                            objectName: "callWindow.hangup"
                            iconName: "rejectCall"
                            destructive: true
                            onClicked: {
                                callWindow.startCloseDelay()
                                hangupButton.enabled = false
                                muteButton.enabled = false
                                callWindow.presenter.hangupCall(callWindow.presenter.chatId)
                            }
                        }
                        CallButton {
                            id: muteButton
                            objectName: "callWindow.mute"
                            iconName: "callMicMute"
                            activated: callWindow.presenter !== null && callWindow.presenter.muted
                            onClicked: callWindow.presenter.toggleMute(callWindow.presenter.chatId)
                        }
                    }
                }
            }
        }
    }

    // Shown with a slide down from a quarter of its height above, fading in.
    ParallelAnimation {
        id: showAnimation
        NumberAnimation { target: callWindow; property: "y"; from: callWindow.restY - callWindow.height / 4; to: callWindow.restY; duration: callWindow.animationDuration }
        NumberAnimation { target: callWindow; property: "opacity"; from: 0; to: 1; duration: callWindow.animationDuration }
    }
    SequentialAnimation {
        id: shakeAnimation
        NumberAnimation { target: callWindow; property: "x"; to: callWindow.restX + 20; duration: 50 }
        NumberAnimation { target: callWindow; property: "x"; to: callWindow.restX - 15; duration: 50 }
        NumberAnimation { target: callWindow; property: "x"; to: callWindow.restX - 5; duration: 50 }
        NumberAnimation { target: callWindow; property: "x"; to: callWindow.restX - 10; duration: 50 }
        NumberAnimation { target: callWindow; property: "x"; to: callWindow.restX; duration: 50 }
    }
    SequentialAnimation {
        id: closeAnimation
        ScriptAction { script: callWindow.restY = callWindow.y }
        ParallelAnimation {
            NumberAnimation { target: callWindow; property: "y"; to: callWindow.restY - callWindow.height / 4; duration: callWindow.animationDuration }
            NumberAnimation { target: callWindow; property: "opacity"; to: 0; duration: callWindow.animationDuration }
        }
        ScriptAction {
            script: {
                sound.stop()
                callWindow.hide()
                callWindow.finished()
                callWindow.destroy()
            }
        }
    }
    Component.onDestruction: if (presenter) presenter.clearCall()
}
