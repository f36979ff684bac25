import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// The editor's bar while a voice message records: cancel, a dot, the time since the recording
// started in minutes and seconds, and accept. It shows itself once the chat presenter's recording
// has started, and hides with its time back at zero once the recording is finished or cancelled.
Rectangle {
    id: bar
    objectName: "voiceRecorderBar"

    property var chatPresenter: null
    // One step of the running time; a test shortens it.
    property int stepInterval: 1000
    property int seconds: 0
    readonly property string timeText: twoDigits(Math.floor(seconds / 60)) + ":" + twoDigits(seconds % 60)

    function twoDigits(value) {
        return (value < 10 ? "0" : "") + value
    }
    function hide() {
        ticker.stop()
        visible = false
        seconds = 0
    }

    visible: false
    color: Style.mainBackgroundColor

    Connections {
        target: bar.chatPresenter
        ignoreUnknownSignals: true
        function onVoiceRecordStarted() {
            bar.seconds = 0
            bar.visible = true
            ticker.restart()
        }
        function onVoiceRecordFinished() { bar.hide() }
        function onVoiceRecordCanceled() { bar.hide() }
    }

    Timer {
        id: ticker
        interval: bar.stepInterval
        repeat: true
        onTriggered: bar.seconds += 1
    }

    // The editor underneath takes nothing while the bar is up.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        spacing: Style.smallPadding

        ToolButton {
            objectName: "voiceRecorderBar.cancel"
            iconName: "close"
            onClicked: if (bar.chatPresenter) bar.chatPresenter.cancelVoiceRecord()
        }
        Rectangle {
            objectName: "voiceRecorderBar.dot"
            width: 10
            height: 10
            radius: 5
            color: Style.informativeRedColor
        }
        Label {
            objectName: "voiceRecorderBar.time"
            text: bar.timeText
            textFormat: Text.PlainText
            font.pixelSize: Style.fontSizeMedium
        }
        Item {
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "voiceRecorderBar.accept"
            iconName: "sendMessage"
            onClicked: if (bar.chatPresenter) bar.chatPresenter.finishVoiceRecord()
        }
    }
}
