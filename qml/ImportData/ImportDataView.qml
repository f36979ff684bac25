import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0

// The import of the account's contacts and messages on its first sign-in on this device, in place
// of the main window: the phase, a progress bar with its percentage, and "Retry" after a failure.
// It starts the import when one is waiting and goes on to the main window once it is done, or at
// once when there is nothing to import.
Rectangle {
    id: view
    objectName: "importData.view"
    color: Style.mainBackgroundColor

    property var navigation: typeof globalNavigation !== "undefined" ? globalNavigation : null
    property var presenter: ImportAccountDataPresenter { }
    readonly property bool importInProgress: presenter.state === ImportAccountDataPresenter.ImportingContacts
                                             || presenter.state === ImportAccountDataPresenter.ImportingMessages
    readonly property string progressText: presenter.currentProgress + "%"

    function goOn(delay) {
        toMainWindow.interval = delay
        toMainWindow.restart()
    }

    Timer {
        id: toMainWindow
        objectName: "importData.toMainWindow"
        interval: 500
        repeat: false
        onTriggered: {
            if (view.navigation)
                view.navigation.setDestination(Navigation.MainWindow)
        }
    }

    Connections {
        target: view.presenter
        function onStateChanged() {
            if (view.presenter.state === ImportAccountDataPresenter.ImportFinished) {
                console.log("ImportData: Import finished!")
                view.goOn(500)
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(400, view.width - Style.largePadding)
        spacing: Style.normalPadding

        Image {
            objectName: "importData.logo"
            Layout.alignment: Qt.AlignHCenter
            source: Theme.images.logoForImportingContacts || ""
            sourceSize: Theme.images.logoForImportingContactsSize || Qt.size(256, 235)
        }
        Title {
            id: status
            objectName: "importData.status"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: " "
        }
        ProgressBar {
            objectName: "importData.progress"
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            from: 0
            to: 100
            value: view.importInProgress ? view.presenter.currentProgress : 0
        }
        NormalText {
            id: hint
            objectName: "importData.hint"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            color: Style.mainThemeColor
            text: view.importInProgress ? view.progressText : " "
        }
    }

    Button {
        objectName: "importData.retry"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Style.largeVerticalMargin
        visible: view.presenter.state === ImportAccountDataPresenter.ErrorState
        text: qsTr("Retry")
        onClicked: view.presenter.retry()
    }

    state: {
        switch (presenter.state) {
        case ImportAccountDataPresenter.ConnectingToServer:
            return "connecting"
        case ImportAccountDataPresenter.ImportingContacts:
            return "importing_contacts"
        case ImportAccountDataPresenter.ImportingMessages:
            return "importing_messages"
        case ImportAccountDataPresenter.ErrorState:
            return "error_state"
        case ImportAccountDataPresenter.ImportFinished:
            return "import_finished"
        default:
            return "unknown"
        }
    }
    states: [
        State {
            name: "unknown"
            PropertyChanges { target: status; text: qsTr(" ") }
        },
        State {
            name: "connecting"
            PropertyChanges { target: hint; text: qsTr("Connecting to server") }
        },
        State {
            name: "importing_contacts"
            PropertyChanges { target: status; text: qsTr("Import contacts") }
            PropertyChanges { target: hint; text: view.progressText }
        },
        State {
            name: "importing_messages"
            PropertyChanges { target: status; text: qsTr("Import messages") }
            PropertyChanges { target: hint; text: view.progressText }
        },
        State {
            name: "error_state"
            PropertyChanges { target: hint; text: qsTr("Unknown error"); color: Style.informativeRedColor }
        },
        State {
            name: "import_finished"
            PropertyChanges { target: status; text: qsTr("OK") }
        }
    ]

    Component.onCompleted: {
        if (presenter.canImport()) {
            console.log("ImportData: Triggering import start")
            presenter.start()
        } else {
            console.log("ImportData: Import has already been completed, no need to import.")
            goOn(10)
        }
    }
}
