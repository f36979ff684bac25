import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.common 1.0

// The notice that a newer build is published. It asks its checker 2000 ms after it is made, once,
// shows when the checker announces a version, opens the download address on a click, and once its
// close button is pressed stays hidden for as long as it lives.
PanelNotification {
    id: notification
    objectName: "mainWindow.newVersionNotification"

    property bool closed: false
    readonly property alias checker: checker
    readonly property bool shown: checker.hasNewVersion && !closed

    visible: shown
    text: qsTr("New version is available")
    onCloseRequested: closed = true

    UpdatesChecker {
        id: checker
        objectName: "mainWindow.updatesChecker"
    }
    Timer {
        interval: 2000
        running: true
        onTriggered: checker.startCheckForUpdates()
    }
    // Under the text and the close button, which keeps its own clicks.
    MouseArea {
        objectName: "mainWindow.newVersionNotificationArea"
        anchors.fill: parent
        z: -1
        cursorShape: Qt.PointingHandCursor
        onClicked: checker.openDownloadUrl()
    }
}
