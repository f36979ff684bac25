import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// Reconfirming after an expired certificate over stand-in services: the credential chosen from the
// own contact's details, the code and password rules, the resend countdown and its refusal, the
// two-factor dialog's single code under way, and both dialogs closing, emptied, once the
// authorization is back.
Item {
    id: root
    width: 900
    height: 800

    Component {
        id: serviceComponent
        QtObject {
            property bool busy: false
            property int newCodeTimeout: 0
            property int codeTimeoutConst: 300
            property var calls: []
            signal twoFARequested()
            signal errorOccurred(var errorDetails)
            function submitPhoneNumber(number) { calls.push("phone " + number) }
            function submitEmail(email) { calls.push("email " + email) }
            function submitPhoneCode(code) { calls.push("phone code " + code) }
            function submitEmailCode(code) { calls.push("email code " + code) }
            function signIn(username, password) { calls.push("sign in " + username + " " + password) }
            function submitTwoFACode(code) { calls.push("2fa " + code) }
        }
    }
    Component {
        id: contactComponent
        QtObject {
            property var selfContactId: 1
            property var detailsInfo: ({})
        }
    }
    Component {
        id: propertiesComponent
        QtObject { property int authorizationStatus: ClientProperties.ReAuthorizationRequired }
    }

    TestCase {
        name: "ReconfirmDialogs"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            Design.theme = "light"
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }
        function cleanup() {
            while (DialogStack.currentDialog) {
                var current = DialogStack.currentDialog
                current.close()
                tryVerify(function() { return DialogStack.currentDialog !== current })
            }
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }
        function openReconfirm(details, serviceProperties) {
            var service = serviceComponent.createObject(root, serviceProperties || {})
            var contact = contactComponent.createObject(root, { detailsInfo: details })
            var properties = propertiesComponent.createObject(root)
            var dialog = DialogStack.push("qrc:/qml/Registration/ReconfirmDialog.qml",
                                          { service: service, contact: contact, clientProperties: properties })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function child(dialog, name) {
            var found = findChild(dialog.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function test_typeFromDetails_data() {
            return [
                { tag: "phone first", details: { phoneNumber: "+4912345678", email: "a@b.c", username: "alice" },
                  what: "You have to reconfirm your phone number: +4912345678", calls: ["phone +4912345678"],
                  code: true, placeholder: "Code from SMS", resend: "Send SMS", submitted: "phone code 12345" },
                { tag: "e-mail next", details: { email: "a@b.c", username: "alice" },
                  what: "You have to reconfirm your email: a@b.c", calls: ["email a@b.c"],
                  code: true, placeholder: "Code from email", resend: "Send code", submitted: "email code 12345" },
                { tag: "login last", details: { username: "alice" },
                  what: "You have to reconfirm your login: alice", calls: [],
                  code: false, placeholder: "Password", resend: "", submitted: "sign in alice secret" }
            ]
        }
        function test_typeFromDetails(data) {
            var dialog = openReconfirm(data.details)
            compare(child(dialog, "reconfirm.expired").text,
                    "Your public key certificate has expired. You will have to reconfirm your personal account details.")
            compare(child(dialog, "reconfirm.what").text, data.what)
            compare(dialog.service.calls, data.calls)
            var submit = child(dialog, "reconfirm.submit")
            verify(!submit.enabled)
            var field = child(dialog, data.code ? "reconfirm.code" : "reconfirm.password")
            verify(field.visible)
            compare(field.placeholderText, data.placeholder)
            compare(child(dialog, "reconfirm.resend").visible, data.code)
            if (data.code) {
                compare(child(dialog, "reconfirm.resend").text, data.resend)
                field.text = "1234"
                verify(!submit.enabled)
                field.text = "123456789"
                compare(field.text, "12345678")
                field.text = "12345"
            } else {
                compare(field.echoMode, TextInput.Password)
                field.text = "secret"
            }
            verify(submit.enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(dialog.service.calls[dialog.service.calls.length - 1], data.submitted)
        }

        function test_resendCountdown() {
            var dialog = openReconfirm({ phoneNumber: "+4912345678" }, { newCodeTimeout: 42 })
            var resend = child(dialog, "reconfirm.resend")
            var asked = 0
            dialog.requestNewPhoneCode.connect(function() { ++asked })
            compare(resend.text, "Send SMS again 00:42")
            dialog.service.newCodeTimeout = 125
            compare(resend.text, "Send SMS again 02:05")
            mouseClick(resend)
            tryVerify(function() { return DialogStack.currentDialog !== null })
            compare(DialogStack.currentDialog.title, "We can't send SMS more than once 05 minutes. Please wait.")
            compare(asked, 0)
            DialogStack.currentDialog.accept()
            tryCompare(DialogStack, "currentDialog", null)
            dialog.service.newCodeTimeout = 0
            compare(resend.text, "Send SMS")
            mouseClick(resend)
            compare(asked, 1)
            dialog.service.busy = true
            verify(!resend.enabled)
        }

        function test_twoFactorAndErrors() {
            var dialog = openReconfirm({ username: "alice" })
            var twoFactor = 0
            dialog.openAuthenticatorReconfirmation.connect(function() { ++twoFactor })
            dialog.passwordField.text = "secret"
            dialog.service.twoFARequested()
            compare(twoFactor, 1)
            compare(dialog.passwordField.text, "")
            dialog.service.errorOccurred({ text: "" })
            tryVerify(function() { return DialogStack.currentDialog !== null })
            compare(DialogStack.currentDialog.description, "Unknown error")
        }

        function test_reconfirmClosesOnAuthorization() {
            var dialog = openReconfirm({ phoneNumber: "+4912345678" })
            dialog.codeField.text = "12345"
            dialog.clientProperties.authorizationStatus = ClientProperties.AuthorizationOk
            tryCompare(DialogStack, "level", 0)
            compare(dialog.codeField.text, "")
        }

        function test_authenticatorCode() {
            var service = serviceComponent.createObject(root)
            var properties = propertiesComponent.createObject(root)
            var dialog = DialogStack.push("qrc:/qml/Registration/ReconfirmAuthenticatorCodeInputDialog.qml",
                                          { service: service, clientProperties: properties })
            tryCompare(dialog, "opened", true)
            var field = child(dialog, "reconfirmCode.code.field")
            var submit = child(dialog, "reconfirmCode.submit")
            field.text = "12345"
            verify(!submit.enabled)
            field.text = "123456789"
            compare(field.text, "123456")
            verify(submit.enabled)
            mouseClick(submit)
            compare(service.calls, ["2fa 123456"])
            // One code under way at a time.
            verify(!submit.enabled)
            dialog.submit()
            compare(service.calls.length, 1)
            service.errorOccurred({ text: "Wrong code" })
            tryVerify(function() { return DialogStack.currentDialog !== null })
            compare(DialogStack.currentDialog.title, "Wrong code")
            DialogStack.currentDialog.accept()
            tryCompare(DialogStack, "currentDialog", null)
            compare(field.text, "")
            field.text = "654321"
            verify(submit.enabled)
            mouseClick(submit)
            properties.authorizationStatus = ClientProperties.AuthorizationOk
            tryCompare(DialogStack, "level", 0)
            compare(field.text, "")
        }
    }
}
