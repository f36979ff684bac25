import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.testing 1.0
import "qrc:/qml/ChatWorkspace" as Workspace

// The send dialog over a recording container-file service, opened by the chat workspace's
// attachments host as a drop or the chooser opens it: every row is copied with the chat and the
// user's own id, the rows that arrive are sent once all have reported, images go as images only
// while "Compress images" is on, and the last row removed rejects the dialog. The host's texts:
// too many files with both counts, and the drop status of each verdict.
Item {
    id: root
    width: 900
    height: 700

    // The chat presenter and workspace as the host calls them.
    QtObject {
        id: chat
        property var chatId: 5
        property bool canSendAttachment: true
        property string chooseFilesFolder: ""
        property var sent: []
        function sendMessageWithFile(path, replyId) { sent = sent.concat(["file " + path + " " + replyId]) }
        function sendMessageWithImage(path, replyId) { sent = sent.concat(["image " + path + " " + replyId]) }
    }
    QtObject {
        id: editor
        property var replyMessageId: 9
        property string text: ""
        function clear() { }
    }
    QtObject {
        id: workspaceStub
        property var errors: []
        function showError(title, description, callback) { errors = errors.concat([title + "|" + description]) }
    }

    Component {
        id: hostComponent
        Workspace.ChatWorkspaceAttachments {
            anchors.fill: parent
            chatPresenter: chat
            messageEditor: editor
            workspace: workspaceStub
            ownContactId: 77
        }
    }
    SignalSpy { id: rejected; signalName: "rejected" }
    SignalSpy { id: finished; signalName: "importFinished" }

    TestCase {
        name: "SendFilesDialog"
        when: windowShown

        property int seen: 0

        function initTestCase() {
            QmlTestKit.installDesign()
            QmlTestKit.installFeatures()
            QmlTestKit.installShareHelper()
            QmlTestKit.installFileImports()
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function init() {
            chat.sent = []
            workspaceStub.errors = []
            seen = QmlTestKit.importRequests().length
        }

        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        // An item of the dialog: its rows are the visual children of its content, not its own.
        function inDialog(dialog, name) { return findChild(dialog.contentItem, name) }

        // The imports asked for since the test began.
        function newImports() { return QmlTestKit.importRequests().slice(seen) }

        function openFor(urls) {
            var host = createTemporaryObject(hostComponent, root)
            verify(host)
            host.openDialog({urls: urls})
            var dialog = DialogStack.currentStackableDialog
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            compare(dialog.rowCount, urls.length)
            compare(dialog.senderId, 77)
            compare(dialog.chatId, 5)
            finished.clear()
            finished.target = dialog
            rejected.clear()
            rejected.target = dialog
            return dialog
        }

        function test_threeRowsOneFailsTheOtherTwoGo() {
            var dialog = openFor(["file:///tmp/a.pdf", "file:///tmp/b.txt", "file:///tmp/c.zip"])
            mouseClick(findChild(dialog, "dragAndDropDialog.send"))
            var imports = newImports()
            compare(imports.length, 3)
            for (var i = 0; i < 3; ++i) {
                compare(imports[i].chatId, 5)
                compare(imports[i].ownerId, 77)
                compare(imports[i].asImage, false)
            }
            compare(imports[0].filePath, "/tmp/a.pdf")
            QmlTestKit.finishImport(imports[0].taskId, "/.chats/5/a.pdf")
            QmlTestKit.failImport(imports[1].taskId)
            compare(chat.sent, [])
            verify(dialog.opened)
            QmlTestKit.finishImport(imports[2].taskId, "/.chats/5/c.zip")
            compare(chat.sent, ["file /.chats/5/a.pdf 9", "file /.chats/5/c.zip 9"])
            compare(finished.count, 1)
            tryCompare(DialogStack, "level", 0)
            compare(rejected.count, 0)
        }

        function test_imagesGoAsImagesOnlyWhileCompressed_data() {
            return [
                { tag: "compressed", compress: true, sent: ["image /.chats/5/v.png 9", "file /.chats/5/r.pdf 9"] },
                { tag: "not compressed", compress: false, sent: ["file /.chats/5/v.png 9", "file /.chats/5/r.pdf 9"] }
            ]
        }

        function test_imagesGoAsImagesOnlyWhileCompressed(data) {
            var dialog = openFor(["file:///tmp/v.png", "file:///tmp/r.pdf"])
            var compress = findChild(dialog, "dragAndDropDialog.compress")
            verify(compress.visible)
            verify(compress.checked)
            verify(inDialog(dialog, "dragAndDropImageDelegate.label") !== null)
            if (!data.compress) {
                mouseClick(compress)
                compare(dialog.sendAsImage, false)
                // The picture's row is a file row now.
                tryVerify(function() { return inDialog(dialog, "dragAndDropImageDelegate.label") === null })
            }
            mouseClick(findChild(dialog, "dragAndDropDialog.send"))
            var imports = newImports()
            compare(imports.length, 2)
            compare(imports[0].asImage, data.compress)
            compare(imports[1].asImage, false)
            QmlTestKit.finishImport(imports[0].taskId, "/.chats/5/v.png")
            QmlTestKit.finishImport(imports[1].taskId, "/.chats/5/r.pdf")
            compare(chat.sent, data.sent)
        }

        function test_removingTheLastRowRejects() {
            var dialog = openFor(["file:///tmp/only.pdf"])
            var row = inDialog(dialog, "dragAndDropFileDelegate.name")
            verify(row)
            mouseMove(row, 1, 1)
            var close = inDialog(dialog, "dragAndDropFileDelegate.close")
            tryCompare(close, "opacity", 1)
            mouseClick(close)
            compare(rejected.count, 1)
            tryCompare(DialogStack, "level", 0)
            compare(newImports().length, 0)
            compare(chat.sent, [])
        }

        function test_tooManyFilesNamesBothCounts() {
            QmlTestKit.setShareLimits(10, 1000000)
            var host = createTemporaryObject(hostComponent, root)
            var urls = []
            for (var i = 0; i < 12; ++i)
                urls.push(Qt.resolvedUrl("file:///tmp/f" + i + ".txt"))
            compare(ShareHelper.maxFilesCount, 10)
            host.submitFiles(urls)
            compare(ShareHelper.status, ShareHelper.TooManyFiles)
            compare(workspaceStub.errors.length, 1)
            compare(workspaceStub.errors[0], "Too many files|You're trying to upload 12 files, but maximum 10 files allowed at once")
            compare(DialogStack.level, 0)
            QmlTestKit.setShareLimits(0, 0)
        }

        function test_dropStatusTexts_data() {
            return [
                { tag: "acceptable", status: ShareHelper.Acceptable, text: "Drop files here\nto send" },
                { tag: "invalid", status: ShareHelper.InvalidInput, text: "Files format\nis not supported" },
                { tag: "rights", status: ShareHelper.InsufficientRights, text: "Insufficient file rights" },
                { tag: "too many", status: ShareHelper.TooManyFiles, text: "Too many files" },
                { tag: "too big", status: ShareHelper.SizeTooBig, text: "File size is too big, maximum size is 2.0 MB" },
                { tag: "directory", status: ShareHelper.Directory, text: "Directories are not supported" },
                { tag: "nothing", status: ShareHelper.NoInput, text: "" }
            ]
        }

        function test_dropStatusTexts(data) {
            QmlTestKit.setShareLimits(10, 2 * 1024 * 1024)
            var host = createTemporaryObject(hostComponent, root)
            compare(host.dropStatusText(data.status), data.text)
            QmlTestKit.setShareLimits(0, 0)
        }
    }
}
