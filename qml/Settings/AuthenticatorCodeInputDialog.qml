import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The six-digit code of the authenticator app that switches two-factor sign-in on (with the key
// of the dialog below) or off. Once it is on, a dialog says so and closing it takes the code and
// key dialogs away; once it is off, the dialog goes back. A refused code shows as a dialog titled
// with the reason, and the code is emptied for the next one.
StackableDialog {
    id: dialog
    objectName: "authenticatorCode.dialog"
    title: qsTr("Two-factor authentication")

    enum Mode { Enable, Disable }

    // The profile presenter unless a test gives a stand-in.
    property var presenter: ProfilePresenter
    property int mode: AuthenticatorCodeInputDialog.Enable
    signal showToast(string text)

    readonly property bool enabling: mode === AuthenticatorCodeInputDialog.Enable
    property bool submitted: false

    function submit() {
        if (!code.complete || presenter === null)
            return
        submitted = true
        if (enabling)
            presenter.enableTwoFA(presenter.twoFAKey, code.text)
        else
            presenter.disableTwoFA(code.text)
        code.clear()
    }
    // The code dialog and, when it lies below, the key dialog that led here.
    function leave() {
        var stack = DialogStack.dialogStack
        var below = stack.length > 1 ? stack[stack.length - 2] : null
        dialog.goBack()
        if (below !== null && below.objectName === "authenticatorKey.dialog" && DialogStack.currentStackableDialog === below)
            below.goBack()
    }

    onOpened: code.forceActiveFocus()
    onRejected: code.clear()
    Component.onDestruction: code.clear()

    Connections {
        target: dialog.presenter
        ignoreUnknownSignals: true
        function onTwoFAEnabledChanged() {
            if (!dialog.submitted)
                return
            if (dialog.enabling && dialog.presenter.twoFAEnabled)
                enabledNotice.open()
            else if (!dialog.enabling && !dialog.presenter.twoFAEnabled)
                dialog.goBack()
        }
        function onEnableTwoFAError(error) {
            if (!dialog.submitted)
                return
            errorNotice.title = error
            errorNotice.open()
        }
    }

    SimpleDialog {
        id: enabledNotice
        objectName: "authenticatorCode.enabledNotice"
        title: qsTr("You have enabled two-factor authentication")
        description: qsTr("The next time you log in to your account, you will also be sent notifications with a confirmation code to Google Authenticator")
        onClosed: Qt.callLater(dialog.leave)
    }
    SimpleDialog {
        id: errorNotice
        objectName: "authenticatorCode.errorNotice"
        onClosed: code.forceActiveFocus()
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        NormalText {
            objectName: "authenticatorCode.explanation"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.enabling
                  ? qsTr("To activate two-factor authentication, you need to enter the verification code using Google Authenticator")
                  : qsTr("To deactivate two-factor authentication, you need to enter the verification code using Google Authenticator")
        }
        HintText {
            Layout.fillWidth: true
            text: qsTr("Enter Code")
        }
        AuthenticatorCodeInput {
            id: code
            objectName: "authenticatorCode.input"
            Layout.alignment: Qt.AlignHCenter
            onSubmit: dialog.submit()
        }
        Button {
            objectName: "authenticatorCode.next"
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            text: qsTr("Next")
            enabled: code.complete
            onClicked: dialog.submit()
        }
    }
}
