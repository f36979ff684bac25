import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The login of a new account; the view asks whether it is free.
RegistrationPage {
    id: page
    objectName: "registration.enterUsername"
    property string username
    signal checkUsername(string username)
    signal goBack()

    InputValidator { id: check; format: InputValidator.Username; inputText: login.text }
    readonly property bool canSubmit: !busy && check.result === InputValidator.Ok
    function trySubmit() { if (canSubmit) checkUsername(login.text) }
    onSubmit: trySubmit()
    onActivate: login.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        PageHeader {
            prefix: "registration.enterUsername"
            Layout.fillWidth: true
            title: qsTr("New account")
            onBack: page.goBack()
        }
        TextField {
            id: login
            objectName: "registration.enterUsername.login"
            Layout.fillWidth: true
            maximumLength: 250
            text: page.username
            placeholderText: qsTr("Login")
            onAccepted: page.trySubmit()
        }
        Button {
            objectName: "registration.enterUsername.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
    }
}
