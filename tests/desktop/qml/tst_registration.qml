import QtQuick 2.12
import QtTest 1.2
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.target 1.0
import com.desktop.testing 1.0

// The registration wizard as the program compiles it, over a stand-in of the registration
// service: the pages' input rules, the calls they lead to, and the pages the service's answers
// lead to.
Item {
    id: root
    width: 1000
    height: 750

    Component {
        id: serviceComponent
        QtObject {
            property bool busy: false
            property int newCodeTimeout: -1
            property bool canRequestNewCode: false
            property bool authCodeAccepted: false
            property var calls: []
            // As the service answers an account that still needs a name: each activation asks for
            // the profile page again.
            property bool needsName: false
            signal phoneAuthCodeRequested()
            signal emailAuthCodeRequested()
            signal twoFARequested()
            signal profileSetupRequired()
            signal loginFree()
            signal loginTaken()
            signal errorOccurred(var errorDetails)
            function record(name, args) { calls.push({ name: name, args: Array.prototype.slice.call(args) }) }
            function activate() {
                record("activate", arguments)
                if (needsName)
                    profileSetupRequired()
            }
            function signIn(u, p) { record("signIn", arguments) }
            function signUp(u, p) { record("signUp", arguments) }
            function submitPhoneNumber(n) { record("submitPhoneNumber", arguments) }
            function submitPhoneCode(c) { record("submitPhoneCode", arguments) }
            function requestNewPhoneCode() { record("requestNewPhoneCode", arguments); return true }
            function submitEmail(e) { record("submitEmail", arguments) }
            function submitEmailCode(c) { record("submitEmailCode", arguments) }
            function requestNewEmailCode() { record("requestNewEmailCode", arguments); return true }
            function checkUsername(u) { record("checkUsername", arguments) }
            function submitProfile(n, a) { record("submitProfile", arguments) }
            function submitTwoFACode(c) { record("submitTwoFACode", arguments) }
            function raiseError(text) { record("raiseError", arguments); errorOccurred({ text: text }) }
            function count(name) {
                return calls.filter(function(call) { return call.name === name }).length
            }
            function last(name) {
                for (var i = calls.length - 1; i >= 0; --i)
                    if (calls[i].name === name) return calls[i].args
                return null
            }
        }
    }

    // The shipped feature set: registration and the three-way page on.
    QtObject {
        id: features
        function contains(feature) { return feature === Features.Registration || feature === Features.ThreeWayRegistration }
    }

    Component {
        id: loaderComponent
        Loader { anchors.fill: parent }
    }

    Component {
        id: setupContactComponent
        QtObject {
            property url avatarUrl: "image://avatars/own"
            property var uploads: []
            signal contactAvatarUploaded(bool result)
            function updateContactAvatar(url) { uploads.push(url.toString()) }
        }
    }
    TestCase {
        name: "Registration"
        when: windowShown

        function initTestCase() {
            QmlTestKit.installDesign()
            // The theme gives the controls' Style its colours.
            verify(Theme.hasDesign)
        }

        function makeView(service) {
            var loader = createTemporaryObject(loaderComponent, root)
            loader.setSource("qrc:/qml/Registration/RegistrationView.qml", { service: service, features: features })
            verify(loader.status === Loader.Ready, "the view loads without an error")
            loader.item.forceActiveFocus()
            return loader.item
        }

        function child(view, name) {
            var item = findChild(view, name)
            verify(item !== null, name)
            return item
        }

        function type(field, text) {
            field.forceActiveFocus()
            field.text = ""
            // The test's keyboard types ASCII only; other text goes in as a paste would.
            if (!/^[\x20-\x7e]*$/.test(text)) {
                field.insert(0, text)
                return
            }
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_focusActivatesTheServiceAndTheFirstPageIsThreeWay() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            verify(service.last("activate") !== null)
            compare(view.currentLoginPage, 0)
            compare(view.currentPage.objectName, "registration.threeWay")
        }

        function test_phoneDigitRules_data() {
            return [
                { tag: "six digits", digits: "555010", enabled: false },
                { tag: "seven digits", digits: "5550100", enabled: true },
                { tag: "letters are not taken", digits: "55a50b10", enabled: false },
                { tag: "fourteen at most", digits: "123456789012345678", enabled: true }
            ]
        }

        function test_phoneDigitRules(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            var phone = child(view, "registration.threeWay.phone")
            type(phone, data.digits)
            verify(phone.text.length <= 14)
            verify(/^[0-9]*$/.test(phone.text))
            compare(child(view, "registration.threeWay.start").enabled, data.enabled)
        }

        function test_phonePathAsksThenSubmitsAndShowsTheCodePage() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            type(child(view, "registration.threeWay.phone"), "5550100")
            mouseClick(child(view, "registration.threeWay.start"))
            var confirmation = child(view, "registration.confirmation")
            tryCompare(confirmation, "opened", true)
            verify(confirmation.text.indexOf("We will send a confirmation SMS code to\n") === 0)
            verify(confirmation.text.indexOf("5550100") > 0)
            compare(service.last("submitPhoneNumber"), null)
            confirmation.accept()
            var number = service.last("submitPhoneNumber")[0]
            verify(/^\+?[0-9]*5550100$/.test(number), number)

            service.newCodeTimeout = 65
            service.phoneAuthCodeRequested()
            compare(view.currentPage.objectName, "registration.enterCode")
            compare(view.currentPage.type, 0)
            compare(child(view, "registration.enterCode.newCode").text, "You can request a new code in 01:05")
            compare(child(view, "registration.enterCode.newCode").enabled, false)
            type(child(view, "registration.enterCode.code"), "1234")
            compare(child(view, "registration.enterCode.next").enabled, false)
            type(child(view, "registration.enterCode.code"), "12345")
            mouseClick(child(view, "registration.enterCode.next"))
            compare(service.last("submitPhoneCode")[0], "12345")
            service.newCodeTimeout = 0
            service.canRequestNewCode = true
            compare(child(view, "registration.enterCode.newCode").text, "Request new SMS code")
            mouseClick(child(view, "registration.enterCode.newCode"))
            verify(service.last("requestNewPhoneCode") !== null)
            mouseClick(child(view, "registration.enterCode.back"))
            compare(view.currentPage.objectName, "registration.threeWay")
        }

        // The code page names where the code went: the number or the address as it was submitted.
        function test_theCodePageSaysWhereTheCodeWent_data() {
            return [
                { tag: "phone", tab: 0, field: "registration.threeWay.phone", input: "5550100",
                  requested: "phoneAuthCodeRequested", submitted: "submitPhoneNumber",
                  text: "We have sent an SMS with the code to %1" },
                { tag: "email", tab: 1, field: "registration.threeWay.email", input: "bob@example.org",
                  requested: "emailAuthCodeRequested", submitted: "submitEmail",
                  text: "We have sent the code to %1" }
            ]
        }
        function test_theCodePageSaysWhereTheCodeWent(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            mouseClick(child(view, ["registration.threeWay.phoneType", "registration.threeWay.emailType"][data.tab]))
            type(child(view, data.field), data.input)
            mouseClick(child(view, "registration.threeWay.start"))
            var confirmation = child(view, "registration.confirmation")
            tryCompare(confirmation, "opened", true)
            confirmation.accept()
            var sent = service.last(data.submitted)[0]
            service[data.requested]()
            compare(view.currentPage.objectName, "registration.enterCode")
            var sentTo = child(view, "registration.enterCode.sentTo")
            verify(sentTo.visible)
            compare(sentTo.text, data.text.arg(sent))
            verify(sentTo.text.indexOf(data.input) > 0)
        }

        // An address that cannot be sent to says so; the start button stays off until it can.
        function test_anInvalidEmailSaysSo_data() {
            return [
                { tag: "no domain, Return", address: "bob@", key: Qt.Key_Return, refused: true },
                { tag: "no at sign, a pause", address: "bob.example.org", key: 0, refused: true },
                { tag: "valid, Return", address: "bob@example.org", key: Qt.Key_Return, refused: false }
            ]
        }
        function test_anInvalidEmailSaysSo(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            mouseClick(child(view, "registration.threeWay.emailType"))
            var field = child(view, "registration.threeWay.email")
            var refusal = child(view, "registration.threeWay.emailInvalid")
            type(field, data.address)
            // Not while the address is being typed.
            verify(!refusal.visible)
            if (data.key !== 0)
                keyClick(data.key)
            if (data.refused) {
                tryCompare(refusal, "visible", true, 3000)
                compare(refusal.text, "Invalid email address")
                verify(!child(view, "registration.threeWay.start").enabled)
                // Mended, it says nothing more.
                type(field, "bob@example.org")
                verify(!refusal.visible)
                verify(child(view, "registration.threeWay.start").enabled)
            } else {
                tryCompare(child(view, "registration.confirmation"), "opened", true)
                wait(1100)
                verify(!refusal.visible)
            }
        }

        // The title of a page with a back button sits in the middle of the page.
        function test_pageTitlesAreCentred_data() {
            return [
                { tag: "new account", role: 6, page: "registration.enterUsername" },
                { tag: "log in", role: 8, page: "registration.signInPassword" }
            ]
        }
        function test_pageTitlesAreCentred(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            view.show(data.role)
            compare(view.currentPage.objectName, data.page)
            waitForRendering(view)
            var back = child(view, data.page + ".back")
            var title = null
            var row = back.parent
            for (var i = 0; i < row.children.length; ++i) {
                if (row.children[i].horizontalAlignment === Text.AlignHCenter)
                    title = row.children[i]
            }
            verify(title !== null)
            var titleCentre = title.mapToItem(view, title.width / 2, 0).x
            var rowCentre = row.mapToItem(view, row.width / 2, 0).x
            verify(Math.abs(titleCentre - rowCentre) <= 1, "title centre " + titleCentre + ", row centre " + rowCentre)
        }

        function test_newLoginPathToSignUpAndProfile() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            mouseClick(child(view, "registration.threeWay.loginType"))
            mouseClick(child(view, "registration.threeWay.newAccount"))
            compare(view.currentPage.objectName, "registration.enterUsername")
            type(child(view, "registration.enterUsername.login"), "newuser1")
            mouseClick(child(view, "registration.enterUsername.next"))
            compare(service.last("checkUsername")[0], "newuser1")
            compare(view.username, "newuser1")

            // A taken login on the new-login page stays there with the error box.
            service.loginTaken()
            compare(service.last("raiseError")[0], "This login already exists. Try again.")
            var errorBox = child(view, "registration.errorBox")
            tryCompare(errorBox, "opened", true)
            compare(errorBox.description, "This login already exists. Try again.")
            errorBox.accept()
            compare(view.currentPage.objectName, "registration.enterUsername")

            service.loginFree()
            compare(view.currentPage.objectName, "registration.signUpPassword")
            compare(view.currentPage.username, "newuser1")
            type(child(view, "registration.signUpPassword.password"), "Secret1")
            type(child(view, "registration.signUpPassword.confirmation"), "Secret1")
            mouseClick(child(view, "registration.signUpPassword.next"))
            compare(service.last("signUp"), ["newuser1", "Secret1"])

            service.profileSetupRequired()
            compare(view.currentPage.objectName, "registration.setupProfile")
            compare(child(view, "registration.setupProfile.next").enabled, false)
            type(child(view, "registration.setupProfile.name"), "Alice")
            mouseClick(child(view, "registration.setupProfile.next"))
            compare(service.last("submitProfile")[0], "Alice")
        }

        function test_passwordRequirements_data() {
            return [
                { tag: "all four", password: "Secret1", met: [true, true, true, true] },
                { tag: "too short", password: "Se1", met: [false, true, true, true] },
                { tag: "no upper-case", password: "secret1", met: [true, false, true, true] },
                { tag: "no lower-case", password: "SECRET1", met: [true, true, false, true] },
                { tag: "letters only", password: "Secrets", met: [true, true, true, false] },
                { tag: "a sign counts", password: "Secret!", met: [true, true, true, true] },
                { tag: "non-latin letters", password: "Пароль", met: [true, true, true, false] }
            ]
        }

        function test_passwordRequirements(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            view.username = "someone"
            view.show(9)
            type(child(view, "registration.signUpPassword.password"), data.password)
            for (var i = 0; i < 4; ++i)
                compare(child(view, "registration.signUpPassword.requirement" + i).met, data.met[i], "requirement " + i)
            var all = data.met.every(function(m) { return m })
            type(child(view, "registration.signUpPassword.confirmation"), data.password)
            compare(child(view, "registration.signUpPassword.next").enabled, all)
            type(child(view, "registration.signUpPassword.confirmation"), data.password + "x")
            compare(child(view, "registration.signUpPassword.next").enabled, false)
        }

        function test_existingLoginSignsIn() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            mouseClick(child(view, "registration.threeWay.loginType"))
            type(child(view, "registration.threeWay.login"), "alice")
            mouseClick(child(view, "registration.threeWay.start"))
            compare(service.last("checkUsername")[0], "alice")
            service.loginTaken()
            compare(view.currentPage.objectName, "registration.signInPassword")
            type(child(view, "registration.signInPassword.password"), "pw")
            mouseClick(child(view, "registration.signInPassword.next"))
            compare(service.last("signIn"), ["alice", "pw"])
            // A free login from another page asks first.
            service.loginFree()
            tryCompare(child(view, "registration.confirmation"), "opened", true)
            child(view, "registration.confirmation").accept()
            compare(view.currentPage.objectName, "registration.enterUsername")
        }

        function test_methodTabShowsWhichIsSelected_data() {
            return [
                { tag: "Phone", tab: 0, input: "registration.threeWay.phone" },
                { tag: "Email", tab: 1, input: "registration.threeWay.email" },
                { tag: "Login", tab: 2, input: "registration.threeWay.login" }
            ]
        }

        // The selected tab wears the full colour and the others a light face, whether the
        // pointer is on it or not; the three share the row equally with a gap between, and the
        // column under them stays where it was.
        function test_methodTabShowsWhichIsSelected(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            var names = ["registration.threeWay.phoneType", "registration.threeWay.emailType",
                         "registration.threeWay.loginType"]
            var tabs = names.map(function(name) { return child(view, name) })
            var start = child(view, "registration.threeWay.start")
            var startY = start.mapToItem(view, 0, 0).y
            mouseClick(tabs[data.tab])
            mouseMove(view, 1, 1)
            tryCompare(tabs[data.tab], "hovered", false)
            compare(view.currentPage.type, data.tab)
            verify(child(view, data.input).visible, "the tab's input shows")
            for (var i = 0; i < tabs.length; ++i) {
                compare(tabs[i].checked, i === data.tab, names[i])
                var face = findChild(tabs[i], "button.background")
                var expected = i === data.tab ? Style.buttonColor : Style.buttonUncheckedColor
                tryVerify(function() { return Qt.colorEqual(face.color, expected) }, 2000, names[i] + "'s face")
                verify(Math.abs(tabs[i].width - tabs[0].width) <= 1, names[i] + " is as wide as the first")
            }
            verify(!Qt.colorEqual(Style.buttonColor, Style.buttonUncheckedColor), "the two faces differ")
            verify(tabs[1].x - (tabs[0].x + tabs[0].width) > 0, "a gap after Phone")
            verify(tabs[2].x - (tabs[1].x + tabs[1].width) > 0, "a gap after Email")
            compare(start.mapToItem(view, 0, 0).y, startY, "the column stays in place")
        }

        function test_returnUnderAnOpenErrorBoxStaysInTheBox_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter }
            ]
        }

        // "This login already exists" opens over the new-login field: the key closes the box and
        // never submits the field again; once the box is gone the field takes the key as before.
        function test_returnUnderAnOpenErrorBoxStaysInTheBox(data) {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            mouseClick(child(view, "registration.threeWay.loginType"))
            mouseClick(child(view, "registration.threeWay.newAccount"))
            var field = child(view, "registration.enterUsername.login")
            type(field, "alice")
            keyClick(data.key)
            compare(service.count("checkUsername"), 1)
            service.loginTaken()
            var errorBox = child(view, "registration.errorBox")
            tryCompare(errorBox, "opened", true)
            compare(errorBox.description, "This login already exists. Try again.")
            keyClick(data.key)
            tryCompare(errorBox, "visible", false)
            compare(service.count("checkUsername"), 1, "the key stayed in the box")
            compare(view.currentPage.objectName, "registration.enterUsername")
            tryCompare(field, "activeFocus", true)
            keyClick(data.key)
            compare(service.count("checkUsername"), 2)
        }

        // The code page: no way back, Next and Enter submit six digits only and not while busy; an
        // error leaves the page as it was.
        function test_twoFACodePage() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            service.twoFARequested()
            compare(view.currentPage.objectName, "registration.enterTwoFACode")
            compare(findChild(view, "registration.enterTwoFACode.back").visible, false)
            var field = child(view, "registration.enterTwoFACode.code.field")
            verify(field.activeFocus)
            var next = child(view, "registration.enterTwoFACode.next")
            type(field, "12345")
            compare(next.enabled, false)
            keyClick(Qt.Key_Return)
            compare(service.count("submitTwoFACode"), 0)
            keyClick("6")
            compare(next.enabled, true)
            mouseClick(next)
            compare(service.last("submitTwoFACode"), ["123456"])
            keyClick(Qt.Key_Return)
            compare(service.count("submitTwoFACode"), 2)

            service.busy = true
            compare(next.enabled, false)
            keyClick(Qt.Key_Return)
            compare(service.count("submitTwoFACode"), 2)
            service.busy = false

            service.raiseError("Invalid code. Try again.")
            var errorBox = child(view, "registration.errorBox")
            tryCompare(errorBox, "opened", true)
            errorBox.close()
            tryCompare(errorBox, "opened", false)
            compare(view.currentPage.objectName, "registration.enterTwoFACode")
            tryCompare(field, "activeFocus", true)
            compare(next.enabled, true)
        }

        // A build with the outside sign-in switched on gets a page, not a load error.
        function test_externalWebAuthPageLoads() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            view.show(1)
            compare(view.currentPage.objectName, "registration.externalWebAuth")
        }

        function test_busyDisablesAndAnEmptyErrorReadsUnknown() {
            var service = createTemporaryObject(serviceComponent, root)
            var view = makeView(service)
            type(child(view, "registration.threeWay.phone"), "5550100")
            service.busy = true
            compare(view.currentPage.busy, true)
            compare(child(view, "registration.threeWay.start").enabled, false)
            service.errorOccurred({ text: "" })
            tryCompare(child(view, "registration.errorBox"), "opened", true)
            compare(child(view, "registration.errorBox").description, "Unknown error")
        }
    
        // The avatar's menu and file dialog take the focus from the view; when it comes back the
        // service asks for the profile page again, and the page shown stays: the dialog it opened,
        // the name typed and the file chosen are not lost with a new page.
        function test_profilePageStaysWhenTheViewTakesTheFocusBack() {
            var service = createTemporaryObject(serviceComponent, root)
            service.needsName = true
            var view = makeView(service)
            service.profileSetupRequired()
            var page = view.currentPage
            compare(page.objectName, "registration.setupProfile")
            var contact = createTemporaryObject(setupContactComponent, root)
            page.contact = contact
            type(child(view, "registration.setupProfile.name"), "Ali")
            var activations = service.count("activate")
            var menu = page.avatarPicker.menu
            menu.open()
            tryCompare(menu, "opened", true)
            verify(!view.activeFocus)
            menu.close()
            tryCompare(menu, "visible", false)
            view.forceActiveFocus()
            verify(service.count("activate") > activations)
            compare(view.currentPage, page)
            // The chosen file is the account's avatar, and the name goes on from where it was.
            page.avatarPicker.fileDialog.file = "file:///tmp/me.png"
            page.avatarPicker.fileDialog.accepted()
            view.forceActiveFocus()
            compare(view.currentPage, page)
            compare(contact.uploads, ["file:///tmp/me.png"])
            keyClick("c")
            compare(child(view, "registration.setupProfile.name").text, "Alic")
            mouseClick(child(view, "registration.setupProfile.next"))
            compare(service.last("submitProfile")[0], "Alic")
        }

        // The profile page's avatar: the own contact's avatar first, a chosen file uploaded at once,
        // a refused upload taken back, and "Delete avatar" submitting the placeholder's URL.
        function test_setupProfileAvatar() {
            var contact = createTemporaryObject(setupContactComponent, root)
            var page = createTemporaryObject(Qt.createComponent("qrc:/qml/Registration/SetupProfile.qml"), root,
                                             { contact: contact })
            var picker = page.avatarPicker
            compare(page.avatarUrl.toString(), "image://avatars/own")
            verify(findChild(picker.menu, "registration.setupProfile.deleteAvatar").enabled)
            verify(picker.fileDialog.nameFilters.length > 0)
            picker.fileDialog.file = "file:///tmp/me.png"
            picker.fileDialog.accepted()
            compare(contact.uploads, ["file:///tmp/me.png"])
            compare(page.avatarUrl.toString(), "file:///tmp/me.png")
            contact.contactAvatarUploaded(false)
            compare(page.avatarUrl.toString(), "image://avatars/own")
            findChild(picker.menu, "registration.setupProfile.deleteAvatar").triggered()
            verify(picker.placeholderShown)
            var submitted = []
            page.submitProfile.connect(function(name, url) { submitted.push([name, url.toString()]) })
            findChild(page, "registration.setupProfile.name").text = "Alice"
            page.trySubmit()
            compare(submitted, [["Alice", picker.placeholderUrl.toString()]])
            // Nothing is deleted on the server.
            compare(contact.uploads, ["file:///tmp/me.png"])
        }
}
}
