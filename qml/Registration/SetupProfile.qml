import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "../ChatCreation"

// The name other people see and the avatar: the own contact's avatar when it has one, else the
// placeholder. A click on the avatar changes it (uploaded at once) or puts the placeholder back;
// nothing is deleted on the server then, and the profile goes with the placeholder's URL.
RegistrationPage {
    id: page
    objectName: "registration.setupProfile"
    // The own contact's presenter unless a test gives a stand-in.
    property var contact: ContactDetailsPresenter { id: ownContact; contactId: ownContact.selfContactId }
    readonly property url avatarUrl: picker.avatarUrl
    readonly property alias avatarPicker: picker
    signal submitProfile(string displayName, url avatarUrl)

    InputValidator { id: check; format: InputValidator.DisplayName; inputText: name.text }
    readonly property bool canSubmit: !busy && name.text.length > 0 && check.result === InputValidator.Ok
    function trySubmit() { if (canSubmit) submitProfile(name.text, picker.avatarUrl) }
    onSubmit: trySubmit()
    onActivate: name.forceActiveFocus()

    // The own avatar once it is known, while the page still shows the placeholder.
    function takeOwnAvatar() {
        if (contact && contact.avatarUrl && contact.avatarUrl.toString() !== "" && picker.placeholderShown)
            picker.avatarUrl = contact.avatarUrl
    }
    Component.onCompleted: {
        picker.fileDialog.nameFilters = AppUtils.imagesFileFilter()
        takeOwnAvatar()
    }
    Connections {
        target: page.contact
        ignoreUnknownSignals: true
        function onAvatarUrlChanged() { page.takeOwnAvatar() }
        function onContactAvatarUploaded(result) {
            // A file the server refused is not shown as the avatar.
            if (!result) {
                picker.avatarUrl = picker.placeholderUrl
                page.takeOwnAvatar()
            }
        }
    }
    Connections {
        target: picker.fileDialog
        function onAccepted() {
            page.contact.updateContactAvatar(picker.avatarUrl)
        }
    }

    ColumnLayout {
        width: 380
        anchors.centerIn: parent
        spacing: Style.largePadding
        ChatAvatarPicker {
            id: picker
            objectPrefix: "registration.setupProfile"
            Layout.alignment: Qt.AlignHCenter
            avatarText: name.text
        }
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
