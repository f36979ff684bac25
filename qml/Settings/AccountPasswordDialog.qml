import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// Changes the account password: the current one, a new one that meets the requirements, and its
// confirmation. Return moves to the next field and submits from the last one; "Next" is enabled
// while the input is acceptable. A submit while a change is pending does nothing. The result shows
// as a toast or under the field it concerns; the fields are emptied when the dialog goes or the
// change succeeds.
StackableDialog {
    id: dialog
    objectName: "accountPassword.dialog"
    title: qsTr("Change account password")

    // The profile presenter unless a test gives a stand-in.
    property var presenter: ProfilePresenter
    signal showToast(string text)

    readonly property bool busy: presenter !== null && presenter.passwordChangePending === true
    readonly property bool acceptable: current.text !== "" && requirements.acceptable
                                       && confirmation.text === newPassword.text
    property bool currentRefused: false

    function clearFields() {
        current.clear()
        newPassword.clear()
        confirmation.clear()
    }
    // The presenter's answer closes the dialog.
    acceptEventHandler: function () {
        if (acceptable && !busy && presenter !== null)
            presenter.changeAccountPassword(current.text, newPassword.text)
        return false
    }

    // The first field takes the focus once the dialog has opened, unless a click during the
    // opening has already put it in a field: what is typed there stays there.
    onOpened: if (!current.activeFocus && !newPassword.activeFocus && !confirmation.activeFocus)
        current.forceActiveFocus()
    onRejected: clearFields()
    onGoBack: clearFields()
    Component.onDestruction: clearFields()

    Connections {
        target: dialog.presenter
        ignoreUnknownSignals: true
        function onAccountPasswordChangeResult(result) {
            switch (result) {
            case ProfilePresenter.Ok:
                dialog.clearFields()
                dialog.showToast(qsTr("Password updated"))
                dialog.goBack()
                break
            case ProfilePresenter.WrongOldPassword:
                dialog.currentRefused = true
                current.forceActiveFocus()
                break
            case ProfilePresenter.PasswordsAreTheSame:
                dialog.showToast(qsTr("The new password must be different from the previous one"))
                newPassword.forceActiveFocus()
                break
            case ProfilePresenter.NetworkError:
                dialog.showToast(qsTr("No connection to the server"))
                break
            default:
                dialog.showToast(qsTr("Unable to update the password"))
                break
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        PasswordField {
            id: current
            objectName: "accountPassword.current"
            placeholderText: qsTr("Current password")
            wrong: dialog.currentRefused
            hint: qsTr("Incorrect password")
            onTextChanged: dialog.currentRefused = false
            onAccepted: newPassword.forceActiveFocus()
        }
        PasswordField {
            id: newPassword
            objectName: "accountPassword.newPassword"
            placeholderText: qsTr("New password")
            onAccepted: confirmation.forceActiveFocus()
        }
        PasswordRequirementsList {
            id: requirements
            objectName: "accountPassword.requirements"
            Layout.fillWidth: true
            rowPrefix: "accountPassword.requirement"
            password: newPassword.text
            visible: newPassword.activeFocus || confirmation.activeFocus
                     || newPassword.text !== "" || confirmation.text !== ""
        }
        PasswordField {
            id: confirmation
            objectName: "accountPassword.confirmation"
            placeholderText: qsTr("Confirm the password")
            wrong: text !== "" && text !== newPassword.text
            matched: text !== "" && text === newPassword.text
            hint: qsTr("The passwords do not matches")
            onAccepted: dialog.tryAccept()
        }
        Button {
            objectName: "accountPassword.next"
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            text: qsTr("Next")
            enabled: dialog.acceptable && !dialog.busy
            onClicked: dialog.tryAccept()
        }
    }
}
