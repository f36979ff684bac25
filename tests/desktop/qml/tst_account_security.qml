import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0
import "qrc:/qml/Settings"

// The account password dialog, the two authenticator dialogs and the screen of a session ended
// elsewhere over a stand-in profile presenter: what Enter does, when "Next" is enabled, how the
// presenter's answers show, and which dialogs go once two-factor sign-in is on.
Item {
    id: root
    width: 900
    height: 750

    Component {
        id: profileComponent
        QtObject {
            property bool passwordChangePending: false
            property string twoFAKey: ""
            property bool twoFAEnabled: false
            property int credentialType: ProfilePresenter.Username
            property var calls: []
            signal accountPasswordChangeResult(int result)
            signal enableTwoFAError(string error)
            function record(name, args) { calls.push([name].concat(Array.prototype.slice.call(args))) }
            function changeAccountPassword(c, n) {
                record("changeAccountPassword", arguments)
                passwordChangePending = true
            }
            function requestNewTwoFAKey() {
                record("requestNewTwoFAKey", arguments)
                twoFAKey = "JBSWY3DPEHPK3PXP"
            }
            function clearTwoFAKey() { twoFAKey = "" }
            function copyTwoFAKey() { record("copyTwoFAKey", arguments) }
            function enableTwoFA(key, code) { record("enableTwoFA", arguments) }
            function disableTwoFA(code) { record("disableTwoFA", arguments) }
            function acceptAccountDestruction() { record("acceptAccountDestruction", arguments) }
            function updateTwoFAEnabled() { record("updateTwoFAEnabled", arguments) }
        }
    }

    Component {
        id: spyComponent
        SignalSpy { }
    }

    Component {
        id: sessionDestroyedComponent
        Loader { source: "qrc:/qml/ThisSessionDestroyed.qml" }
    }

    TestCase {
        name: "AccountSecurity"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installFeatures()
            QmlTestKit.installDesign()
            verify(Theme.hasDesign)
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        // A stand-in that outlives the dialogs given it, which go a little after the stack lets them go.
        function makeProfile(properties) {
            return profileComponent.createObject(root, properties)
        }

        function child(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }

        // Clicks the field and types the text into it, as a person does.
        function fill(dialog, name, text) {
            var field = child(dialog, name)
            mouseClick(field)
            tryVerify(function() { return field.activeFocus }, 2000, name)
            type(text)
            compare(field.text, text)
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function push(file, properties) {
            var dialog = DialogStack.push("qrc:/qml/Settings/" + file, properties)
            verify(dialog !== null, file)
            tryCompare(dialog, "opened", true)
            return dialog
        }

        // A plain dialog under the ones tested.
        function pushNamed(name) {
            var dialog = DialogStack.push("fixtures/NamedStackableDialog.qml", { name: name })
            verify(dialog !== null, name)
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function openPassword() {
            var profile = makeProfile({})
            var dialog = push("AccountPasswordDialog.qml", { presenter: profile })
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            tryVerify(function() { return child(dialog, "accountPassword.current").activeFocus }, 2000)
            return { dialog: dialog, profile: profile, toasts: toasts }
        }

        // A field clicked while the dialog is still opening keeps the focus and what is typed into
        // it once the dialog has opened: the first field does not take it back.
        function test_aClickDuringTheOpeningKeepsItsField() {
            var dialog = DialogStack.push("qrc:/qml/Settings/AccountPasswordDialog.qml", { presenter: makeProfile({}) })
            verify(dialog !== null)
            verify(!dialog.opened)
            var newPassword = child(dialog, "accountPassword.newPassword")
            mouseClick(newPassword)
            type("New1")
            tryCompare(dialog, "opened", true)
            type("pass")
            verify(newPassword.activeFocus)
            compare(newPassword.text, "New1pass")
            compare(child(dialog, "accountPassword.current").text, "")
        }

        // Enter moves from field to field and submits from the last; a second submit while the
        // change is pending, by Enter or a double click, sends nothing more.
        function test_enterMovesOnThenSubmits() {
            var shown = openPassword()
            var fields = ["accountPassword.current", "accountPassword.newPassword", "accountPassword.confirmation"]
            var texts = ["Old1pass", "New1pass", "New1pass"]
            for (var i = 0; i < fields.length; ++i) {
                tryVerify(function() { return child(shown.dialog, fields[i]).activeFocus }, 2000, fields[i])
                type(texts[i])
                keyClick(Qt.Key_Return)
            }
            compare(shown.profile.calls, [["changeAccountPassword", "Old1pass", "New1pass"]])
            var next = child(shown.dialog, "accountPassword.next")
            verify(!next.enabled)
            keyClick(Qt.Key_Enter)
            mouseDoubleClickSequence(next)
            compare(shown.profile.calls.length, 1)
        }

        function test_nextIsEnabledOnlyForAcceptableInput_data() {
            return [
                { tag: "acceptable", current: "Old1pass", password: "New1pass", confirmation: "New1pass", enabled: true },
                { tag: "32 characters", current: "Old1pass", password: "Abcdefghij1abcdefghij1abcdefghij",
                  confirmation: "Abcdefghij1abcdefghij1abcdefghij", enabled: true },
                { tag: "no current password", current: "", password: "New1pass", confirmation: "New1pass", enabled: false },
                { tag: "five characters", current: "Old1pass", password: "Abc1d", confirmation: "Abc1d", enabled: false },
                { tag: "33 characters", current: "Old1pass", password: "Abcdefghij1abcdefghij1abcdefghij1",
                  confirmation: "Abcdefghij1abcdefghij1abcdefghij1", enabled: false },
                { tag: "confirmation differs", current: "Old1pass", password: "New1pass", confirmation: "New1pasS",
                  enabled: false }
            ]
        }
        function test_nextIsEnabledOnlyForAcceptableInput(data) {
            var shown = openPassword()
            fill(shown.dialog, "accountPassword.current", data.current)
            fill(shown.dialog, "accountPassword.newPassword", data.password)
            fill(shown.dialog, "accountPassword.confirmation", data.confirmation)
            var confirmation = child(shown.dialog, "accountPassword.confirmation")
            compare(child(shown.dialog, "accountPassword.next").enabled, data.enabled)
            compare(confirmation.wrong, data.confirmation !== data.password)
            compare(confirmation.matched, data.confirmation === data.password)
            compare(child(shown.dialog, "accountPassword.confirmationHint").visible, data.confirmation !== data.password)
            verify(child(shown.dialog, "accountPassword.requirements").visible)
            mouseClick(child(shown.dialog, "accountPassword.next"))
            compare(shown.profile.calls.length, data.enabled ? 1 : 0)
        }

        // A long password is only counted, never sent; a very long paste does not hang the dialog.
        function test_aVeryLongPasswordIsRefused() {
            var shown = openPassword()
            var tooLong = ""
            for (var i = 0; i < 1000; ++i)
                tooLong += "Abcdefghi1"
            fill(shown.dialog, "accountPassword.current", "Old1pass")
            // Pasted, as a person would bring that much.
            for (var name of ["accountPassword.newPassword", "accountPassword.confirmation"]) {
                mouseClick(child(shown.dialog, name))
                child(shown.dialog, name).text = tooLong
            }
            verify(!child(shown.dialog, "accountPassword.next").enabled)
        }

        function test_results_data() {
            return [
                { tag: "ok", result: ProfilePresenter.Ok, toast: "Password updated", gone: true },
                { tag: "wrong old password", result: ProfilePresenter.WrongOldPassword, toast: "", gone: false,
                  focused: "accountPassword.current" },
                { tag: "the same", result: ProfilePresenter.PasswordsAreTheSame,
                  toast: "The new password must be different from the previous one", gone: false,
                  focused: "accountPassword.newPassword" },
                { tag: "network", result: ProfilePresenter.NetworkError, toast: "No connection to the server", gone: false },
                { tag: "unknown", result: ProfilePresenter.UnknownError, toast: "Unable to update the password", gone: false },
                { tag: "outside the enum", result: 9, toast: "Unable to update the password", gone: false }
            ]
        }
        function test_results(data) {
            var below = pushNamed("below")
            var shown = openPassword()
            fill(shown.dialog, "accountPassword.current", "Old1pass")
            fill(shown.dialog, "accountPassword.newPassword", "New1pass")
            fill(shown.dialog, "accountPassword.confirmation", "New1pass")
            shown.profile.passwordChangePending = false
            shown.profile.accountPasswordChangeResult(data.result)
            compare(shown.toasts.count, data.toast === "" ? 0 : 1)
            if (data.toast !== "")
                compare(shown.toasts.signalArguments[0][0], data.toast)
            compare(DialogStack.currentStackableDialog === shown.dialog, !data.gone)
            if (data.gone) {
                compare(DialogStack.currentStackableDialog, below)
                return
            }
            compare(child(shown.dialog, "accountPassword.currentHint").visible, data.tag === "wrong old password")
            if (data.focused !== undefined)
                verify(child(shown.dialog, data.focused).activeFocus, data.focused)
            if (data.tag === "wrong old password") {
                keyClick("x")
                verify(!child(shown.dialog, "accountPassword.currentHint").visible)
            }
        }

        // Closing empties every field.
        function test_closeEmptiesTheFields() {
            var shown = openPassword()
            type("Old1pass")
            var current = child(shown.dialog, "accountPassword.current")
            compare(current.text, "Old1pass")
            shown.dialog.reject()
            compare(current.text, "")
        }

        // "Next" is enabled at six digits; letters never enter; the code goes with the key when
        // switching on and alone when switching off, and is emptied after.
        function test_codeDialog_data() {
            return [
                { tag: "enable", mode: AuthenticatorCodeInputDialog.Enable,
                  call: ["enableTwoFA", "JBSWY3DPEHPK3PXP", "123456"], text: "To activate" },
                { tag: "disable", mode: AuthenticatorCodeInputDialog.Disable, call: ["disableTwoFA", "123456"],
                  text: "To deactivate" }
            ]
        }
        function test_codeDialog(data) {
            var profile = makeProfile({ twoFAKey: "JBSWY3DPEHPK3PXP" })
            var dialog = push("AuthenticatorCodeInputDialog.qml", { presenter: profile, mode: data.mode })
            verify(child(dialog, "authenticatorCode.explanation").text.indexOf(data.text) === 0)
            var next = child(dialog, "authenticatorCode.next")
            tryVerify(function() { return child(dialog, "authenticatorCode.input.field").activeFocus }, 2000)
            type("12ab345")
            compare(child(dialog, "authenticatorCode.input").text, "12345")
            verify(!next.enabled)
            keyClick(Qt.Key_Return)
            compare(profile.calls, [])
            type("6")
            verify(next.enabled)
            type("7")
            compare(child(dialog, "authenticatorCode.input").text, "123456")
            mouseClick(next)
            compare(profile.calls, [data.call])
            compare(child(dialog, "authenticatorCode.input").text, "")
        }

        // A refused code shows a dialog titled with the reason.
        function test_refusedCode() {
            var profile = makeProfile({ twoFAEnabled: true })
            var dialog = push("AuthenticatorCodeInputDialog.qml",
                              { presenter: profile, mode: AuthenticatorCodeInputDialog.Disable })
            tryVerify(function() { return child(dialog, "authenticatorCode.input.field").activeFocus }, 2000)
            type("000000")
            keyClick(Qt.Key_Return)
            profile.enableTwoFAError("Invalid code. Try again.")
            var notice = child(dialog, "authenticatorCode.errorNotice")
            tryCompare(notice, "opened", true)
            compare(notice.title, "Invalid code. Try again.")
            notice.accept()
            tryCompare(dialog, "opened", true)
            verify(profile.twoFAEnabled)
        }

        // Switching on: the key dialog asks for a key; once on, the notice's close takes the code
        // and key dialogs away and leaves the two below.
        function test_enableTakesTheCodeAndKeyDialogsAway() {
            var profile = makeProfile({})
            var first = pushNamed("settings")
            var security = push("SecurityOptionsDialog.qml", { profile: profile })
            var key = push("AuthenticatorKeyDialog.qml", { presenter: profile })
            compare(profile.calls, [["updateTwoFAEnabled"], ["requestNewTwoFAKey"]])
            compare(child(key, "authenticatorKey.key").text, "JBSWY3DPEHPK3PXP")
            var toasts = createTemporaryObject(spyComponent, root, { target: key, signalName: "showToast" })
            mouseClick(child(key, "authenticatorKey.copy"))
            compare(toasts.signalArguments[0][0], "Key copied")
            mouseClick(child(key, "authenticatorKey.next"))
            tryCompare(DialogStack, "level", 4)
            var code = DialogStack.currentStackableDialog
            compare(code.objectName, "authenticatorCode.dialog")
            tryCompare(code, "opened", true)
            tryVerify(function() { return child(code, "authenticatorCode.input.field").activeFocus }, 2000)
            type("123456")
            keyClick(Qt.Key_Return)
            compare(profile.calls[profile.calls.length - 1], ["enableTwoFA", "JBSWY3DPEHPK3PXP", "123456"])
            profile.twoFAEnabled = true
            var notice = child(code, "authenticatorCode.enabledNotice")
            tryCompare(notice, "opened", true)
            compare(notice.title, "You have enabled two-factor authentication")
            notice.accept()
            tryCompare(DialogStack, "level", 2)
            compare(DialogStack.currentStackableDialog, security)
            compare(DialogStack.dialogStack[0], first)
        }

        // Return and Enter on the key dialog go on to the code, once a key is there; its close
        // forgets the key.
        function test_keyDialogKeys_data() {
            return [ { tag: "return", key: Qt.Key_Return }, { tag: "enter", key: Qt.Key_Enter } ]
        }
        function test_keyDialogKeys(data) {
            var profile = makeProfile({})
            var key = push("AuthenticatorKeyDialog.qml", { presenter: profile })
            compare(profile.twoFAKey, "JBSWY3DPEHPK3PXP")
            keyClick(data.key)
            tryCompare(DialogStack, "level", 2)
            compare(DialogStack.currentStackableDialog.objectName, "authenticatorCode.dialog")
            compare(DialogStack.currentStackableDialog.mode, AuthenticatorCodeInputDialog.Enable)
            DialogStack.currentStackableDialog.goBack()
            tryCompare(key, "opened", true)
            key.reject()
            compare(profile.twoFAKey, "")
        }

        // Switching off: once off, the code dialog goes back.
        function test_disableGoesBack() {
            var profile = makeProfile({ twoFAEnabled: true })
            var security = push("SecurityOptionsDialog.qml", { profile: profile })
            mouseClick(child(security, "securityOptions.verificationKey"))
            tryCompare(DialogStack, "level", 2)
            var code = DialogStack.currentStackableDialog
            tryCompare(code, "opened", true)
            compare(code.mode, AuthenticatorCodeInputDialog.Disable)
            tryVerify(function() { return child(code, "authenticatorCode.input.field").activeFocus }, 2000)
            type("654321")
            keyClick(Qt.Key_Return)
            compare(profile.calls[profile.calls.length - 1], ["disableTwoFA", "654321"])
            profile.twoFAEnabled = false
            tryCompare(DialogStack, "level", 1)
            compare(DialogStack.currentStackableDialog, security)
        }

        // Backing out of the code dialog leaves two-factor sign-in on: the switch under it still
        // shows it on (a checked button had turned itself checkable and flipped on the click), and
        // it follows the presenter afterwards.
        function test_backingOutOfTheCodeKeepsTheSwitch() {
            var profile = makeProfile({ twoFAEnabled: true })
            var security = push("SecurityOptionsDialog.qml", { profile: profile })
            var row = child(security, "securityOptions.verificationKey")
            verify(row.checked)
            mouseClick(row)
            tryCompare(DialogStack, "level", 2)
            var code = DialogStack.currentStackableDialog
            tryCompare(code, "opened", true)
            compare(code.mode, AuthenticatorCodeInputDialog.Disable)
            code.goBack()
            tryCompare(security, "opened", true)
            verify(row.checked, "the switch shows two-factor sign-in off while it is on")
            compare(profile.calls.filter(function(call) { return call[0] === "disableTwoFA" }).length, 0)
            profile.twoFAEnabled = false
            verify(!row.checked)
            profile.twoFAEnabled = true
            verify(row.checked)
        }

        // The account section shows for a login account only.
        function test_accountSectionForLoginAccounts_data() {
            return [
                { tag: "login", type: ProfilePresenter.Username, shown: true },
                { tag: "phone", type: ProfilePresenter.Phone, shown: false },
                { tag: "e-mail", type: ProfilePresenter.Email, shown: false },
                { tag: "unknown", type: ProfilePresenter.Unknown, shown: false }
            ]
        }
        function test_accountSectionForLoginAccounts(data) {
            var profile = makeProfile({ credentialType: data.type })
            var security = push("SecurityOptionsDialog.qml", { profile: profile })
            compare(child(security, "securityOptions.changeAccountPassword").visible, data.shown)
            compare(child(security, "securityOptions.accountSection").visible, data.shown)
        }

        // The screen of a session ended elsewhere: its alert, whose close lets the account go.
        function test_sessionDestroyedAlert() {
            var profile = makeProfile({})
            var loader = createTemporaryObject(sessionDestroyedComponent, root)
            tryCompare(loader, "status", Loader.Ready)
            loader.item.presenter = profile
            var alert = child(loader.item, "sessionDestroyed.alert")
            tryCompare(alert, "opened", true)
            compare(alert.title, "Signed out of the account")
            verify(alert.description.indexOf("Access to the account was terminated from another device.") === 0)
            compare(profile.calls, [])
            keyClick(Qt.Key_Return)
            tryCompare(alert, "opened", false)
            compare(profile.calls, [["acceptAccountDestruction"]])
        }
    }
}
