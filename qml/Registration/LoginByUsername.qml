import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// Sign-in by login and password.
RegistrationPage {
    id: page
    objectName: "registration.loginByUsername"
    signal signIn(string username, string password)

    readonly property bool canSubmit: !busy && login.text.length > 0 && password.text.length > 0
    function trySubmit() { if (canSubmit) signIn(login.text, password.text) }
    onSubmit: trySubmit()
    onActivate: login.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        TextField {
            id: login
            objectName: "registration.loginByUsername.login"
            Layout.fillWidth: true
            maximumLength: 250
            placeholderText: qsTr("Login")
            onAccepted: password.forceActiveFocus()
        }
        TextField {
            id: password
            objectName: "registration.loginByUsername.password"
            Layout.fillWidth: true
            maximumLength: 32
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
            onAccepted: page.trySubmit()
        }
        Button {
            objectName: "registration.loginByUsername.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
        HintFooter { Layout.fillWidth: true }
    }
}
