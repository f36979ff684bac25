import QtQuick 2.12

// The country calling codes the phone field offers, with the national number's length.
ListModel {
    readonly property int countryRoleIndex: 1
    readonly property int codeRoleIndex: 2

    ListElement { code: "+61"; country: qsTr("Australia"); length: 10 }
    ListElement { code: "+43"; country: qsTr("Austria"); length: 10 }
    ListElement { code: "+375"; country: qsTr("Belarus"); length: 10 }
    ListElement { code: "+32"; country: qsTr("Belgium"); length: 10 }
    ListElement { code: "+55"; country: qsTr("Brazil"); length: 10 }
    ListElement { code: "+1"; country: qsTr("Canada"); length: 10 }
    ListElement { code: "+86"; country: qsTr("China"); length: 10 }
    ListElement { code: "+358"; country: qsTr("Finland"); length: 10 }
    ListElement { code: "+33"; country: qsTr("France"); length: 10 }
    ListElement { code: "+49"; country: qsTr("Germany"); length: 11 }
    ListElement { code: "+31"; country: qsTr("Netherlands"); length: 9 }
    ListElement { code: "+7"; country: qsTr("Russia"); length: 10 }
    ListElement { code: "+34"; country: qsTr("Spain"); length: 9 }
    ListElement { code: "+44"; country: qsTr("United Kingdom"); length: 10 }
}
