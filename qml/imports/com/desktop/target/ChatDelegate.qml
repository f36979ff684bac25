import QtQuick 2.12
import QtQuick.Layouts 1.12
import com.desktop.project 1.0
import com.desktop.controls 1.0
import com.desktop.common 1.0

// A row of the chat list: avatar, name, mute mark and time over the activity, the draft or the last
// message with its sender, and the mention and unread badges. Every text is another user's or
// comes from one, so each label shows it as plain text, never as markup.
Item {
    id: row

    property var chatId: 0
    property string title
    property string avatarText: title
    property url avatarUrl
    property int chatType: -1
    property bool muted: false
    property int unreadMentionCount: 0
    property int unreadCount: 0
    property string draftText
    property string activityText
    property string lastMessageText
    property int lastMessageDirection: 0
    property int lastMessageType: 0
    property var lastMessageDateTime
    property int lastMessageDeliveryStatus: 0
    // Shown before the last message, followed by ": ", when not empty.
    property string senderPrefix
    property int position: 0
    property bool isFirstItem: false
    property bool highlighted: false
    signal clicked()

    // The delivery status icon's name of each state of an outgoing message.
    function deliveryStatusName(status) {
        switch (status) {
        case MessageEntry.StatusUploaded: return "uploaded"
        case MessageEntry.StatusDelivered: return "delivered"
        case MessageEntry.StatusRead: return "read"
        case MessageEntry.StatusUploading: return "uploading"
        case MessageEntry.StatusError: return "error"
        default: return ""
        }
    }

    readonly property string messageLine: senderPrefix !== "" ? senderPrefix + ": " + lastMessageText
                                                              : lastMessageText
    readonly property string timeText: FormatUtils.formatRelativeDateTime(lastMessageDateTime, FormatUtils.timeUpdater)

    implicitWidth: Theme.chatEntryDelegateStyle.normalWidth
    implicitHeight: Theme.chatEntryDelegateStyle.normalHeight

    ChatDelegateBackground {
        anchors.fill: parent
        hovered: mouse.containsMouse
        highlighted: row.highlighted
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.normalPadding
        anchors.rightMargin: Style.normalPadding
        spacing: Style.mediumPadding

        Avatar {
            text: row.avatarText
            url: row.avatarUrl
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Style.extraSmallPadding
            RowLayout {
                Layout.fillWidth: true
                spacing: Style.extraSmallPadding
                MediumText {
                    objectName: "chatDelegate.title"
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.bold: true
                }
                Image {
                    visible: row.muted
                    source: row.muted ? (Theme.images.mutedChat || "") : ""
                    sourceSize: Style.icon14Size
                }
                DeliveryStatusIcon {
                    status: row.lastMessageDirection === MessageEntry.Outgoing
                            ? row.deliveryStatusName(row.lastMessageDeliveryStatus) : ""
                }
                DetailText {
                    text: row.timeText
                    textFormat: Text.PlainText
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Style.extraSmallPadding
                NormalText {
                    objectName: "chatDelegate.message"
                    Layout.fillWidth: true
                    text: row.activityText !== "" ? row.activityText
                                                  : row.draftText !== "" ? row.draftText : row.messageLine
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: row.activityText === "" && row.draftText !== ""
                           ? Style.textLinkColor : Theme.chatEntryDelegateStyle.secondaryTextColor
                }
                MentionIndicator {
                    visible: row.unreadMentionCount > 0
                    muted: row.muted
                }
                UnreadIndicator {
                    count: row.unreadCount
                    muted: row.muted
                }
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: row.clicked()
    }
}
