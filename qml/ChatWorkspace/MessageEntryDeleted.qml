import QtQuick 2.12
import com.desktop.controls 1.0

// A deleted message: its notice in the deleted colour; no reply, copy or forwarding.
MessageDelegate {
    id: deletedDelegate
    replyEnabled: false
    forwardEnabled: false
    resultWidth: Math.min(availableWidth - 2 * paddings, Math.max(notice.implicitWidth + 5, deliveryItemAdvance))

    Label {
        id: notice
        width: parent.width
        text: deletedDelegate.textPreview !== "" ? deletedDelegate.textPreview : deletedDelegate.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: deletedDelegate.messageStyle.deletedMessageTextColor
    }
    Item { width: 1; height: Style.icon14Size.height }
}
