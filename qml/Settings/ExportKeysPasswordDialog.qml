import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The backup file's password, typed twice and meeting the requirements; "Next" asks where to save
// the file and exports the keys into it. Enter in the password field moves on, in the confirmation
// it is "Next". A failure shows a dialog, a success a toast; both end the whole stack.
StackableDialog {
    id: dialog
    objectName: "exportKeys.dialog"
    title: qsTr("Data Export")

    signal showToast(string text)

    property var presenter: ContainerPresenter { }
    readonly property bool acceptable: requirements.acceptable && confirmation.text !== ""
                                       && confirmation.text === password.text

    function tryNext() {
        if (acceptable)
            saver.openDialog({ fileName: AppUtils.composeExportKeysFileName() })
    }
    function clearFields() {
        password.clear()
        confirmation.clear()
    }

    // The first field takes the focus once the dialog has opened, unless a click during the
    // opening has already put it in a field: what is typed there stays there.
    onOpened: if (!password.activeFocus && !confirmation.activeFocus) password.forceActiveFocus()
    Component.onDestruction: clearFields()

    Connections {
        target: dialog.presenter
        function onKeysExportSuccess() {
            dialog.clearFields()
            dialog.showToast(qsTr("Export successful"))
            DialogStack.clear()
        }
        function onKeysExportError() {
            dialog.clearFields()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml", {
                title: qsTr("Export data error. Try again."),
                callback: function() { DialogStack.clear() }
            })
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        PasswordField {
            id: password
            objectName: "exportKeys.password"
            placeholderText: qsTr("Set password")
            onAccepted: confirmation.forceActiveFocus()
        }
        PasswordRequirementsList {
            id: requirements
            Layout.fillWidth: true
            rowPrefix: "exportKeys.requirement"
            password: password.text
        }
        PasswordField {
            id: confirmation
            objectName: "exportKeys.confirmation"
            placeholderText: qsTr("Confirm the password")
            wrong: text !== "" && text !== password.text
            matched: text !== "" && text === password.text
            hint: qsTr("Passwords do not matches")
            onAccepted: dialog.tryNext()
        }
        Button {
            objectName: "exportKeys.next"
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            text: qsTr("Next")
            enabled: dialog.acceptable
            onClicked: dialog.tryNext()
        }
    }

    FileDialogLoader {
        id: saver
        kind: "SaveFileDialog"
        onAccepted: dialog.presenter.exportKeys(item.file, password.text)
    }
}
