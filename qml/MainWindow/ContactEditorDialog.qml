import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "../ChatCreation"

// Edits a contact's display name and company, and for the user's own contact the avatar too.
// "Save" is enabled for a change with an acceptable name while online, and goes step by step: the
// avatar (uploaded or deleted) when it changed, then the names when either changed, then for the
// own contact the publication of the profile. The editor closes with "The changes are saved" once
// the last step is confirmed; a failed step says so and keeps the editor open. Leaving with unsaved
// changes asks first. Items carry objectNames "contactEditor.<item>".
EditorDialog {
    id: dialog
    objectName: "contactEditor.dialog"
    objectPrefix: "contactEditor"

    property var contactId: 0
    // Presenters of their own unless a test gives stand-ins.
    property var contact: ContactDetailsPresenter { contactId: dialog.contactId }
    property var profile: ProfilePresenter
    readonly property bool ownContact: String(contact.selfContactId) === String(contactId)
    readonly property string savedName: contact.displayName || ""
    readonly property string savedCompany: contact.detailsInfo ? (contact.detailsInfo.companyName || "") : ""
    readonly property url savedAvatar: contact.avatarUrl && contact.avatarUrl.toString() !== "" ? contact.avatarUrl
                                                                                                 : picker.placeholderUrl
    readonly property bool online: !profile || profile.connectionStatus === undefined
                                   || profile.connectionStatus === ProfilePresenter.Online
    readonly property bool namesChanged: nameInput.text !== savedName || companyField.text !== savedCompany
    readonly property bool avatarChanged: ownContact && picker.avatarUrl.toString() !== savedAvatar.toString()
    // The step under way: "", "avatar", "names" or "publish".
    property string step: ""
    property bool pendingNames: false
    readonly property alias nameInput: nameInput
    readonly property alias companyField: companyField
    readonly property alias avatarPicker: picker

    changed: namesChanged || avatarChanged
    canSave: changed && nameInput.nameAcceptable && online && step === ""
    busy: step !== ""

    // Nothing to edit for an id no contact has.
    function closeIfNotFound() {
        if (contact.notFound)
            Qt.callLater(dialog.closeNotFound)
    }
    // Later, so the window that pushed the dialog hears the toast.
    function closeNotFound() {
        showToast(qsTr("Contact not found"))
        reject()
    }
    Connections {
        target: dialog.contact
        ignoreUnknownSignals: true
        function onNotFoundChanged() { dialog.closeIfNotFound() }
    }
    Component.onCompleted: {
        // Nothing to edit without a contact.
        if (!/^0*[1-9][0-9]*$/.test(String(contactId))) {
            Qt.callLater(dialog.reject)
            return
        }
        closeIfNotFound()
        picker.avatarUrl = savedAvatar
        nameInput.text = savedName
        companyField.text = savedCompany
    }

    onSaveRequested: {
        pendingNames = namesChanged
        if (avatarChanged) {
            step = "avatar"
            if (picker.placeholderShown)
                contact.deleteContactAvatar()
            else
                contact.updateContactAvatar(picker.avatarUrl)
        } else {
            saveNames()
        }
    }
    function saveNames() {
        if (!pendingNames) {
            afterNames()
            return
        }
        pendingNames = false
        step = "names"
        contact.updateContactNameStrings(nameInput.text, companyField.text)
    }
    function afterNames() {
        if (ownContact) {
            step = "publish"
            contact.requestPublishMyContact()
        } else {
            finishSaving()
        }
    }
    function fail(text) {
        step = ""
        showToast(text)
    }
    function finishSaving() {
        step = ""
        // What was saved is no longer a change to ask about.
        picker.avatarUrl = savedAvatar
        saved()
    }

    Connections {
        target: dialog.contact
        ignoreUnknownSignals: true
        function onContactAvatarUploaded(result) {
            if (dialog.step !== "avatar")
                return
            if (result)
                dialog.saveNames()
            else
                dialog.fail(qsTr("Avatar upload failed!"))
        }
        function onContactAvatarDeleted() {
            if (dialog.step === "avatar")
                dialog.saveNames()
        }
        function onDisplayNameChanged() {
            if (dialog.step === "names")
                dialog.afterNames()
        }
        function onDisplayNameChangeError() {
            if (dialog.step === "names")
                dialog.fail(qsTr("Unable to update contact"))
        }
        function onContactPublished(result) {
            if (dialog.step !== "publish")
                return
            if (result)
                dialog.finishSaving()
            else
                dialog.fail(qsTr("Unable to update contact"))
        }
    }

    form: [
        ChatAvatarPicker {
            id: picker
            objectPrefix: "contactEditor"
            visible: dialog.ownContact
            Layout.alignment: Qt.AlignHCenter
            avatarText: nameInput.text
        },
        Avatar {
            objectName: "contactEditor.contactAvatar"
            visible: !dialog.ownContact
            Layout.alignment: Qt.AlignHCenter
            size: Avatar.Size.Big
            text: dialog.savedName
            url: dialog.contact.avatarUrl
        },
        DisplayNameInput {
            id: nameInput
            objectName: "contactEditor.name"
            Layout.fillWidth: true
            onSubmitted: dialog.save()
        },
        TextField {
            id: companyField
            objectName: "contactEditor.company"
            Layout.fillWidth: true
            placeholderText: qsTr("Company")
            onAccepted: dialog.save()
        }
    ]
}
