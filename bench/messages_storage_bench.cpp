// What the messages storage costs on a large chat inside the encrypted container: storing 100000
// short texts in packs of 500 (and 2000 into a second chat), paging the newest 50 and searching
// words for the page the search panel asks (the first 100 matches). Run by hand:
// build/bench/messages_storage_bench [directory] [--messages N] [--plans] [--keep] (a temporary
// directory and 100000 messages by default; --plans prints the query plans of every operation and
// the time each of its statements took; --keep leaves the container in the directory and, when one
// is there already, measures it as it stands instead of storing the messages again, so that a large
// store is made once and two builds can be measured on the same one).
#include "bench_container.h"
#include "bench_files.h"
#include "bench_timing.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/storages/local_messages_storage.h"

#include <QCoreApplication>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDefaultMessages = 100000;
constexpr int kPackSize = 500;
constexpr int kRuns = 20;
constexpr int kPageSize = 50;
constexpr qint64 kSearchLimit = 100;
constexpr qint64 kChatId = 7;
constexpr qint64 kOtherChatId = 8;
constexpr int kOtherChatMessages = 2000;
// One message in this many holds the rare word, so the searches bracket what a user meets.
constexpr int kRareWordEvery = 1000;
constexpr size_t kShownStatementLength = 600;

const char *const kWords[]
    = {"hello",    "thanks", "tomorrow", "meeting", "lunch",  "today", "call",    "later",   "sure",   "okay",
       "see",      "you",    "at",       "the",     "office", "home",  "send",    "photo",   "file",   "please",
       "when",     "are",    "we",       "going",   "to",     "train", "late",    "minutes", "coffee", "dinner",
       "great",    "idea",   "let's",    "talk",    "about",  "it",    "weekend", "plans",   "movie",  "ticket",
       "birthday", "party",  "gift",     "sorry",   "busy",   "now",   "back",    "soon",    "night",  "morning"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
const QString kCommonWord = QStringLiteral("meeting");
const QString kRareWord = QStringLiteral("zanzibar");
// As the first key typed: "m" begins meeting, minutes, movie and morning.
const QString kPrefix = QStringLiteral("m");
const QString kOtherChatWord = QStringLiteral("quokka");

// Median of kRuns runs, after one untimed run that warms the page cache and compiles the statements.
bool measure(const std::function<bool()> &run, Figures &figures)
{
    if (!run())
        return false;
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!run())
            return false;
        times.push_back(millisecondsSince(start));
    }
    figures = figuresOf(std::move(times));
    return true;
}

// The share of messages that hold at least one of `words` words of the list (7.5 words a message).
int percentHolding(int words)
{
    return int(100 * (1 - std::pow(1 - double(words) / kWordCount, 7.5)));
}

QString messageText(std::mt19937 &random, int index)
{
    std::uniform_int_distribution<int> length(3, 12);
    std::uniform_int_distribution<int> word(0, kWordCount - 1);
    QStringList words;
    for (int i = length(random); i > 0; --i)
        words.append(QString::fromLatin1(kWords[word(random)]));
    if (index % kRareWordEvery == 0)
        words.insert(int(words.size() / 2), kRareWord);
    QString text = words.join(QLatin1Char(' '));
    text[0] = text[0].toUpper();
    return text + QLatin1Char(index % 3 == 0 ? '?' : '.');
}

// Stores `count` messages of the chat in packs, the first numbered `firstIndex` (which keeps
// sender message ids apart between chats).
bool insertMessages(LocalMessagesStorage &storage, qint64 chatId, int firstIndex, int count,
                    const std::function<QString(int)> &text, double &seconds)
{
    const QDateTime firstTime = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    const QByteArray peer = QByteArrayLiteral("bench-peer-hash");
    const QByteArray self = QByteArrayLiteral("bench-own-hash");
    const auto start = Clock::now();
    for (int index = firstIndex; index < firstIndex + count;) {
        if (!storage.beginProcessingMessagePack()) {
            std::fprintf(stderr, "cannot begin a pack: %s\n", qPrintable(storage.lastError().text()));
            return false;
        }
        for (const int end = std::min(index + kPackSize, firstIndex + count); index < end; ++index) {
            LocalMessagesStorageInterface::_MessageData data;
            const bool incoming = index % 2 == 0;
            data.chatId = chatId;
            data.contactId = incoming ? 2 : 1;
            data.type = incoming ? CoreApi::MessageType::Incoming : CoreApi::MessageType::Sent;
            data.text = text(index);
            data.dateTime = firstTime.addSecs(qint64(index) * 7);
            data.senderHash = incoming ? peer : self;
            data.receiverHash = incoming ? self : peer;
            data.senderMessageId = index + 1;
            qint64 id = 0;
            if (!storage.addNewMessage(data, id, false)) {
                std::fprintf(stderr, "message %d was not stored: %s\n", index, qPrintable(storage.lastError().text()));
                return false;
            }
        }
        if (!storage.endProcessingMessagePack()) {
            std::fprintf(stderr, "cannot end a pack: %s\n", qPrintable(storage.lastError().text()));
            return false;
        }
    }
    seconds = millisecondsSince(start) / 1000;
    return true;
}

struct TracedStatement
{
    std::string sql;
    // Summed over the times the operation ran it, each from its first step to its reset.
    double milliseconds = 0;
    int runs = 0;
};

struct Trace
{
    std::vector<TracedStatement> statements;
    // When each statement now running began; SQLite's own statement times count whole
    // milliseconds of the container's clock.
    std::vector<std::pair<void *, Clock::time_point>> running;
};

// The statements one operation runs, as SQLite traced them (with their values written in).
std::vector<TracedStatement> tracedStatements(sqlite3 *db, const std::function<bool()> &run)
{
    Trace traced;
    const auto callback = [](unsigned event, void *context, void *statement, void *) -> int {
        auto *trace = static_cast<Trace *>(context);
        const auto running = std::find_if(trace->running.begin(), trace->running.end(),
                                          [statement](const auto &entry) { return entry.first == statement; });
        if (event == SQLITE_TRACE_STMT) {
            if (running == trace->running.end())
                trace->running.emplace_back(statement, Clock::now());
            return 0;
        }
        if (running == trace->running.end())
            return 0;
        const double milliseconds = millisecondsSince(running->second);
        trace->running.erase(running);
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        // Statements that SQLite runs inside another (FTS5's own) come as comments or name their
        // tables with the schema.
        if (sql && std::strncmp(sql, "--", 2) != 0 && !std::strstr(sql, "'main'.")) {
            auto found = std::find_if(trace->statements.begin(), trace->statements.end(),
                                      [sql](const TracedStatement &entry) { return entry.sql == sql; });
            if (found == trace->statements.end())
                found = trace->statements.insert(trace->statements.end(), TracedStatement {sql});
            found->milliseconds += milliseconds;
            ++found->runs;
        }
        sqlite3_free(sql);
        return 0;
    };
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, callback, &traced);
    run();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return traced.statements;
}

void printPlans(sqlite3 *db, const char *operation, const std::function<bool()> &run)
{
    std::printf("\n  query plans of %s:\n", operation);
    for (const TracedStatement &traced : tracedStatements(db, run)) {
        // A statement given a long list of values is cut short; its plan is that of the whole.
        const std::string shown = traced.sql.size() > kShownStatementLength
            ? traced.sql.substr(0, kShownStatementLength) + "..."
            : traced.sql;
        std::printf("  %.3f ms in %d runs: %s\n", traced.milliseconds, traced.runs, shown.c_str());
        sqlite3_stmt *explain = nullptr;
        if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + traced.sql).c_str(), -1, &explain, nullptr) != SQLITE_OK) {
            std::printf("    (no plan: %s)\n", sqlite3_errmsg(db));
            continue;
        }
        while (sqlite3_step(explain) == SQLITE_ROW)
            std::printf("    %d %d %s\n", sqlite3_column_int(explain, 0), sqlite3_column_int(explain, 1),
                        reinterpret_cast<const char *>(sqlite3_column_text(explain, 3)));
        sqlite3_finalize(explain);
    }
}

struct Operation
{
    const char *name;
    std::function<bool()> run;
    Figures figures;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool printAllPlans = arguments.removeAll(QStringLiteral("--plans")) > 0;
    const bool keep = arguments.removeAll(QStringLiteral("--keep")) > 0;
    const int messageCount = countOption(arguments, QStringLiteral("--messages"), kDefaultMessages);
    if (messageCount < 0)
        return 1;
    const BenchContainer bench(arguments, QStringLiteral("messages_bench.bin"),
                               keep ? BenchContainer::Keeping::Keep : BenchContainer::Keeping::Remove);
    if (!bench.isOpen())
        return 1;
    const QString &directory = bench.directory();
    const std::shared_ptr<CoreApi::CryptoContainer> &container = bench.container();
    QSqlDatabase database = bench.database();
    sqlite3 *db = database.driver()->handle().value<sqlite3 *>();

    int status = 0;
    {
        LocalMessagesStorage storage(nullptr, database, container, nullptr);
        if (!storage.initialize()) {
            std::fprintf(stderr, "the storage did not initialize: %s\n", qPrintable(storage.lastError().text()));
            return 1;
        }
        if (bench.reused()) {
            std::printf("the kept container at %s as it stands (--messages does not apply)\n", qPrintable(directory));
        } else {
            std::mt19937 random(21);
            double insertSeconds = 0;
            double otherChatSeconds = 0;
            if (!insertMessages(
                    storage, kChatId, 0, messageCount, [&random](int index) { return messageText(random, index); },
                    insertSeconds)
                || !insertMessages(
                    storage, kOtherChatId, messageCount, kOtherChatMessages,
                    [](int index) { return QStringLiteral("%1 number %2").arg(kOtherChatWord).arg(index); },
                    otherChatSeconds))
                return 1;
            std::printf("%d text messages in one chat, packs of %d, in the container at %s\n", messageCount, kPackSize,
                        qPrintable(directory));
            std::printf("insert: %.2f s (%.1f us a message)\n", insertSeconds, insertSeconds * 1e6 / messageCount);
        }

        qint64 commonMatches = 0;
        qint64 rareMatches = 0;
        qint64 prefixMatches = 0;
        qint64 otherChatMatches = 0;
        std::vector<Operation> operations = {
            {"page the newest 50",
             [&storage] {
                 QList<LocalMessagesStorage::MessagePtr> messages;
                 return storage.getChatMessages(kChatId, 0, kPageSize, messages) && messages.size() == kPageSize;
             },
             {}},
            {"search a common word",
             [&storage, &commonMatches] {
                 QList<qint64> ids;
                 const bool ok = storage.searchChatMessages(kChatId, kCommonWord, 0, kSearchLimit, ids);
                 commonMatches = ids.size();
                 return ok && !ids.isEmpty();
             },
             {}},
            {"search a one-letter prefix",
             [&storage, &prefixMatches] {
                 QList<qint64> ids;
                 const bool ok = storage.searchChatMessages(kChatId, kPrefix, 0, kSearchLimit, ids);
                 prefixMatches = ids.size();
                 return ok && !ids.isEmpty();
             },
             {}},
            {"search a rare word",
             [&storage, &rareMatches] {
                 QList<qint64> ids;
                 const bool ok = storage.searchChatMessages(kChatId, kRareWord, 0, kSearchLimit, ids);
                 rareMatches = ids.size();
                 return ok && !ids.isEmpty();
             },
             {}},
            // Frequent in another chat, absent from this one: other chats' matches must cost this search nothing.
            {"search another chat's word",
             [&storage, &otherChatMatches] {
                 QList<qint64> ids;
                 const bool ok = storage.searchChatMessages(kChatId, kOtherChatWord, 0, kSearchLimit, ids);
                 otherChatMatches = ids.size();
                 return ok;
             },
             {}},
        };
        for (Operation &operation : operations) {
            if (!measure(operation.run, operation.figures)) {
                std::fprintf(stderr, "%s failed: %s\n", operation.name, qPrintable(storage.lastError().text()));
                status = 1;
                continue;
            }
            std::printf("%-26s median %7.3f ms  (fastest %.3f, slowest %.3f)\n", operation.name,
                        operation.figures.median, operation.figures.fastest, operation.figures.slowest);
        }
        std::printf("searches: \"%s\" in about %d%% of the messages, \"%s\" in about %d%%, \"%s\" in 1 of %d; "
                    "%lld, %lld and %lld ids returned (limit %lld)\n",
                    qPrintable(kCommonWord), percentHolding(1), qPrintable(kPrefix), percentHolding(4),
                    qPrintable(kRareWord), kRareWordEvery, qlonglong(commonMatches), qlonglong(prefixMatches),
                    qlonglong(rareMatches), qlonglong(kSearchLimit));
        std::printf("\"%s\" is in each of the %d messages of another chat and in none of this one; %lld ids\n",
                    qPrintable(kOtherChatWord), kOtherChatMessages, qlonglong(otherChatMatches));
        for (Operation &operation : operations) {
            if (printAllPlans)
                printPlans(db, operation.name, operation.run);
        }
    }
    return status;
}
