/*
 * Checks the full-text search over chat messages: which ids a query gives, in what order, and how
 * the index follows changes to the messages. One container serves the whole class, and the tables
 * are dropped and filled anew before each test, so a test may change or drop them. Searches go
 * mostly through one helper that turns a failure into a list no row expects. A few fixed messages
 * test the rules one at a time, while generated chats of 600 and 1500 messages compare the search
 * with the same rules worked out in plain C++.
 */
#include "container_database_fixture.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/storages/message_search_index.h"
#include "test_registry.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

namespace {

// One row of Messages plus the text that goes only to the index: the table has no column for the
// text, so it is handed to setText separately.
struct FixtureMessage
{
    qint64 id;
    qint64 chatId;
    qint64 dateTime;
    int type;
    // A null or empty value and the text message type all count as text; the file message type
    // keeps a message out of the results.
    QVariant fileMimeType;
    QString text;
};

const qint64 kChat = 1;
const qint64 kOtherChat = 2;

// Ids and dates disagree on purpose (3 is older than 2), and each message not found by "hello"
// below is left out by exactly one rule.
const QList<FixtureMessage> &fixtureMessages()
{
    // By date the matches for "hello" in the first chat are 1, 3, 2, 4, 7: message 3 at 2000 comes
    // before message 2 at 3000. Message 7 matches through "helloes", since a searched word is a
    // prefix. Message 5 is out by its type, 6 by its file type and 8 by its chat.
    static const QList<FixtureMessage> messages = {
        {1, kChat, 1000, 0, QVariant(), QStringLiteral("Hello world")},
        {2, kChat, 3000, 1, QStringLiteral(""), QStringLiteral("hello,world again")},
        {3, kChat, 2000, 0, QStringLiteral("com.zorbel.textmessage"), QStringLiteral("Café au lait, hello")},
        {4, kChat, 4000, 2, QVariant(), QStringLiteral("HELLO there")},
        {5, kChat, 5000, 3, QVariant(), QStringLiteral("hello service")},
        {6, kChat, 6000, 0, QStringLiteral("com.zorbel.filemessage"), QStringLiteral("hello file")},
        {7, kChat, 7000, 0, QVariant(), QStringLiteral("worldwide helloes")},
        {8, kOtherChat, 1500, 0, QVariant(), QStringLiteral("hello other chat")},
        {9, kChat, 8000, 0, QVariant(), QStringLiteral("naïve résumé")},
        // Decomposed: e followed by a combining acute accent.
        {10, kChat, 9000, 0, QVariant(), QStringLiteral("e\u0301te\u0301")},
        {11, kChat, 10000, 0, QVariant(), QStringLiteral("not near and or text a b")},
        // Two accents on one letter.
        {12, kChat, 11000, 0, QVariant(), QStringLiteral("Phở Việt Nam")},
    };
    return messages;
}

// How the dates of many messages relate to their ids: dates that run against ids, dates that follow
// them (as for messages stored as they come), dates that follow them but for a stretch of older
// history stored last, and dates that follow them with every fifth message left without one.
enum Layout { DatesAgainstIds, DatesWithIds, OldHistoryStoredLast, SomeUndated };

const std::pair<const char *, Layout> kLayouts[] = {{"against ids", DatesAgainstIds},
                                                    {"with ids", DatesWithIds},
                                                    {"old history last", OldHistoryStoredLast},
                                                    {"some undated", SomeUndated}};

} // namespace

class TstMessageSearchIndex : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ContainerDatabaseFixture> fixture_;
    // Built on the fixture's database, so it is made after the fixture and released before it.
    std::unique_ptr<MessageSearchIndex> index_;

    // Runs one search and gives the ids found. A failure gives -1 alone, an id no message has, so
    // that a row expecting an empty list cannot pass on a failed search.
    QList<qint64> search(const QString &text, qint64 fromMessageId = 0, qint64 limit = 100, qint64 chatId = kChat)
    {
        QList<qint64> ids;
        QSqlError error;
        const bool ok = index_->search(chatId, text, fromMessageId, limit, ids, error);
        if (!ok || error.type() != QSqlError::NoError)
            qWarning() << "search failed:" << error.text();
        return ok ? ids : QList<qint64> {-1};
    }

    // The columns stand in the order in which addRow streams its values; Qt Test matches them by
    // position and type, so both change together.
    void addSearchRows()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("fromMessageId");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QList<qint64>>("expected");
    }

    void addRow(const char *name, const QString &text, const QList<qint64> &expected, qint64 fromMessageId = 0,
                qint64 limit = 100, qint64 chatId = kChat)
    {
        QTest::newRow(name) << text << fromMessageId << limit << chatId << expected;
    }

    struct LayoutRow
    {
        const char *name;
        qint64 fromMessageId;
        qint64 limit;
        qint64 chatId;
    };

    // Each row in each layout.
    void addLayoutRows(const QList<LayoutRow> &rows)
    {
        // The layout travels as an int, which Qt Test can store without the enum being registered
        // as a metatype, and is cast back after fetching.
        QTest::addColumn<int>("layout");
        QTest::addColumn<qint64>("fromMessageId");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("chatId");
        for (const auto &[layoutName, layout] : kLayouts) {
            for (const LayoutRow &row : rows)
                QTest::addRow("%s: %s", layoutName, row.name)
                    << int(layout) << row.fromMessageId << row.limit << row.chatId;
        }
    }

    // Stores `messages` messages holding "common", one in ten in the other chat, in the row's
    // layout, and compares the search with the rules applied to them by hand.
    void compareWithTheRules(int messages)
    {
        QFETCH(int, layout);
        QFETCH(qint64, fromMessageId);
        QFETCH(qint64, limit);
        QFETCH(qint64, chatId);
        struct Row
        {
            bool dated;
            qint64 dateTime;
            qint64 id;
        };
        QList<Row> expected;
        QSqlError error;
        QVERIFY(fixture_->database().transaction());
        // An i of 10 goes to the other chat, 7 is a service message, 11 a file message, while 13
        // names the text type and stays in. Ids start at 101, above the fixture's 1 to 12, whose
        // texts lack the searched word. Of 1500 messages 1052 match in the first chat and 117 in
        // the other.
        for (qint64 i = 1; i <= messages; ++i) {
            const qint64 id = 100 + i;
            const qint64 messageChat = i % 10 == 0 ? kOtherChat : kChat;
            const int type = i % 7 == 0 ? 3 : int(i % 3);
            const QVariant kind = i % 11 == 0 ? QVariant(QStringLiteral("com.zorbel.filemessage"))
                : i % 13 == 0                 ? QVariant(QStringLiteral("com.zorbel.textmessage"))
                                              : QVariant();
            // Pairs of messages share a date, so the id decides between them.
            qint64 dateTime = 1000000 - (i / 2) * 100;
            // Integer division gives an i of 2 and of 3 the same date, 1000100 here. With 1500
            // messages the old history starts at 1201: its dates run from 61000 to 76000, below
            // the 1000000 where the others begin, so the last ids stored are the first ones
            // expected.
            if (Layout(layout) == DatesWithIds || Layout(layout) == SomeUndated)
                dateTime = 1000000 + (i / 2) * 100;
            else if (Layout(layout) == OldHistoryStoredLast)
                dateTime = i > messages * 4 / 5 ? 1000 + (i / 2) * 100 : 1000000 + (i / 2) * 100;
            // The other chat has only multiples of 10, which are multiples of 5 too: in the
            // undated layout none of its messages has a date and the id alone orders them. In the
            // first chat the first five expected are then 105, 115, 125, 145 and 165, since 135 is
            // a service message and 155 a file message.
            const bool dated = Layout(layout) != SomeUndated || i % 5 != 0;
            // The message row goes in first, because setText fails for an id that Messages does
            // not have. An undated message binds a typed null, stored as NULL.
            QVERIFY(fixture_->run(
                QStringLiteral("INSERT INTO Messages(id, chatId, dateTime, type, fileMimeType) "
                               "VALUES(?, ?, ?, ?, ?)"),
                {id, messageChat, dated ? QVariant(dateTime) : QVariant(QVariant::LongLong), type, kind}));
            QVERIFY(index_->setText(id, QStringLiteral("common %1").arg(i), error));
            // The cursor is compared with the id and not with the date: wherever a message falls
            // in the result, an id up to fromMessageId is out.
            if (messageChat == chatId && type != 3 && i % 11 != 0 && id > fromMessageId)
                expected.append({dated, dated ? dateTime : 0, id});
        }
        QVERIFY2(fixture_->database().commit(), qPrintable(fixture_->database().lastError().text()));
        // Messages without a date first, as SQLite orders NULL.
        std::sort(expected.begin(), expected.end(), [](const Row &a, const Row &b) {
            return std::tie(a.dated, a.dateTime, a.id) < std::tie(b.dated, b.dateTime, b.id);
        });
        QList<qint64> expectedIds;
        // The limit is applied after sorting, so it keeps the oldest. One beyond the list's size,
        // such as 10000, keeps the whole list.
        for (const Row &row : expected.mid(0, int(limit)))
            expectedIds.append(row.id);
        // Two empty lists would compare equal, and the row would pass without testing a rule.
        QVERIFY(!expectedIds.isEmpty());
        QCOMPARE(search(QStringLiteral("common"), fromMessageId, limit, chatId), expectedIds);
    }

private slots:
    // One container for the class: making one costs a key derivation.
    void initTestCase()
    {
        fixture_ = std::make_unique<ContainerDatabaseFixture>();
        QVERIFY(fixture_->isOpen());
        index_ = std::make_unique<MessageSearchIndex>(fixture_->database());
    }

    // Each test starts from the fixture chat, committed in one transaction: one sync of the
    // container instead of one a statement.
    void init()
    {
        QVERIFY(fixture_->database().transaction());
        // IF EXISTS covers the first test, when there are no tables yet, and the one that follows
        // a test that dropped them itself.
        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE IF EXISTS MessagesSearch")));
        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE IF EXISTS Messages")));
        QVERIFY(fixture_->run(QStringLiteral("CREATE TABLE Messages(id INTEGER PRIMARY KEY AUTOINCREMENT, chatId "
                                             "INTEGER, dateTime INTEGER, type INTEGER, fileMimeType TEXT)")));
        QSqlError error;
        QVERIFY(index_->createTable(error));
        for (const FixtureMessage &message : fixtureMessages()) {
            QVERIFY(fixture_->run(QStringLiteral("INSERT INTO Messages(id, chatId, dateTime, type, fileMimeType) "
                                                 "VALUES(?, ?, ?, ?, ?)"),
                                  {message.id, message.chatId, message.dateTime, message.type, message.fileMimeType}));
            QVERIFY2(index_->setText(message.id, message.text, error), qPrintable(error.text()));
        }
        QVERIFY(fixture_->database().commit());
    }

    void cleanupTestCase()
    {
        index_.reset();
        fixture_.reset();
    }

    // Qt Test runs the function of the same name without the suffix once for each row added here.
    // The expected ids stand in date order.
    void searchFindsTheChatsTextMessages_data()
    {
        addSearchRows();
        addRow("one word, date order, service, file and other chat left out", QStringLiteral("hello"), {1, 3, 2, 4, 7});
        addRow("word prefix", QStringLiteral("hel"), {1, 3, 2, 4, 7});
        // Short prefixes are matched after accents are folded: "n" finds "naïve", "not" and "Nam",
        // and "É" finds "été" although that text is stored decomposed.
        addRow("one-letter prefix", QStringLiteral("n"), {9, 11, 12});
        addRow("two-letter prefix", QStringLiteral("Ph"), {12});
        addRow("one accented letter", QStringLiteral("É"), {10});
        // Each searched word has to begin some word of the message: "world" is met by "worldwide"
        // in message 7, while 3 and 4 have no such word.
        addRow("every word required", QStringLiteral("hello world"), {1, 2, 7});
        addRow("every word required, three words", QStringLiteral("world hello again"), {2});
        addRow("case does not matter", QStringLiteral("HeLLo"), {1, 3, 2, 4, 7});
        addRow("accent in the text only", QStringLiteral("cafe"), {3});
        addRow("accent in the search only", QStringLiteral("CAFÉ"), {3});
        addRow("accents on several words", QStringLiteral("naive resume"), {9});
        addRow("decomposed accents in the text", QStringLiteral("été"), {10});
        addRow("two accents on one letter", QStringLiteral("viet pho"), {12});
        addRow("punctuation separates words", QStringLiteral("hello,world"), {1, 2, 7});
        addRow("a word inside another is not a prefix", QStringLiteral("ello"), {});
        addRow("unknown word", QStringLiteral("zebra"), {});
        // The token that ties an entry to its chat must not be reachable from the search text: "c"
        // gives only message 3, through "Café", and not the whole chat.
        addRow("the chat's own token", QStringLiteral("c1"), {});
        addRow("a prefix of the chat's token", QStringLiteral("c"), {3});
        addRow("only the service message holds it", QStringLiteral("service"), {});
        addRow("only the file message holds it", QStringLiteral("file"), {});
        addRow("only the other chat holds it", QStringLiteral("other"), {});
        addRow("the other chat", QStringLiteral("hello"), {8}, 0, 100, kOtherChat);
        // The cursor is an id while the order is by date: past id 1 the result begins with 3 and
        // then 2, and past id 4 only 7 is left.
        addRow("ids above the cursor", QStringLiteral("hello"), {3, 2, 4, 7}, 1);
        addRow("cursor near the end", QStringLiteral("hello"), {7}, 4);
        addRow("limit keeps the oldest", QStringLiteral("hello"), {1, 3}, 0, 2);
        addRow("cursor and limit", QStringLiteral("hello"), {3, 2}, 1, 2);
        // Zero and negative limits give an empty result without an error. SQLite itself would take
        // a negative LIMIT as no limit at all.
        addRow("limit zero", QStringLiteral("hello"), {}, 0, 0);
        addRow("negative limit", QStringLiteral("hello"), {}, 0, -1);
    }

    void searchFindsTheChatsTextMessages()
    {
        QFETCH(QString, text);
        QFETCH(qint64, fromMessageId);
        QFETCH(qint64, limit);
        QFETCH(qint64, chatId);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(search(text, fromMessageId, limit, chatId), expected);
    }

    // Past a thousand matching entries the search walks the chat by windows of dates, or, where ids
    // do not follow dates or messages have none, by date against all the matches; the rules must
    // not change with the plan (the layouts are above).
    void searchWithManyMatchesKeepsTheRules_data()
    {
        // The generated ids run from 101 to 1600, so a cursor of 300 leaves 1300 messages before
        // the other rules apply, and one of 1500 leaves 100.
        addLayoutRows({{"oldest few", 0, 5, kChat},
                       {"all", 0, 10000, kChat},
                       {"past the first window", 0, 1100, kChat},
                       {"other chat", 0, 10000, kOtherChat},
                       {"cursor leaving many", 300, 40, kChat},
                       {"cursor leaving few", 1500, 30, kChat}});
    }

    void searchWithManyMatchesKeepsTheRules() { compareWithTheRules(1500); }

    // Up to a thousand entries in all chats hold the words: the index is asked for them without
    // the chat, and each is looked up, so another chat's entries are left out by the lookup.
    void searchWithFewEntriesKeepsTheRules_data()
    {
        // Ids end at 700 here, so the cursor of 640 leaves 60 messages, 54 of them in the first
        // chat.
        addLayoutRows({{"oldest few", 0, 5, kChat},
                       {"all", 0, 10000, kChat},
                       {"other chat", 0, 10000, kOtherChat},
                       {"other chat, oldest few", 0, 3, kOtherChat},
                       {"cursor leaving many", 300, 40, kChat},
                       {"cursor leaving few", 640, 30, kChat}});
    }

    void searchWithFewEntriesKeepsTheRules() { compareWithTheRules(600); }

    // A word in 600 messages, each in a page of the messages table of its own: every match is
    // looked up, and a second search finds all it reads still in the cache (SQLite's own would
    // have let most of them go, and the container decrypts each page it reads again).
    void aSearchOfScatteredMatchesFindsThemInTheCacheAgain()
    {
        // These make 180000 messages. Only every 300th gets a text; the 299 after it push the next
        // match onto another page.
        constexpr qint64 kMatches = 600;
        constexpr qint64 kRowsAMatch = 300;
        constexpr qint64 kFirstId = 1000;
        QSqlError error;
        QVERIFY(fixture_->database().transaction());
        // The recursive query counts i from 0 to 179999 inside SQLite, in one statement. Dates
        // grow with ids, so the expected order is that of the list below: 1000, 1300, 1600 and on.
        QVERIFY(fixture_->run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE "
                                             "i + 1 < ?) INSERT INTO Messages(id, chatId, dateTime, type) SELECT ? + "
                                             "i, ?, 100000 + i, 1 FROM n"),
                              {kMatches * kRowsAMatch, kFirstId, kChat}));
        QList<qint64> matches;
        for (qint64 id = kFirstId; id < kFirstId + kMatches * kRowsAMatch; id += kRowsAMatch) {
            QVERIFY2(index_->setText(id, QStringLiteral("scattered %1").arg(id), error), qPrintable(error.text()));
            matches.append(id);
        }
        QVERIFY(fixture_->database().commit());
        sqlite3 *db = fixture_->database().driver()->handle().value<sqlite3 *>();
        QVERIFY(db);
        // What the inserts left in the cache goes, as for a container just opened.
        QCOMPARE(sqlite3_db_release_memory(db), SQLITE_OK);

        // The helper's limit of 100 cuts the result but not the work: all 600 matches are looked
        // up to tell which are the oldest.
        QCOMPARE(search(QStringLiteral("scattered")), matches.mid(0, 100));
        int misses = 0;
        int highest = 0;
        // The last argument resets the counter once it is read, so the second reading counts the
        // second search alone. SQLite gives 0 as the highest value of this counter, but the call
        // still needs a place to put it.
        QCOMPARE(sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1), SQLITE_OK);
        QVERIFY2(misses >= kMatches, qPrintable(QStringLiteral("%1 pages read").arg(misses)));
        QCOMPARE(search(QStringLiteral("scattered")), matches.mid(0, 100));
        QCOMPARE(sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1), SQLITE_OK);
        QCOMPARE(misses, 0);
    }

    void searchAppendsToTheList()
    {
        // The 42 already in the list must survive: search adds to the caller's list and does not
        // clear it, so a caller that reuses a list has to empty it first.
        QList<qint64> ids {42};
        QSqlError error;
        QVERIFY(index_->search(kChat, QStringLiteral("world"), 0, 100, ids, error));
        QCOMPARE(ids, (QList<qint64> {42, 1, 2, 7}));
    }

    // Each input must run without an FTS5 error and find the literal words only (a column filter,
    // an operator or a proximity group would find other rows or fail).
    void hostileSearchTextIsLiteralWords_data()
    {
        addSearchRows();
        addRow("lone double quote", QStringLiteral("\""), {});
        addRow("empty quoted string", QStringLiteral("\"\""), {});
        addRow("lone star", QStringLiteral("*"), {});
        addRow("prefix star", QStringLiteral("a*"), {3, 2, 11});
        addRow("quoted word", QStringLiteral("\"hello\""), {1, 3, 2, 4, 7});
        addRow("quote inside a word", QStringLiteral("hello\"world"), {1, 2, 7});
        // As an operator this would ask for a and b close together; as words it needs "near", "a"
        // and "b", all found in message 11. "NEAR/2" finds nothing, as no message has a word
        // starting with 2.
        addRow("NEAR group", QStringLiteral("NEAR(a b)"), {11});
        addRow("NEAR with a distance", QStringLiteral("NEAR/2"), {});
        addRow("column filter", QStringLiteral("text:a"), {11});
        // Message 11 alone has the word "text", and it lacks "hello", so nothing is found. The
        // column filter this looks like would search for "hello" only.
        addRow("column set filter", QStringLiteral("{text}: hello"), {});
        addRow("lone AND", QStringLiteral("AND"), {11});
        addRow("leading OR", QStringLiteral("OR b"), {11});
        addRow("lone NOT", QStringLiteral("NOT"), {11});
        addRow("open parenthesis", QStringLiteral("("), {});
        addRow("close parenthesis", QStringLiteral(")"), {});
        addRow("initial token mark", QStringLiteral("^a"), {3, 2, 11});
        addRow("minus", QStringLiteral("-a"), {3, 2, 11});
        addRow("single quote", QStringLiteral("'"), {});
        // Marks stay in the quoted word; with no letter FTS5 makes an empty phrase of it.
        addRow("lone combining mark", QStringLiteral("\u0301"), {});
        addRow("word and a lone mark", QStringLiteral("hello \u05b4"), {1, 3, 2, 4, 7});
        addRow("SQL quote break", QStringLiteral("hello'; DROP TABLE Messages; --"), {});
        addRow("empty", QString(), {});
        addRow("whitespace only", QStringLiteral(" \t\n "), {});
        // 854 times 12 characters make 10248. Repeated words add no condition, so the result is
        // that of "hello world".
        addRow("10 KB of words", QStringLiteral("hello world ").repeated(854), {1, 2, 7});
        addRow("10 KB word", QString(10240, QLatin1Char('h')), {});
        addRow("10 KB of punctuation", QStringLiteral("\"*()^:-").repeated(1463), {});
    }

    void hostileSearchTextIsLiteralWords()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(search(text), expected);
        // Shows that the searched text did not remove the table or any of the fixture's 12
        // messages.
        QCOMPARE(fixture_->rows(QStringLiteral("Messages")), qint64(fixtureMessages().size()));
    }

    // Each word goes into double quotes with a star behind it. The quotes make FTS5 take operators
    // as plain strings, the star outside them makes the string a prefix, and two strings side by
    // side are both required. A text with no word gives an empty expression.
    void matchExpression_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expression");
        QTest::newRow("one word") << QStringLiteral("hello") << QStringLiteral("\"hello\"*");
        QTest::newRow("case kept") << QStringLiteral("Hello World") << QStringLiteral("\"Hello\"* \"World\"*");
        QTest::newRow("punctuation") << QStringLiteral("hello,world!") << QStringLiteral("\"hello\"* \"world\"*");
        QTest::newRow("apostrophe") << QStringLiteral("don't") << QStringLiteral("\"don\"* \"t\"*");
        QTest::newRow("underscore and plus")
            << QStringLiteral("x_y C++17") << QStringLiteral("\"x\"* \"y\"* \"C\"* \"17\"*");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say\"* \"hi\"*");
        QTest::newRow("NEAR") << QStringLiteral("NEAR(a b)") << QStringLiteral("\"NEAR\"* \"a\"* \"b\"*");
        QTest::newRow("column filter") << QStringLiteral("text:a") << QStringLiteral("\"text\"* \"a\"*");
        QTest::newRow("operators") << QStringLiteral("^a -b c*") << QStringLiteral("\"a\"* \"b\"* \"c\"*");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("whitespace") << QStringLiteral(" \t\n ") << QString();
        QTest::newRow("no word") << QStringLiteral("\"*()':^") << QString();
        QTest::newRow("letters of other scripts")
            << QStringLiteral("привет 你好") << QStringLiteral("\"привет\"* \"你好\"*");
        QTest::newRow("combining accents stay in the word")
            << QStringLiteral("e\u0301te\u0301") << QStringLiteral("\"e\u0301te\u0301\"*");
        // This letter takes two UTF-16 units, so the text has to be read by code points: taken one
        // unit at a time, each half would separate words as the lone surrogate below does.
        QTest::newRow("letter outside the basic plane")
            << QStringLiteral("\U00020000z") << QStringLiteral("\"\U00020000z\"*");
        QTest::newRow("emoji separates") << QStringLiteral("hi\U0001F600there") << QStringLiteral("\"hi\"* \"there\"*");
        QTest::newRow("other digits") << QStringLiteral("½2 ²") << QStringLiteral("\"½2\"* \"²\"*");
        QTest::newRow("lone surrogate separates")
            << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QStringLiteral("\"a\"* \"b\"*");
    }

    void matchExpression()
    {
        QFETCH(QString, text);
        QFETCH(QString, expression);
        QCOMPARE(MessageSearchIndex::matchExpression(text), expression);
    }

    // A second setText for an id replaces its entry: the old words stop matching, and the count by
    // rowid shows one entry and not two.
    void setTextReindexesAnEditedMessage()
    {
        QSqlError error;
        QVERIFY(index_->setText(1, QStringLiteral("goodbye moon"), error));
        QCOMPARE(search(QStringLiteral("hello")), (QList<qint64> {3, 2, 4, 7}));
        QCOMPARE(search(QStringLiteral("goodbye")), (QList<qint64> {1}));
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT COUNT(*) FROM MessagesSearch WHERE rowid = 1")).toInt(), 1);
    }

    void setTextWithAnEmptyTextRemovesTheEntry()
    {
        QSqlError error;
        QVERIFY(index_->setText(1, QString(), error));
        QCOMPARE(search(QStringLiteral("world")), (QList<qint64> {2, 7}));
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT COUNT(*) FROM MessagesSearch WHERE rowid = 1")).toInt(), 0);
    }

    // For an id that Messages does not have, setText reports an error and writes nothing, so a
    // caller stores the message before its text.
    void setTextNeedsTheMessageRow()
    {
        QSqlError error;
        QVERIFY(!index_->setText(999, QStringLiteral("orphan"), error));
        QVERIFY(error.type() != QSqlError::NoError);
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT COUNT(*) FROM MessagesSearch WHERE rowid = 999")).toInt(), 0);
    }

    void removeDropsOneMessage()
    {
        QSqlError error;
        QVERIFY(index_->remove(4, error));
        QCOMPARE(search(QStringLiteral("hello")), (QList<qint64> {1, 3, 2, 7}));
        // Removing an entry that is not there counts as success, so a caller need not look first.
        QVERIFY(index_->remove(999, error));
        QCOMPARE(error.type(), QSqlError::NoError);
    }

    // The chat's rows are still in Messages when its entries are removed, and removeChat fails
    // once that table is gone, as failedStatementsSetTheError shows. Of the 12 entries only that
    // of message 8 is left.
    void removeChatDropsOnlyThatChat()
    {
        QSqlError error;
        QVERIFY(index_->removeChat(kChat, error));
        QCOMPARE(search(QStringLiteral("hello")), QList<qint64> {});
        QCOMPARE(search(QStringLiteral("hello"), 0, 100, kOtherChat), (QList<qint64> {8}));
        QCOMPARE(fixture_->rows(QStringLiteral("MessagesSearch")), qint64(1));
    }

    // The table was already made in init, so this is a second call: it has to succeed and leave
    // the entries as they are.
    void createTableKeepsAnExistingIndex()
    {
        QSqlError error;
        QVERIFY(index_->createTable(error));
        QCOMPARE(search(QStringLiteral("hello")), (QList<qint64> {1, 3, 2, 4, 7}));
    }

    void failedStatementsSetTheError()
    {
        // Messages goes first, while the index is still there: search and removeChat must fail
        // without it. The index goes later, for setText and remove.
        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE Messages")));
        QList<qint64> ids;
        QSqlError error;
        QVERIFY(!index_->search(kChat, QStringLiteral("hello"), 0, 100, ids, error));
        QVERIFY(error.type() != QSqlError::NoError);
        QVERIFY(ids.isEmpty());

        // Cleared before each call, so that an error left by the one before cannot satisfy the
        // check.
        error = QSqlError();
        QVERIFY(!index_->removeChat(kChat, error));
        QVERIFY(error.type() != QSqlError::NoError);

        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE MessagesSearch")));
        error = QSqlError();
        QVERIFY(!index_->setText(1, QStringLiteral("hello"), error));
        QVERIFY(error.type() != QSqlError::NoError);
        error = QSqlError();
        QVERIFY(!index_->remove(1, error));
        QVERIFY(error.type() != QSqlError::NoError);
    }
};

ZORBEL_TEST(TstMessageSearchIndex)
#include "tst_message_search_index.moc"
