import QtQuick 2.12
import QtTest 1.2
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The keys of the shared dialogs and of the extended text area: what Return, Enter, Escape and Tab
// do, and the result a simple dialog hands its callback.
Item {
    id: root
    width: 800
    height: 600

    property var results: []

    Component {
        id: simpleComponent
        SimpleDialog {
            title: "A title long enough to wrap over more than one line of the dialog's width, never over its bounds"
            description: "Said"
            callback: function(result) { root.results.push(result) }
        }
    }
    Component { id: confirmationComponent; ConfirmationDialog { text: "Sure?" } }
    Component {
        id: destructiveComponent
        ConfirmationDialog { text: "Delete?"; acceptText: "Delete"; acceptRole: Style.RoleDestructive }
    }
    Component { id: areaComponent; TextAreaExtended { width: 300; label: "Note" } }

    SignalSpy { id: accepted; signalName: "accepted" }
    SignalSpy { id: rejected; signalName: "rejected" }
    SignalSpy { id: switched; signalName: "switchFocus" }

    TestCase {
        name: "DialogKeys"
        when: windowShown

        function init() {
            root.results = []
            accepted.clear()
            rejected.clear()
            switched.clear()
        }

        function openDialog(component) {
            var dialog = createTemporaryObject(component, root)
            accepted.target = dialog
            rejected.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function test_simpleDialogAcceptsOnReturn() {
            var dialog = openDialog(simpleComponent)
            dialog.contentItem.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(accepted.count, 1)
            compare(root.results, [true])
            verify(dialog.contentItem.children[0].contentWidth <= dialog.availableWidth, "the title wraps inside")
        }

        function test_simpleDialogRejectionReachesTheCallback() {
            var dialog = openDialog(simpleComponent)
            dialog.reject()
            compare(root.results, [false])
        }

        function test_confirmationKeys_data() {
            return [
                { tag: "Return", key: Qt.Key_Return, accepts: 1, rejects: 0 },
                { tag: "Enter", key: Qt.Key_Enter, accepts: 1, rejects: 0 },
                { tag: "Escape", key: Qt.Key_Escape, accepts: 0, rejects: 1 }
            ]
        }

        function test_confirmationKeys(data) {
            var dialog = openDialog(confirmationComponent)
            compare(dialog.title, "Confirmation")
            keyClick(data.key)
            compare(accepted.count, data.accepts)
            compare(rejected.count, data.rejects)
        }

        // A destructive action waits for its own button: Return presses the focused one, which is
        // "Cancel" at first; after Tab it is the accept button.
        function test_destructiveConfirmationAnswersTheFocusedButton_data() {
            return [
                { tag: "Return on Cancel", tabs: 0, key: Qt.Key_Return, accepts: 0, rejects: 1 },
                { tag: "Space on Cancel", tabs: 0, key: Qt.Key_Space, accepts: 0, rejects: 1 },
                { tag: "Return on Delete", tabs: 1, key: Qt.Key_Return, accepts: 1, rejects: 0 },
                { tag: "Escape on Delete", tabs: 1, key: Qt.Key_Escape, accepts: 0, rejects: 1 }
            ]
        }
        function test_destructiveConfirmationAnswersTheFocusedButton(data) {
            var dialog = openDialog(destructiveComponent)
            var cancel = findChild(dialog.contentItem, "confirmationDialog.cancel")
            var proceed = findChild(dialog.contentItem, "confirmationDialog.proceed")
            tryVerify(function() { return cancel.activeFocus })
            for (var i = 0; i < data.tabs; ++i)
                keyClick(Qt.Key_Tab)
            compare(proceed.activeFocus, data.tabs > 0)
            keyClick(data.key)
            compare(accepted.count, data.accepts)
            compare(rejected.count, data.rejects)
        }

        function test_textAreaKeys_data() {
            return [
                { tag: "Return is accepted", key: Qt.Key_Return, modifiers: Qt.NoModifier, accepts: 1, text: "ab" },
                { tag: "Shift+Return breaks the line", key: Qt.Key_Return, modifiers: Qt.ShiftModifier, accepts: 0, text: "ab\n" },
                { tag: "Ctrl+Enter breaks the line", key: Qt.Key_Enter, modifiers: Qt.ControlModifier, accepts: 0, text: "ab\n" }
            ]
        }

        function test_textAreaKeys(data) {
            var area = createTemporaryObject(areaComponent, root, { ignoreTabEnterKeys: true })
            accepted.target = area
            area.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(data.key, data.modifiers)
            compare(accepted.count, data.accepts)
            compare(area.text, data.text)
        }

        function test_textAreaTabSwitchesFocus() {
            var area = createTemporaryObject(areaComponent, root, { ignoreTabEnterKeys: true })
            switched.target = area
            area.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            compare(switched.count, 1)
            compare(area.text, "")
        }
    }
}
