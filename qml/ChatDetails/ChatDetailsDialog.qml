import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// What the group and channel details dialogs share: a presenter of their own bound by chatId, the
// "Edit" menu while the user may edit the chat, one confirmation for the dangerous entries, and
// the requests the main window answers (members, the editor, files and media, toasts).
StackableDialog {
    id: dialog

    property var chatId: 0
    readonly property alias presenter: ownPresenter
    readonly property bool editable: ownPresenter.canEditChatProperties
    readonly property alias confirmation: confirmation
    signal openMembers(var presenter)
    signal openChatEditor(var presenter)
    signal openFilesAndMedia(var chatId)
    signal showToast(string text)

    detailsMenu: editable ? editMenu : null

    function copy(text) {
        Clipboard.content = text
        showToast(qsTr("Copied to buffer"))
    }
    // Asks text (another user's words stay plain) and runs action on acceptance.
    function confirm(text, acceptText, action) {
        confirmation.text = text
        confirmation.acceptText = acceptText
        confirmation.action = action
        confirmation.open()
    }

    ChatPresenter {
        id: ownPresenter
        chatId: dialog.chatId
    }

    Menu {
        id: editMenu
        objectName: "chatDetails.menu"
        MenuItem {
            objectName: "chatDetails.edit"
            text: qsTr("Edit")
            onTriggered: dialog.openChatEditor(ownPresenter)
        }
    }

    ConfirmationDialog {
        id: confirmation
        objectName: "chatDetails.confirmation"
        // The content item that held this dialog is replaced by each details dialog's own, so the
        // window's overlay is not found from here: it opens where this dialog is.
        parent: dialog.parent
        property var action: null
        plainText: true
        acceptRole: Style.RoleDestructive
        onAccepted: {
            var run = action
            action = null
            if (run)
                run()
        }
        onRejected: action = null
    }
}
