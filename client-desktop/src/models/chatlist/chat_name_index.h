#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The names of the chats the chat list has seen with a record, folded for a match in any case, so
// the name filter answers from them at once instead of reading each row's record. A name stays
// after its record leaves the repository's cache: it is what the list last showed. GUI thread.
class ChatNameIndex
{
public:
    // An empty name takes the chat out.
    void setName(qint64 chatId, const QString &name);
    void clear() { folded_.clear(); }
    bool contains(qint64 chatId) const { return folded_.contains(chatId); }
    int size() const { return folded_.size(); }

    // The chats whose name holds the text, in any case; none for an empty text.
    QSet<qint64> matching(const QString &text) const;
    bool matches(qint64 chatId, const QString &text) const;

private:
    QHash<qint64, QString> folded_;
};
