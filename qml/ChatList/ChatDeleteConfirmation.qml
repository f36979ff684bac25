import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0

// Asks before a chat is deleted for every member. "Cancel" has the focus, so Return or Space
// without a look keeps the chat; Escape cancels too. The callback runs with the answer.
Dialog {
    id: dialog
    objectName: "chatContextMenu.confirmation"

    property var callback: null

    width: 360
    title: qsTr("Delete the chat?")
    onAccepted: if (callback) callback(true)
    onRejected: if (callback) callback(false)
    onOpened: cancelButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Style.normalPadding

        Title {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
        }
        NormalText {
            Layout.fillWidth: true
            text: qsTr("The chat and its messages will be deleted")
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Style.smallPadding
            Button {
                id: cancelButton
                objectName: "chatContextMenu.confirmCancel"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: qsTr("Cancel")
                role: Style.RoleMirrored
                Keys.onReturnPressed: dialog.reject()
                Keys.onEnterPressed: dialog.reject()
                onClicked: dialog.reject()
            }
            Button {
                objectName: "chatContextMenu.confirmDelete"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: qsTr("Delete")
                role: Style.RoleDestructive
                Keys.onReturnPressed: dialog.accept()
                Keys.onEnterPressed: dialog.accept()
                onClicked: dialog.accept()
            }
        }
    }
}
