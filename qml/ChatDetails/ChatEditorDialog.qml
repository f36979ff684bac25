import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "../ChatCreation"

// Renames a group or channel and changes or deletes its avatar, with the presenter of the details
// dialog that opened it. "Save" sends what differs from the chat (the avatar as an empty URL once
// it was deleted) while the name is acceptable, and waits for the chat to report the change;
// leaving with unsaved changes asks first. Items carry objectNames "chatEditor.<item>".
EditorDialog {
    id: dialog
    objectName: "chatEditor.dialog"
    objectPrefix: "chatEditor"

    property var presenter: null
    property bool saving: false
    // What the save waits for, so the dialog goes once both have come back.
    property bool awaitingName: false
    property bool awaitingAvatar: false
    readonly property url chatAvatar: presenter && presenter.chatAvatarUrl.toString() !== "" ? presenter.chatAvatarUrl
                                                                                           : picker.placeholderUrl
    readonly property bool nameChanged: presenter !== null && nameField.text !== presenter.chatName
    readonly property bool avatarChanged: picker.avatarUrl.toString() !== chatAvatar.toString()
    readonly property alias avatarPicker: picker
    readonly property alias nameField: nameField

    changed: nameChanged || avatarChanged
    canSave: changed && nameField.nameAcceptable && !saving
    busy: saving
    Component.onCompleted: {
        picker.avatarUrl = chatAvatar
        nameField.text = presenter ? presenter.chatName : ""
    }

    onSaveRequested: {
        var url = picker.placeholderShown ? "" : picker.avatarUrl
        saving = true
        awaitingName = nameChanged
        awaitingAvatar = avatarChanged
        if (nameChanged && avatarChanged)
            presenter.updateGroupNameAndAvatar(nameField.text, url)
        else if (avatarChanged)
            presenter.updateGroupAvatar(url)
        else
            presenter.updateGroupName(nameField.text)
    }
    function finishSaving() {
        saving = false
        saved()
    }

    Connections {
        target: dialog.presenter
        function onChatNameChanged() {
            dialog.awaitingName = false
            if (dialog.saving && !dialog.awaitingAvatar)
                dialog.finishSaving()
        }
        function onChatAvatarUrlChanged() {
            dialog.awaitingAvatar = false
            if (dialog.saving && !dialog.awaitingName)
                dialog.finishSaving()
        }
        function onChatUpdateError(errorMessage) {
            if (!dialog.saving)
                return
            dialog.saving = false
            dialog.showToast(errorMessage)
        }
    }

    form: [
        ChatAvatarPicker {
            id: picker
            objectPrefix: "chatEditor"
            Layout.alignment: Qt.AlignHCenter
            avatarText: nameField.text
        },
        GroupNameField {
            id: nameField
            objectName: "chatEditor.name"
            Layout.fillWidth: true
            onSubmitted: dialog.save()
        }
    ]
}
