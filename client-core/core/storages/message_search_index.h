#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The full-text index of message texts, an FTS5 table whose rowid is the message id, kept in step
// by the messages storage. The messages storage's thread.
class MessageSearchIndex
{
public:
    explicit MessageSearchIndex(QSqlDatabase database);

    // Makes the index table when it is missing. False with `error` set when a statement fails.
    bool createTable(QSqlError &error);
    // Makes the index anew from the stored texts when the table was made with other options than
    // today's (an older client's), so that an existing container gets what the search relies on.
    // Nothing happens when the table is up to date. Needs the messages tables.
    bool rebuildIfOutdated(QSqlError &error);
    // Indexes (or re-indexes) one message's text; an empty text only removes the message's entry.
    // The entry takes the message's chat from its Messages row, so that row must be there first.
    bool setText(qint64 messageId, const QString &text, QSqlError &error);
    bool remove(qint64 messageId, QSqlError &error);
    // Keeps the entry of a message just stored until writePending(), for the writes of a message
    // pack: the full-text table writes the entries it holds out as a segment of their own at each
    // savepoint it takes part in, and each message of a pack is stored under a savepoint, so
    // entries indexed one by one would each cost a segment and its merges. Every other operation
    // here writes the waiting entries first, so they keep their order with edits and removals.
    void setTextLater(qint64 messageId, qint64 chatId, const QString &text);
    // True when every waiting entry is written (or none waited); the rest are dropped otherwise.
    bool writePending(QSqlError &error);
    // For a transaction that is gone: its messages are not stored.
    void dropPending();
    // Removes the entries of every message of the chat; called before the chat's Messages rows go.
    bool removeChat(qint64 chatId, QSqlError &error);
    // The chat's text messages (fileMimeType NULL, empty or "com.zorbel.textmessage"; never type 3)
    // whose text holds every word of `text` as a word prefix, with id > fromMessageId, in dateTime
    // order (oldest first, then id), at most `limit`. Appends to `ids`. A text without a word finds
    // nothing and succeeds.
    bool search(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit, QList<qint64> &ids,
                QSqlError &error);
    // The MATCH expression for a user's text: every word a double-quoted token (inner quotes doubled)
    // with a prefix star, joined by spaces (all required); empty when the text has no word.
    static QString matchExpression(const QString &text);

private:
    struct PendingEntry
    {
        qint64 messageId = 0;
        qint64 chatId = 0;
        QString text;
    };
    bool writeEntry(qint64 messageId, qint64 chatId, const QString &text, QSqlError &error);
    bool removeEntry(qint64 messageId, QSqlError &error);

    // The ids of the entries matching the expression above `fromMessageId`, read from the index
    // alone, up to one more than are worth looking up one by one.
    bool matchingIds(const QString &expression, qint64 fromMessageId, QList<qint64> &matchIds, QSqlError &error);
    // The chat's text messages among `matchIds`, each looked up once, in the search's order, at
    // most `limit`. Appends to `ids`.
    bool lookUpMatches(qint64 chatId, const QList<qint64> &matchIds, qint64 limit, QList<qint64> &ids,
                       QSqlError &error);
    // A search that walks the chat by windows of dates, as far as it has gone.
    struct DateWindowWalk
    {
        QString expression;
        qint64 chatId = 0;
        qint64 fromMessageId = 0;
        qint64 limit = 0;
        // The matches so far, in the search's order.
        QList<qint64> found;
        bool started = false;
        // `found` is the answer: the page is full or the chat walked to its end.
        bool finished = false;
        // False when the chat does not suit the walk (messages without a date, ids that do not
        // follow dates): then another plan answers, and `found` is to be dropped.
        bool suited = true;
        qint64 lower = 0;
        qint64 window = 0;
    };
    // Takes up to `windows` more windows of the walk.
    bool walkDateWindows(DateWindowWalk &walk, int windows, QSqlError &error);

    QSqlDatabase database_;
    QList<PendingEntry> pending_;
};
