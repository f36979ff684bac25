import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Asks before a chat is deleted for every member. "Cancel" has the focus, so Return or Space
// without a look keeps the chat; Escape cancels too. The callback runs with the answer.
ConfirmationDialog {
    objectName: "chatContextMenu.confirmation"
    title: qsTr("Delete the chat?")
    text: qsTr("The chat and its messages will be deleted")
    acceptText: qsTr("Delete")
    acceptRole: Style.RoleDestructive
    acceptObjectName: "chatContextMenu.confirmDelete"
    rejectObjectName: "chatContextMenu.confirmCancel"
}
