// The chat service's message operations: sending and editing texts, the read mark and the unread
// counter. Each is queued to the chats area's own thread, where the area is asked for again.
#include "services/chat_service.h"

#include "core/utils/text/text_entity.h"

#include <QMetaObject>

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

void ChatService::queueToChats(std::function<void(CoreApi::ChatsGeneratedInterface &)> &&work) const
{
    const auto chats = chats_();
    if (!chats)
        return;
    QMetaObject::invokeMethod(chats.get(), [source = chats_, work = std::move(work)] {
        if (const auto area = source())
            work(*area);
    });
}

void ChatService::requestClearChatUnreadMessageCount(qint64 chatId)
{
    queueToChats([chatId](CoreApi::ChatsGeneratedInterface &chats) { chats.clearChatUnreadMessageCount(chatId); });
}

void ChatService::requestSetMessageReadStatus(qint64 messageId)
{
    queueToChats([messageId](CoreApi::ChatsGeneratedInterface &chats) { chats.setMessageReadStatus(messageId, true); });
}

void ChatService::requestSendChatMessage(qint64 chatId, const QString &text, const QByteArray &textEntities,
                                         const QByteArray &callbackData, qint64 replyMessageId)
{
    // Buttons of a reply markup answer their bot through the service, never as a text.
    Q_UNUSED(callbackData)
    const OutgoingText message = outgoing(text, textEntities);
    if (message.text.isEmpty())
        return;
    queueToChats([chatId, message, replyMessageId](CoreApi::ChatsGeneratedInterface &chats) {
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
    queueToChats([messageId, message](CoreApi::ChatsGeneratedInterface &chats) {
        chats.editMessageV2(messageId, message.text, chats.findTextEntitiesV2(message.text, message.entities));
    });
}
