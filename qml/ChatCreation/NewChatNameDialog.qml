import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// The first step of a new group or channel: its avatar (the placeholder until a picture is chosen)
// and its name. "Next", or Enter in the field, hands both on while the name is acceptable; the
// main window then opens the members step. Items carry objectNames "newChatName.<item>".
StackableDialog {
    id: dialog
    objectName: "newChatName.dialog"

    property int chatType: NewChatPresenter.GroupChat
    readonly property alias avatarPicker: picker
    readonly property bool acceptable: nameField.nameAcceptable
    // The name as typed and the avatar's URL (the placeholder's when none was chosen).
    signal nextClicked(string name, url avatarUrl)

    title: chatType === NewChatPresenter.Channel ? qsTr("New channel") : qsTr("New group")
    onOpened: nameField.field.forceActiveFocus()

    function next() {
        if (acceptable)
            nextClicked(nameField.text, picker.avatarUrl)
    }

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        ChatAvatarPicker {
            id: picker
            objectPrefix: "newChatName"
            Layout.alignment: Qt.AlignHCenter
            avatarText: nameField.text
        }
        GroupNameField {
            id: nameField
            objectName: "newChatName.name"
            Layout.fillWidth: true
            placeholderText: dialog.chatType === NewChatPresenter.Channel ? qsTr("Channel name") : qsTr("Group name")
            onSubmitted: dialog.next()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Style.mediumPadding
            spacing: Style.smallPadding
            Button {
                objectName: "newChatName.cancel"
                Layout.fillWidth: true
                role: Style.RoleMirrored
                text: qsTr("Cancel")
                onClicked: dialog.tryGoBack()
            }
            Button {
                objectName: "newChatName.next"
                Layout.fillWidth: true
                text: qsTr("Next")
                enabled: dialog.acceptable
                onClicked: dialog.next()
            }
        }
    }
}
