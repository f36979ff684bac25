import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import com.desktop.controls 1.0 as Icons
import com.desktop.project 1.0

// The viewer's playback row: position, a seek slider, the duration, rewind back and forward, play
// or pause, and the volume with a mute toggle that remembers the last volume. The buttons draw the
// theme's icons (no font here has the symbols). Items carry objectNames "multimediaViewer.<item>".
Rectangle {
    id: control

    property var presenter: null
    readonly property bool rewindAllowed: presenter !== null
                                          && presenter.multimediaDuration >= presenter.multimediaRewindThreshold
    readonly property bool pressed: positionSlider.pressed || volumeSlider.pressed
    // The volume to restore when unmuted.
    property int lastVolume: 100

    height: 56
    radius: 8
    color: "#cc1e1e1e"

    // Minutes and seconds of two digits each; the hours and " : " first when there are any.
    function formatTime(milliseconds) {
        var total = Math.max(0, Math.floor(Number(milliseconds) / 1000))
        var hours = Math.floor(total / 3600)
        var minutes = Math.floor(total / 60) % 60
        var seconds = total % 60
        var text = (minutes < 10 ? "0" : "") + minutes + ":" + (seconds < 10 ? "0" : "") + seconds
        return hours !== 0 ? hours + " : " + text : text
    }
    function rewind(step) {
        if (rewindAllowed)
            presenter.multimediaPosition = presenter.multimediaPosition + step
    }
    function toggleMute() {
        if (presenter.multimediaVolume > 0) {
            lastVolume = presenter.multimediaVolume
            presenter.multimediaVolume = 0
        } else {
            presenter.multimediaVolume = lastVolume > 0 ? lastVolume : 100
        }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Icons.ToolButton {
            objectName: "multimediaViewer.rewindBack"
            iconName: "rewindBack"
            anchors.verticalCenter: parent.verticalCenter
            enabled: control.rewindAllowed
            opacity: enabled ? 1 : 0.4
            onClicked: control.rewind(-control.presenter.multimediaRewindStep)
        }
        Icons.ToolButton {
            objectName: "multimediaViewer.playPause"
            iconName: control.presenter && control.presenter.playingMultimedia ? "pause" : "play"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: control.presenter.playingMultimedia ? control.presenter.pauseMultimedia()
                                                           : control.presenter.playMultimedia()
        }
        Icons.ToolButton {
            objectName: "multimediaViewer.rewindForward"
            iconName: "rewindForward"
            anchors.verticalCenter: parent.verticalCenter
            enabled: control.rewindAllowed
            opacity: enabled ? 1 : 0.4
            onClicked: control.rewind(control.presenter.multimediaRewindStep)
        }
        Text {
            objectName: "multimediaViewer.position"
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            text: control.formatTime(control.presenter ? control.presenter.multimediaPosition : 0)
        }
        Controls.Slider {
            id: positionSlider
            objectName: "multimediaViewer.positionSlider"
            // Dragged with the mouse only: the viewer keeps the keys.
            focusPolicy: Qt.NoFocus
            width: control.width - 480
            from: 0
            to: control.presenter ? Math.max(1, Number(control.presenter.multimediaDuration)) : 1
            // Not moved by the playback while the user holds it.
            Binding on value {
                when: !positionSlider.pressed
                value: control.presenter ? control.presenter.multimediaPosition : 0
            }
            onPressedChanged: {
                if (!pressed)
                    control.presenter.multimediaPosition = value
            }
        }
        Text {
            objectName: "multimediaViewer.duration"
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            text: control.formatTime(control.presenter ? control.presenter.multimediaDuration : 0)
        }
        Icons.ToolButton {
            objectName: "multimediaViewer.mute"
            iconName: control.presenter && control.presenter.multimediaVolume === 0 ? "speakerDisabled" : "speaker"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: control.toggleMute()
        }
        Controls.Slider {
            id: volumeSlider
            objectName: "multimediaViewer.volumeSlider"
            // Dragged with the mouse only: the viewer keeps the keys.
            focusPolicy: Qt.NoFocus
            width: 100
            from: 0
            to: 100
            value: control.presenter ? control.presenter.multimediaVolume : 100
            onMoved: control.presenter.multimediaVolume = Math.round(value)
        }
    }
}
