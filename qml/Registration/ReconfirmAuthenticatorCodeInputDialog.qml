import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The authenticator code a reconfirmation with two-factor sign-in on asks for: six digits, one code
// under way at a time; an error ends it and is shown. The dialog closes once the authorization is
// back, and the code is emptied on every close. Items carry objectNames "reconfirmCode.<item>".
StackableDialog {
    id: dialog
    objectName: "reconfirmCode.dialog"
    title: qsTr("Two-factor authentication")

    // The services unless a test gives stand-ins.
    property var service: RegistrationService
    property var clientProperties: ClientProperties
    property bool codeUnderWay: false
    readonly property bool canSubmit: code.complete && !codeUnderWay
    readonly property alias code: code

    closePolicy: T.Popup.NoAutoClose
    onOpened: code.forceActiveFocus()
    onClosed: {
        code.clear()
        codeUnderWay = false
    }

    function submit() {
        if (!canSubmit)
            return
        codeUnderWay = true
        service.submitTwoFACode(code.text)
    }

    Connections {
        target: dialog.clientProperties
        ignoreUnknownSignals: true
        function onAuthorizationStatusChanged() {
            if (dialog.clientProperties.authorizationStatus === ClientProperties.AuthorizationOk) {
                dialog.code.clear()
                DialogStack.clear()
            }
        }
    }
    Connections {
        target: dialog.service
        ignoreUnknownSignals: true
        function onErrorOccurred(errorDetails) {
            if (!dialog.codeUnderWay)
                return
            dialog.codeUnderWay = false
            dialog.code.clear()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml", {
                title: errorDetails && errorDetails.text ? errorDetails.text : qsTr("Unknown error")
            })
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.largePadding

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Enter code from Google Authenticator")
        }
        AuthenticatorCodeInput {
            id: code
            objectName: "reconfirmCode.code"
            Layout.alignment: Qt.AlignHCenter
            onSubmit: dialog.submit()
        }
        Button {
            objectName: "reconfirmCode.submit"
            Layout.fillWidth: true
            text: qsTr("Submit")
            enabled: dialog.canSubmit
            onClicked: dialog.submit()
        }
    }
}
