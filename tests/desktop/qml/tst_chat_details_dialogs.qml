import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The name step of a new group and the chat editor over stand-ins: "Next" only for an acceptable
// name, handing on the placeholder's URL when no picture was chosen; "Save" only for a change with
// an acceptable name, asking the presenter for what changed (the deleted avatar as an empty URL)
// and closing once the chat reports it; unsaved changes are confirmed before leaving. The group
// and channel details of a chat the user has not joined offer "Join" and no editing.
Item {
    id: root
    width: 900
    height: 700

    Component {
        id: editorPresenterComponent
        QtObject {
            property string chatName: "Team"
            property url chatAvatarUrl: "file:///nonexistent/avatar.png"
            property var calls: []
            signal chatUpdateError(string errorMessage)
            function updateGroupName(name) { calls.push("name " + name) }
            function updateGroupAvatar(url) { calls.push("avatar " + url) }
            function updateGroupNameAndAvatar(name, url) { calls.push("both " + name + " " + url) }
        }
    }

    TestCase {
        name: "ChatDetailsDialogs"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }
        function cleanup() {
            if (DialogStack.currentDialog)
                DialogStack.currentDialog.close()
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }
        function open(url, properties) {
            var dialog = DialogStack.push(url, properties)
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function test_nameStep_data() {
            return [
                { tag: "blanks around ab", name: "  ab\t", next: false },
                { tag: "sixty characters", name: "x".repeat(60), next: false },
                { tag: "a group name", name: "Team", next: true }
            ]
        }
        function test_nameStep(data) {
            var dialog = open("qrc:/qml/ChatCreation/NewChatNameDialog.qml", { chatType: NewChatPresenter.GroupChat })
            var handed = []
            dialog.nextClicked.connect(function(name, avatarUrl) { handed.push([name, avatarUrl.toString()]) })
            findChild(dialog.contentItem, "newChatName.name.field").text = data.name
            var next = findChild(dialog.contentItem, "newChatName.next")
            compare(next.enabled, data.next)
            dialog.next()
            compare(handed.length, data.next ? 1 : 0)
            if (data.next)
                compare(handed[0], [data.name, dialog.avatarPicker.placeholderUrl.toString()])
        }

        function test_editorSaves_data() {
            return [
                { tag: "name", name: "Team 2", deleteAvatar: false, calls: ["name Team 2"] },
                { tag: "avatar deleted", name: "Team", deleteAvatar: true, calls: ["avatar "] },
                { tag: "both", name: "Team 2", deleteAvatar: true, calls: ["both Team 2 "] }
            ]
        }
        function test_editorSaves(data) {
            var presenter = editorPresenterComponent.createObject(null)
            var dialog = open("qrc:/qml/ChatDetails/ChatEditorDialog.qml", { presenter: presenter })
            var save = findChild(dialog.contentItem, "chatEditor.save")
            verify(!save.enabled)
            dialog.nameField.text = data.name
            if (data.deleteAvatar)
                dialog.avatarPicker.avatarUrl = dialog.avatarPicker.placeholderUrl
            verify(save.enabled)
            mouseClick(save)
            compare(presenter.calls, data.calls)
            // Under way: no second save.
            verify(!save.enabled)
            if (data.name !== "Team") {
                presenter.chatName = data.name
                if (data.deleteAvatar)
                    tryCompare(dialog, "saving", true)
            }
            if (data.deleteAvatar)
                presenter.chatAvatarUrl = ""
            tryCompare(DialogStack, "level", 0)
        }

        function test_editorRefusesAShortName() {
            var presenter = editorPresenterComponent.createObject(null)
            var dialog = open("qrc:/qml/ChatDetails/ChatEditorDialog.qml", { presenter: presenter })
            dialog.nameField.text = "ab"
            verify(!findChild(dialog.contentItem, "chatEditor.save").enabled)
        }

        // The error line under a short name adds to the editor's height, and a valid name takes it
        // away again: the editor is back at its first height, "Save" where it was.
        function test_editorHeightFollowsTheErrorLine() {
            var presenter = editorPresenterComponent.createObject(null)
            var dialog = open("qrc:/qml/ChatDetails/ChatEditorDialog.qml", { presenter: presenter })
            waitForRendering(dialog.contentItem)
            var height = dialog.height
            var save = findChild(dialog.contentItem, "chatEditor.save")
            var saveY = save.mapToItem(root, 0, 0).y

            dialog.nameField.text = "ab"
            waitForRendering(dialog.contentItem)
            verify(!dialog.fullHeight)
            verify(dialog.height > height, "the error line is in the editor's height")
            verify(dialog.height < height + 60, "the editor grew by more than a line, to " + dialog.height)
            // Centred, the editor grows by half above and half below.
            verify(Math.abs(save.mapToItem(root, 0, 0).y - saveY - (dialog.height - height) / 2) <= 1)

            dialog.nameField.text = "Team B"
            waitForRendering(dialog.contentItem)
            compare(dialog.height, height)
            compare(save.mapToItem(root, 0, 0).y, saveY)
        }

        function test_editorAsksBeforeLosingChanges() {
            var presenter = editorPresenterComponent.createObject(null)
            var dialog = open("qrc:/qml/ChatDetails/ChatEditorDialog.qml", { presenter: presenter })
            dialog.nameField.text = "Team 2"
            mouseClick(findChild(dialog.contentItem, "chatEditor.cancel"))
            tryVerify(function() { return DialogStack.currentDialog !== null })
            var question = DialogStack.currentDialog
            compare(question.title, "Do you want to quit without saving changes?")
            compare(question.buttons.map(function(button) { return button.text }), ["Cancel", "Don't save"])
            tryCompare(question, "opened", true)
            question.reject()
            tryCompare(DialogStack, "currentDialog", null)
            compare(DialogStack.level, 1)
            mouseClick(findChild(dialog.contentItem, "chatEditor.cancel"))
            tryVerify(function() { return DialogStack.currentDialog !== null })
            tryCompare(DialogStack.currentDialog, "opened", true)
            DialogStack.currentDialog.accept()
            tryCompare(DialogStack, "level", 0)
            compare(presenter.calls, [])
        }

        function test_unjoinedDetails_data() {
            return [
                { tag: "group", url: "qrc:/qml/ChatDetails/GroupDetailsDialog.qml", prefix: "groupDetails" },
                { tag: "channel", url: "qrc:/qml/ChatDetails/ChannelDetailsDialog.qml", prefix: "channelDetails" }
            ]
        }
        function test_unjoinedDetails(data) {
            var dialog = open(data.url, { chatId: 0 })
            verify(findChild(dialog.contentItem, data.prefix + ".join").visible)
            verify(!findChild(dialog.contentItem, data.prefix + ".leave").visible)
            verify(!findChild(dialog.contentItem, data.prefix + ".delete").visible)
            verify(!findChild(dialog.contentItem, data.prefix + ".notifications").visible)
            compare(dialog.detailsMenu, null)
        }
    }
}
