import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The import screen over a stand-in presenter and navigation: the texts of each phase, "Retry"
// after a failure, the start when an import waits, and the way on to the main window.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: presenterComponent
        QtObject {
            property int state: ImportAccountDataPresenter.Unknown
            property int currentProgress: 0
            property bool importable: true
            property var calls: []
            function canImport() { return importable }
            function start() { calls.push("start") }
            function retry() { calls.push("retry") }
        }
    }
    Component {
        id: navigationComponent
        QtObject {
            property var destinations: []
            function setDestination(destination) { destinations.push(destination) }
        }
    }
    TestCase {
        name: "ImportDataView"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installFeatures()
            QmlTestKit.installDesign()
        }

        function open(importable) {
            // The stand-ins outlive the view, which reads them to its end.
            var presenter = presenterComponent.createObject(root, { importable: importable })
            var navigation = navigationComponent.createObject(root)
            var component = Qt.createComponent("qrc:/qml/ImportData/ImportDataView.qml")
            compare(component.status, Component.Ready, component.errorString())
            var view = createTemporaryObject(component, root, { presenter: presenter, navigation: navigation })
            verify(view !== null)
            return { view: view, presenter: presenter, navigation: navigation }
        }

        function child(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }

        function test_phases_data() {
            return [
                { tag: "unknown", state: ImportAccountDataPresenter.Unknown, status: " ", hint: " ", retry: false },
                { tag: "connecting", state: ImportAccountDataPresenter.ConnectingToServer, status: " ",
                  hint: "Connecting to server", retry: false },
                { tag: "contacts", state: ImportAccountDataPresenter.ImportingContacts, status: "Import contacts",
                  hint: "37%", retry: false, progress: 37 },
                { tag: "messages", state: ImportAccountDataPresenter.ImportingMessages, status: "Import messages",
                  hint: "37%", retry: false, progress: 37 },
                { tag: "failed", state: ImportAccountDataPresenter.ErrorState, status: " ", hint: "Unknown error",
                  retry: true },
                { tag: "finished", state: ImportAccountDataPresenter.ImportFinished, status: "OK", hint: " ",
                  retry: false }
            ]
        }
        function test_phases(data) {
            var shown = open(true)
            compare(shown.presenter.calls, ["start"])
            shown.presenter.currentProgress = 37
            shown.presenter.state = data.state
            compare(child(shown.view, "importData.status").text, data.status)
            compare(child(shown.view, "importData.hint").text, data.hint)
            compare(child(shown.view, "importData.progress").value, data.progress || 0)
            var retry = child(shown.view, "importData.retry")
            compare(retry.visible, data.retry)
            if (data.retry) {
                mouseClick(retry)
                compare(shown.presenter.calls, ["start", "retry"])
            }
        }

        // The finished import goes on to the main window half a second later.
        function test_finishedGoesOnAfterHalfASecond() {
            var shown = open(true)
            shown.presenter.state = ImportAccountDataPresenter.ImportFinished
            wait(250)
            compare(shown.navigation.destinations, [])
            tryCompare(shown.navigation.destinations, "length", 1, 1000)
            compare(shown.navigation.destinations[0], Navigation.MainWindow)
        }

        // Nothing to import: no start, and the main window after a moment.
        function test_nothingToImport() {
            var shown = open(false)
            tryCompare(shown.navigation.destinations, "length", 1, 200)
            compare(shown.navigation.destinations[0], Navigation.MainWindow)
            compare(shown.presenter.calls, [])
        }
    }
}
