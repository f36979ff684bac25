import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// Sets, removes or changes the container password through the presenter it is given. The footer
// button and Enter in the last field accept while the input is acceptable and the presenter is not
// busy; Enter in another field moves on. The fields are emptied when it goes or succeeds.
StackableDialog {
    id: dialog
    objectName: "containerPassword.dialog"

    enum Mode { SetPassword, UnsetPassword, ChangePassword }

    property var presenter: null
    property int mode: ContainerPasswordDialog.SetPassword
    signal showToast(string text)

    readonly property bool removing: mode === ContainerPasswordDialog.UnsetPassword
    readonly property bool asksCurrent: mode !== ContainerPasswordDialog.SetPassword
    readonly property bool asksNew: !removing
    readonly property bool acceptable: removing ? current.text !== ""
                                                : requirements.acceptable && confirmation.text === newPassword.text
    property bool currentRefused: false

    title: {
        switch (mode) {
        case ContainerPasswordDialog.UnsetPassword:
            //: page title
            return qsTr("Remove container password")
        case ContainerPasswordDialog.ChangePassword:
            //: page title
            return qsTr("Change container password")
        default:
            //: page title
            return qsTr("Set container password")
        }
    }

    function clearFields() {
        current.clear()
        newPassword.clear()
        confirmation.clear()
    }
    // The presenter's answer closes the dialog (finish).
    acceptEventHandler: function () {
        if (!acceptable || presenter === null || presenter.busy)
            return false
        if (mode === ContainerPasswordDialog.SetPassword)
            presenter.setPassword(newPassword.text)
        else if (removing)
            presenter.unsetPassword(current.text)
        else
            presenter.changePassword(current.text, newPassword.text)
        return false
    }
    function finish(text) {
        clearFields()
        showToast(text)
        goBack()
    }

    // The first field takes the focus once the dialog has opened, unless a click during the
    // opening has already put it in a field: what is typed there stays there.
    onOpened: if (!current.activeFocus && !newPassword.activeFocus && !confirmation.activeFocus)
        (asksCurrent ? current : newPassword).forceActiveFocus()
    onRejected: clearFields()
    Component.onDestruction: clearFields()

    Connections {
        target: dialog.presenter
        ignoreUnknownSignals: true
        function onCurrentPasswordInvalid() {
            dialog.currentRefused = true
            current.forceActiveFocus()
        }
        function onNewPasswordInvalid() { dialog.finish(qsTr("Unable to set password")) }
        function onPasswordUnset() {
            if (dialog.removing)
                dialog.finish(qsTr("Password removed"))
        }
        function onPasswordSet() {
            if (!dialog.removing)
                dialog.finish(qsTr("Password updated"))
        }
        function onPasswordChangeFailed() { dialog.showToast(qsTr("Unable to change password")) }
    }

    // The rows keep their own height: the dialog follows their laid-out height, so resizing the
    // dialog does not lay them out again, and a row that shows while their layout is asked for its
    // size (the container getting ready) does not feed back into the dialog's height.
    contentItem: Item {
        implicitWidth: rows.implicitWidth
        implicitHeight: rows.height

        ColumnLayout {
            id: rows
            width: parent.width
            spacing: Style.normalPadding

            PasswordField {
                id: current
                objectName: "containerPassword.current"
                visible: dialog.asksCurrent
                placeholderText: qsTr("Current password")
                wrong: dialog.currentRefused
                hint: qsTr("Incorrect password")
                onTextChanged: dialog.currentRefused = false
                onAccepted: {
                    if (dialog.removing)
                        dialog.tryAccept()
                    else
                        newPassword.forceActiveFocus()
                }
            }
            PasswordField {
                id: newPassword
                objectName: "containerPassword.newPassword"
                visible: dialog.asksNew
                placeholderText: qsTr("New password")
                onAccepted: confirmation.forceActiveFocus()
            }
            PasswordRequirementsList {
                id: requirements
                objectName: "containerPassword.requirements"
                Layout.fillWidth: true
                rowPrefix: "containerPassword.requirement"
                password: newPassword.text
                visible: dialog.asksNew && (newPassword.activeFocus || confirmation.activeFocus
                                            || newPassword.text !== "" || confirmation.text !== "")
            }
            PasswordField {
                id: confirmation
                objectName: "containerPassword.confirmation"
                visible: dialog.asksNew
                placeholderText: qsTr("Confirm the password")
                wrong: text !== "" && text !== newPassword.text
                matched: text !== "" && text === newPassword.text
                hint: qsTr("Passwords do not matches")
                onAccepted: dialog.tryAccept()
            }
            Button {
                objectName: "containerPassword.accept"
                Layout.fillWidth: true
                Layout.topMargin: Style.mediumPadding
                text: dialog.removing ? qsTr("Delete") : qsTr("Next")
                enabled: dialog.acceptable
                onClicked: dialog.tryAccept()
            }
        }
    }
}
