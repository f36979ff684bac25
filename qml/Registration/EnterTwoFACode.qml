import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The code of the authenticator app that a sign-in with two-factor sign-in on asks for. There is
// no way back: the password was accepted already.
RegistrationPage {
    id: page
    objectName: "registration.enterTwoFACode"

    // The registration service or a test's stand-in.
    property var service: null

    signal submitTwoFACode(string code)

    readonly property bool canSubmit: !busy && code.complete

    function trySubmit() {
        if (canSubmit)
            submitTwoFACode(code.text)
    }
    onSubmit: trySubmit()
    onActivate: code.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        PageHeader {
            prefix: "registration.enterTwoFACode"
            Layout.fillWidth: true
            backVisible: false
            title: qsTr("Enter code from Google Authenticator")
        }
        AuthenticatorCodeInput {
            id: code
            objectName: "registration.enterTwoFACode.code"
            Layout.alignment: Qt.AlignHCenter
            onSubmit: page.trySubmit()
        }
        Button {
            objectName: "registration.enterTwoFACode.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
    }
}
