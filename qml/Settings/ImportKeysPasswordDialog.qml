import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The password of the chosen backup file; "Next", or Enter in the field, imports the keys from it
// once. A wrong password is said under the field, which keeps it selected for another try; any
// other failure shows a dialog with the reason, a success a toast, and both end the whole stack.
StackableDialog {
    id: dialog
    objectName: "importKeys.dialog"
    title: qsTr("Data Import")

    signal showToast(string text)

    property url fileUrl
    property var presenter: ContainerPresenter { }
    property bool running: false
    readonly property bool acceptable: password.text !== "" && !running

    function tryNext() {
        if (!acceptable)
            return
        running = true
        presenter.importKeys(fileUrl, password.text)
    }

    onOpened: password.forceActiveFocus()
    Component.onDestruction: password.clear()

    Connections {
        target: dialog.presenter
        function onKeysImportSuccess() {
            dialog.running = false
            password.clear()
            dialog.showToast(qsTr("Backup file has been imported successfully"))
            DialogStack.clear()
        }
        function onKeysImportError(error) {
            dialog.running = false
            if (dialog.presenter.isImportPasswordMismatch(error)) {
                password.refusal = error
                password.selectAll()
                password.forceActiveFocus()
                return
            }
            password.clear()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml", {
                title: qsTr("Import data error. Try again."),
                description: error,
                callback: function() { DialogStack.clear() }
            })
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        PasswordField {
            id: password
            objectName: "importKeys.password"
            // The refusal of the text in the field, until it is edited.
            property string refusal
            placeholderText: qsTr("Enter password")
            wrong: refusal !== ""
            hint: refusal
            onTextEdited: refusal = ""
            onAccepted: dialog.tryNext()
        }
        Button {
            objectName: "importKeys.next"
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            text: qsTr("Next")
            enabled: dialog.acceptable
            onClicked: dialog.tryNext()
        }
    }
}
