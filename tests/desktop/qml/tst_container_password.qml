import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0
import "qrc:/qml/Settings"
import "qrc:/qml/OpenContainer" as Unlock

// The container password dialog in its three modes over a stand-in presenter (titles, focus, what
// Enter does, how the presenter's answers show), the password requirements, and the unlock screen
// over a stand-in model.
Item {
    id: root
    width: 900
    height: 750

    Component {
        id: presenterComponent
        QtObject {
            property bool busy: false
            property bool ready: true
            property bool hasPassword: false
            property var calls: []
            signal currentPasswordInvalid()
            signal newPasswordInvalid()
            signal passwordUnset()
            signal passwordSet()
            signal passwordChangeFailed()
            function record(name, args) { calls.push([name].concat(Array.prototype.slice.call(args))) }
            function setPassword(p) { record("setPassword", arguments) }
            function unsetPassword(p) { record("unsetPassword", arguments) }
            function changePassword(c, n) { record("changePassword", arguments) }
        }
    }

    Component {
        id: profileComponent
        QtObject {
            property int credentialType: ProfilePresenter.Username
            property bool twoFAEnabled: false
            function updateTwoFAEnabled() { }
        }
    }

    Component {
        id: modelComponent
        QtObject {
            property string errorMessage: ""
            property bool passwordRefused: false
            property var sent: []
            function openContainer(password) {
                errorMessage = ""
                sent.push(password)
            }
        }
    }

    Component {
        id: requirementsComponent
        PasswordRequirementsList { }
    }

    Component {
        id: unlockComponent
        Unlock.View {
            anchors.fill: parent
        }
    }

    Component {
        id: spyComponent
        SignalSpy { }
    }

    TestCase {
        name: "ContainerPassword"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            verify(Theme.hasDesign)
            DialogStack.window = { overlay: root.Controls.Overlay.overlay }
        }

        function cleanup() {
            DialogStack.clear()
            tryCompare(DialogStack, "level", 0)
        }

        function child(parent, name) {
            var item = findChild(parent, name)
            verify(item !== null, name)
            return item
        }

        function type(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function open(mode) {
            var presenter = createTemporaryObject(presenterComponent, root)
            var dialog = DialogStack.push("qrc:/qml/Settings/ContainerPasswordDialog.qml",
                                          { presenter: presenter, mode: mode })
            verify(dialog !== null)
            tryCompare(dialog, "opened", true)
            var toasts = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "showToast" })
            return { dialog: dialog, presenter: presenter, toasts: toasts }
        }

        function test_modes_data() {
            return [
                { tag: "set", mode: ContainerPasswordDialog.SetPassword, title: "Set container password",
                  focused: "containerPassword.newPassword", button: "Next", current: false, fresh: true },
                { tag: "remove", mode: ContainerPasswordDialog.UnsetPassword, title: "Remove container password",
                  focused: "containerPassword.current", button: "Delete", current: true, fresh: false },
                { tag: "change", mode: ContainerPasswordDialog.ChangePassword, title: "Change container password",
                  focused: "containerPassword.current", button: "Next", current: true, fresh: true }
            ]
        }
        function test_modes(data) {
            var shown = open(data.mode)
            compare(shown.dialog.title, data.title)
            tryVerify(function() { return child(shown.dialog, data.focused).activeFocus }, 2000, "the first field has the focus")
            var button = child(shown.dialog, "containerPassword.accept")
            compare(button.text, data.button)
            verify(!button.enabled)
            compare(child(shown.dialog, "containerPassword.current").visible, data.current)
            compare(child(shown.dialog, "containerPassword.newPassword").visible, data.fresh)
            compare(child(shown.dialog, "containerPassword.confirmation").visible, data.fresh)
            // The requirements show once a new password field has the focus.
            compare(child(shown.dialog, "containerPassword.requirements").visible, data.tag === "set")
        }

        // Each field's text is typed and ended with Enter: every Enter but the last moves on, the
        // last accepts.
        function test_enterMovesOnThenAccepts_data() {
            return [
                { tag: "set", mode: ContainerPasswordDialog.SetPassword, texts: ["Abcde1", "Abcde1"],
                  fields: ["containerPassword.newPassword", "containerPassword.confirmation"],
                  call: ["setPassword", "Abcde1"] },
                { tag: "remove", mode: ContainerPasswordDialog.UnsetPassword, texts: ["Old1pass"],
                  fields: ["containerPassword.current"], call: ["unsetPassword", "Old1pass"] },
                { tag: "change", mode: ContainerPasswordDialog.ChangePassword, texts: ["Old1pass", "New1pass", "New1pass"],
                  fields: ["containerPassword.current", "containerPassword.newPassword", "containerPassword.confirmation"],
                  call: ["changePassword", "Old1pass", "New1pass"] }
            ]
        }
        function test_enterMovesOnThenAccepts(data) {
            var shown = open(data.mode)
            for (var i = 0; i < data.texts.length; ++i) {
                tryVerify(function() { return child(shown.dialog, data.fields[i]).activeFocus }, 2000, data.fields[i])
                type(data.texts[i])
                keyClick(Qt.Key_Return)
            }
            compare(shown.presenter.calls, [data.call])
            // A second Enter while the presenter works sends nothing more.
            shown.presenter.busy = true
            keyClick(Qt.Key_Enter)
            compare(shown.presenter.calls.length, 1)
        }

        function test_unacceptableInputIsNotSent_data() {
            return [
                { tag: "confirmation differs", password: "Abcde1", confirmation: "Abcde2", hint: true },
                { tag: "five characters", password: "Abcd1", confirmation: "Abcd1", hint: false },
                { tag: "33 characters", password: "Abcdefghij1abcdefghij1abcdefghij1",
                  confirmation: "Abcdefghij1abcdefghij1abcdefghij1", hint: false },
                { tag: "letters only", password: "Abcdefg", confirmation: "Abcdefg", hint: false }
            ]
        }
        function test_unacceptableInputIsNotSent(data) {
            var shown = open(ContainerPasswordDialog.SetPassword)
            tryVerify(function() { return child(shown.dialog, "containerPassword.newPassword").activeFocus })
            type(data.password)
            keyClick(Qt.Key_Return)
            type(data.confirmation)
            keyClick(Qt.Key_Return)
            compare(shown.presenter.calls, [])
            verify(!child(shown.dialog, "containerPassword.accept").enabled)
            compare(child(shown.dialog, "containerPassword.confirmationHint").visible, data.hint)
            compare(child(shown.dialog, "containerPassword.confirmation").wrong, data.hint)
            compare(child(shown.dialog, "containerPassword.confirmation").matched, !data.hint)
        }

        function test_aRefusedCurrentPasswordIsHintedUntilEdited() {
            var shown = open(ContainerPasswordDialog.ChangePassword)
            var current = child(shown.dialog, "containerPassword.current")
            tryVerify(function() { return current.activeFocus })
            type("Wrong1")
            keyClick(Qt.Key_Return)
            verify(!current.activeFocus)
            shown.presenter.currentPasswordInvalid()
            verify(current.activeFocus)
            verify(child(shown.dialog, "containerPassword.currentHint").visible)
            compare(child(shown.dialog, "containerPassword.currentHint").text, "Incorrect password")
            keyClick("x")
            verify(!child(shown.dialog, "containerPassword.currentHint").visible)
        }

        function test_answers_data() {
            return [
                { tag: "set", mode: ContainerPasswordDialog.SetPassword, answer: "passwordSet",
                  toast: "Password updated", gone: true },
                { tag: "changed", mode: ContainerPasswordDialog.ChangePassword, answer: "passwordSet",
                  toast: "Password updated", gone: true },
                { tag: "removed", mode: ContainerPasswordDialog.UnsetPassword, answer: "passwordUnset",
                  toast: "Password removed", gone: true },
                { tag: "an empty new password", mode: ContainerPasswordDialog.SetPassword,
                  answer: "newPasswordInvalid", toast: "Unable to set password", gone: true },
                { tag: "a change the container failed", mode: ContainerPasswordDialog.ChangePassword,
                  answer: "passwordChangeFailed", toast: "Unable to change password", gone: false },
                { tag: "unset seen by the set mode", mode: ContainerPasswordDialog.SetPassword,
                  answer: "passwordUnset", toast: "", gone: false }
            ]
        }
        function test_answers(data) {
            var shown = open(data.mode)
            var field = child(shown.dialog, data.mode === ContainerPasswordDialog.SetPassword
                                            ? "containerPassword.newPassword" : "containerPassword.current")
            tryVerify(function() { return field.activeFocus })
            type("Abcde1")
            shown.presenter[data.answer]()
            compare(shown.toasts.count, data.toast === "" ? 0 : 1)
            if (data.toast !== "")
                compare(shown.toasts.signalArguments[0][0], data.toast)
            compare(DialogStack.level, data.gone ? 0 : 1)
            // A dialog that is done keeps no password in its fields.
            if (data.gone)
                compare(field.text, "")
        }

        // The options that need the container show once it is ready, after the dialog opened:
        // the dialog grows to hold them (and the run's gate fails on a binding loop it printed).
        function test_theOptionsOfAContainerThatGetsReadyFit() {
            var presenter = createTemporaryObject(presenterComponent, root, { ready: false })
            var profile = createTemporaryObject(profileComponent, root, { credentialType: ProfilePresenter.Phone })
            var security = DialogStack.push("qrc:/qml/Settings/SecurityOptionsDialog.qml",
                                            { presenter: presenter, profile: profile })
            tryCompare(security, "opened", true)
            var hint = child(security, "securityOptions.notProtected")
            verify(!hint.visible)
            presenter.ready = true
            verify(hint.visible)
            // Laid out for the next frame.
            waitForRendering(security.contentItem)
            tryVerify(function() { return security.contentItem.height >= security.contentItem.implicitHeight
                                          && hint.mapToItem(security.contentItem, 0, hint.height).y
                                             <= security.contentItem.height })
        }

        // Once a password is set, the security options offer to change it and to remove it, and the
        // dialog grows to hold the row it brought while it lay under the password dialog.
        function test_aSetPasswordIsChangedFromTheSecurityOptions() {
            var presenter = createTemporaryObject(presenterComponent, root)
            var profile = createTemporaryObject(profileComponent, root)
            var security = DialogStack.push("qrc:/qml/Settings/SecurityOptionsDialog.qml",
                                            { presenter: presenter, profile: profile })
            tryCompare(security, "opened", true)
            var change = child(security, "securityOptions.changeContainerPassword")
            verify(!change.visible)
            mouseClick(child(security, "securityOptions.protectByPassword"))
            tryCompare(DialogStack, "level", 2)
            compare(DialogStack.currentStackableDialog.mode, ContainerPasswordDialog.SetPassword)
            presenter.hasPassword = true
            presenter.passwordSet()
            tryCompare(DialogStack, "level", 1)
            tryCompare(security, "opened", true)
            verify(change.visible)
            var bottom = change.mapToItem(security.contentItem, 0, change.height).y
            verify(security.contentItem.height >= security.contentItem.implicitHeight,
                   "the rows fit: " + security.contentItem.height + " for " + security.contentItem.implicitHeight)
            verify(bottom <= security.contentItem.height)

            mouseClick(change)
            tryCompare(DialogStack, "level", 2)
            var dialog = DialogStack.currentStackableDialog
            compare(dialog.mode, ContainerPasswordDialog.ChangePassword)
            compare(dialog.title, "Change container password")
            compare(dialog.presenter, presenter)
            dialog.goBack()
            tryCompare(DialogStack, "level", 1)
            mouseClick(child(security, "securityOptions.protectByPassword"))
            tryCompare(DialogStack, "level", 2)
            compare(DialogStack.currentStackableDialog.mode, ContainerPasswordDialog.UnsetPassword)
        }

        function test_requirements_data() {
            return [
                { tag: "5 characters", password: "Abcd1", met: [false, true, true, true] },
                { tag: "6 characters", password: "Abcde1", met: [true, true, true, true] },
                { tag: "32 characters", password: "Abcdefghij1abcdefghij1abcdefghij", met: [true, true, true, true] },
                { tag: "33 characters", password: "Abcdefghij1abcdefghij1abcdefghijk", met: [false, true, true, true] },
                { tag: "no uppercase", password: "abcde1", met: [true, false, true, true] },
                { tag: "no lowercase", password: "ABCDE1", met: [true, true, false, true] },
                { tag: "letters only", password: "Abcdef", met: [true, true, true, false] },
                { tag: "a special character", password: "Abcde!", met: [true, true, true, true] },
                { tag: "letters outside ASCII", password: "ЖжЖ1ab", met: [true, true, true, true] },
                { tag: "Greek letters only", password: "ΣσΣσΣσ", met: [true, true, true, false] },
                { tag: "a blank", password: "Abcd ef", met: [true, true, true, true] },
                { tag: "empty", password: "", met: [false, false, false, false] }
            ]
        }
        function test_requirements(data) {
            var list = createTemporaryObject(requirementsComponent, root, { password: data.password, rowPrefix: "rule" })
            for (var i = 0; i < data.met.length; ++i) {
                compare(child(list, "rule" + i).acceptable, data.met[i], "rule " + i)
                // Nothing typed is judged neither way: the rules are only listed.
                compare(child(list, "rule" + i).neutral, data.password === "", "rule " + i)
            }
            compare(list.acceptable, data.met.every(function(met) { return met }))
        }

        // Any other refusal of the unlock is told in the model's own words.
        function test_unlockTellsAnotherFailureInTheModelsWords() {
            var model = createTemporaryObject(modelComponent, root)
            var view = createTemporaryObject(unlockComponent, root, { model: model })
            view.forceActiveFocus()
            tryVerify(function() { return child(view, "openContainer.password").activeFocus })
            type("Some1pass")
            keyClick(Qt.Key_Return)
            model.errorMessage = "Unknown container error"
            compare(child(view, "openContainer.wrongText").text, "Unknown container error")
        }

        function test_unlockSendsATextOnceAndDropsTheHighlightOnAKeystroke() {
            var model = createTemporaryObject(modelComponent, root)
            var view = createTemporaryObject(unlockComponent, root, { model: model })
            view.forceActiveFocus()
            var field = child(view, "openContainer.password")
            var unlock = child(view, "openContainer.unlock")
            tryVerify(function() { return field.activeFocus }, 2000, "the field takes the focus")
            verify(!unlock.enabled)
            keyClick(Qt.Key_Return)
            compare(model.sent, [], "nothing is sent for an empty field")
            type("Wrong1")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            mouseClick(unlock)
            compare(model.sent, ["Wrong1"])
            model.passwordRefused = true
            model.errorMessage = "Invalid container password"
            verify(child(view, "openContainer.wrongHighlight").visible)
            // The refusal in words, and the text kept to be corrected.
            verify(child(view, "openContainer.wrongText").visible)
            compare(child(view, "openContainer.wrongText").text, "Incorrect password")
            compare(field.text, "Wrong1")
            keyClick("x")
            verify(!child(view, "openContainer.wrongHighlight").visible)
            verify(!child(view, "openContainer.wrongText").visible)
            keyClick(Qt.Key_Backspace)
            mouseClick(unlock)
            compare(model.sent, ["Wrong1", "Wrong1"], "an edited text is sent again, even when it ends the same")
            verify(!child(view, "openContainer.wrongHighlight").visible)
        }
    }
}
