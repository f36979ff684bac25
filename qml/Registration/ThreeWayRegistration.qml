import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// Phone, e-mail or login on one page. Phone and e-mail ask before a code is sent; a login is
// checked at once. "New account" goes to the new-login page.
RegistrationPage {
    id: page
    objectName: "registration.threeWay"

    enum Type { Phone = 0, Email = 1, Login = 2 }
    property int type: ThreeWayRegistration.Phone

    signal submitPhoneNumber(string phoneNumber)
    signal submitEmail(string email)
    signal checkUsername(string username)
    signal enterUsername()
    signal showDialog(string text, var successCallback)

    InputValidator { id: emailCheck; format: InputValidator.Email; inputText: email.text }
    InputValidator { id: loginCheck; format: InputValidator.Username; inputText: login.text }

    readonly property bool canSubmit: !busy && (type === ThreeWayRegistration.Phone ? phone.valid
                                               : type === ThreeWayRegistration.Email ? emailCheck.result === InputValidator.Ok
                                               : loginCheck.result === InputValidator.Ok)

    // An address that cannot be sent to says so once the typing pauses, on Return or when the field
    // is left, and no longer as soon as it can.
    property bool emailChecked: false
    readonly property bool emailRefused: emailChecked && email.text !== "" && emailCheck.result !== InputValidator.Ok

    function trySubmit() {
        if (type === ThreeWayRegistration.Email)
            emailChecked = true
        if (!canSubmit)
            return
        if (type === ThreeWayRegistration.Phone) {
            var number = phone.number
            showDialog(qsTr("We will send a confirmation SMS code to\n%1").arg(phone.shown),
                       function() { page.submitPhoneNumber(number) })
        } else if (type === ThreeWayRegistration.Email) {
            var address = email.text
            showDialog(qsTr("We will send a confirmation code to %1").arg(address),
                       function() { page.submitEmail(address) })
        } else {
            page.checkUsername(login.text)
        }
    }
    onSubmit: trySubmit()
    onActivate: {
        if (type === ThreeWayRegistration.Phone) phone.focusField()
        else if (type === ThreeWayRegistration.Email) email.forceActiveFocus()
        else login.forceActiveFocus()
    }

    ColumnLayout {
        width: 380
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        spacing: Style.largePadding

        // Three tabs of one width with a gap between; the checked one wears the full colour.
        RowLayout {
            objectName: "registration.threeWay.tabs"
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Repeater {
                model: [qsTr("Phone"), qsTr("Email"), qsTr("Login")]
                Button {
                    objectName: ["registration.threeWay.phoneType", "registration.threeWay.emailType",
                                 "registration.threeWay.loginType"][index]
                    Layout.fillWidth: true
                    // Equal preferred widths share the row equally whatever the texts' lengths.
                    Layout.preferredWidth: 1
                    text: modelData
                    // Exclusive: a click on the selected tab leaves it selected.
                    checkable: true
                    autoExclusive: true
                    checked: page.type === index
                    onClicked: { page.type = index; page.activate() }
                }
            }
        }
        // As tall as the tallest input, so the column stays in place when the tab changes.
        StackLayout {
            objectName: "registration.threeWay.inputs"
            Layout.fillWidth: true
            currentIndex: page.type
            // Each input keeps its own height at the top of the stack's space.
            ColumnLayout {
                PhoneInput {
                    id: phone
                    prefix: "registration.threeWay"
                    Layout.fillWidth: true
                    onAccepted: page.trySubmit()
                }
                Item { Layout.fillHeight: true }
            }
            ColumnLayout {
                TextField {
                    id: email
                    objectName: "registration.threeWay.email"
                    Layout.fillWidth: true
                    maximumLength: 250
                    placeholderText: qsTr("Email")
                    onAccepted: page.trySubmit()
                    onTextChanged: {
                        page.emailChecked = false
                        emailPause.restart()
                    }
                    onActiveFocusChanged: if (!activeFocus) page.emailChecked = true
                }
                Timer {
                    id: emailPause
                    interval: 1000
                    onTriggered: page.emailChecked = true
                }
                ValidationIndicator {
                    objectName: "registration.threeWay.emailInvalid"
                    Layout.fillWidth: true
                    visible: page.emailRefused
                    acceptable: false
                    text: qsTr("Invalid email address")
                }
                Item { Layout.fillHeight: true }
            }
            ColumnLayout {
                spacing: Style.largePadding
                TextField {
                    id: login
                    objectName: "registration.threeWay.login"
                    Layout.fillWidth: true
                    maximumLength: 250
                    placeholderText: qsTr("Login")
                    onAccepted: page.trySubmit()
                }
                TextButton {
                    objectName: "registration.threeWay.newAccount"
                    text: qsTr("New account")
                    onClicked: page.enterUsername()
                }
            }
        }
        Button {
            objectName: "registration.threeWay.start"
            Layout.fillWidth: true
            text: qsTr("Start messaging")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
        HintFooter { Layout.fillWidth: true }
    }
}
