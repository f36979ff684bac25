import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// The password of an existing login.
RegistrationPage {
    id: page
    objectName: "registration.signInPassword"
    property string username
    signal signIn(string username, string password)
    signal goBack()

    readonly property bool canSubmit: !busy && password.text.length > 0
    function trySubmit() { if (canSubmit) signIn(username, password.text) }
    onSubmit: trySubmit()
    onActivate: password.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        PageHeader {
            prefix: "registration.signInPassword"
            Layout.fillWidth: true
            title: qsTr("Log in")
            onBack: page.goBack()
        }
        TextField {
            id: password
            objectName: "registration.signInPassword.password"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
            onAccepted: page.trySubmit()
        }
        Button {
            objectName: "registration.signInPassword.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
    }
}
