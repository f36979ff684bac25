import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The calls dialog over a stand-in history and presenter: what a row shows, the placeholders with
// and without a search text, the call back after its confirmation, the right-click "Delete", the
// details menu's "Clear History" after its confirmation, paging at the list's end and Escape.
Item {
    id: root
    width: 900
    height: 700

    Component {
        id: presenterComponent
        QtObject {
            property var started: []
            function startCall(chatId) { started.push(chatId.toString()) }
        }
    }

    Component {
        id: historyComponent
        // The list model's roles and the operations the dialog calls, recorded.
        ListModel {
            property string filter
            property int fetched: 0
            property var deleted: []
            property int cleared: 0
            function fetchMore() { fetched++ }
            function deleteRecord(id) { deleted.push(id.toString()) }
            function clearHistory() { cleared++ }
        }
    }

    TestCase {
        name: "CallListDialog"
        when: windowShown

        property var presenter: null
        property var history: null

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }
        // The stand-ins outlive each test's dialog, which the stack destroys a little later.
        function init() {
            presenter = presenterComponent.createObject(null)
            history = historyComponent.createObject(null)
        }
        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function addCall(id, name, state, date, duration, resultText) {
            history.append({ coreId: id, chatId: id + 100, callerName: name, callerAvatarUrl: "",
                             state: state, dateTime: date, duration: duration, resultText: resultText || "" })
        }
        function openDialog() {
            var dialog = DialogStack.push("qrc:/qml/Call/CallListDialog.qml", { presenter: presenter, history: history })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function child(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }
        function row(dialog, id) {
            var found = null
            tryVerify(function() { found = findChild(dialog.contentItem, "callList.row." + id); return found !== null })
            return found
        }

        function test_rowShowsTheCall() {
            addCall(1, "<b>Alice</b>", CallListModel.OutgoingSuccessful, new Date(2026, 11, 28, 9, 5), 3100)
            addCall(2, "Bob", CallListModel.IncomingDeclined, new Date(2026, 0, 2, 23, 59), 65000)
            var dialog = openDialog()
            compare(dialog.title, "Calls")
            tryVerify(function() { return child(dialog, "callList.searchField").activeFocus })
            verify(!child(dialog, "callList.placeholder").visible)
            var first = row(dialog, 1)
            compare(first.height, 80)
            compare(child(first, "callList.rowName").text, "<b>Alice</b>")
            compare(child(first, "callList.rowName").textFormat, Text.PlainText)
            compare(child(first, "callList.rowDate").text, "28/12/26 · 09:05")
            compare(child(first, "callList.rowDuration").text, "3 secs")
            compare(child(first, "callList.rowState").imageName, "callOutgoingSuccessful")
            var second = row(dialog, 2)
            compare(child(second, "callList.rowDate").text, "02/01/26 · 23:59")
            compare(child(second, "callList.rowDuration").text, "1 mins 5 secs")
            compare(child(second, "callList.rowState").imageName, "callIncomingDeclined")
            verify(child(dialog, "callList.list").height >= 300)
        }

        // A call that lasted nothing says how it ended, in its notice's words, not "0 secs".
        function test_aCallThatLastedNothingSaysHowItEnded_data() {
            return [
                { tag: "missed", state: CallListModel.IncomingDeclined, duration: 0, result: "Missed", shown: "Missed" },
                { tag: "declined", state: CallListModel.OutgoingDeclined, duration: 0, result: "Declined", shown: "Declined" },
                { tag: "canceled", state: CallListModel.OutgoingCanceled, duration: 0, result: "Canceled", shown: "Canceled" },
                { tag: "answered", state: CallListModel.OutgoingSuccessful, duration: 4200, result: "Outgoing", shown: "4 secs" },
            ]
        }
        function test_aCallThatLastedNothingSaysHowItEnded(data) {
            addCall(5, "Carol", data.state, new Date(2026, 11, 28, 9, 5), data.duration, data.result)
            var dialog = openDialog()
            compare(child(row(dialog, 5), "callList.rowDuration").text, data.shown)
        }

        // Opened as the side menu opens it, the dialog shows a history of its own.
        function test_ownHistory() {
            ignoreWarning("request Call repository is not available!")
            var dialog = DialogStack.push("qrc:/qml/Call/CallListDialog.qml", { presenter: presenter })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            verify(dialog.history !== null)
            compare(dialog.history.fetchPortion, 50)
            compare(child(dialog, "callList.list").model, dialog.history)
            tryCompare(child(dialog, "callList.placeholder"), "text", "No calls")
        }

        function test_placeholders() {
            var dialog = openDialog()
            var placeholder = child(dialog, "callList.placeholder")
            tryCompare(placeholder, "visible", true)
            compare(placeholder.text, "No calls")
            verify(String(placeholder.imageSource) !== "", "the empty list's picture")
            tryVerify(function() { return child(dialog, "callList.searchField").activeFocus })
            keyClick("b")
            compare(history.filter, "b")
            compare(placeholder.text, "No result")
            addCall(3, "Bob", CallListModel.IncomingSuccessful, new Date(), 0)
            tryCompare(placeholder, "visible", false)
        }

        function test_callBack_data() {
            return [
                { tag: "call", button: "confirmationDialog.proceed", started: ["101"] },
                { tag: "cancel", button: "confirmationDialog.cancel", started: [] },
            ]
        }
        function test_callBack(data) {
            addCall(1, "<b>Alice</b>", CallListModel.OutgoingSuccessful, new Date(), 3000)
            var dialog = openDialog()
            mouseClick(row(dialog, 1))
            var confirmation = child(dialog, "callList.confirmation")
            tryCompare(confirmation, "opened", true)
            compare(confirmation.title, "Call <b>Alice</b>")
            compare(confirmation.plainText, true)
            mouseClick(child(confirmation.contentItem, data.button))
            tryCompare(confirmation, "visible", false)
            compare(presenter.started, data.started)
        }

        function test_rightClickDeletes() {
            addCall(1, "Alice", CallListModel.OutgoingSuccessful, new Date(), 3000)
            addCall(2, "Bob", CallListModel.OutgoingSuccessful, new Date(), 3000)
            var dialog = openDialog()
            var second = row(dialog, 2)
            mouseClick(second, 40, 40, Qt.RightButton)
            var menu = child(second, "callList.rowMenu")
            tryCompare(menu, "opened", true)
            // The items take presses once the open menu has been drawn.
            waitForRendering(menu.contentItem)
            compare(menu.itemAt(0).objectName, "callList.delete")
            mouseClick(menu.itemAt(0))
            compare(history.deleted, ["2"])
            // The row stays until the history reports it gone.
            verify(findChild(dialog.contentItem, "callList.row.2") !== null)
        }

        function test_clearHistory_data() {
            return [
                { tag: "clear", button: "confirmationDialog.proceed", cleared: 1 },
                { tag: "cancel", button: "confirmationDialog.cancel", cleared: 0 },
            ]
        }
        function test_clearHistory(data) {
            addCall(1, "Alice", CallListModel.OutgoingSuccessful, new Date(), 3000)
            var dialog = openDialog()
            mouseClick(child(dialog.header, "dialogHeader.details"))
            var menu = child(dialog, "callList.menu")
            tryCompare(menu, "opened", true)
            waitForRendering(menu.contentItem)
            compare(menu.itemAt(0).objectName, "callList.clearHistory")
            mouseClick(menu.itemAt(0))
            var confirmation = child(dialog, "callList.confirmation")
            tryCompare(confirmation, "opened", true)
            compare(confirmation.title, "Do you really want to clear your call history?")
            compare(child(confirmation.contentItem, "confirmationDialog.proceed").text, "Clear")
            mouseClick(child(confirmation.contentItem, data.button))
            tryCompare(confirmation, "visible", false)
            compare(history.cleared, data.cleared)
        }

        // Reaching the end asks for the next page, and leaving it again too.
        function test_endOfListFetchesMore() {
            for (var id = 1; id <= 20; ++id)
                addCall(id, "Caller " + id, CallListModel.IncomingSuccessful, new Date(), 1000)
            var dialog = openDialog()
            var list = child(dialog, "callList.list")
            tryVerify(function() { return list.contentHeight > list.height })
            var before = history.fetched
            list.positionViewAtEnd()
            tryVerify(function() { return history.fetched === before + 1 })
            list.positionViewAtBeginning()
            tryVerify(function() { return history.fetched === before + 2 })
        }

        function test_escapeClearsThenCloses() {
            var dialog = openDialog()
            var field = child(dialog, "callList.searchField")
            tryVerify(function() { return field.activeFocus })
            keyClick("a")
            compare(field.text, "a")
            keyClick(Qt.Key_Escape)
            compare(field.text, "")
            compare(history.filter, "")
            verify(dialog.visible)
            keyClick(Qt.Key_Escape)
            tryCompare(DialogStack, "level", 0)
        }
    }
}
