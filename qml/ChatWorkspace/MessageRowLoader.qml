import QtQuick 2.15
import com.desktop.project 1.0

// One timeline row: the delegate of its entry type, bound to the row's roles. Kinds without a
// delegate of their own yet are drawn as text.
Loader {
    id: row

    property var listView: ListView.view
    property int messagePosition: index
    property var messageId: model.identificator
    property var senderId: model.senderIdentificator
    property int messageType: model.type || 0
    property int messageDirection: model.direction || 0
    property int messageDeliveryStatus: model.deliveryStatus || 0
    property var messageDateTime: model.dateTime
    property var messageDate: model.date
    property var messageContent: model.content || ({})
    property var messageReplyId: model.replyMessageId
    property bool messageEdited: !!model.edited
    property bool messageEditable: !!model.editable
    property bool messageForwardable: !!model.forwardable
    property bool messageIsForwarded: !!model.forwarded
    property bool groupChat: false
    // Both follow the chat presenter's selection (the workspace binds them).
    property bool selectionMode: false
    property bool selected: false
    property var centeredMessageId: 0
    // Words to mark in the row's text (a search's hit).
    property string markedText
    readonly property bool senderInfoAvailable: groupChat
        && ((listView && listView.wideMode) || messageDirection === MessageEntry.Incoming)
    readonly property bool replyVisible: messageType !== MessageEntry.Date && messageType !== MessageEntry.Service
        && messageType !== MessageEntry.UnreadSign && Number(messageReplyId) !== 0
    property bool complete: false
    readonly property bool centered: complete && status === Loader.Ready
        && Number(centeredMessageId) !== 0 && String(centeredMessageId) === String(messageId)

    // The workspace's presenters of the senders and shared contacts: each row makes sure its own
    // are there, and the bubbles read the names and avatars from them.
    property var contactPresenters: null
    readonly property var sharedContactId: messageContent.sharedContactId || 0
    // Only the rows that show their sender ask for its presenter.
    readonly property var senderPresenter: senderInfoAvailable ? presenterFor(senderId) : null
    readonly property var sharedContactPresenter: presenterFor(sharedContactId)
    readonly property string senderName: senderInfoAvailable && senderPresenter ? senderPresenter.displayName : ""

    signal centerRequested(int position)
    signal attachmentClicked(var messageId)
    signal toggleAttachmentDownload(var messageId)
    signal followTheLinkRequested(var messageId)

    // The comments of a post, and the latest commentators as names and avatars.
    readonly property string commentsReferenceUrl: model.commentsReferenceUrl || ""
    readonly property var commentators: (model.commentatorsIds || []).map(function(id) {
        var presenter = presenterFor(id)
        return { text: presenter ? presenter.displayName : "", url: presenter ? presenter.avatarUrl : "" }
    })
    onLoaded: {
        if (!listView || !listView.model)
            return
        if (item.commentsEnabled)
            listView.model.updateMessageCommentsInfo(messageId)
        if (item.updateOnLoad)
            listView.model.updateMessage(messageId)
    }
    // The workspace's chat presenter, which plays the voice messages.
    property var chatPresenter: null

    // The row after this one follows on when it is a voice message of the same direction.
    function playNextVoice() {
        var next = listView ? listView.itemAtIndex(messagePosition + 1) : null
        if (!chatPresenter || !next || next.messageType !== MessageEntry.Voice
                || next.messageDirection !== messageDirection)
            return
        chatPresenter.playVoiceMessage(next.messageId, next.messageContent.voiceUrl || "")
    }
    function presenterFor(contactId) {
        if (!contactPresenters || contactId === undefined || contactId === null || Number(contactId) === 0)
            return null
        return contactPresenters.ensurePresenterForId(contactId)
    }

    width: listView ? listView.width : 0
    opacity: 0
    Component.onCompleted: {
        opacity = 1
        // A turn later, past the view's layout. That layout may have dropped the row again: the
        // view takes it out of its content then, and its context is gone (its ids throw).
        var self = row
        Qt.callLater(function() {
            if (self.parent)
                self.complete = Number(self.messageId) !== 0
        })
    }
    Behavior on opacity { NumberAnimation { duration: 100 } }
    onCenteredChanged: {
        if (!centered)
            return
        if (listView)
            listView.centerOnItem(messagePosition)
        // Service lines and dates are centred but have no bubble to light.
        if (item && typeof item.highlight === "function")
            item.highlight()
        centerRequested(messagePosition)
    }

    sourceComponent: {
        switch (messageType) {
        case MessageEntry.Date: return dateComponent
        case MessageEntry.UnreadSign: return unreadComponent
        case MessageEntry.Deleted: return deletedComponent
        case MessageEntry.Service: return serviceComponent
        case MessageEntry.Call: return callComponent
        case MessageEntry.Contact: return contactComponent
        case MessageEntry.Attachment: return attachmentComponent
        case MessageEntry.Image: return imageComponent
        case MessageEntry.Voice: return voiceComponent
        case MessageEntry.Captcha: return captchaComponent
        case MessageEntry.TextWithPreview: return previewComponent
        case MessageEntry.MiniBubble: return cardComponent
        default: return textComponent
        }
    }

    Component {
        id: dateComponent
        DateDelegate {
            date: row.messageDate
            // The first day's separator waits for the very top, so it does not stand alone there.
            visible: row.messagePosition !== 0 || (row.listView && row.listView.atYBeginning
                                                    && !row.listView.model.canFetchPrevious())
        }
    }
    Component {
        id: unreadComponent
        MessageEntryUnreadSign {}
    }
    Component {
        id: deletedComponent
        MessageEntryDeleted {
            selectionMode: row.selectionMode
            selected: row.selected
            direction: row.messageDirection
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            text: row.messageContent.text || ""
            textPreview: row.messageContent.textPreview || ""
        }
    }
    Component {
        id: serviceComponent
        MessageEntryService {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            serviceMessage: row.messageContent.serviceMessage || ""
        }
    }
    Component {
        id: callComponent
        MessageEntryCall {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            selectionMode: row.selectionMode
            selected: row.selected
            text: row.messageContent.text || ""
            duration: row.messageContent.duration || 0
            isIncoming: !!row.messageContent.isIncoming
            stateText: row.messageContent.stateText || ""
            callState: row.messageContent.state || CallMessageEntry.Unknown
        }
    }
    Component {
        id: textComponent
        MessageEntryText {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            edited: row.messageEdited
            editEnabled: row.messageEditable
            isForwarded: row.messageIsForwarded
            forwardEnabled: row.messageForwardable
            selectionMode: row.selectionMode
            selected: row.selected
            text: row.messageContent.text || ""
            textEntitiesData: row.messageContent.textEntitiesData || ""
            textPreview: row.messageContent.textPreview || ""
            textOriginal: row.messageContent.textOriginal || ""
            markedText: row.markedText
            replyVisible: row.replyVisible
            replyText: row.replyVisible ? model.replyText : ""
            replySender: row.replyVisible ? model.replySender : ""
            replyType: row.replyVisible ? model.replyType : MessageEntry.UnknownType
            senderPresenter: row.senderPresenter
            sender: row.senderName
            senderAvatarVisible: row.senderInfoAvailable
        }
    }
    Component {
        id: contactComponent
        MessageEntryContact {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            isForwarded: row.messageIsForwarded
            selectionMode: row.selectionMode
            selected: row.selected
            senderPresenter: row.senderPresenter
            sender: row.senderName
            senderAvatarVisible: row.senderInfoAvailable
            contactPresenter: row.sharedContactPresenter
        }
    }

    // Files, images, voice messages and captchas, each from its entry's content map.
    Component {
        id: attachmentComponent
        MessageEntryAttachment {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            isForwarded: row.messageIsForwarded
            selectionMode: row.selectionMode
            selected: row.selected
            text: row.messageContent.text || ""
            textPreview: row.messageContent.textPreview || ""
            thumbnailUrl: row.messageContent.thumbnailUrl || ""
            fileName: row.messageContent.fileName || ""
            fileSize: row.messageContent.fileSize || 0
            fileContentState: row.messageContent.fileContentState || MessageEntry.ContentAbsent
            fileProgress: row.messageContent.fileProgress || 0
            onAttachmentClicked: row.attachmentClicked(row.messageId)
        }
    }
    Component {
        id: imageComponent
        MessageEntryImage {
            wideMode: row.listView ? row.listView.wideMode : false
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            isForwarded: row.messageIsForwarded
            selectionMode: row.selectionMode
            selected: row.selected
            text: row.messageContent.text || ""
            textPreview: row.messageContent.textPreview || ""
            thumbnailUrl: row.messageContent.thumbnailUrl || ""
            imageUrl: row.messageContent.imageUrl || ""
            imageSize: model.imageSize !== undefined ? model.imageSize : Qt.size(-1, -1)
            fileName: row.messageContent.fileName || ""
            fileSize: row.messageContent.fileSize || 0
            fileContentState: row.messageContent.fileContentState || MessageEntry.ContentAbsent
            fileProgress: row.messageContent.fileProgress || 0
            // The chat presenter opens a picture that is here in the viewer over the chat's pictures.
            onAttachmentClicked: row.attachmentClicked(row.messageId)
            onToggleAttachmentDownload: row.toggleAttachmentDownload(row.messageId)
        }
    }
    Component {
        id: voiceComponent
        MessageEntryVoice {
            wideMode: row.listView ? row.listView.wideMode : false
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            isForwarded: row.messageIsForwarded
            selectionMode: row.selectionMode
            selected: row.selected
            text: row.messageContent.text || ""
            textPreview: row.messageContent.textPreview || ""
            fileName: row.messageContent.fileName || ""
            fileSize: row.messageContent.fileSize || 0
            fileContentState: row.messageContent.fileContentState || MessageEntry.ContentAbsent
            voiceUrl: row.messageContent.voiceUrl || ""
            duration: row.messageContent.duration || 0
            playbackProgress: row.messageContent.playbackProgress || 0
            levels: row.messageContent.levels || []
            voiceState: row.messageContent.state !== undefined ? row.messageContent.state : VoiceMessageEntry.Stopped
            modelIndex: row.messagePosition
            chatPresenter: row.chatPresenter
            messageId: row.messageId
            onPlayNextRequested: row.playNextVoice()
        }
    }
    Component {
        id: captchaComponent
        MessageEntryCaptcha {
            wideMode: row.listView ? row.listView.wideMode : false
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            selectionMode: row.selectionMode
            selected: row.selected
            text: row.messageContent.text || ""
            textPreview: row.messageContent.textPreview || ""
            imageUrl: row.messageContent.imageUrl || ""
        }
    }

    // Link previews and invitation cards.
    Component {
        id: previewComponent
        MessageEntryTextWithPreview {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            edited: row.messageEdited
            editEnabled: row.messageEditable
            isForwarded: row.messageIsForwarded
            forwardEnabled: row.messageForwardable
            selectionMode: row.selectionMode
            selected: row.selected
            textOriginal: row.messageContent.textOriginal || ""
            textEntitiesData: row.messageContent.textEntitiesData || ""
            title: row.messageContent.title || ""
            url: row.messageContent.url || ""
            descriptionText: row.messageContent.descriptionText || ""
            imageWidth: row.messageContent.imageWidth || 0
            imageHeight: row.messageContent.imageHeight || 0
            thumbnailUrl: row.messageContent.thumbnailUrl || ""
            canFollowLink: !!row.messageContent.canFollowLink
            commentsReferenceUrl: row.commentsReferenceUrl
            commentsLoaded: !!model.commentsLoaded
            commentsCount: model.commentsCount || 0
            commentatorsIds: row.commentators
            senderPresenter: row.senderPresenter
            senderAvatarVisible: row.senderInfoAvailable
            onFollowTheLink: row.followTheLinkRequested(row.messageId)
        }
    }
    Component {
        id: cardComponent
        MessageEntryMiniBubble {
            wideMode: row.listView ? row.listView.wideMode : false
            wideModeMaxWidth: row.listView && row.listView.wideMode ? row.listView.wideModeMaxWidth : 0
            direction: row.messageDirection
            deliveryStatus: row.messageDeliveryStatus
            timestamp: FormatUtils.formatTime(row.messageDateTime)
            isForwarded: row.messageIsForwarded
            forwardEnabled: row.messageForwardable
            selectionMode: row.selectionMode
            selected: row.selected
            chatDisplayName: row.messageContent.chatDisplayName || ""
            chatDescription: row.messageContent.chatDescription || ""
            shortUrl: row.messageContent.shortUrl || ""
            internalUrl: row.messageContent.internalUrl || ""
            avatarUrl: row.messageContent.avatarUrl || ""
            senderPresenter: row.senderPresenter
            sender: row.senderName
            senderAvatarVisible: row.senderInfoAvailable
        }
    }
}
