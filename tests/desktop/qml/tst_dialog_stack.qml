import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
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

        function test_missingFileCreatesNothing() {
            ignoreWarning(new RegExp("^DialogStack: .*NoSuchDialog.qml"))
            compare(DialogStack.push("fixtures/NoSuchDialog.qml", {}), null)
            compare(DialogStack.level, 0)
        }
    }
}
