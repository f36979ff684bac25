/*
 * Looks chats up in a table the test fills, and logs removals without touching that table.
 */
#include "fake_user_messages_model.h"

#include <QVariant>

UserMessagesModelInterface::MessagesResult FakeUserMessagesModel::getMessageChatId(qint64 messageId, qint64 &chatId)
{
    const auto found = messageChats.constFind(messageId);
    // An unknown message leaves chatId as the caller had it.
    if (found == messageChats.constEnd())
        return NoMessage;
    chatId = *found;
    return Done;
}

void FakeUserMessagesModel::markMessagesRemoved(qint64 chatId, const QList<qint64> &messagesIds)
{
    // Boxing the ids into one list keeps the logged call at two arguments, however many messages
    // are removed.
    QVariantList ids;
    for (const qint64 id : messagesIds)
        ids << id;
    log.record("markMessagesRemoved", {chatId, ids}, true);
}

#include "moc_fake_user_messages_model.cpp"
