import QtQuick 2.12
import QtQuick.Layouts 1.12
import QtQuick.Templates 2.12 as T
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "../ChatCreation"

// Renames a group or channel and changes or deletes its avatar, with the presenter of the details
// dialog that opened it. "Save" sends what differs from the chat (the avatar as an empty URL once
// it was deleted) while the name is acceptable, and waits for the chat to report the change;
// leaving with unsaved changes asks first. Items carry objectNames "chatEditor.<item>".
StackableDialog {
    id: dialog
    objectName: "chatEditor.dialog"

    property var presenter: null
    property bool saving: false
    // What the save waits for, so the dialog goes once both have come back.
    property bool awaitingName: false
    property bool awaitingAvatar: false
    readonly property url chatAvatar: presenter && presenter.chatAvatarUrl.toString() !== "" ? presenter.chatAvatarUrl
                                                                                           : picker.placeholderUrl
    readonly property bool nameChanged: presenter !== null && nameField.text !== presenter.chatName
    readonly property bool avatarChanged: picker.avatarUrl.toString() !== chatAvatar.toString()
    readonly property bool changed: nameChanged || avatarChanged
    readonly property bool canSave: changed && nameField.nameAcceptable && !saving
    readonly property alias avatarPicker: picker
    readonly property alias nameField: nameField
    signal showToast(string text)

    title: qsTr("Edit")
    closePolicy: T.Popup.NoAutoClose
    Component.onCompleted: {
        picker.avatarUrl = chatAvatar
        nameField.text = presenter ? presenter.chatName : ""
    }

    function save() {
        if (!canSave)
            return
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
    // Back, or away altogether, once unsaved changes are given up.
    function leave(all) {
        if (!changed || saving) {
            finish(all)
            return
        }
        quitConfirmation.leaveAll = all
        quitConfirmation.open()
    }
    function finish(all) {
        if (all || !canGoBack)
            reject()
        else
            goBack()
    }

    closeEventHandler: function () { dialog.leave(true) }
    goBackEventHandler: function () { dialog.leave(false) }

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
    function finishSaving() {
        saving = false
        showToast(qsTr("The changes are saved"))
        finish(false)
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding
        Keys.onEscapePressed: dialog.leave(false)

        ChatAvatarPicker {
            id: picker
            objectPrefix: "chatEditor"
            Layout.alignment: Qt.AlignHCenter
            avatarText: nameField.text
        }
        GroupNameField {
            id: nameField
            objectName: "chatEditor.name"
            Layout.fillWidth: true
            onSubmitted: dialog.save()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            spacing: Style.smallPadding
            Button {
                objectName: "chatEditor.cancel"
                Layout.fillWidth: true
                role: Style.RoleMirrored
                text: qsTr("Cancel")
                onClicked: dialog.leave(false)
            }
            Button {
                objectName: "chatEditor.save"
                Layout.fillWidth: true
                text: qsTr("Save")
                enabled: dialog.canSave
                onClicked: dialog.save()
            }
        }
    }

    SimpleDialog {
        id: quitConfirmation
        objectName: "chatEditor.quitConfirmation"
        property bool leaveAll: false
        title: qsTr("Do you want to quit without saving changes?")
        buttons: [{ text: qsTr("Cancel"), role: Style.RoleNone, accept: false },
                  { text: qsTr("Don't save"), role: Style.RoleDestructive, accept: true }]
        callback: function(accepted) {
            if (accepted)
                dialog.finish(quitConfirmation.leaveAll)
        }
    }
}
