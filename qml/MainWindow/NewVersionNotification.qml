import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.common 1.0
import com.desktop.controls 1.0

// The notice that a newer build is published. It asks its checker 2000 ms after it is made, once,
// shows when the checker announces a version, with that version and, behind "What's new", its change
// log; a click elsewhere on it opens the download address, and once its close button is pressed it
// stays hidden for as long as it lives.
Rectangle {
    id: notification
    objectName: "mainWindow.newVersionNotification"

    property bool closed: false
    property bool changelogShown: false
    readonly property alias checker: checker
    readonly property bool shown: checker.hasNewVersion && !closed
    readonly property alias text: head.text

    visible: shown
    color: Style.mainAlternativeBackgroundColor
    implicitHeight: column.implicitHeight

    UpdatesChecker {
        id: checker
        objectName: "mainWindow.updatesChecker"
    }
    Timer {
        interval: 2000
        running: true
        onTriggered: checker.startCheckForUpdates()
    }
    // Under the texts and the buttons, which keep their own clicks.
    MouseArea {
        objectName: "mainWindow.newVersionNotificationArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: checker.openDownloadUrl()
    }
    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        bottomPadding: Style.smallPadding

        PanelNotification {
            id: head
            width: parent.width
            color: "transparent"
            text: checker.versionString.length > 0
                  ? qsTr("New version is available: %1").arg(checker.versionString)
                  : qsTr("New version is available")
            onCloseRequested: notification.closed = true
        }
        ClickableText {
            objectName: "mainWindow.newVersionChangelogButton"
            x: Style.mediumPadding
            visible: checker.changelogText.length > 0
            text: notification.changelogShown ? qsTr("Hide what's new") : qsTr("What's new")
            onClicked: notification.changelogShown = !notification.changelogShown
        }
        // The change log as the publisher wrote it, plain text; a long one scrolls.
        Flickable {
            id: changelogView
            objectName: "mainWindow.newVersionChangelog"
            visible: notification.changelogShown && checker.changelogText.length > 0
            x: Style.mediumPadding
            width: parent.width - 2 * Style.mediumPadding
            height: visible ? Math.min(changelogText.implicitHeight, 200) + Style.mediumPadding : 0
            contentHeight: changelogText.implicitHeight
            clip: true
            NormalText {
                id: changelogText
                objectName: "mainWindow.newVersionChangelogText"
                width: changelogView.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: checker.changelogText
            }
        }
    }
}
