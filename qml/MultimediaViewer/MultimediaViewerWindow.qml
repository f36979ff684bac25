import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12 as Controls
import QtMultimedia 5.12
import com.desktop.project 1.0
import com.desktop.common 1.0

// The full-screen media viewer: a chat's pictures one at a time with previous and next, or one
// audio or video file played here. The interface fades 3000 ms after the last mouse move. Closes
// on Escape, a click on the background, the close button, when every item is gone and 500 ms after
// the playback's end. Items carry objectNames "multimediaViewer.<item>".
Window {
    id: viewer
    objectName: "multimediaViewer.window"

    property alias chatId: presenter.chatId
    property alias messageId: presenter.messageId
    property alias fileName: presenter.fileName
    readonly property alias presenter: presenter
    readonly property bool interfaceShown: hideTimer.running || playback.pressed
    // The actions of the menu, rebuilt whenever the content arrives or goes.
    property var menuActions: []
    readonly property bool isFakeItem: Number(String(presenter.messageId)) < 0

    signal closed()
    // The main window's forward dialog for the message.
    signal forwardRequested(var messageId, int messageType)

    flags: Qt.FramelessWindowHint | Qt.Window | Qt.NoDropShadowWindowHint
    color: "#b3000000"
    width: Screen.width
    height: Screen.height
    title: qsTr("Media viewer")

    onVisibleChanged: if (!visible) closed()

    function rebuildMenu() {
        var actions = []
        if (presenter.url != "" && !isFakeItem)
            actions.push({"name": "forward", "text": qsTr("Forward")})
        if (presenter.url != "")
            actions.push({"name": "saveAs", "text": qsTr("Save as")})
        else if (presenter.tooLargeToPlay)
            actions.push({"name": "saveAs", "text": qsTr("Save as")})
        if (!isFakeItem)
            actions.push({"name": "goToMessage", "text": qsTr("Go to message")})
        menuActions = actions
    }
    function act(name) {
        if (name === "forward") {
            forwardRequested(presenter.messageId, 0)
            close()
        } else if (name === "saveAs") {
            saveDialog.openDialog({ fileName: IoUtils.escapeFileName(presenter.name) })
        } else if (name === "goToMessage") {
            AppLinkService.openAppUrl(AppLinkService.makeMessageUrl(presenter.chatId, presenter.messageId))
            close()
        }
    }
    function showInterface() {
        hideTimer.restart()
    }
    function rewind(step) {
        if (presenter.multimediaDuration >= presenter.multimediaRewindThreshold)
            presenter.multimediaPosition = presenter.multimediaPosition + step
    }

    MultimediaPresenter {
        id: presenter
        videoSurface: videoOutput.videoSurface
        onUrlChanged: viewer.rebuildMenu()
        onAllItemsRemoved: viewer.close()
        onVideoPlaybackFinished: closeAfterPlayback.start()
        onSaveError: toast.show(text)
        onSaved: toast.show(text)
    }
    ContactDetailsPresenter {
        id: sender
        contactId: presenter.senderId
    }
    Timer {
        id: hideTimer
        interval: 3000
        running: true
    }
    Timer {
        id: closeAfterPlayback
        interval: 500
        onTriggered: viewer.close()
    }
    FileDialogLoader {
        id: saveDialog
        kind: "SaveFileDialog"
        onAccepted: presenter.saveToDisk(String(item.file))
    }

    Item {
        id: keys
        objectName: "multimediaViewer.keys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: {
            if (event.key === Qt.Key_Escape) {
                viewer.close()
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && presenter.url == "") {
                presenter.uploadAttachment()
            } else if (event.key === Qt.Key_Left) {
                if (presenter.multimediaMode)
                    viewer.rewind(-presenter.multimediaRewindStep)
                else
                    presenter.previousAttachment()
            } else if (event.key === Qt.Key_Right) {
                if (presenter.multimediaMode)
                    viewer.rewind(presenter.multimediaRewindStep)
                else
                    presenter.nextAttachment()
            } else if (event.key === Qt.Key_Space && presenter.multimediaMode) {
                if (presenter.playingMultimedia)
                    presenter.pauseMultimedia()
                else
                    presenter.playMultimedia()
            } else {
                return
            }
            event.accepted = true
        }

        MouseArea {
            objectName: "multimediaViewer.background"
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: viewer.showInterface()
            onClicked: viewer.close()
        }

        Image {
            id: picture
            objectName: "multimediaViewer.image"
            visible: !presenter.multimediaMode
            anchors.centerIn: parent
            source: presenter.multimediaMode ? "" : presenter.url
            // At its own size, shrunk to fit the screen when larger.
            readonly property real scale_: Math.min(1, viewer.width / Math.max(1, implicitWidth),
                                                    viewer.height / Math.max(1, implicitHeight))
            width: implicitWidth * scale_
            height: implicitHeight * scale_
            fillMode: Image.PreserveAspectFit
            MouseArea { anchors.fill: parent }
        }
        // Qt Multimedia's VideoOutput draws only with OpenGL; where the scene graph draws in
        // software (a software rasterizer, no GPU) the frames go to an item that draws anywhere.
        Loader {
            id: videoOutput
            readonly property bool drawsWithOpenGl: GraphicsInfo.api === GraphicsInfo.OpenGL
                                                    || GraphicsInfo.api === GraphicsInfo.OpenGLRhi
            readonly property var videoSurface: item ? item.videoSurface : null
            anchors.fill: parent
            anchors.margins: 80
            visible: presenter.multimediaMode
            sourceComponent: drawsWithOpenGl ? openGlVideo : softwareVideo
        }
        Component {
            id: openGlVideo
            VideoOutput { objectName: "multimediaViewer.video" }
        }
        Component {
            id: softwareVideo
            VideoFrameItem { objectName: "multimediaViewer.video" }
        }
        Text {
            objectName: "multimediaViewer.audioCaption"
            anchors.centerIn: parent
            visible: presenter.multimediaMode && presenter.multimediaHasAudio === 1 && presenter.multimediaHasVideo === 0
            color: "white"
            font.pixelSize: 20
            text: "♪\n" + qsTr("Audio file")
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "multimediaViewer.tooLarge"
            anchors.centerIn: parent
            visible: presenter.tooLargeToPlay
            color: "white"
            font.pixelSize: 18
            text: qsTr("Too large to play here")
        }
        // The load indicator: the export's progress, shown as 1 % while it is 0.
        Rectangle {
            objectName: "multimediaViewer.loading"
            anchors.centerIn: parent
            visible: presenter.url == "" && !presenter.downloadError && !presenter.tooLargeToPlay
            width: 160
            height: 6
            radius: 3
            color: "#40ffffff"
            Rectangle {
                width: parent.width * Math.max(0.01, Math.min(1, presenter.downloadProgress))
                height: parent.height
                radius: 3
                color: "white"
            }
        }
        Text {
            objectName: "multimediaViewer.error"
            anchors.centerIn: parent
            visible: presenter.downloadError
            color: "white"
            font.pixelSize: 18
            text: qsTr("Unable to load the file. Press Enter to try again.")
        }

        Column {
            id: info
            objectName: "multimediaViewer.info"
            x: 24
            y: 20
            spacing: 4
            opacity: viewer.interfaceShown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250 } }

            Text {
                objectName: "multimediaViewer.counter"
                color: "white"
                font.pixelSize: 16
                textFormat: Text.PlainText
                text: (presenter.multimediaMode ? qsTr("Multimedia %1 from %2") : qsTr("Photo %1 from %2"))
                      .arg(presenter.position + 1).arg(presenter.count)
            }
            Row {
                spacing: 6
                Text {
                    objectName: "multimediaViewer.sender"
                    color: "#dddddd"
                    textFormat: Text.PlainText
                    text: sender.displayName
                    MouseArea {
                        anchors.fill: parent
                        enabled: Number(String(presenter.senderId)) > 0
                        onClicked: {
                            AppLinkService.showContactDetails(presenter.senderId)
                            viewer.close()
                        }
                    }
                }
                Text {
                    color: "#dddddd"
                    visible: sender.displayName !== "" && dateText.visible
                    text: "∙"
                }
                Text {
                    id: dateText
                    objectName: "multimediaViewer.date"
                    color: "#dddddd"
                    visible: !isNaN(presenter.dateTime.getTime())
                    //: <day> at <time>
                    text: visible ? qsTr("%1 at %2").arg(FormatUtils.formatRelativeDate(presenter.dateTime))
                                                    .arg(FormatUtils.formatTime(presenter.dateTime)) : ""
                    MouseArea {
                        anchors.fill: parent
                        enabled: !viewer.isFakeItem
                        onClicked: viewer.act("goToMessage")
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 8
            opacity: info.opacity
            Controls.Button {
                id: menuButton
                objectName: "multimediaViewer.menuButton"
                // A click leaves the keys with the viewer: Escape and the arrows keep working.
                focusPolicy: Qt.NoFocus
                text: "⋯"
                onClicked: menu.open()
                Controls.Menu {
                    id: menu
                    objectName: "multimediaViewer.menu"
                    y: menuButton.height
                    // A popup hands the focus back to no one in particular: the keys are the viewer's.
                    onClosed: keys.forceActiveFocus()
                    Repeater {
                        model: viewer.menuActions
                        Controls.MenuItem {
                            objectName: "multimediaViewer.menu." + modelData.name
                            text: modelData.text
                            onTriggered: viewer.act(modelData.name)
                        }
                    }
                }
            }
            Controls.Button {
                objectName: "multimediaViewer.close"
                // A click leaves the keys with the viewer: Escape and the arrows keep working.
                focusPolicy: Qt.NoFocus
                text: "✕"
                onClicked: viewer.close()
            }
        }

        Controls.Button {
            objectName: "multimediaViewer.previous"
            // A click leaves the keys with the viewer: Escape and the arrows keep working.
            focusPolicy: Qt.NoFocus
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: presenter.position !== 0
            opacity: info.opacity
            text: "‹"
            onClicked: {
                viewer.showInterface()
                presenter.previousAttachment()
            }
        }
        Controls.Button {
            objectName: "multimediaViewer.next"
            // A click leaves the keys with the viewer: Escape and the arrows keep working.
            focusPolicy: Qt.NoFocus
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: presenter.position + 1 !== presenter.count
            opacity: info.opacity
            text: "›"
            onClicked: {
                viewer.showInterface()
                presenter.nextAttachment()
            }
        }

        PlaybackControl {
            id: playback
            objectName: "multimediaViewer.playback"
            presenter: presenter
            visible: presenter.multimediaMode
            opacity: info.opacity
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: Math.min(parent.width - 48, 900)
        }

        Rectangle {
            id: toast
            objectName: "multimediaViewer.toast"
            property alias text: toastText.text
            function show(message) {
                text = message
                visible = true
                toastTimer.restart()
            }
            visible: false
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 100
            width: toastText.implicitWidth + 32
            height: 40
            radius: 6
            color: "#e0303030"
            Text {
                id: toastText
                anchors.centerIn: parent
                color: "white"
            }
            Timer {
                id: toastTimer
                interval: 3000
                onTriggered: toast.visible = false
            }
        }
    }
}
