// What the messages storage costs on a large chat inside the encrypted container: storing 100000
// short texts in packs of 500 (and 2000 into a second chat), paging the newest 50 and searching
// words for the page the search panel asks (the first 100 matches). Run by hand:
// build/bench/messages_storage_bench [directory] [--messages N] [--plans] [--keep] (a temporary
// directory and 100000 messages by default; --plans prints the query plans of every operation and
// the time each of its statements took; --keep leaves the container in the directory and, when one
// is there already, measures it as it stands instead of storing the messages again, so that a large
// store is made once and two builds can be measured on the same one). Each operation's statements are
// then replayed on the container and on a plain SQLite copy of its database, the anchor its times
// are read against.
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

// Median of kRuns runs, after a first run that warms the page cache and compiles the statements;
// that one is timed apart, as a chat opened once after the start meets it.
bool measure(const std::function<bool()> &run, Figures &figures, double &first)
{
    const auto firstStart = Clock::now();
    if (!run())
        return false;
    first = millisecondsSince(firstStart);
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

// One operation's statements, prepared on one connection and stepped to their last row with every
// column read, as the storage reads them; the cache misses count the pages its pager asked of the file.
class Replay
{
public:
    Replay(sqlite3 *db, const std::vector<TracedStatement> &statements) : db_(db)
    {
        for (const TracedStatement &traced : statements) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, traced.sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "a traced statement does not prepare: %s\n", sqlite3_errmsg(db));
                ok_ = false;
            }
            statements_.push_back(statement);
        }
    }

    ~Replay()
    {
        for (sqlite3_stmt *statement : statements_)
            sqlite3_finalize(statement);
    }

    Replay(const Replay &) = delete;
    Replay &operator=(const Replay &) = delete;

    bool run()
    {
        for (sqlite3_stmt *statement : statements_) {
            if (!ok_)
                return false;
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                for (int column = sqlite3_column_count(statement) - 1; column >= 0; --column) {
                    sqlite3_column_blob(statement, column);
                    sqlite3_column_bytes(statement, column);
                }
            }
            sqlite3_reset(statement);
            ok_ = rc == SQLITE_DONE;
        }
        return ok_;
    }

    // The pages the connection's pager read since it was last asked.
    int takeCacheMisses()
    {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
        return current;
    }

private:
    sqlite3 *db_;
    std::vector<sqlite3_stmt *> statements_;
    bool ok_ = true;
};

// The connection's page cache as the pragma gives it: pages, or KiB when negative.
long long cacheSizeOf(sqlite3 *db)
{
    long long size = 0;
    sqlite3_stmt *pragma = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &pragma, nullptr) == SQLITE_OK
        && sqlite3_step(pragma) == SQLITE_ROW)
        size = sqlite3_column_int64(pragma, 0);
    sqlite3_finalize(pragma);
    return size;
}

// The container's database page for page in a plain SQLite file beside it, opened with the same
// page cache as the container's connection.
sqlite3 *plainCopy(sqlite3 *db, const std::string &path)
{
    sqlite3 *plain = nullptr;
    const std::string cacheSize = "PRAGMA cache_size=" + std::to_string(cacheSizeOf(db));
    if (sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK
        || sqlite3_exec(plain, cacheSize.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "the plain copy does not open: %s\n", sqlite3_errmsg(plain));
        sqlite3_close(plain);
        return nullptr;
    }
    sqlite3_backup *backup = sqlite3_backup_init(plain, "main", db, "main");
    const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "the plain copy was not made: %s\n", sqlite3_errmsg(plain));
        sqlite3_close(plain);
        return nullptr;
    }
    return plain;
}

// Each operation's statements run on the container's connection and on the plain copy in turns,
// the median of each beside the operation's own through the storage.
struct ReplayFigures
{
    Figures container;
    Figures plain;
    double containerPages = 0;
    double plainPages = 0;
};

bool replayOnBoth(sqlite3 *db, sqlite3 *plain, const std::vector<TracedStatement> &statements, ReplayFigures &figures)
{
    Replay onContainer(db, statements);
    Replay onPlain(plain, statements);
    if (!onContainer.run() || !onPlain.run())
        return false;
    onContainer.takeCacheMisses();
    onPlain.takeCacheMisses();
    std::vector<double> containerTimes;
    std::vector<double> plainTimes;
    for (int i = 0; i < kRuns; ++i) {
        auto start = Clock::now();
        if (!onContainer.run())
            return false;
        containerTimes.push_back(millisecondsSince(start));
        start = Clock::now();
        if (!onPlain.run())
            return false;
        plainTimes.push_back(millisecondsSince(start));
    }
    figures.container = figuresOf(std::move(containerTimes));
    figures.plain = figuresOf(std::move(plainTimes));
    figures.containerPages = double(onContainer.takeCacheMisses()) / kRuns;
    figures.plainPages = double(onPlain.takeCacheMisses()) / kRuns;
    return true;
}

struct Operation
{
    const char *name;
    std::function<bool()> run;
    Figures figures;
    double first = 0;
};

int printAgainstPlainCopy(sqlite3 *db, const QString &path, const std::vector<Operation> &operations)
{
    const RemovedOnExit removed {{path, path + QStringLiteral("-journal")}};
    QFile::remove(path);
    sqlite3 *plain = plainCopy(db, path.toStdString());
    if (!plain)
        return 1;
    std::printf("\nthe statements of each operation replayed on the container and on a plain copy of it "
                "(page cache %lld on both):\n",
                cacheSizeOf(db));
    int status = 0;
    for (const Operation &operation : operations) {
        ReplayFigures figures;
        if (!replayOnBoth(db, plain, tracedStatements(db, operation.run), figures)) {
            std::fprintf(stderr, "%s did not replay: %s\n", operation.name, sqlite3_errmsg(plain));
            status = 1;
            continue;
        }
        std::printf("%-26s plain %7.3f ms, container %7.3f ms (%.2fx), storage %7.3f ms (%.2fx); pages read a run "
                    "%.1f plain, %.1f container\n",
                    operation.name, figures.plain.median, figures.container.median,
                    figures.container.median / figures.plain.median, operation.figures.median,
                    operation.figures.median / figures.plain.median, figures.plainPages, figures.containerPages);
    }
    sqlite3_close(plain);
    return status;
}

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
            if (!measure(operation.run, operation.figures, operation.first)) {
                std::fprintf(stderr, "%s failed: %s\n", operation.name, qPrintable(storage.lastError().text()));
                status = 1;
                continue;
            }
            std::printf("%-26s median %7.3f ms  (fastest %.3f, slowest %.3f; the first run %.3f)\n", operation.name,
                        operation.figures.median, operation.figures.fastest, operation.figures.slowest,
                        operation.first);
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
        if (status == 0)
            status = printAgainstPlainCopy(db, QDir(directory).absoluteFilePath(QStringLiteral("messages_plain.db")),
                                           operations);
    }
    return status;
}
