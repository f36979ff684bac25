#include "message_search_index.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// A plain FTS5 table that stores its own copy of each text. An external-content table over
// MessagesText would save that copy, but every delete and edit would then have to hand FTS5 the
// old text exactly, and a text changed behind the index's back would corrupt it silently.
// remove_diacritics 2 folds accents of precomposed and decomposed letters alike, so "cafe" finds
// "café" whichever way it was typed. The index of one- and two-letter prefixes serves the first
// keys of a search as one list instead of a merge of every word they begin (half the time for "m"
// in a chat of 100000 messages, for about a tenth more time storing each message).
// Each entry also holds its chat as one token of a column of its own, so that FTS5 itself counts
// and hands over the matches of one chat: a word frequent in other chats then costs this chat's
// search nothing.
const QString kTableOptions
    = QStringLiteral("fts5(text, chat, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2')");
const QString kCreateTable = QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS MessagesSearch USING ") + kTableOptions;

const QString kTextMessageKind = QStringLiteral("com.zorbel.textmessage");
constexpr int kServiceMessageType = 3;
// Up to this many matching entries, each message is looked up: a thousand cost some six
// milliseconds in a chat of a million messages.
constexpr qint64 kMatchesLookedUpOneByOne = 1000;
// Matches looked up one by one sit each in a page of its own in a large chat, and SQLite's own
// page cache (2000 KiB) holds about 450 pages: past this many, each search would read and decrypt
// every page again. The cache is then made room for the most the lookups take (a page of some
// 4.2 KiB for each of kMatchesLookedUpOneByOne, beside SQLite's own 2 MiB for the rest), once the
// storage meets such a search; until then the program keeps SQLite's own, and its memory.
constexpr qint64 kMatchesTheCacheHolds = 400;
const QString kLookupCacheSize = QStringLiteral("PRAGMA cache_size = -6144");
// The first window of the walk by dates, in messages: the walk's steps cost more than the messages
// they take, so a window is never small.
constexpr qint64 kFirstWindow = 1024;

// Whether the character belongs inside a word. The tokenizer keeps letters, digits and private-use
// characters; marks are kept here too, because the tokenizer folds some of them into the letter
// they follow: were they split off here, the rest of the word would become a second word that no
// indexed token starts with. A mark the tokenizer does split at stays inside the quoted word, and
// FTS5 splits it there into a phrase of adjacent tokens, which the same text still matches.
bool isWordCharacter(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// One token, with no character the tokenizer splits at: "c7", "cn7" for -7.
QString chatToken(qint64 chatId)
{
    return QLatin1Char('c') + QString::number(chatId).replace(QLatin1Char('-'), QLatin1Char('n'));
}

QStringList words(const QString &text)
{
    QStringList result;
    QString word;
    for (int i = 0; i < text.size(); ++i) {
        uint codePoint = text.at(i).unicode();
        int length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (isWordCharacter(codePoint)) {
            word.append(text.midRef(i, length));
        } else if (!word.isEmpty()) {
            result.append(word);
            word.clear();
        }
        i += length - 1;
    }
    if (!word.isEmpty())
        result.append(word);
    return result;
}

bool run(QSqlQuery &query, QSqlError &error)
{
    if (query.exec())
        return true;
    error = query.lastError();
    return false;
}

bool prepare(QSqlQuery &query, const QString &statement, QSqlError &error)
{
    if (query.prepare(statement))
        return true;
    error = query.lastError();
    return false;
}

// Runs a statement that selects a page of the chat's text messages by id, with the values every
// such statement takes, and appends the ids.
bool runForPage(QSqlQuery &query, qint64 chatId, qint64 limit, QList<qint64> &ids, QSqlError &error)
{
    query.bindValue(QStringLiteral(":chatId"), chatId);
    query.bindValue(QStringLiteral(":serviceType"), kServiceMessageType);
    query.bindValue(QStringLiteral(":textKind"), kTextMessageKind);
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!run(query, error))
        return false;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return true;
}

} // namespace

MessageSearchIndex::MessageSearchIndex(QSqlDatabase database) : database_(std::move(database))
{ }

bool MessageSearchIndex::createTable(QSqlError &error)
{
    QSqlQuery query(database_);
    return prepare(query, kCreateTable, error) && run(query, error);
}

bool MessageSearchIndex::rebuildIfOutdated(QSqlError &error)
{
    if (!writePending(error))
        return false;
    QSqlQuery definition(database_);
    if (!prepare(definition,
                 QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'MessagesSearch'"),
                 error)
        || !run(definition, error))
        return false;
    if (definition.next() && definition.value(0).toString().endsWith(kTableOptions))
        return true;
    definition.finish();
    // An index made before its chat column or its prefixes: made anew from the texts it indexes.
    // The entries are those setText makes, so the chat token is spelled the same way here.
    QSqlQuery drop(database_);
    if (!prepare(drop, QStringLiteral("DROP TABLE IF EXISTS MessagesSearch"), error) || !run(drop, error)
        || !createTable(error))
        return false;
    QSqlQuery fill(database_);
    if (!prepare(fill,
                 QStringLiteral("INSERT INTO MessagesSearch(rowid, text, chat) SELECT MessagesText.messageId, "
                                "MessagesText.text, 'c' || REPLACE(CAST(Messages.chatId AS TEXT), '-', 'n') FROM "
                                "MessagesText JOIN Messages ON Messages.id = MessagesText.messageId WHERE "
                                "Messages.type <> :serviceType AND MessagesText.text <> ''"),
                 error))
        return false;
    fill.bindValue(QStringLiteral(":serviceType"), kServiceMessageType);
    return run(fill, error);
}

bool MessageSearchIndex::setText(qint64 messageId, const QString &text, QSqlError &error)
{
    if (!writePending(error))
        return false;
    if (text.isEmpty())
        return removeEntry(messageId, error);
    QSqlQuery chatQuery(database_);
    if (!prepare(chatQuery, QStringLiteral("SELECT chatId FROM Messages WHERE id = :id"), error))
        return false;
    chatQuery.bindValue(QStringLiteral(":id"), messageId);
    if (!run(chatQuery, error))
        return false;
    if (!chatQuery.next()) {
        // An entry without its chat could never be found.
        error = QSqlError(QStringLiteral("MessageSearchIndex"), QStringLiteral("no message with that id"),
                          QSqlError::StatementError);
        return false;
    }
    return writeEntry(messageId, chatQuery.value(0).toLongLong(), text, error);
}

void MessageSearchIndex::setTextLater(qint64 messageId, qint64 chatId, const QString &text)
{
    pending_.append({messageId, chatId, text});
}

bool MessageSearchIndex::writePending(QSqlError &error)
{
    const QList<PendingEntry> entries = std::exchange(pending_, {});
    for (const PendingEntry &entry : entries) {
        if (entry.text.isEmpty() ? !removeEntry(entry.messageId, error)
                                 : !writeEntry(entry.messageId, entry.chatId, entry.text, error))
            return false;
    }
    return true;
}

void MessageSearchIndex::dropPending()
{
    pending_.clear();
}

bool MessageSearchIndex::writeEntry(qint64 messageId, qint64 chatId, const QString &text, QSqlError &error)
{
    // FTS5 honours the conflict clause on its rowid, so the old entry goes in the same statement.
    QSqlQuery query(database_);
    if (!prepare(query,
                 QStringLiteral("INSERT OR REPLACE INTO MessagesSearch(rowid, text, chat) VALUES(:id, :text, :chat)"),
                 error))
        return false;
    query.bindValue(QStringLiteral(":id"), messageId);
    query.bindValue(QStringLiteral(":text"), text);
    query.bindValue(QStringLiteral(":chat"), chatToken(chatId));
    return run(query, error);
}

bool MessageSearchIndex::remove(qint64 messageId, QSqlError &error)
{
    return writePending(error) && removeEntry(messageId, error);
}

bool MessageSearchIndex::removeEntry(qint64 messageId, QSqlError &error)
{
    QSqlQuery query(database_);
    if (!prepare(query, QStringLiteral("DELETE FROM MessagesSearch WHERE rowid = :id"), error))
        return false;
    query.bindValue(QStringLiteral(":id"), messageId);
    return run(query, error);
}

bool MessageSearchIndex::removeChat(qint64 chatId, QSqlError &error)
{
    if (!writePending(error))
        return false;
    QSqlQuery query(database_);
    if (!prepare(query,
                 QStringLiteral("DELETE FROM MessagesSearch WHERE rowid IN (SELECT id FROM Messages WHERE chatId = "
                                ":chatId)"),
                 error))
        return false;
    query.bindValue(QStringLiteral(":chatId"), chatId);
    return run(query, error);
}

bool MessageSearchIndex::search(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                                QList<qint64> &ids, QSqlError &error)
{
    if (!writePending(error))
        return false;
    const QString words = matchExpression(text);
    // SQLite reads a negative LIMIT as no limit at all; a caller asking for none gets none.
    if (words.isEmpty() || limit <= 0)
        return true;
    // The words are kept to the text column, so none of them can match a chat token.
    const QString wordsExpression = QStringLiteral("text : (%1)").arg(words);
    const QString expression = QStringLiteral("chat : \"%1\" AND %2").arg(chatToken(chatId), wordsExpression);
    // A common word fills the page from the chat's first window of dates, and the index is asked
    // once; each question costs as much as the word's entries for a prefix longer than the
    // prefix index, so counting first would double the cost.
    DateWindowWalk walk;
    walk.expression = expression;
    walk.chatId = chatId;
    walk.fromMessageId = fromMessageId;
    walk.limit = limit;
    if (!walkDateWindows(walk, 1, error))
        return false;
    if (walk.finished && walk.suited) {
        ids.append(walk.found);
        return true;
    }

    // Words that few entries of any chat hold are taken without the chat's token, which is in
    // every entry of the chat: FTS5 meeting the two reads the token's list at each of the words'
    // entries, some ten milliseconds for a thousand of them in a chat of a million messages, where
    // the words alone cost a few tenths. The lookups then leave the other chats' messages out.
    // Past that many entries the chat's token keeps the other chats' entries out of the count.
    QList<qint64> matchIds;
    if (!matchingIds(wordsExpression, fromMessageId, matchIds, error))
        return false;
    if (matchIds.size() > kMatchesLookedUpOneByOne) {
        matchIds.clear();
        if (!matchingIds(expression, fromMessageId, matchIds, error))
            return false;
    }
    if (matchIds.isEmpty())
        return true;
    if (matchIds.size() <= kMatchesLookedUpOneByOne)
        return lookUpMatches(chatId, matchIds, limit, ids, error);
    if (walk.suited) {
        if (!walkDateWindows(walk, std::numeric_limits<int>::max(), error))
            return false;
        if (walk.suited) {
            ids.append(walk.found);
            return true;
        }
    }

    // Many matches in a chat whose ids do not follow its dates: the chat is walked by date against
    // the set of all matches, which the walk by windows avoids where it can. The index's own rowid
    // is bounded, so FTS5 skips the entries below the cursor itself.
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepare(query,
                 QStringLiteral("SELECT id FROM Messages WHERE chatId = :chatId AND id IN (SELECT rowid FROM "
                                "MessagesSearch WHERE MessagesSearch MATCH :expression AND rowid > :fromMessageId) AND "
                                "type <> :serviceType AND (fileMimeType IS NULL OR fileMimeType IN ('', :textKind)) "
                                "ORDER BY dateTime, id LIMIT :limit"),
                 error))
        return false;
    query.bindValue(QStringLiteral(":expression"), expression);
    query.bindValue(QStringLiteral(":fromMessageId"), fromMessageId);
    return runForPage(query, chatId, limit, ids, error);
}

bool MessageSearchIndex::lookUpMatches(qint64 chatId, const QList<qint64> &matchIds, qint64 limit, QList<qint64> &ids,
                                       QSqlError &error)
{
    if (matchIds.size() > kMatchesTheCacheHolds) {
        QSqlQuery cacheSize(database_);
        if (!prepare(cacheSize, kLookupCacheSize, error) || !run(cacheSize, error))
            return false;
    }
    // The ids the index gave drive the join (CROSS JOIN fixes that order), so each costs one
    // message lookup and the index is not asked again; left to itself the planner walks the whole
    // chat by date and probes the list once a message. The ids go in as one JSON array value.
    QStringList numbers;
    numbers.reserve(matchIds.size());
    for (const qint64 id : matchIds)
        numbers.append(QString::number(id));
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepare(query,
                 QStringLiteral("SELECT Messages.id FROM json_each(:ids) AS matched CROSS JOIN Messages ON Messages.id "
                                "= matched.value WHERE Messages.chatId = :chatId AND Messages.type <> :serviceType AND "
                                "(Messages.fileMimeType IS NULL OR Messages.fileMimeType IN ('', :textKind)) ORDER BY "
                                "Messages.dateTime, Messages.id LIMIT :limit"),
                 error))
        return false;
    query.bindValue(QStringLiteral(":ids"), QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']'));
    return runForPage(query, chatId, limit, ids, error);
}

bool MessageSearchIndex::walkDateWindows(DateWindowWalk &walk, int windows, QSqlError &error)
{
    // The chat is taken in windows of consecutive dates, oldest first, each twice the one before,
    // and each window's matches come from the index entries between its lowest and its highest
    // id. Where ids grow with dates, as they do for messages stored as they come, a window's id
    // range holds little more than the window itself, so the cost follows the messages walked
    // until `limit` matches are found, not all the matches of the chat. The order is that of the
    // whole search: windows follow each other in date order, and each is sorted by date, then id.
    if (!walk.started) {
        walk.started = true;
        QSqlQuery undated(database_);
        if (!prepare(undated,
                     QStringLiteral("SELECT 1 FROM Messages WHERE chatId = :chatId AND dateTime IS NULL LIMIT 1"),
                     error))
            return false;
        undated.bindValue(QStringLiteral(":chatId"), walk.chatId);
        if (!run(undated, error))
            return false;
        // Messages without a date come first, where no window begins.
        if (undated.next()) {
            walk.suited = false;
            return true;
        }
        walk.lower = std::numeric_limits<qint64>::min();
        walk.window = std::max<qint64>(kFirstWindow, walk.limit * 16);
    }

    QSqlQuery windowEnd(database_);
    QSqlQuery windowIds(database_);
    QSqlQuery rangeMatches(database_);
    for (QSqlQuery *query : {&windowEnd, &windowIds, &rangeMatches})
        query->setForwardOnly(true);
    if (!prepare(windowEnd,
                 QStringLiteral("SELECT MAX(dateTime) FROM (SELECT dateTime FROM Messages WHERE chatId = :chatId AND "
                                "dateTime >= :lower ORDER BY dateTime LIMIT :window)"),
                 error)
        || !prepare(
            windowIds,
            QStringLiteral("SELECT MIN(id), MAX(id), COUNT(*) FROM Messages WHERE chatId = :chatId AND dateTime "
                           ">= :lower AND dateTime <= :upper"),
            error)
        || !prepare(rangeMatches,
                    QStringLiteral("SELECT Messages.id, Messages.dateTime FROM MessagesSearch CROSS JOIN Messages ON "
                                   "Messages.id = MessagesSearch.rowid WHERE MessagesSearch MATCH :expression AND "
                                   "MessagesSearch.rowid >= :low AND MessagesSearch.rowid <= :high AND Messages.chatId "
                                   "= :chatId AND Messages.type <> :serviceType AND (Messages.fileMimeType IS NULL OR "
                                   "Messages.fileMimeType IN ('', :textKind)) LIMIT :bound"),
                    error))
        return false;

    for (int taken = 0; taken < windows && !walk.finished && walk.suited; ++taken, walk.window *= 2) {
        windowEnd.bindValue(QStringLiteral(":chatId"), walk.chatId);
        windowEnd.bindValue(QStringLiteral(":lower"), walk.lower);
        windowEnd.bindValue(QStringLiteral(":window"), walk.window);
        if (!run(windowEnd, error))
            return false;
        // No message left from `lower` on: the chat has been walked to its end.
        if (!windowEnd.next() || windowEnd.isNull(0)) {
            walk.finished = true;
            break;
        }
        const qint64 upper = windowEnd.value(0).toLongLong();
        windowEnd.finish();

        windowIds.bindValue(QStringLiteral(":chatId"), walk.chatId);
        windowIds.bindValue(QStringLiteral(":lower"), walk.lower);
        windowIds.bindValue(QStringLiteral(":upper"), upper);
        if (!run(windowIds, error))
            return false;
        if (!windowIds.next()) {
            walk.finished = true;
            break;
        }
        const qint64 low = std::max(windowIds.value(0).toLongLong(), walk.fromMessageId + 1);
        const qint64 high = windowIds.value(1).toLongLong();
        const qint64 messages = windowIds.value(2).toLongLong();
        windowIds.finish();

        if (low <= high) {
            rangeMatches.bindValue(QStringLiteral(":expression"), walk.expression);
            rangeMatches.bindValue(QStringLiteral(":low"), low);
            rangeMatches.bindValue(QStringLiteral(":high"), high);
            rangeMatches.bindValue(QStringLiteral(":chatId"), walk.chatId);
            rangeMatches.bindValue(QStringLiteral(":serviceType"), kServiceMessageType);
            rangeMatches.bindValue(QStringLiteral(":textKind"), kTextMessageKind);
            rangeMatches.bindValue(QStringLiteral(":bound"), messages + 1);
            if (!run(rangeMatches, error))
                return false;
            std::vector<std::pair<qint64, qint64>> inWindow;
            qint64 inRange = 0;
            while (rangeMatches.next()) {
                ++inRange;
                const qint64 dateTime = rangeMatches.value(1).toLongLong();
                if (dateTime >= walk.lower && dateTime <= upper)
                    inWindow.emplace_back(dateTime, rangeMatches.value(0).toLongLong());
            }
            rangeMatches.finish();
            // More of the chat's matches in the id range than the window has messages: its ids do
            // not follow its dates here, and the walk could cost more than all the matches.
            if (inRange > messages) {
                walk.suited = false;
                break;
            }
            std::sort(inWindow.begin(), inWindow.end());
            for (const auto &match : inWindow) {
                if (walk.found.size() >= walk.limit)
                    break;
                walk.found.append(match.second);
            }
        }
        if (walk.found.size() >= walk.limit || upper == std::numeric_limits<qint64>::max()) {
            walk.finished = true;
            break;
        }
        walk.lower = upper + 1;
    }
    return true;
}

bool MessageSearchIndex::matchingIds(const QString &expression, qint64 fromMessageId, QList<qint64> &matchIds,
                                     QSqlError &error)
{
    // Reading stops past the bound: for one word FTS5 then reads only the start of its entry list.
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepare(query,
                 QStringLiteral("SELECT rowid FROM MessagesSearch WHERE MessagesSearch MATCH :expression AND rowid > "
                                ":fromMessageId LIMIT :bound"),
                 error))
        return false;
    query.bindValue(QStringLiteral(":expression"), expression);
    query.bindValue(QStringLiteral(":fromMessageId"), fromMessageId);
    query.bindValue(QStringLiteral(":bound"), kMatchesLookedUpOneByOne + 1);
    if (!run(query, error))
        return false;
    while (query.next())
        matchIds.append(query.value(0).toLongLong());
    return true;
}

QString MessageSearchIndex::matchExpression(const QString &text)
{
    // Each word is one quoted string, so whatever the user typed (quotes, stars, NEAR, column
    // filters, AND/OR/NOT, carets, parentheses) is a literal word or nothing, never FTS5 syntax.
    QStringList tokens;
    for (QString word : words(text)) {
        word.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        tokens.append(QLatin1Char('"') + word + QStringLiteral("\"*"));
    }
    return tokens.join(QLatin1Char(' '));
}
