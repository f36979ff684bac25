import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The country code and the digits of a phone number; valid with more than 6 and at most 15 digits.
RowLayout {
    id: input
    property string prefix: "registration"
    property string countryCode: (typeof ClientProperties !== "undefined" && ClientProperties
                                  && ClientProperties.defaultCountryCode) || "+"
    property alias digits: field.text
    readonly property bool valid: digits.length > 6 && digits.length <= 15
    // The number as the service takes it: the code followed directly by the digits.
    readonly property string number: countryCode + digits
    // As the confirmation shows it: a blank between, unless the code is only "+".
    readonly property string shown: countryCode === "+" ? countryCode + digits : countryCode + " " + digits
    signal accepted()

    function focusField() { field.forceActiveFocus() }

    Button {
        objectName: input.prefix + ".countryCode"
        text: input.countryCode
        onClicked: countries.open()
        CountryCodePopup {
            id: countries
            y: parent.height
            onCodeSelected: { input.countryCode = code; close(); field.forceActiveFocus() }
        }
    }
    TextField {
        id: field
        objectName: input.prefix + ".phone"
        Layout.fillWidth: true
        maximumLength: 14
        validator: RegExpValidator { regExp: /[0-9]*/ }
        placeholderText: qsTr("Phone number")
        onAccepted: input.accepted()
    }
}
