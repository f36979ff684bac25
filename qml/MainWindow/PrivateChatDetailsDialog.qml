import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import "ContactDetailsComponents"

// A private chat's details: its avatar and name, its files and media, and deleting it after a
// question; the whole stack closes once the chat is deleted, an alert tells a failure. Items carry
// objectNames "privateChatDetails.<item>".
StackableDialog {
    id: dialog
    objectName: "privateChatDetails.dialog"
    title: qsTr("Chat")

    property var chatId: 0
    // A presenter of its own unless a test gives a stand-in.
    property var chat: ChatPresenter { chatId: dialog.chatId }
    readonly property alias confirmation: confirmation
    signal openFilesAndMedia(var chatId)


    Component.onCompleted: {
        if (!/^0*[1-9][0-9]*$/.test(String(chatId)))
            Qt.callLater(dialog.reject)
    }

    Connections {
        target: dialog.chat
        ignoreUnknownSignals: true
        function onChatDeleted() {
            if (DialogStack.uiBlocked)
                DialogStack.unblockUi()
            DialogStack.clear()
        }
        function onChatActionError(errorMessage) {
            if (DialogStack.uiBlocked)
                DialogStack.unblockUi()
            DialogStack.push("qrc:/qml/imports/com/desktop/common/SimpleDialog.qml",
                             { title: qsTr("Error"), description: errorMessage })
        }
    }

    contentItem: ColumnLayout {
        spacing: Style.smallPadding

        ContactInfo {
            objectName: "privateChatDetails.info"
            Layout.fillWidth: true
            avatarUrl: dialog.chat.chatAvatarUrl
            avatarText: dialog.chat.chatName
            title: dialog.chat.chatName
        }
        SectionTitle {
            objectName: "privateChatDetails.chatDetails"
            Layout.fillWidth: true
            visible: dialog.chat.chatType === Chat.SingleChat
            text: qsTr("Chat Details")
        }
        SmallActionDelegate {
            objectName: "privateChatDetails.filesAndMedia"
            Layout.fillWidth: true
            text: qsTr("Files and Media")
            onClicked: dialog.openFilesAndMedia(dialog.chatId)
        }
        SmallActionDelegate {
            objectName: "privateChatDetails.delete"
            Layout.fillWidth: true
            role: Style.RoleDestructive
            text: qsTr("Delete chat")
            onClicked: confirmation.open()
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "privateChatDetails.confirmation"
        plainText: true
        text: qsTr("Do you want to delete the chat?")
        acceptText: qsTr("Delete")
        acceptRole: Style.RoleDestructive
        onAccepted: {
            DialogStack.blockUi()
            dialog.chat.deleteChat()
        }
    }
}
