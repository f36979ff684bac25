import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The phone number alone; the page asks before the code is sent.
RegistrationPage {
    id: page
    objectName: "registration.enterPhone"
    signal submitPhoneNumber(string phoneNumber)

    readonly property bool canSubmit: !busy && phone.valid
    function trySubmit() { if (canSubmit) confirmation.open() }
    onSubmit: trySubmit()
    onActivate: phone.focusField()

    ConfirmationDialog {
        id: confirmation
        objectName: "registration.enterPhone.confirmation"
        text: qsTr("We will send an SMS with an activation code to phone number %1").arg(phone.shown)
        acceptText: qsTr("OK")
        onAccepted: page.submitPhoneNumber(phone.number)
    }

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        Title { text: qsTr("Enter the phone number"); Layout.alignment: Qt.AlignHCenter }
        PhoneInput {
            id: phone
            prefix: "registration.enterPhone"
            Layout.fillWidth: true
            onAccepted: page.trySubmit()
        }
        Button {
            objectName: "registration.enterPhone.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
        HintFooter { Layout.fillWidth: true }
    }
}
