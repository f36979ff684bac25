import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The sign-up and sign-in wizard: a stack of one page at a time. The pages collect and check the
// input; the view calls the registration service with it and turns the service's answers into
// the next page, a question or the error box. Its items carry objectNames "registration.<item>".
FocusScope {
    id: view
    objectName: "registration.view"

    enum LoginPageRole {
        ThreeWayRegistration, ExternalWebAuth, LoginByUsername, EnterPhone, EnterPhoneCode, EnterEmailCode,
        EnterUsername, EnterTwoFACode, SignInPassword, SignUpPassword, SetupProfile
    }

    // The application's singletons; a test gives stand-ins.
    property var service: typeof RegistrationService !== "undefined" ? RegistrationService : null
    property var features: typeof Features !== "undefined" ? Features : null

    function hasFeature(feature) { return features ? features.contains(feature) : false }

    // The login last given to a check, for the password pages.
    property string username
    // The phone number or the e-mail address last submitted, for the code page.
    property string codeDestination
    property int currentLoginPage: hasFeature(Features.ThreeWayRegistration)
                                   ? RegistrationView.ThreeWayRegistration
                                   : hasFeature(Features.ExternalWebAuth) ? RegistrationView.ExternalWebAuth
                                                                                : RegistrationView.LoginByUsername
    readonly property alias currentPage: stack.currentItem

    readonly property var files: ["ThreeWayRegistration.qml", "ExternalWebAuth.qml", "LoginByUsername.qml",
        "EnterPhone.qml", "EnterCode.qml", "EnterCode.qml", "EnterUsername.qml", "EnterTwoFACode.qml",
        "SignInPassword.qml", "SignUpPassword.qml", "SetupProfile.qml"]

    function firstRole() {
        if (hasFeature(Features.Registration))
            return hasFeature(Features.ThreeWayRegistration) ? RegistrationView.ThreeWayRegistration
                                                                   : RegistrationView.EnterPhone
        return RegistrationView.LoginByUsername
    }

    function propertiesOf(role) {
        var properties = { service: view.service }
        if (role === RegistrationView.EnterPhoneCode || role === RegistrationView.EnterEmailCode) {
            properties.type = role === RegistrationView.EnterPhoneCode ? 0 : 1
            properties.destination = view.codeDestination
        }
        if (role === RegistrationView.EnterUsername || role === RegistrationView.SignInPassword
                || role === RegistrationView.SignUpPassword)
            properties.username = view.username
        return properties
    }

    function show(role) {
        // The service names the page again whenever the view takes the focus back, after a menu or
        // a file dialog of the page: the page shown stays, with what was typed and the dialog open.
        if (role === currentLoginPage && stack.currentItem) {
            stack.currentItem.activate()
            return
        }
        currentLoginPage = role
        var page = stack.replace(null, Qt.resolvedUrl(files[role]), propertiesOf(role), StackView.Immediate)
        if (page) {
            page.busy = Qt.binding(function() { return view.service ? view.service.busy : false })
            wire(page)
            page.activate()
        }
    }

    // The page's signals to the service; a page has only some of them.
    function wire(page) {
        var s = view.service
        var calls = {
            signIn: function(u, p) { if (s) s.signIn(u, p) },
            signUp: function(u, p) { if (s) s.signUp(u, p) },
            submitPhoneNumber: function(n) { view.codeDestination = n; if (s) s.submitPhoneNumber(n) },
            submitPhoneCode: function(c) { if (s) s.submitPhoneCode(c) },
            requestNewPhoneCode: function() { if (s) s.requestNewPhoneCode() },
            submitEmail: function(e) { view.codeDestination = e; if (s) s.submitEmail(e) },
            submitEmailCode: function(c) { if (s) s.submitEmailCode(c) },
            requestNewEmailCode: function() { if (s) s.requestNewEmailCode() },
            submitProfile: function(n, a) { if (s) s.submitProfile(n, a) },
            submitTwoFACode: function(c) { if (s) s.submitTwoFACode(c) },
            checkUsername: function(u) { view.username = u; if (s) s.checkUsername(u) },
            enterUsername: function() { view.show(RegistrationView.EnterUsername) },
            goBack: function() {
                view.show(view.hasFeature(Features.ThreeWayRegistration) ? RegistrationView.ThreeWayRegistration
                                                                               : RegistrationView.EnterPhone)
            },
            showDialog: function(text, callback) { view.ask(text, callback) }
        }
        for (var name in calls) {
            if (page[name] !== undefined && page[name].connect !== undefined)
                page[name].connect(calls[name])
        }
    }

    function ask(text, callback) {
        confirmation.text = text
        confirmation.callback = function(accepted) {
            if (accepted && callback)
                callback()
        }
        confirmation.open()
    }

    function showError(text) {
        errorBox.description = text ? text : qsTr("Unknown error")
        errorBox.open()
    }

    Connections {
        target: view.service
        ignoreUnknownSignals: true
        function onPhoneAuthCodeRequested() { view.show(RegistrationView.EnterPhoneCode) }
        function onEmailAuthCodeRequested() { view.show(RegistrationView.EnterEmailCode) }
        function onTwoFARequested() { view.show(RegistrationView.EnterTwoFACode) }
        function onProfileSetupRequired() { view.show(RegistrationView.SetupProfile) }
        function onLoginFree() {
            if (view.currentLoginPage === RegistrationView.EnterUsername)
                view.show(RegistrationView.SignUpPassword)
            else
                view.ask(qsTr("This login is not found, want to register a new account?"),
                         function() { view.show(RegistrationView.EnterUsername) })
        }
        function onLoginTaken() {
            if (view.currentLoginPage === RegistrationView.EnterUsername)
                view.service.raiseError(qsTr("This login already exists. Try again."))
            else
                view.show(RegistrationView.SignInPassword)
        }
        function onErrorOccurred(errorDetails) { view.showError(errorDetails ? errorDetails.text : "") }
    }

    onActiveFocusChanged: {
        if (!activeFocus)
            return
        if (service)
            service.activate()
        if (stack.currentItem)
            stack.currentItem.activate()
    }

    Component.onCompleted: show(firstRole())

    StackView {
        id: stack
        objectName: "registration.stack"
        anchors.fill: parent
        focus: true
    }

    // A dialog holds the keys while it is open; once it closes the page's field takes them again.
    function activateCurrentPage() {
        if (stack.currentItem)
            stack.currentItem.activate()
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "registration.confirmation"
        acceptText: qsTr("OK")
        onClosed: view.activateCurrentPage()
    }

    SimpleDialog {
        id: errorBox
        objectName: "registration.errorBox"
        title: qsTr("Error")
        onClosed: view.activateCurrentPage()
    }
}
