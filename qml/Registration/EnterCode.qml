import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0

// The confirmation code from an SMS or an e-mail, and a new code once the countdown allows it.
RegistrationPage {
    id: page
    objectName: "registration.enterCode"

    enum Type { Phone = 0, Email = 1 }
    property int type: EnterCode.Phone
    // The number or the address the code went to, as it was submitted.
    property string destination
    // The registration service or a test's stand-in.
    property var service: null

    signal submitPhoneCode(string code)
    signal submitEmailCode(string code)
    signal requestNewPhoneCode()
    signal requestNewEmailCode()
    signal goBack()

    readonly property int timeout: service ? service.newCodeTimeout : 0
    readonly property bool canSubmit: !busy && /^[0-9]{5,8}$/.test(code.text)
                                      && !(service && service.authCodeAccepted)

    function twoDigits(value) { return (value < 10 ? "0" : "") + value }
    // "mm:ss" of the seconds left; the text of the new-code button.
    function newCodeText() {
        if (timeout !== 0)
            return qsTr("You can request a new code in %1:%2").arg(twoDigits(Math.floor(Math.max(timeout, 0) / 60)))
                                                                 .arg(twoDigits(Math.max(timeout, 0) % 60))
        return type === EnterCode.Phone ? qsTr("Request new SMS code") : qsTr("Resend activation code")
    }
    function trySubmit() {
        if (!canSubmit)
            return
        if (type === EnterCode.Phone) submitPhoneCode(code.text)
        else submitEmailCode(code.text)
    }
    onSubmit: trySubmit()
    onActivate: code.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        PageHeader {
            prefix: "registration.enterCode"
            Layout.fillWidth: true
            onBack: page.goBack()
        }
        NormalText {
            objectName: "registration.enterCode.sentTo"
            Layout.fillWidth: true
            visible: page.destination !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Style.secondaryTextColor
            text: page.type === EnterCode.Phone ? qsTr("We have sent an SMS with the code to %1").arg(page.destination)
                                                : qsTr("We have sent the code to %1").arg(page.destination)
        }
        TextField {
            id: code
            objectName: "registration.enterCode.code"
            Layout.fillWidth: true
            maximumLength: 8
            validator: RegExpValidator { regExp: /[0-9]*/ }
            placeholderText: page.type === EnterCode.Phone ? qsTr("Code from SMS") : qsTr("Code from email")
            onAccepted: page.trySubmit()
        }
        Button {
            objectName: "registration.enterCode.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
        TextButton {
            objectName: "registration.enterCode.newCode"
            Layout.alignment: Qt.AlignHCenter
            text: page.newCodeText()
            enabled: page.service ? page.service.canRequestNewCode : false
            onClicked: page.type === EnterCode.Phone ? page.requestNewPhoneCode() : page.requestNewEmailCode()
        }
    }
}
