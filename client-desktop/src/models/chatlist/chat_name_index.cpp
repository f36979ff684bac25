/*
 * Folds the case of names as they are stored and of the text as it is asked for, so that each
 * match is a plain substring test.
 */
#include "models/chatlist/chat_name_index.h"

void ChatNameIndex::setName(qint64 chatId, const QString &name)
{
    if (name.isEmpty())
        folded_.remove(chatId);
    else
        folded_.insert(chatId, name.toCaseFolded());
}

QSet<qint64> ChatNameIndex::matching(const QString &text) const
{
    QSet<qint64> chats;
    if (text.isEmpty())
        return chats;
    const QString folded = text.toCaseFolded();
    for (auto entry = folded_.cbegin(); entry != folded_.cend(); ++entry) {
        if (entry.value().contains(folded))
            chats.insert(entry.key());
    }
    return chats;
}

bool ChatNameIndex::matches(qint64 chatId, const QString &text) const
{
    // A chat without a name reads as an empty string, which holds no text.
    return !text.isEmpty() && folded_.value(chatId).contains(text.toCaseFolded());
}
