#include "entries/attachment_message_entry.h"
#include "entries/call_message_entry.h"
#include "entries/captcha_message_entry.h"
#include "entries/contact_message_entry.h"
#include "entries/deleted_message_entry.h"
#include "entries/image_message_entry.h"
#include "entries/message_entry.h"
#include "entries/mini_bubble_message_entry.h"
#include "entries/service_message_entry.h"
#include "entries/text_message_entry.h"
#include "entries/text_with_preview_message_entry.h"
#include "entries/voice_message_entry.h"

#include <QDebug>

MessageEntry *MessageEntry::create(const GhostDataType &ghost)
{
    if (ghost.type < UnknownType || ghost.type > UnreadSign) {
        qCritical() << Q_FUNC_INFO << "Unknown entry type" << int(ghost.type);
        return nullptr;
    }
    MessageEntry *entry = nullptr;
    switch (ghost.type) {
    case Text:
        entry = new TextMessageEntry(ghost.messageId);
        break;
    case TextWithPreview:
        entry = new TextWithPreviewMessageEntry(ghost.messageId);
        break;
    case MiniBubble:
        entry = new MiniBubbleMessageEntry(ghost.messageId);
        break;
    case Captcha:
        entry = new CaptchaMessageEntry(ghost.messageId);
        break;
    case Contact:
        entry = new ContactMessageEntry(ghost.messageId);
        break;
    case Deleted:
        entry = new DeletedMessageEntry(ghost.messageId);
        break;
    case Attachment:
        entry = new AttachmentMessageEntry(ghost.messageId);
        break;
    case Image:
        entry = new ImageMessageEntry(ghost.messageId);
        break;
    case Voice:
        entry = new VoiceMessageEntry(ghost.messageId);
        break;
    case Service:
        // A failed type answer is no notice: the entry says so.
        entry = new ServiceMessageEntry(ghost.serviceMessageType.result == CoreApi::APIResult::Ok
                                            ? ghost.serviceMessageType.type
                                            : CoreApi::ServiceMessageType::UnknownServiceMessage,
                                        ghost.messageId);
        break;
    case Call:
        entry = new CallMessageEntry(ghost.messageId);
        break;
    default:
        entry = new MessageEntry(Unsupported, ghost.messageId);
        break;
    }
    entry->setData(ghost);
    return entry;
}

MessageEntry::Type MessageEntry::mapTypeFromResult(const CoreApi::MessageMimeTypeResult &mime,
                                                   const CoreApi::ServiceMessageTypeResult &service)
{
    using Mime = CoreApi::MessageMimeType;
    const Mime kind = mime.result == CoreApi::APIResult::Ok ? mime.mimeType : Mime::UnknownMessage;
    switch (kind) {
    case Mime::TextMessage:
        return Text;
    case Mime::VoiceMessage:
        return Voice;
    case Mime::FileMessage:
        return Attachment;
    case Mime::ServiceMessage:
        return service.result == CoreApi::APIResult::Ok && service.type == CoreApi::ServiceMessageType::MissedCall
            ? Call
            : Service;
    case Mime::ImageMessage:
        return Image;
    case Mime::ContactMessage:
        return Contact;
    case Mime::TextMessageWithPreview:
        return TextWithPreview;
    case Mime::MiniBubbleMessage:
        return MiniBubble;
    case Mime::RemovedMessage:
        return Deleted;
    default:
        return Unsupported;
    }
}
