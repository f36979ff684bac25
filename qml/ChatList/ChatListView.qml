import QtQuick 2.12
import com.desktop.project 1.0
import com.desktop.models 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.target 1.0

// All chats, the latest activity first, or those a search text finds. The view makes its own chat
// list model and filter; the model's row 0 is a placeholder that is never shown, so the first row
// on screen is at position 1. Items carry objectNames "chatList.<item>".
ListView {
    id: view
    objectName: "chatList.view"

    property string filterString
    property color backgroundColor: Style.mainBackgroundColor
    // The chat the workspace shows; its row is highlighted.
    property var currentChatId: 0
    readonly property bool searching: filterString !== ""
    readonly property alias chatListModel: chatListModel
    readonly property alias contextMenu: contextMenu
    signal chatClicked(var chatId)
    // The search found no chat, and the user goes to look for people.
    signal findPeople()

    function sameChat(a, b) {
        return a !== undefined && a !== null && b !== undefined && b !== null && a.toString() === b.toString()
    }

    ChatListModel {
        id: chatListModel
    }
    FilteredChatListModel {
        id: filteredChatListModel
        sourceModel: view.searching ? chatListModel : null
        filterString: view.filterString
    }

    model: searching ? filteredChatListModel : chatListModel

    delegate: ChatDelegate {
        objectName: "chatList.row." + model.chatId.toString()
        readonly property var lastMessage: model.chatLastMessage || ({})
        readonly property bool hasLastMessage: lastMessage.messageId !== undefined
                                               && lastMessage.messageId.toString() !== "0"
        width: view.width
        height: index === 0 ? 0 : implicitHeight
        visible: index !== 0
        chatId: model.chatId
        title: model.chatName
        avatarUrl: model.chatAvatarUrl
        chatType: model.chatType
        muted: model.chatMuted
        unreadMentionCount: model.chatUnreadMentionCount
        unreadCount: model.chatUnreadMessageCount
        draftText: model.chatDraftPreview
        activityText: model.chatActivities
        lastMessageText: lastMessage.displayDescription || ""
        lastMessageDirection: lastMessage.direction || MessageEntry.NoDirection
        // An unsupported message is what a row without a last message stands for.
        lastMessageType: lastMessage.type !== undefined ? lastMessage.type : MessageEntry.Unsupported
        lastMessageDateTime: lastMessage.dateTime
        lastMessageDeliveryStatus: lastMessage.deliveryStatus || MessageEntry.UnknownStatus
        // None in channels, without a last message, or before another's service notice; in a
        // group the sender of a message that has a direction; none in single and private chats.
        senderPrefix: {
            if (chatType === Chat.Channel || !hasLastMessage)
                return ""
            if (lastMessageType === MessageEntry.Service && lastMessageDirection !== MessageEntry.Outgoing)
                return ""
            if (lastMessageDirection !== MessageEntry.NoDirection && chatType !== Chat.SingleChat && chatType !== Chat.Private)
                return lastMessage.sender || ""
            return ""
        }
        position: index
        isFirstItem: index === 1
        highlighted: view.sameChat(model.chatId, view.currentChatId)
        onClicked: view.chatClicked(model.chatId)
    }

    // A right click opens the menu of the row under the pointer, found in content coordinates; a
    // click where no row is does nothing. Left clicks pass through to the rows.
    MouseArea {
        objectName: "chatList.contextArea"
        parent: view
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: {
            var point = mapToItem(view.contentItem, mouse.x, mouse.y)
            var row = view.itemAt(point.x, point.y)
            if (row === null || row.position === 0)
                return
            contextMenu.openMenuForChatId(row.chatId, mouse.x, mouse.y)
        }
    }

    ChatContextMenu {
        id: contextMenu
        parent: view
        chatListModel: chatListModel
    }

    add: Transition { NumberAnimation { properties: "x,y"; duration: 200 } }
    move: Transition { NumberAnimation { properties: "x,y"; duration: 200 } }
    remove: Transition { NumberAnimation { properties: "x,y"; duration: 200 } }
    displaced: Transition { NumberAnimation { properties: "x,y"; duration: 200 } }

    Rectangle {
        objectName: "chatList.placeholder"
        // Over the view itself, not inside its scrolling content.
        parent: view
        anchors.fill: parent
        visible: view.count <= 1
        color: view.backgroundColor

        ViewPlaceholder {
            id: placeholder
            anchors.centerIn: parent
            width: parent.width - 2 * Style.largePadding
            imageSource: Theme.images.chatListEmpty || ""
            imageSourceSize: Theme.images.chatListEmptySize || Qt.size(136, 136)
            text: view.searching ? qsTr("No chats found") : qsTr("You don't have any chat")
        }
        // The search finds chats only: people are found by their login, phone number or e-mail in
        // Contacts.
        TextButton {
            objectName: "chatList.findPeople"
            anchors.top: placeholder.bottom
            anchors.topMargin: Style.mediumPadding
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.searching
            text: qsTr("Find people in Contacts")
            onClicked: view.findPeople()
        }
    }
}
