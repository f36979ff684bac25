import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The password of a new account, typed twice, with its four requirements.
RegistrationPage {
    id: page
    objectName: "registration.signUpPassword"
    property string username
    signal signUp(string username, string password)
    signal goBack()

    readonly property string value: password.text
    InputValidator { id: rules }
    readonly property var requirements: [
        { text: qsTr("6-32 characters"), met: value.length >= 6 && value.length <= 32 },
        { text: qsTr("At least one uppercase letter"), met: rules.containsExpression(value, "\\p{Lu}") },
        { text: qsTr("At least one lowercase letter"), met: rules.containsExpression(value, "\\p{Ll}") },
        { text: qsTr("At least one digit or a special character"),
          met: rules.containsExpression(value, "\\P{L}") }
    ]
    readonly property bool requirementsMet: requirements.every(function(r) { return r.met })
    readonly property bool canSubmit: !busy && requirementsMet && password.text === confirmation.text
    function trySubmit() { if (canSubmit) signUp(username, password.text) }
    onSubmit: trySubmit()
    onActivate: password.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.normalPadding
        PageHeader {
            prefix: "registration.signUpPassword"
            Layout.fillWidth: true
            title: qsTr("New account")
            onBack: page.goBack()
        }
        TextField {
            id: password
            objectName: "registration.signUpPassword.password"
            Layout.fillWidth: true
            maximumLength: 32
            echoMode: TextInput.Password
            placeholderText: qsTr("New password")
            onAccepted: confirmation.forceActiveFocus()
        }
        ColumnLayout {
            objectName: "registration.signUpPassword.requirements"
            visible: password.activeFocus || confirmation.activeFocus || password.text.length > 0
                     || confirmation.text.length > 0
            NormalText { text: qsTr("The password requirements:") }
            Repeater {
                model: page.requirements
                NormalText {
                    objectName: "registration.signUpPassword.requirement" + index
                    property bool met: modelData.met
                    text: (met ? "\u2713 " : "\u2022 ") + modelData.text
                    color: met ? Style.mainThemeColor : Style.secondaryTextColor
                }
            }
        }
        TextField {
            id: confirmation
            objectName: "registration.signUpPassword.confirmation"
            Layout.fillWidth: true
            maximumLength: 32
            echoMode: TextInput.Password
            placeholderText: qsTr("Confirm the password")
            onAccepted: page.trySubmit()
        }
        NormalText {
            objectName: "registration.signUpPassword.mismatch"
            visible: confirmation.text.length > 0 && confirmation.text !== password.text
            text: qsTr("The passwords differ")
            color: Style.secondaryTextColor
        }
        Button {
            objectName: "registration.signUpPassword.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
    }
}
