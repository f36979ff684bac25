import QtQuick 2.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0
import com.desktop.target 1.0

// A text message: sender, the forwarded mark, the reply quote and the rich text. The delivery info
// shares the last line when it fits there, else it gets a line of its own.
MessageDelegate {
    id: textDelegate

    // A binding over what moves the last line (the text's width, height and length, the time's
    // width): a row gets its height when it is made, before a timeline places it. Each reading lays
    // the text out, so none is taken while the row is being made and its sizes still settle.
    property bool made: false
    readonly property bool deliveryOnOwnLine: made && lastLineReachesTheTime(messageText.width, messageText.height,
                                                                             messageText.length, deliveryItemAdvance)
    Component.onCompleted: made = true

    resultWidth: Math.min(availableWidth - 2 * paddings,
                          Math.max(messageText.implicitWidth, replyQuote.visible ? replyQuote.implicitQuoteWidth : 0,
                                   senderName.visible ? senderName.implicitWidth : 0,
                                   deliveryItemAdvance))
    copyImplementation: function(selectionOnly) {
        if (messageText.selectedText !== "")
            messageText.copy()
        else if (!selectionOnly)
            Clipboard.content = textDelegate.textOriginal
    }

    // The time sits at the right of the last line, the delivery-info width wide: where the line's
    // glyphs reach into that room, in either direction, the time gets a line of its own.
    function lastLineReachesTheTime(width, height, length, advance) {
        var y = height - 0.7 * messageText.font.pixelSize
        var left = messageText.positionToRectangle(messageText.positionAt(0, y)).x
        var right = messageText.positionToRectangle(messageText.positionAt(width, y)).x
        return Math.max(left, right) > width - advance
    }
    // Every place of these words in the text (case aside) is marked behind the glyphs.
    property string markedText
    readonly property var marks: {
        var needle = markedText.toLowerCase()
        var found = []
        // Read again as the text is laid out anew.
        if (needle === "" || !made || messageText.width <= 0 || messageText.height <= 0 || messageText.length === 0)
            return found
        var plain = messageText.getText(0, messageText.length).toLowerCase()
        for (var at = plain.indexOf(needle); at >= 0 && found.length < 100; at = plain.indexOf(needle, at + needle.length)) {
            var start = messageText.positionToRectangle(at)
            var end = messageText.positionToRectangle(at + needle.length)
            // A mark that wraps is drawn on its first line, to the line's end.
            var right = end.y === start.y ? end.x : messageText.width
            found.push(Qt.rect(Math.min(start.x, right), start.y, Math.abs(right - start.x), start.height))
        }
        return found
    }

    // What the context menu offers to copy: the link under the pointer, the selected text.
    linkToCopy: messageText.hoveredLink
    hoveredSelectedText: messageText.selectedText

    // The sender and the forwarded mark are made only in the rows that show them.
    Loader {
        id: senderName
        width: parent.width
        active: textDelegate.sender !== ""
        visible: active
        sourceComponent: SenderName {
            text: textDelegate.sender
            messageStyle: textDelegate.messageStyle
            onClicked: if (textDelegate.senderPresenter) textDelegate.openContactDetails(textDelegate.senderPresenter.contactId)
        }
    }
    Loader {
        active: textDelegate.isForwarded
        visible: active
        sourceComponent: Label {
            text: qsTr("Forwarded message")
            font.pixelSize: Style.fontSizeExtraSmall
            color: Style.secondaryTextColor
        }
    }
    MessageEntryReplyLoader {
        id: replyQuote
        width: parent.width
        visible: textDelegate.replyVisible
        sender: textDelegate.replySender
        text: textDelegate.replyText
        type: textDelegate.replyType
        messageStyle: textDelegate.messageStyle
        onClicked: textDelegate.selectionMode ? textDelegate.click() : textDelegate.goToRepliedMessage()
    }
    MessageText {
        id: messageText
        objectName: "messageEntryText.text"
        width: parent.width
        messageText: textDelegate.textOriginal !== "" ? textDelegate.textOriginal : textDelegate.text
        textEntitiesData: textDelegate.textEntitiesData
        selectByMouse: !textDelegate.selectionMode
        onLinkClicked: textDelegate.openLink(link)
        onActiveFocusChanged: if (!activeFocus) deselectTimer.restart()
        Repeater {
            model: textDelegate.marks
            Rectangle {
                objectName: "messageEntryText.mark"
                z: -1
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                radius: 2
                color: Theme.messageHighlightColor
            }
        }
        Timer {
            id: deselectTimer
            interval: 150
            onTriggered: if (!textDelegate.contextMenuVisible) messageText.deselect()
        }
    }
    Item {
        width: 1
        height: textDelegate.deliveryOnOwnLine ? Style.icon14Size.height : 0
    }
}
