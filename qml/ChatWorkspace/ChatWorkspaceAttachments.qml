import QtQuick 2.12
import QtQuick.Window 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0
import "../DragAndDrop"

// The ways files reach a chat: the file chooser, drops over the workspace and pastes (both judged by
// ShareHelper), and an over-long text sent as a file. Whatever is accepted opens the send dialog
// for this chat, whose copies the presenter sends, as replies while the editor replies.
Item {
    id: attachments

    property var chatPresenter: null
    property var messageEditor: null
    property var workspace: null
    // The files this user sends are theirs in the container's file list.
    property var ownContactId: ProfilePresenter.contactId
    readonly property bool dragging: ShareHelper.dragging && dropArea.containsDrag
    readonly property alias dropArea: dropArea

    signal filesSent()

    function dropStatusText(status) {
        switch (status) {
        case ShareHelper.Acceptable:
            return ShareHelper.maxFilesCount <= 1 ? qsTr("Drop a file here\nto send") : qsTr("Drop files here\nto send")
        case ShareHelper.InvalidInput:
            return qsTr("Files format\nis not supported")
        case ShareHelper.InsufficientRights:
            return qsTr("Insufficient file rights")
        case ShareHelper.TooManyFiles:
            return qsTr("Too many files")
        case ShareHelper.SizeTooBig:
            return qsTr("File size is too big, maximum size is %1").arg(FormatUtils.formatFileSize(ShareHelper.maxFileSize))
        case ShareHelper.Directory:
            return qsTr("Directories are not supported")
        default:
            return ""
        }
    }
    function openAttachmentDialog() {
        // The folder of the files chosen last, else the documents.
        chooser.openDialog({ startFolder: chatPresenter.chooseFilesFolder })
    }
    function tooManyFiles(count) {
        workspace.showError(qsTr("Too many files"),
                            qsTr("You're trying to upload %n files, ", "", count)
                            + qsTr("but maximum %n files allowed at once", "", ShareHelper.maxFilesCount), null)
    }
    function submitFiles(files) {
        ShareHelper.input = files
        if (ShareHelper.status === ShareHelper.TooManyFiles)
            tooManyFiles(files.length)
        else
            ShareHelper.accept()
    }
    function openDialog(properties) {
        properties.chatId = chatPresenter.chatId
        properties.senderId = ownContactId
        var dialog = DialogStack.push(Qt.resolvedUrl("../DragAndDrop/DragAndDropDialog.qml"), properties)
        if (dialog === null)
            return
        dialog.sendFile.connect(function(path) {
            chatPresenter.sendMessageWithFile(path, messageEditor.replyMessageId)
        })
        dialog.sendImage.connect(function(path) {
            chatPresenter.sendMessageWithImage(path, messageEditor.replyMessageId)
        })
        dialog.importFinished.connect(function() {
            if (messageEditor.text.length === 0)
                messageEditor.clear()
            attachments.filesSent()
        })
    }
    function rejectedText(fileToStatus) {
        var parts = []
        for (var key in fileToStatus) {
            if (fileToStatus[key] === ShareHelper.Acceptable)
                continue
            var text = dropStatusText(fileToStatus[key]).replace("\n", " ")
            parts.push(IoUtils.getFileName(key) + " - " + text.charAt(0).toLowerCase() + text.slice(1))
        }
        return parts.join(", ")
    }
    function sendLargeText() {
        var dialog = DialogStack.push(Qt.resolvedUrl("SendLargeTextAsFileDialog.qml"), {
            initiator: ownContactId, largeText: messageEditor.text, chatId: chatPresenter.chatId,
            destinationDirectory: AppUtils.getContainerChatDirectory(chatPresenter.chatId)})
        if (dialog === null)
            return
        dialog.finished.connect(function(path) {
            var replyId = messageEditor.replyMessageId
            chatPresenter.sendMessageWithFile(path, replyId)
            messageEditor.clear()
            attachments.filesSent()
        })
    }

    FileDialogLoader {
        id: chooser
        kind: "ChooseFileDialog"
        properties: ({ objectName: "chatWorkspace.fileChooser", title: qsTr("Please choose files"), multiple: true,
                       nameFilters: [qsTr("All Files (*)")], startIn: "documents" })
        onAccepted: {
            // A path typed in the name field leaves the shown folder where it was: the next
            // choice opens where the files were.
            var files = item.files
            var first = files.length > 0 ? String(files[0]) : ""
            if (first !== "" && attachments.chatPresenter)
                attachments.chatPresenter.chooseFilesFolder = first.substring(0, first.lastIndexOf("/"))
            // Once the chooser's window is gone: the send dialog's first click is its own.
            Qt.callLater(function() {
                if (attachments.workspace && attachments.workspace.Window.window)
                    attachments.workspace.Window.window.requestActivate()
                attachments.submitFiles(files)
            })
        }
    }
    Connections {
        target: chooser.item
        function onFolderChanged() {
            if (attachments.chatPresenter)
                attachments.chatPresenter.chooseFilesFolder = String(chooser.item.folder)
        }
    }

    // Only the workspace on screen takes what ShareHelper submits, and not while a dialog is open:
    // the send dialog's own added files go through ShareHelper too.
    Connections {
        target: ShareHelper
        enabled: attachments.visible && attachments.chatPresenter !== null && attachments.chatPresenter.canSendAttachment
                 && DialogStack.currentStackableDialog === null
        function onSubmitFiles(files) {
            if (files.length > 0)
                attachments.openDialog({urls: files})
        }
        function onSubmitSomeFiles(files) {
            var accepted = files
            attachments.workspace.showError(qsTr("Some files are not acceptable"),
                                            attachments.rejectedText(ShareHelper.fileToStatus), function() {
                if (accepted.length > 0)
                    sendRestTimer.start()
            })
            sendRestTimer.files = accepted
        }
        function onSubmitImageData(imageData) {
            if (Number(imageData.fileSize) > 0)
                attachments.openDialog({imageData: imageData})
        }
    }

    Timer {
        id: sendRestTimer
        property var files: []
        interval: 100
        onTriggered: attachments.openDialog({urls: files})
    }

    DragAndDrop {
        id: dropArea
        enabled: attachments.visible && attachments.chatPresenter !== null
                 && attachments.chatPresenter.canSendAttachment && DialogStack.currentStackableDialog === null
    }

    // Made at the first drag over the page.
    onDraggingChanged: if (dragging) dropOutline.ensure()
    OnDemandLoader {
        id: dropOutline
        anchors.fill: parent
        anchors.margins: 8
        sourceComponent: Rectangle {
            objectName: "chatWorkspace.dropOutline"
            visible: attachments.dragging
            color: Qt.rgba(Style.mainBackgroundColor.r, Style.mainBackgroundColor.g, Style.mainBackgroundColor.b, 0.9)
            radius: 8
            Canvas {
                id: outline
                anchors.fill: parent
                property color strokeColor: dropArea.acceptableDrop ? Style.mainTextHintColor : Style.informativeRedColor
                onStrokeColorChanged: requestPaint()
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 5
                    ctx.setLineDash([12, 8])
                    ctx.strokeStyle = strokeColor
                    ctx.strokeRect(2.5, 2.5, width - 5, height - 5)
                }
            }
            Title {
                objectName: "chatWorkspace.dropStatus"
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                color: outline.strokeColor
                text: attachments.dropStatusText(dropArea.dropStatus)
            }
        }
    }
}
