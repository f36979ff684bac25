import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// "Choose recipient...": the chats and contacts that can receive, filtered by the search field.
// A pick opens that chat and then forwards the messages there, shares the contact, or hands over
// what ShareHelper holds. The forwarding presenter is given by the main window, which outlives
// the dialog and so still hears the answers. Rows carry objectNames "messageForwardDialog.row".
StackableDialog {
    id: dialog
    objectName: "messageForwardDialog"

    property var chatPresenter: null
    // Shares sharedContactId; like the forwarding presenter it is the main window's, so a contact
    // whose chat is opened first still gets the card once the dialog has gone.
    property var contactSharer: null
    property var sharedContactId: 0
    // One id or a list of them; nothing when sharing.
    property var forwardingMessageId: null
    property alias messageType: dialog.forwardingMessageType
    property int forwardingMessageType: MessageEntry.Text

    signal openChat(var chatId)
    signal openChatWithContact(var contactId)

    function show(messageId, type) {
        forwardingMessageId = messageId
        forwardingMessageType = type
        open()
    }

    function isList(value) {
        return value !== null && value !== undefined && typeof value.length === "number" && typeof value !== "string"
    }

    function choose(id, isChat) {
        var ids = forwardingMessageId
        if (isChat)
            dialog.openChat(id)
        else
            dialog.openChatWithContact(id)
        if (Number(sharedContactId) !== 0) {
            if (contactSharer)
                contactSharer.shareContact(id, sharedContactId, isChat)
            else
                console.warn("MessageForwardDialog: no contact sharer")
        } else if (ids !== null && ids !== undefined && chatPresenter) {
            if (isChat && isList(ids))
                chatPresenter.forwardMessages(id, ids)
            else if (isChat)
                chatPresenter.forwardMessage(id, ids)
            else if (isList(ids))
                chatPresenter.forwardMessagesToContact(id, ids)
            else
                chatPresenter.forwardMessage(id, ids, false)
        } else if (ShareHelper.canShare) {
            ShareHelper.accept()
            ShareHelper.clear()
        }
        DialogStack.pop()
    }

    title: qsTr("Choose recipient...")
    onGoBack: DialogStack.pop()
    onOpened: search.forceActiveFocus()

    ContactAndChatListModel { id: recipients }
    ContactAndChatListProxyModel {
        id: shown
        sourceModel: recipients
        filters: ({ "nameFilter": search.text, "messageType": dialog.forwardingMessageType })
    }

    contentItem: ColumnLayout {
        spacing: Style.mediumPadding

        SearchField {
            id: search
            objectName: "messageForwardDialog.search"
            Layout.fillWidth: true
            placeholderText: qsTr("Search")
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 360

            ListView {
                id: list
                objectName: "messageForwardDialog.list"
                anchors.fill: parent
                clip: true
                model: shown
                delegate: MediumEntryDelegate {
                    objectName: "messageForwardDialog.row"
                    width: ListView.view.width
                    readonly property var recipientId: model.id
                    readonly property bool recipientIsChat: !!model.isChat
                    title: model.name || ""
                    avatarText: model.name || ""
                    avatarUrl: model.avatarUrl || ""
                    onClicked: dialog.choose(recipientId, recipientIsChat)
                }
            }
            ViewPlaceholder {
                objectName: "messageForwardDialog.notFound"
                anchors.centerIn: parent
                width: parent.width - 2 * Style.largePadding
                visible: list.count === 0
                imageSource: Theme.images.nothingFound || ""
                imageSourceSize: Theme.images.nothingFoundSize || Qt.size(136, 136)
                text: qsTr("Not found")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: "messageForwardDialog.cancel"
                text: qsTr("Cancel")
                onClicked: dialog.tryGoBack()
            }
        }
    }
}
