import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.project 1.0

// What a right click on a message offers: reply, select, forward, to favorites, the copy items,
// edit, save and delete. With a selection the forward and delete items act on all of it and the
// items about one message's text stay away. It opens only when it has an item; items carry
// objectNames "messageContextMenu.<item>".
Menu {
    id: menu
    objectName: "messageContextMenu.menu"

    property bool enableForwardToPrivateMessages: true
    property bool viewHasSelectedMessages: false
    property bool selectedMessagesHaveAttachment: false
    property bool canForwardSelectedMessages: true
    property bool canSaveSelectedMessageAttachments: false
    // Whether the chat takes messages: editing is offered only then.
    property bool canSendMessage: true
    // Whether anything can save attachments yet; without it "Save as..." is not offered.
    property bool saveAvailable: false
    property var targetMessage: null
    property var messageId: 0
    // The link as it goes to the clipboard: without a "tel:" or "mailto:" scheme.
    readonly property string linkText: {
        var link = targetMessage ? String(targetMessage.linkToCopy || "") : ""
        if (link.indexOf("tel:") === 0)
            return link.substring(4)
        if (link.indexOf("mailto:") === 0)
            return link.substring(7)
        return link
    }

    signal saveAttachments()

    function showMenu(messageLoader) {
        if (!messageLoader || !messageLoader.item)
            return
        var target = messageLoader.item
        var selection = viewHasSelectedMessages
        // An item's visible reads false while the menu is closed: the choice is made on these.
        var reply = !!target.replyEnabled && !selection
        var select = !!target.isSelectable && !target.selected
        var forward = selection ? canForwardSelectedMessages : !!target.forwardEnabled
        var favorites = !!target.forwardEnabled && enableForwardToPrivateMessages
        var copyLink = String(target.linkToCopy || "") !== "" && !selection
        var copySelection = String(target.hoveredSelectedText || "") !== "" && !selection
        var copy = target.copyImplementation !== null && target.copyImplementation !== undefined
                && !copyLink && !copySelection && !selection
        var edit = !!target.editEnabled && canSendMessage && !selection
        var save = saveAvailable && (selection ? selectedMessagesHaveAttachment : !!target.saveEnabled)
        var remove = selection || !!target.deleteEnabled
        var upper = reply || select || forward || favorites
        var middle = copy || copyLink || copySelection || edit || save
        if (!upper && !middle && !remove)
            return
        targetMessage = target
        messageId = messageLoader.messageId
        replyItem.visible = reply
        selectItem.visible = select
        forwardItem.visible = forward
        favoritesItem.visible = favorites
        copyItem.visible = copy
        copyLinkItem.visible = copyLink
        copySelectionItem.visible = copySelection
        editItem.visible = edit
        saveItem.visible = save
        saveItem.enabled = !selection || canSaveSelectedMessageAttachments
        deleteItem.visible = remove
        // A separator stands between groups only.
        firstSeparator.visible = upper && (middle || remove)
        secondSeparator.visible = middle && remove
        target.contextMenuVisible = true
        popup()
    }

    onClosed: if (targetMessage) targetMessage.contextMenuVisible = false

    MenuItem {
        id: replyItem
        objectName: "messageContextMenu.reply"
        text: qsTr("Reply")
        icon.name: "reply20"
        onTriggered: menu.targetMessage.replySelected()
    }
    MenuItem {
        id: selectItem
        objectName: "messageContextMenu.select"
        text: qsTr("Select")
        icon.name: "select20"
        onTriggered: menu.targetMessage.selectMessage()
    }
    MenuItem {
        id: forwardItem
        objectName: "messageContextMenu.forward"
        text: menu.viewHasSelectedMessages ? qsTr("Forward selected") : qsTr("Forward")
        icon.name: "forward20"
        onTriggered: menu.targetMessage.messageForwarded()
    }
    MenuItem {
        id: favoritesItem
        objectName: "messageContextMenu.favorites"
        text: qsTr("To Favorites")
        icon.name: "favorites20"
        onTriggered: menu.targetMessage.forwardToPrivateMessages()
    }
    MenuSeparator {
        id: firstSeparator
        height: visible ? implicitHeight : 0
    }
    MenuItem {
        id: copyItem
        objectName: "messageContextMenu.copy"
        text: qsTr("Copy")
        icon.name: "copy20"
        onTriggered: menu.targetMessage.copy()
    }
    MenuItem {
        id: copyLinkItem
        objectName: "messageContextMenu.copyLink"
        readonly property string link: menu.targetMessage ? String(menu.targetMessage.linkToCopy || "") : ""
        text: link.indexOf("tel:") === 0 ? qsTr("Copy Phone Number")
            : link.indexOf("mailto:") === 0 ? qsTr("Copy Email Address") : qsTr("Copy Link")
        icon.name: link.indexOf("tel:") === 0 ? "phone20" : link.indexOf("mailto:") === 0 ? "copyEmail20" : "copyLink20"
        onTriggered: Clipboard.content = menu.linkText
    }
    MenuItem {
        id: copySelectionItem
        objectName: "messageContextMenu.copySelection"
        text: qsTr("Copy Selected Text")
        icon.name: "copySelection20"
        onTriggered: menu.targetMessage.copySelection()
    }
    MenuItem {
        id: editItem
        objectName: "messageContextMenu.edit"
        text: qsTr("Edit")
        icon.name: "edit20"
        onTriggered: menu.targetMessage.editSelected()
    }
    MenuItem {
        id: saveItem
        objectName: "messageContextMenu.save"
        text: qsTr("Save as...")
        icon.name: "saveAs20"
        onTriggered: menu.saveAttachments()
    }
    MenuSeparator {
        id: secondSeparator
        height: visible ? implicitHeight : 0
    }
    MenuItem {
        id: deleteItem
        objectName: "messageContextMenu.delete"
        text: menu.viewHasSelectedMessages ? qsTr("Delete selected") : qsTr("Delete")
        icon.name: "delete20"
        role: Style.RoleDestructive
        onTriggered: menu.targetMessage.deleteMessage()
    }
}
