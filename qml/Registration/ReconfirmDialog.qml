import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Reconfirms the account after its certificate expired, without leaving the window: by the own
// contact's phone number (a new code is asked for at once), else its e-mail, else its login and
// password. The resend button counts down while the service refuses a new code. A two-factor
// request opens the authenticator dialog, an error a simple dialog. The dialog closes once the
// authorization is back; the code and password are emptied on every close and are never logged.
// Items carry objectNames "reconfirm.<item>".
StackableDialog {
    id: dialog
    objectName: "reconfirm.dialog"
    title: qsTr("Reconfirm")

    enum Type { Phone, Email, Username }

    // The services unless a test gives stand-ins.
    property var service: RegistrationService
    property var clientProperties: ClientProperties
    property var contact: ContactDetailsPresenter { id: own; contactId: own.selfContactId }
    // -1 until the own contact's details have told which credential to reconfirm.
    property int type: -1
    readonly property var details: contact.detailsInfo || ({})
    readonly property string credential: type === ReconfirmDialog.Phone ? (details.phoneNumber || "")
                                         : type === ReconfirmDialog.Email ? (details.email || "")
                                         : (details.username || "")
    readonly property bool busy: !!(service && service.busy)
    readonly property int timeout: service ? service.newCodeTimeout : 0
    readonly property bool countingDown: timeout !== 0 && !busy
    readonly property alias codeField: codeField
    readonly property alias passwordField: passwordField
    readonly property string simpleDialog: "qrc:/qml/imports/com/desktop/common/SimpleDialog.qml"

    signal requestNewPhoneCode()
    signal requestNewEmailCode()
    signal openAuthenticatorReconfirmation()
    signal recreateContainer()

    closePolicy: T.Popup.NoAutoClose
    detailsMenu: Menu {
        objectName: "reconfirm.menu"
        MenuItem {
            objectName: "reconfirm.newAccount"
            text: qsTr("New account")
            onTriggered: dialog.recreateContainer()
        }
    }

    function twoDigits(value) {
        return (value < 10 ? "0" : "") + value
    }
    function countdownText(seconds) {
        return twoDigits(Math.floor(seconds / 60)) + ":" + twoDigits(seconds % 60)
    }
    readonly property string resendText: {
        var phone = type === ReconfirmDialog.Phone
        if (countingDown)
            return (phone ? qsTr("Send SMS again %1") : qsTr("Send code again %1")).arg(countdownText(timeout))
        return phone ? qsTr("Send SMS") : qsTr("Send code")
    }
    readonly property bool canSubmit: !busy && type >= 0
                                      && (type === ReconfirmDialog.Username ? passwordField.text !== ""
                                                                            : /^[0-9]{5,8}$/.test(codeField.text))

    // Takes the first credential the own contact has, once, and asks for a code where one is sent.
    function chooseType() {
        if (type >= 0 || !details)
            return
        if (details.phoneNumber) {
            type = ReconfirmDialog.Phone
            if (service)
                service.submitPhoneNumber(details.phoneNumber)
        } else if (details.email) {
            type = ReconfirmDialog.Email
            if (service)
                service.submitEmail(details.email)
        } else if (details.username) {
            type = ReconfirmDialog.Username
        }
    }
    onDetailsChanged: chooseType()
    Component.onCompleted: chooseType()

    function resend() {
        if (busy)
            return
        if (countingDown) {
            var minutes = twoDigits(Math.floor((service ? service.codeTimeoutConst : 0) / 60))
            DialogStack.push(simpleDialog, {
                title: (type === ReconfirmDialog.Phone
                        ? qsTr("We can't send SMS more than once %1 minutes. Please wait.")
                        : qsTr("We can't send code more than once %1 minutes. Please wait.")).arg(minutes)
            })
            return
        }
        if (type === ReconfirmDialog.Phone)
            requestNewPhoneCode()
        else
            requestNewEmailCode()
    }
    function submit() {
        if (!canSubmit)
            return
        if (type === ReconfirmDialog.Phone)
            service.submitPhoneCode(codeField.text)
        else if (type === ReconfirmDialog.Email)
            service.submitEmailCode(codeField.text)
        else
            service.signIn(details.username, passwordField.text)
    }
    function clearSecrets() {
        codeField.text = ""
        passwordField.text = ""
    }
    onClosed: clearSecrets()

    Connections {
        target: dialog.clientProperties
        ignoreUnknownSignals: true
        function onAuthorizationStatusChanged() {
            if (dialog.clientProperties.authorizationStatus === ClientProperties.AuthorizationOk) {
                dialog.clearSecrets()
                dialog.reject()
            }
        }
    }
    Connections {
        target: DialogStack.currentStackableDialog === dialog ? dialog.service : null
        ignoreUnknownSignals: true
        function onTwoFARequested() {
            dialog.clearSecrets()
            dialog.openAuthenticatorReconfirmation()
        }
        function onErrorOccurred(errorDetails) {
            DialogStack.push(dialog.simpleDialog, {
                title: qsTr("Error"),
                description: errorDetails && errorDetails.text ? errorDetails.text : qsTr("Unknown error")
            })
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Label {
            objectName: "reconfirm.expired"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: qsTr("Your public key certificate has expired. You will have to reconfirm your personal account details.")
        }
        Label {
            objectName: "reconfirm.what"
            Layout.fillWidth: true
            visible: dialog.type >= 0
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: (dialog.type === ReconfirmDialog.Phone ? qsTr("You have to reconfirm your phone number: %1")
                   : dialog.type === ReconfirmDialog.Email ? qsTr("You have to reconfirm your email: %1")
                   : qsTr("You have to reconfirm your login: %1")).arg(dialog.credential)
        }
        TextField {
            id: codeField
            objectName: "reconfirm.code"
            Layout.fillWidth: true
            visible: dialog.type === ReconfirmDialog.Phone || dialog.type === ReconfirmDialog.Email
            placeholderText: dialog.type === ReconfirmDialog.Phone ? qsTr("Code from SMS") : qsTr("Code from email")
            maximumLength: 8
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegExpValidator { regExp: /[0-9]*/ }
            onAccepted: dialog.submit()
        }
        TextField {
            id: passwordField
            objectName: "reconfirm.password"
            Layout.fillWidth: true
            visible: dialog.type === ReconfirmDialog.Username
            placeholderText: qsTr("Password")
            echoMode: TextInput.Password
            onAccepted: dialog.submit()
        }
        TextButton {
            objectName: "reconfirm.resend"
            Layout.alignment: Qt.AlignHCenter
            visible: codeField.visible
            enabled: !dialog.busy
            text: dialog.resendText
            onClicked: dialog.resend()
        }
        Button {
            objectName: "reconfirm.submit"
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            text: qsTr("Reconfirm")
            enabled: dialog.canSubmit
            onClicked: dialog.submit()
        }
    }

}
