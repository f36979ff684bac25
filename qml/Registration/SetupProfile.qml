import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0

// The name other people see. The avatar keeps the placeholder for now.
RegistrationPage {
    id: page
    objectName: "registration.setupProfile"
    property url avatarUrl: ""
    signal submitProfile(string displayName, url avatarUrl)

    InputValidator { id: check; format: InputValidator.DisplayName; inputText: name.text }
    readonly property bool canSubmit: !busy && name.text.length > 0 && check.result === InputValidator.Ok
    function trySubmit() { if (canSubmit) submitProfile(name.text, avatarUrl) }
    onSubmit: trySubmit()
    onActivate: name.forceActiveFocus()

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        TextField {
            id: name
            objectName: "registration.setupProfile.name"
            Layout.fillWidth: true
            maximumLength: 250
            placeholderText: qsTr("Name")
            onAccepted: page.trySubmit()
        }
        HintText { text: qsTr("This name will be visible to chat participants") }
        Button {
            objectName: "registration.setupProfile.next"
            Layout.fillWidth: true
            text: qsTr("Next")
            enabled: page.canSubmit
            onClicked: page.trySubmit()
        }
    }
}
