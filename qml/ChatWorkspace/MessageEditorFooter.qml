import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.project 1.0

// The chat's footer: a line, the reply or edit header, and the editor. It writes every change to
// the chat's draft, at most once an event-loop turn, and sends what the editor submits.
ColumnLayout {
    id: footer

    property alias messageEditor: editor
    property alias bypassNavigationKeys: editor.bypassNavigationKeys
    property bool canSendMessage: true
    property var chatPresenter: null
    readonly property int maxMessageLength: 4096
    property bool textTooLong: false
    // The single chat's other party is blocked: the footer offers to unblock instead.
    property bool contactBlocked: false

    signal unblockContact()
    signal goToLastMessage()
    signal tryEditLastMessage()
    signal sendLargeTextAsFileDialog()
    signal openAttachmentDialog()
    signal tooManyFilesError()
    signal keysPressed(var event)

    spacing: 0

    function syncDraft() {
        if (!chatPresenter)
            return
        editor.syncTextEntities()
        chatPresenter.setDraft({"text": editor.text, "textEntities": editor.textEntitiesData,
                                "replyId": editor.replyMessageId, "editId": editor.editMessageId})
    }
    function requestDraftSync() {
        Qt.callLater(syncDraft)
    }

    HorizontalLine {
        Layout.fillWidth: true
    }

    // A channel the user has not joined offers to join instead of an editor.
    JoinChatButton {
        objectName: "messageEditorFooter.join"
        Layout.fillWidth: true
        Layout.preferredHeight: editor.implicitHeight
        visible: !footer.canSendMessage && footer.chatPresenter !== null
                 && footer.chatPresenter.chatType === Chat.Channel && !footer.chatPresenter.joined
        onClicked: footer.chatPresenter.join()
    }

    MessageEditorHeader {
        id: editorHeader
        objectName: "messageEditorFooter.header"
        Layout.fillWidth: true
        visible: false
        onCloseClicked: editor.clearHeader()
    }

    MessageEditor {
        id: editor
        objectName: "messageEditorFooter.editor"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        visible: footer.canSendMessage
        editorHeader: editorHeader
        enableAttach: footer.chatPresenter ? footer.chatPresenter.canSendAttachment : false
        chatPresenter: footer.chatPresenter

        onEnabledChanged: if (enabled) forceActiveFocus()
        onTextChanged: {
            footer.textTooLong = text.length > footer.maxMessageLength
            footer.requestDraftSync()
        }
        onReplyMessageIdChanged: footer.requestDraftSync()
        onEditMessageIdChanged: footer.requestDraftSync()
        onAttachRequested: footer.openAttachmentDialog()
        onTooManyFilesError: footer.tooManyFilesError()
        onKeysPressed: {
            if (bypassNavigationKeys) {
                footer.keysPressed(event)
            } else if (event.key === Qt.Key_Up) {
                event.accepted = true
                footer.tryEditLastMessage()
            }
        }
        onSendMessage: {
            // An empty editor has nothing to send, whatever the key.
            if (text.length === 0)
                return
            // Too long for one message: it stays in the editor until it is sent as a file.
            if (footer.textTooLong) {
                footer.sendLargeTextAsFileDialog()
                return
            }
            if (!footer.chatPresenter)
                return
            if (Number(editMessageId) !== 0)
                footer.chatPresenter.editTextMessage(text, textEntitiesData, editMessageId)
            else
                footer.chatPresenter.sendTextMessage(text, textEntitiesData, replyMarkup.callbackData, replyMessageId)
            footer.goToLastMessage()
            clear()
        }
    }

    Item {
        objectName: "messageEditorFooter.unblockRow"
        Layout.fillWidth: true
        Layout.preferredHeight: 56
        visible: footer.contactBlocked
        TextButton {
            objectName: "messageEditorFooter.unblock"
            anchors.centerIn: parent
            text: qsTr("Unblock")
            onClicked: footer.unblockContact()
        }
    }
}
