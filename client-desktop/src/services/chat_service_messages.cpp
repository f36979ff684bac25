// The chat service's message operations: sending and editing texts, contact cards and forwards,
// the read mark, the unread counter, a chat's history, its mute flag and the removal of messages.
// Each is queued to the chats area's own thread, where the area is asked for again.
#include "repositories/attachment_data.h"
#include "services/chat_service.h"
#include "services/chat_service_log.h"

#include "core/utils/text/text_entity.h"

namespace {

// A text as it leaves: trimmed, with its entities moved along; a null text means nothing to send.
struct OutgoingText
{
    QString text;
    QByteArray entities;
};

OutgoingText outgoing(const QString &text, const QByteArray &entities)
{
    OutgoingText result {text, entities};
    ChatService::trimMessage(&result.text, &result.entities);
    return result;
}

} // namespace

void ChatService::trimMessage(QString *text, QByteArray *textEntities)
{
    if (text == nullptr)
        return;
    const int length = text->size();
    int leading = 0;
    while (leading < length && text->at(leading).isSpace())
        ++leading;
    if (leading == length) {
        *text = QString();
        if (textEntities != nullptr)
            textEntities->clear();
        return;
    }
    int trailing = 0;
    while (length - 1 - trailing > leading && text->at(length - 1 - trailing).isSpace())
        ++trailing;
    if (leading == 0 && trailing == 0)
        return;
    const int kept = length - leading - trailing;
    *text = text->mid(leading, kept);
    if (textEntities != nullptr)
        *textEntities = TextEntity::slice(*textEntities, leading, kept);
}

void ChatService::requestClearChatUnreadMessageCount(qint64 chatId)
{
    queueToChats([chatId](Chats &chats) { chats.clearChatUnreadMessageCount(chatId); });
}

void ChatService::requestSetMessageReadStatus(qint64 messageId)
{
    queueToChats([messageId](Chats &chats) { chats.setMessageReadStatus(messageId, true); });
}

void ChatService::requestSendChatMessage(qint64 chatId, const QString &text, const QByteArray &textEntities,
                                         const QByteArray &callbackData, qint64 replyMessageId)
{
    // Buttons of a reply markup answer their bot through the service, never as a text.
    Q_UNUSED(callbackData)
    const OutgoingText message = outgoing(text, textEntities);
    if (message.text.isEmpty())
        return;
    queueToChats([chatId, message, replyMessageId](Chats &chats) {
        chats.sendChatMessageV2(chatId, message.text, chats.findTextEntitiesV2(message.text, message.entities),
                                replyMessageId);
    });
}

void ChatService::requestEditChatMessage(const QString &text, const QByteArray &textEntities, qint64 messageId)
{
    if (messageId == 0)
        return;
    // Trimmed as a sent text is: cutting the text alone would leave every entity on the wrong
    // characters. The editor hands over only what the user marked up, so the links, numbers and
    // addresses of the new text are found again as for a sent one; else the edit loses its links.
    const OutgoingText message = outgoing(text, textEntities);
    if (message.text.isEmpty())
        return;
    queueToChats([messageId, message](Chats &chats) {
        chats.editMessageV2(messageId, message.text, chats.findTextEntitiesV2(message.text, message.entities));
    });
}

void ChatService::requestClearChatMessages(qint64 chatId)
{
    queueToChats([chatId](Chats &chats) { chats.clearChatMessages(chatId); });
}

void ChatService::requestRemoveChatMessages(quint64 chatId, QList<qint64> messageIds, RemoveMessagesDelegate answer)
{
    // The core checks the chat and the number of ids, and answers every removal it is given.
    const auto unavailable = [answer] { answer(CoreApi::RemoveChatMessagesResult::ChatNotFound, {}); };
    const bool queued = queueToChats(
        [chatId, messageIds, answer](Chats &chats) { chats.removeChatMessages(qlonglong(chatId), messageIds, answer); },
        unavailable);
    if (!queued)
        unavailable();
}

void ChatService::setChatMuted(qint64 chatId, bool muted)
{
    queueToChats([chatId, muted](Chats &chats) { chats.setChatMuted(chatId, muted); });
}

void ChatService::requestCaptchaData(qint64 id, CaptchaDataDelegate answer)
{
    Q_UNUSED(id)
    // Captcha images belong to the sign-in; a chat has none to give, and the caller is not left
    // waiting for one.
    qCWarning(lcChatService)
        << "virtual void ChatService::requestCaptchaData(qint64, IChatService::CaptchaDataDelegate)"
        << "Should not be called (not applicable for this service implementation)";
    answer(ImageData());
}

void ChatService::requestShareContact(qint64 chatId, qint64 contactId)
{
    if (chatId == 0) {
        critical("requestShareContact", "Chat ID is not valid!");
        return;
    }
    if (contactId == 0) {
        critical("requestShareContact", "Contact ID is not valid!");
        return;
    }
    if (!queueToChats([chatId, contactId](Chats &chats) { chats.sendChatContactMessage(chatId, contactId); }))
        critical("requestShareContact", "Chat manager is not available!");
}

CoreApi::MessageForwardResult ChatService::forwardAnswer(const QList<CoreApi::MessageForwardResult> &results)
{
    if (results.isEmpty())
        return CoreApi::MessageForwardResult::ForwardFailed;
    for (const CoreApi::MessageForwardResult result : results) {
        if (result != CoreApi::MessageForwardResult::Ok)
            return result;
    }
    return CoreApi::MessageForwardResult::Ok;
}

void ChatService::requestForwardMessages(qint64 chatId, QList<qint64> messageIds,
                                         Delegate<const CoreApi::MessageForwardResult &> answer)
{
    if (chatId == 0) {
        critical("requestForwardMessages", "Chat ID is not valid!");
        answer(CoreApi::MessageForwardResult::ChatUnavailable);
        return;
    }
    if (messageIds.isEmpty()) {
        critical("requestForwardMessages", "Message IDs is empty!");
        answer(CoreApi::MessageForwardResult::ForwardFailed);
        return;
    }
    // The core forwards each message on its own; a failure among them is not hidden behind the
    // first message's success.
    const auto unavailable = [answer] { answer(CoreApi::MessageForwardResult::ChatUnavailable); };
    const bool queued
        = queueToChats([chatId, messageIds,
                        answer](Chats &chats) { answer(forwardAnswer(chats.forwardMessages(messageIds, {chatId}))); },
                       unavailable);
    if (!queued) {
        critical("requestForwardMessages", "Chat manager is not available!");
        unavailable();
    }
}
