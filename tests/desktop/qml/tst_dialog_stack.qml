import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Window 2.12
import QtTest 1.2
import com.desktop.controls 1.0

// The dialog stack over a window's overlay: what is current and how deep the stack is after each
// way a dialog leaves it.
Item {
    id: root
    width: 800
    height: 600

    Dialog {
        id: plainDialog
        objectName: "test.plainDialog"
        contentItem: Item { implicitWidth: 100; implicitHeight: 50 }
    }

    Component {
        id: tallStackable
        StackableDialog {
            title: "Tall"
            contentItem: Item { implicitWidth: 200; implicitHeight: 900 }
        }
    }
    Component {
        id: tallPlain
        Dialog {
            contentItem: Item { implicitWidth: 200; implicitHeight: 900 }
        }
    }

    QtObject {
        id: held
        property var dialog: null
    }

    Component {
        id: spyComponent
        SignalSpy { }
    }

    TestCase {
        name: "DialogStack"
        when: windowShown

        function initTestCase() {
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function cleanup() {
            plainDialog.close()
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function signalSpyFor(target, name) {
            var spy = spyComponent.createObject(root, { target: target, signalName: name })
            return spy
        }

        function push(name) {
            return DialogStack.push("fixtures/NamedStackableDialog.qml", { name: name })
        }

        function test_pushTwoThenGoBack() {
            var first = push("first")
            var second = push("second")
            verify(first !== null && second !== null)
            compare(DialogStack.level, 2)
            compare(DialogStack.currentStackableDialog.name, "second")
            tryCompare(first, "visible", false)

            second.goBack()
            compare(DialogStack.level, 1)
            compare(DialogStack.currentStackableDialog, first)
            tryCompare(first, "visible", true)
        }

        function test_acceptRemovesOnlyTheTop() {
            var first = push("first")
            push("second").accept()
            compare(DialogStack.level, 1)
            compare(DialogStack.currentStackableDialog, first)
        }

        function test_rejectClearsTheStack() {
            push("first")
            push("second")
            push("third").reject()
            compare(DialogStack.level, 0)
            compare(DialogStack.currentStackableDialog, null)
            compare(DialogStack.dialogStack.length, 0)
        }

        function test_poppingTheLastLeavesLevelZero() {
            push("only")
            DialogStack.pop()
            compare(DialogStack.level, 0)
            compare(DialogStack.currentStackableDialog, null)
        }

        function test_blockUiTwiceKeepsOneBlockerAndLogsOnce() {
            DialogStack.blockUi()
            ignoreWarning("DialogStack: Invalid blockUi() call")
            DialogStack.blockUi()
            compare(DialogStack.level, 1)
            verify(DialogStack.uiBlocked)
            DialogStack.unblockUi()
            compare(DialogStack.level, 0)
            verify(!DialogStack.uiBlocked)
            ignoreWarning("DialogStack: Invalid unblockUi() call")
            DialogStack.unblockUi()
        }

        function test_plainDialogHidesTheTopWhileOpen() {
            var top = push("top")
            plainDialog.open()
            compare(DialogStack.currentDialog, plainDialog)
            tryCompare(top, "visible", false)
            compare(DialogStack.level, 1)
            plainDialog.close()
            tryCompare(DialogStack, "currentDialog", null)
            tryCompare(top, "visible", true)
        }

        function test_canGoBackFollowsTheLevel() {
            var first = push("first")
            verify(!first.canGoBack)
            var second = push("second")
            verify(second.canGoBack)
            second.goBack()
            verify(!first.canGoBack)
        }

        // The header's back and close go through the handlers, as tryGoBack and tryClose do.
        function test_headerButtonsAskTheHandlers_data() {
            return [
                { tag: "back", button: "dialogHeader.back", request: "goBackRequested" },
                { tag: "close", button: "dialogHeader.close", request: "closeRequested" },
            ]
        }
        function test_headerButtonsAskTheHandlers(data) {
            push("first")
            var second = push("second")
            var asked = []
            second.goBackEventHandler = function () { asked.push("goBackRequested") }
            second.closeEventHandler = function () { asked.push("closeRequested") }
            tryCompare(second, "opened", true)
            var button = findChild(second.header, data.button)
            verify(button !== null && button.visible)
            mouseClick(button)
            compare(asked, [data.request])
            // Nothing left the stack: the handlers decide.
            compare(DialogStack.level, 2)
            compare(DialogStack.currentStackableDialog, second)
        }

        function test_tryCloseRejectsByDefault() {
            push("first")
            var second = push("second")
            var rejected = signalSpyFor(second, "rejected")
            second.tryClose()
            compare(rejected.count, 1)
            compare(DialogStack.level, 0)
        }

        function test_tryGoBackAtTheBottomCloses() {
            var only = push("only")
            var asked = []
            only.closeEventHandler = function () { asked.push("close") }
            only.goBackEventHandler = function () { asked.push("back") }
            only.tryGoBack()
            compare(asked, ["close"])
            push("second").goBackEventHandler = function () { asked.push("second back") }
            DialogStack.currentStackableDialog.tryGoBack()
            compare(asked, ["close", "second back"])
        }

        function test_tryAcceptAsksTheHandler_data() {
            return [
                { tag: "no handler", handler: null, accepted: true, level: 1 },
                { tag: "refusing", handler: function () { return false }, accepted: false, level: 2 },
                { tag: "answering nothing", handler: function () { }, accepted: false, level: 2 },
                { tag: "agreeing", handler: function () { return true }, accepted: true, level: 1 },
            ]
        }
        function test_tryAcceptAsksTheHandler(data) {
            push("first")
            var second = push("second")
            second.acceptEventHandler = data.handler
            var accepted = signalSpyFor(second, "accepted")
            compare(second.tryAccept(), data.accepted)
            compare(accepted.count, data.accepted ? 1 : 0)
            compare(DialogStack.level, data.level)
        }

        function test_plainDialogTryAccept() {
            var asked = 0
            plainDialog.acceptEventHandler = function () { ++asked; return asked > 1 }
            plainDialog.open()
            tryCompare(plainDialog, "opened", true)
            verify(!plainDialog.tryAccept())
            verify(plainDialog.visible)
            verify(plainDialog.tryAccept())
            tryCompare(plainDialog, "visible", false)
            plainDialog.acceptEventHandler = null
        }

        function test_blockerIsNamedAndSized() {
            DialogStack.blockUi()
            var blocker = DialogStack.currentStackableDialog
            compare(blocker.objectName, "UiBlockerDialog")
            compare(blocker.width, 310 + 2 * Style.largeHorizontalMargin)
            verify(blocker.modal)
            verify(!blocker.canGoBack)
            DialogStack.unblockUi()
        }

        readonly property string simpleDialog: "qrc:/qml/imports/com/desktop/common/SimpleDialog.qml"

        // What the stack made it lets go once closed; what it was given stays.
        function test_closedPlainDialogsTheStackMadeAreReleased() {
            // A var property lets go of an object once it is destroyed; a script variable does not.
            held.dialog = DialogStack.push(simpleDialog, { title: "Error", description: "It failed" })
            verify(held.dialog !== null)
            tryCompare(held.dialog, "opened", true)
            held.dialog.accept()
            tryVerify(function () { return held.dialog === null }, 2000, "the closed dialog is released")
            compare(DialogStack.currentDialog, null)
            plainDialog.open()
            plainDialog.close()
            tryCompare(DialogStack, "currentDialog", null)
            verify(plainDialog !== null)
        }

        // One failure reported twice shows one dialog; another one shows over it, and the first is
        // current again, dimmer and all, once the second closes.
        function test_repeatedErrorShowsOnce() {
            var first = DialogStack.push(simpleDialog, { title: "Error", description: "It failed" })
            compare(DialogStack.push(simpleDialog, { title: "Error", description: "It failed" }), first)
            compare(DialogStack.openDialogs.length, 1)
            var other = DialogStack.push(simpleDialog, { title: "Error", description: "Something else" })
            verify(other !== first)
            compare(DialogStack.currentDialog, other)
            other.accept()
            compare(DialogStack.currentDialog, first)
            verify(first.visible)
            first.accept()
            compare(DialogStack.currentDialog, null)
        }

        // At the window's smallest size a dialog taller than the window stays inside it, a margin
        // clear of both edges.
        function test_tallDialogsStayInsideTheSmallestWindow_data() {
            return [
                { tag: "stackable", component: tallStackable },
                { tag: "plain", component: tallPlain }
            ]
        }
        function test_tallDialogsStayInsideTheSmallestWindow(data) {
            var window = root.Window.window
            var size = Qt.size(window.width, window.height)
            window.width = 800
            window.height = 500
            try {
                var overlay = root.Controls.Overlay.overlay
                tryCompare(overlay, "height", 500)
                var dialog = createTemporaryObject(data.component, overlay)
                dialog.open()
                tryCompare(dialog, "opened", true)
                compare(dialog.y, Style.largeVerticalMargin)
                compare(dialog.y + dialog.height, overlay.height - Style.largeVerticalMargin)
                dialog.close()
            } finally {
                window.width = size.width
                window.height = size.height
            }
        }

        function test_missingFileCreatesNothing() {
            ignoreWarning(new RegExp("^DialogStack: .*NoSuchDialog.qml"))
            compare(DialogStack.push("fixtures/NoSuchDialog.qml", {}), null)
            compare(DialogStack.level, 0)
        }
    }
}
