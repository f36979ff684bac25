import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.controls 1.0
import com.desktop.common 1.0
import com.desktop.project 1.0

// The quote of the message replied to: a bar, the sender and one line of its text, all plain.
Item {
    id: reply
    property string sender
    property string text
    property int type: MessageEntry.UnknownType
    property MessageStyle messageStyle: null
    readonly property bool deleted: type === MessageEntry.Deleted
    signal clicked()

    implicitWidth: Math.max(senderLabel.implicitWidth, textLabel.implicitWidth) + 8
    implicitHeight: column.implicitHeight

    Rectangle {
        width: 2
        height: parent.height
        color: reply.messageStyle ? reply.messageStyle.decorationColor : Style.textLinkColor
    }
    Column {
        id: column
        x: 8
        width: parent.width - 8
        MessageHeaderText {
            id: senderLabel
            width: parent.width
            text: reply.sender
            textFormat: Text.PlainText
            messageStyle: reply.messageStyle
        }
        Label {
            id: textLabel
            objectName: "messageEntryReply.text"
            width: parent.width
            text: reply.text
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: reply.deleted && reply.messageStyle ? reply.messageStyle.deletedReplyTextColor : Style.mainTextColor
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !reply.deleted
        onClicked: reply.clicked()
    }
}
