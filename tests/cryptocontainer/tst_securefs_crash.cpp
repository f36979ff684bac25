#include "core/cryptocontainer/securefs.h"
#include "fault_vfs.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

// What a power cut or an I/O error at any single write leaves behind in a container. Every case
// replays one operation from a saved file, once for each write it makes, with that write cut.

using faultvfs::Fault;

namespace {

constexpr char kSecurefsCrashPassword[] = "old secret";
constexpr char kNewPassword[] = "new secret";
constexpr char kWrongPassword[] = "not the secret";
// Cheap key derivation: these tests open containers thousands of times.
constexpr char kSettings[] = "&sfs_2t=1&sfs_2m=64&sfs_checksums=1&sfs_stepsize=16384";
constexpr char kNewPasswordSettings[] = "&sfs_new2t=1&sfs_new2m=64";
constexpr int kReservedBytes = 16;
// A row a session commits before the transaction it cuts, past the ids any workload touches.
constexpr qint64 kFirstCommitId = 1000;
constexpr int kFirstCommitSize = 700;
const QByteArray kFirstCommit = QByteArrayLiteral("INSERT INTO t(id, v) VALUES(1000, zeroblob(700))");

// Where the format keeps the key header, which a password change rewrites in place.
constexpr qint64 kKeyHeaderOffset = 16;
constexpr int kCrashKeyHeaderSize = 193;

using Rows = std::map<qint64, QByteArray>;

// Bytes that depend on the row and its version, so that a page from another moment shows.
QByteArray rowValue(qint64 id, int version, int size)
{
    QByteArray value(size, Qt::Uninitialized);
    quint32 x = quint32(id) * 2654435761u ^ quint32(version) * 40503u ^ 0x9e3779b9u;
    for (char &byte : value) {
        x = x * 1664525u + 1013904223u;
        byte = char(x >> 24);
    }
    return value;
}

// One transaction: inserts of fresh ids, then updates of existing ones.
struct Workload
{
    qint64 firstInsert;
    int inserts;
    qint64 firstUpdate;
    int updates;
    int version;
    int insertSize;
    int updateSize;
};

void apply(const Workload &w, Rows &rows)
{
    for (qint64 id = w.firstInsert; id < w.firstInsert + w.inserts; ++id)
        rows[id] = rowValue(id, w.version, w.insertSize);
    for (qint64 id = w.firstUpdate; id < w.firstUpdate + w.updates; ++id)
        rows[id] = rowValue(id, w.version, w.updateSize);
}

const Workload kCommitted[] = {
    {0, 30, 0, 0, 1, 600, 0},
    {30, 30, 0, 0, 1, 600, 0},
    {60, 30, 0, 10, 2, 600, 600},
};

// Adds pages and rewrites some: the file must grow when it has no room to spare.
const Workload kMixed = {90, 40, 10, 30, 5, 900, 700};
// Rewrites every page and more: with a small page cache, pages reach the file while the journal
// holds the old ones, and growing moves that hot journal.
const Workload kWide = {90, 60, 0, 90, 6, 900, 650};

Rows committedRows()
{
    Rows rows;
    for (const Workload &w : kCommitted)
        apply(w, rows);
    return rows;
}

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    int prepareResult() const { return rc_; }
    sqlite3_stmt *get() const { return statement_; }

private:
    sqlite3_stmt *statement_ = nullptr;
    int rc_;
};

class SecurefsCrashConnection
{
public:
    SecurefsCrashConnection() = default;
    ~SecurefsCrashConnection() { close(); }
    SecurefsCrashConnection(const SecurefsCrashConnection &) = delete;
    SecurefsCrashConnection &operator=(const SecurefsCrashConnection &) = delete;

    int open(const QByteArray &uri)
    {
        close();
        return sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                               securefs::kVfsName);
    }

    // After a crash this stands in for the process dying: what the connection still writes on its
    // way out is dropped.
    void close()
    {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    sqlite3 *db() const { return db_; }

    int exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // The first column of the first row, as text.
    int queryText(const char *sql, QByteArray *out)
    {
        Statement statement(db_, sql);
        if (statement.prepareResult() != SQLITE_OK)
            return statement.prepareResult();
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_ROW)
            *out = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0)));
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int queryInteger(const char *sql, qint64 *out)
    {
        QByteArray text;
        const int rc = queryText(sql, &text);
        *out = text.toLongLong();
        return rc;
    }

    int readRows(Rows *rows)
    {
        rows->clear();
        Statement statement(db_, "SELECT id, v FROM t ORDER BY id");
        if (statement.prepareResult() != SQLITE_OK)
            return statement.prepareResult();
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement.get(), 1));
            (*rows)[sqlite3_column_int64(statement.get(), 0)]
                = QByteArray(blob, sqlite3_column_bytes(statement.get(), 1));
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int run(const Workload &w)
    {
        int rc = exec("BEGIN");
        if (rc != SQLITE_OK)
            return rc;
        {
            Statement insert(db_, "INSERT INTO t(id, v) VALUES(?, ?)");
            Statement update(db_, "UPDATE t SET v = ? WHERE id = ?");
            if (insert.prepareResult() != SQLITE_OK)
                return insert.prepareResult();
            if (update.prepareResult() != SQLITE_OK)
                return update.prepareResult();
            for (qint64 id = w.firstInsert; id < w.firstInsert + w.inserts; ++id) {
                const QByteArray value = rowValue(id, w.version, w.insertSize);
                sqlite3_bind_int64(insert.get(), 1, id);
                sqlite3_bind_blob(insert.get(), 2, value.constData(), value.size(), SQLITE_TRANSIENT);
                rc = sqlite3_step(insert.get());
                sqlite3_reset(insert.get());
                if (rc != SQLITE_DONE)
                    return rc;
            }
            for (qint64 id = w.firstUpdate; id < w.firstUpdate + w.updates; ++id) {
                const QByteArray value = rowValue(id, w.version, w.updateSize);
                sqlite3_bind_blob(update.get(), 1, value.constData(), value.size(), SQLITE_TRANSIENT);
                sqlite3_bind_int64(update.get(), 2, id);
                rc = sqlite3_step(update.get());
                sqlite3_reset(update.get());
                if (rc != SQLITE_DONE)
                    return rc;
            }
        }
        return exec("COMMIT");
    }

private:
    sqlite3 *db_ = nullptr;
};

// The container file in a directory of its own, and the faults aimed at it.
class ContainerFile
{
public:
    ContainerFile() : path_(QDir(dir_.path()).canonicalPath() + QStringLiteral("/container.bin"))
    {
        faultvfs::reset();
        faultvfs::setTarget(path_.toStdString());
    }
    ~ContainerFile()
    {
        faultvfs::reset();
        faultvfs::setTarget({});
    }
    ContainerFile(const ContainerFile &) = delete;
    ContainerFile &operator=(const ContainerFile &) = delete;

    QByteArray uri(const char *password, const QByteArray &settings = {}) const
    {
        return QByteArrayLiteral("file:") + path_.toUtf8() + QByteArrayLiteral("?sfs_pass=") + password + kSettings
            + settings;
    }

    QByteArray bytes() const
    {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool setBytes(const QByteArray &bytes) const
    {
        QFile file(path_);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// A container holding the committed transactions. Empty on success, else what went wrong.
QString createCommitted(const ContainerFile &file, const QByteArray &settings)
{
    SecurefsCrashConnection c;
    int rc = c.open(file.uri(kSecurefsCrashPassword, settings));
    if (rc == SQLITE_OK) {
        int reserved = kReservedBytes;
        rc = sqlite3_file_control(c.db(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved);
    }
    if (rc == SQLITE_OK)
        rc = c.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
    for (const Workload &w : kCommitted) {
        if (rc == SQLITE_OK)
            rc = c.run(w);
    }
    return rc == SQLITE_OK ? QString() : QStringLiteral("creating the container failed: %1").arg(rc);
}

// Opens the container as the next start would and checks that it is sound and holds exactly one
// of the states. Empty on success, else what went wrong.
QString checkHolds(const ContainerFile &file, const char *password, const std::vector<const Rows *> &states)
{
    SecurefsCrashConnection c;
    int rc = c.open(file.uri(password));
    if (rc != SQLITE_OK)
        return QStringLiteral("does not open: %1").arg(rc);
    QByteArray integrity;
    rc = c.queryText("PRAGMA integrity_check", &integrity);
    if (rc != SQLITE_OK || integrity != "ok")
        return QStringLiteral("integrity check: %1 %2").arg(rc).arg(QString::fromUtf8(integrity));
    Rows rows;
    rc = c.readRows(&rows);
    if (rc != SQLITE_OK)
        return QStringLiteral("reading the rows failed: %1").arg(rc);
    for (const Rows *state : states) {
        if (rows == *state)
            return {};
    }
    int differing = 0;
    for (const auto &row : *states.front()) {
        const auto found = rows.find(row.first);
        differing += found == rows.end() || found->second != row.second ? 1 : 0;
    }
    return QStringLiteral("%1 rows, %2 of the %3 committed ones differ, and no other state matches")
        .arg(rows.size())
        .arg(differing)
        .arg(states.front()->size());
}

// The rows the file holds, as the next start reads them.
bool storedRows(const ContainerFile &file, Rows *rows)
{
    SecurefsCrashConnection c;
    return c.open(file.uri(kSecurefsCrashPassword)) == SQLITE_OK && c.readRows(rows) == SQLITE_OK;
}

// What opening with the password and reading gives: SQLITE_OK, or the first error.
int probe(const ContainerFile &file, const char *password)
{
    SecurefsCrashConnection c;
    int rc = c.open(file.uri(password));
    qint64 count = 0;
    if (rc == SQLITE_OK)
        rc = c.queryInteger("SELECT count(*) FROM t", &count);
    return rc;
}

// One session against the container: open with the settings, run the statement or the workload,
// close. The first error, or SQLITE_OK. With `seen`, the rows the session itself reads last.
int runSession(const ContainerFile &file, const char *password, const QByteArray &settings, const char *sql,
               const Workload *workload = nullptr, int cacheSize = 0, Rows *seen = nullptr)
{
    SecurefsCrashConnection c;
    int rc = c.open(file.uri(password, settings));
    if (rc == SQLITE_OK && cacheSize > 0)
        rc = c.exec((QByteArrayLiteral("PRAGMA cache_size=") + QByteArray::number(cacheSize)).constData());
    if (rc == SQLITE_OK && sql)
        rc = c.exec(sql);
    if (rc == SQLITE_OK && workload)
        rc = c.run(*workload);
    if (seen && c.db() && c.readRows(seen) != SQLITE_OK)
        seen->clear();
    return rc;
}

qint64 containerSize(const ContainerFile &file)
{
    SecurefsCrashConnection c;
    qint64 size = -1;
    if (c.open(file.uri(kSecurefsCrashPassword)) != SQLITE_OK || c.queryInteger("PRAGMA sfs_size", &size) != SQLITE_OK)
        return -1;
    return size;
}

// The position of the password change's first write over the key header, from 1; 0 if none.
int keyHeaderWrite()
{
    const auto &log = faultvfs::log();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].operation == faultvfs::Operation::Write && log[i].offset == kKeyHeaderOffset
            && log[i].length == kCrashKeyHeaderSize)
            return int(i) + 1;
    }
    return 0;
}

QByteArray passwordChangeSettings()
{
    return QByteArrayLiteral("&sfs_newpass=") + kNewPassword + kNewPasswordSettings;
}

// What went wrong at each cut point of a run, so that one failure report shows them all.
class Findings
{
public:
    void add(const QString &where, const QString &problem)
    {
        if (problem.isEmpty())
            return;
        if (++count_ <= kShown)
            lines_ << where + QStringLiteral(": ") + problem;
    }

    bool isEmpty() const { return count_ == 0; }

    QString summary() const
    {
        return QStringLiteral("%1 cut points go wrong, the first ones:\n  ").arg(count_)
            + lines_.join(QStringLiteral("\n  "));
    }

private:
    static constexpr int kShown = 6;
    int count_ = 0;
    QStringList lines_;
};

} // namespace

class TstSecurefsCrash : public QObject
{
    Q_OBJECT

    // Runs the resizes in turn; each one is cut at each of its writes, and the next starts from
    // every file that leaves.
    void cutEachResize(const ContainerFile &file, const QByteArray &state, const QByteArrayList &settings,
                       const QByteArrayList &statements, int index, Fault fault, const Rows &rows, const QString &trail,
                       Findings &findings)
    {
        if (index == statements.size())
            return;
        QVERIFY(file.setBytes(state));
        const qint64 sizeBefore = containerSize(file);
        QVERIFY(file.setBytes(state));
        faultvfs::reset();
        QCOMPARE(runSession(file, kSecurefsCrashPassword, settings[index], statements[index].constData()), SQLITE_OK);
        const int writes = faultvfs::count();
        const qint64 sizeAfter = containerSize(file);
        QVERIFY2(writes > 0 && sizeAfter != sizeBefore, qPrintable(trail + QStringLiteral("the resize does nothing")));

        for (int n = 1; n <= writes; ++n) {
            const QString where
                = trail + QStringLiteral("resize %1 cut at write %2 of %3").arg(index + 1).arg(n).arg(writes);
            QVERIFY(file.setBytes(state));
            faultvfs::arm(fault, n);
            runSession(file, kSecurefsCrashPassword, settings[index], statements[index].constData());
            faultvfs::reset();
            QString problem = checkHolds(file, kSecurefsCrashPassword, {&rows});
            const qint64 size = containerSize(file);
            if (problem.isEmpty() && size != sizeBefore && size != sizeAfter)
                problem = QStringLiteral("size %1, neither %2 nor %3").arg(size).arg(sizeBefore).arg(sizeAfter);
            findings.add(where, problem);
            if (problem.isEmpty())
                cutEachResize(file, file.bytes(), settings, statements, index + 1, fault, rows,
                              where + QStringLiteral(", "), findings);
        }
    }

private slots:
    void initTestCase() { FAULTVFS_INSTALL_UNDER_SECUREFS(); }

    void transactionCutAtEachWrite_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("countSyncs");
        // What the session runs before the workload.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<uint>("seed");

        const QByteArray roomy = QByteArrayLiteral("&sfs_size=262144");
        const QByteArray tight = QByteArrayLiteral("&sfs_size=8208");
        const QByteArray none;
        for (Fault fault : {Fault::Crash, Fault::TornCrash, Fault::CrashLosingUnsynced, Fault::FailWrite}) {
            QTest::addRow("room to spare, %s", faultvfs::name(fault))
                << roomy << false << int(fault) << false << none << 0u;
            QTest::addRow("growing, %s", faultvfs::name(fault)) << tight << false << int(fault) << false << none << 0u;
            QTest::addRow("growing with a large hot journal, %s", faultvfs::name(fault))
                << tight << true << int(fault) << false << none << 0u;
            // Pages spilled before the commit change the database's size while the journal grows.
            QTest::addRow("room to spare with a large hot journal, %s", faultvfs::name(fault))
                << roomy << true << int(fault) << false << none << 0u;
        }
        QTest::addRow("growing with a large hot journal, I/O error at a write or a sync")
            << tight << true << int(Fault::FailWrite) << true << none << 0u;
        // Nothing written reaches the disk from the cut on: the journal page held back stays in
        // memory, and the rollback reads the other pages around it.
        QTest::addRow("room to spare, a disk gone bad")
            << roomy << false << int(Fault::FailFromThenOn) << false << none << 0u;
        QTest::addRow("room to spare with a large hot journal, a disk gone bad")
            << roomy << true << int(Fault::FailFromThenOn) << true << none << 0u;
        // A disk that writes out of order: of the writes since the last sync, only the newest (seed
        // 0) or a drawn part of them (the other seeds) are there after the crash, which may strike
        // at a sync too, once all of a batch has been written. The session commits a row of its own
        // first, so the transaction cut follows a journal this very connection ended.
        for (uint seed : {0u, 1u, 2u, 3u}) {
            QTest::addRow("room to spare, reordered writes %u", seed)
                << roomy << false << int(Fault::CrashReordering) << true << kFirstCommit << seed;
            QTest::addRow("growing with a large hot journal, reordered writes %u", seed)
                << tight << true << int(Fault::CrashReordering) << true << kFirstCommit << seed;
            QTest::addRow("room to spare with a large hot journal, reordered writes %u", seed)
                << roomy << true << int(Fault::CrashReordering) << true << kFirstCommit << seed;
        }
    }

    // After the cut the container opens, is sound, and holds the transaction wholly or not at all;
    // a transaction reported committed is there, even after a crash that loses unsynced writes. A
    // session told of an I/O error goes on to read what the file holds, not what a failed
    // transaction left in its cache.
    void transactionCutAtEachWrite()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, wide);
        QFETCH(int, fault);
        QFETCH(bool, countSyncs);
        QFETCH(QByteArray, first);
        QFETCH(uint, seed);
        const Workload &workload = wide ? kWide : kMixed;
        const int cacheSize = wide ? 4 : 0;
        const char *firstSql = first.isEmpty() ? nullptr : first.constData();

        ContainerFile file;
        QString problem = createCommitted(file, settings);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QByteArray base = file.bytes();
        const Rows before = committedRows();
        // With a commit of its own first, the session's cuts up to that commit's last write leave
        // it there or not; every later cut finds it committed.
        const bool firstCommit = first == kFirstCommit;
        int firstCommitWrites = 0;
        Rows committedFirst = before;
        if (firstCommit) {
            committedFirst[kFirstCommitId] = QByteArray(kFirstCommitSize, '\0');
            faultvfs::arm(Fault::None, 0, countSyncs);
            QCOMPARE(runSession(file, kSecurefsCrashPassword, {}, firstSql), SQLITE_OK);
            firstCommitWrites = faultvfs::count();
            faultvfs::reset();
            QVERIFY(file.setBytes(base));
        }
        Rows after = committedFirst;
        apply(workload, after);

        // Armed never to strike, a crash that loses unsynced writes still takes place after the
        // session: what the session was told is committed must have been synced.
        const bool losesUnsynced = Fault(fault) == Fault::CrashLosingUnsynced || Fault(fault) == Fault::CrashReordering;
        faultvfs::arm(losesUnsynced ? Fault(fault) : Fault::None, 0, countSyncs, seed);
        QCOMPARE(runSession(file, kSecurefsCrashPassword, {}, firstSql, &workload, cacheSize), SQLITE_OK);
        const int writes = faultvfs::count();
        QVERIFY(writes > 0);
        if (losesUnsynced)
            faultvfs::crashNow();
        faultvfs::reset();
        problem = checkHolds(file, kSecurefsCrashPassword, {&after});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        Findings findings;
        for (int n = 1; n <= writes; ++n) {
            QVERIFY(file.setBytes(base));
            faultvfs::arm(Fault(fault), n, countSyncs, seed);
            Rows seen;
            const bool ioError = faultvfs::isIoError(Fault(fault));
            const int rc = runSession(file, kSecurefsCrashPassword, {}, firstSql, &workload, cacheSize,
                                      ioError ? &seen : nullptr);
            faultvfs::reset();
            const bool reportedCommitted = rc == SQLITE_OK && ioError;
            const std::vector<const Rows *> states = reportedCommitted ? std::vector<const Rows *> {&after}
                : n > firstCommitWrites ? std::vector<const Rows *> {&committedFirst, &after}
                                        : std::vector<const Rows *> {&before, &committedFirst};
            const QString where = QStringLiteral("cut at %1 of %2 (session gave %3)").arg(n).arg(writes).arg(rc);
            findings.add(where, checkHolds(file, kSecurefsCrashPassword, states));
            Rows held;
            if (ioError && !seen.empty() && storedRows(file, &held) && seen != held)
                findings.add(where,
                             QStringLiteral("the session read other rows than the file holds (%1 against %2)")
                                 .arg(seen.size())
                                 .arg(held.size()));
        }
        QVERIFY2(findings.isEmpty(), qPrintable(findings.summary()));
    }

    // Pages one connection wrote may reach the file by another connection's I/O: here pages the
    // engine spilled from a small cache in the middle of a transaction, handed over by another
    // connection's growth of the file. The file refuses them once; the writer, which was told they
    // are written and never writes them again, still commits them.
    void pagesRefusedOnAnotherConnectionsWriteAreKept()
    {
        ContainerFile file;
        QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=262144"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const qint64 fileSize = containerSize(file);
        SecurefsCrashConnection writer;
        SecurefsCrashConnection other;
        QCOMPARE(writer.open(file.uri(kSecurefsCrashPassword)), SQLITE_OK);
        QCOMPARE(other.open(file.uri(kSecurefsCrashPassword)), SQLITE_OK);
        qint64 count = 0;
        QCOMPARE(other.queryInteger("SELECT count(*) FROM t", &count), SQLITE_OK);
        QCOMPARE(writer.exec("PRAGMA cache_size=4"), SQLITE_OK);
        QCOMPARE(writer.exec("BEGIN"), SQLITE_OK);
        Rows after = committedRows();
        for (qint64 id = 300; id < 330; ++id) {
            const QByteArray sql = "INSERT INTO t(id, v) VALUES(" + QByteArray::number(id) + ", zeroblob(900))";
            QCOMPARE(writer.exec(sql.constData()), SQLITE_OK);
            after[id] = QByteArray(900, '\0');
        }

        faultvfs::arm(Fault::FailWrite, 1);
        const QByteArray grow = "PRAGMA sfs_size=" + QByteArray::number(fileSize + 65536);
        const int refused = other.exec(grow.constData());
        const std::vector<faultvfs::Record> log = faultvfs::log();
        faultvfs::reset();
        QVERIFY(refused != SQLITE_OK);
        // The write refused is the writer's run of database pages, which lie after the file's
        // first page, a whole number of pages long.
        QVERIFY(!log.empty());
        QCOMPARE(log.front().operation, faultvfs::Operation::Write);
        QVERIFY(log.front().offset >= 4096 && log.front().offset < fileSize / 2);
        QCOMPARE(log.front().length % 4096, 0);
        other.close();

        QCOMPARE(writer.exec("COMMIT"), SQLITE_OK);
        writer.close();
        problem = checkHolds(file, kSecurefsCrashPassword, {&after});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The engine writes a page's journal record in three pieces that straddle the container's
    // pages; each journal page still reaches the file once, whole, between two syncs.
    void journalPagesAreWrittenOnceBetweenSyncs()
    {
        ContainerFile file;
        const QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=262144"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const qint64 fileSize = containerSize(file);
        faultvfs::arm(Fault::None, 0, true);
        QCOMPARE(runSession(file, kSecurefsCrashPassword, {}, nullptr, &kMixed), SQLITE_OK);
        const std::vector<faultvfs::Record> log = faultvfs::log();
        faultvfs::reset();
        QCOMPARE(containerSize(file), fileSize);

        // Journal pages lie below the trailer, a whole number of pages from it; database pages are
        // aligned to the file's start, which the trailer's size keeps them apart from.
        constexpr int kPage = 4096;
        const qint64 journalEnd = fileSize - 16;
        std::set<qint64> writtenSinceSync;
        int journalWrites = 0;
        QStringList repeated;
        for (const faultvfs::Record &record : log) {
            if (record.operation == faultvfs::Operation::Sync) {
                writtenSinceSync.clear();
                continue;
            }
            const bool inJournal = record.operation == faultvfs::Operation::Write && record.offset < journalEnd
                && record.offset > journalEnd - 64 * kPage && (journalEnd - record.offset) % kPage == 0;
            if (!inJournal)
                continue;
            ++journalWrites;
            QCOMPARE(record.length, kPage);
            if (!writtenSinceSync.insert(record.offset).second)
                repeated << QString::number((journalEnd - record.offset) / kPage - 1);
        }
        QVERIFY(journalWrites > 2);
        QVERIFY2(repeated.isEmpty(),
                 qPrintable(QStringLiteral("journal pages written again before a sync: ")
                            + repeated.join(QStringLiteral(", "))));
    }

    void recoveryCutAtEachWrite_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QByteArray>("reopenSettings");
        QTest::addColumn<int>("fault");
        const QByteArray growAtOpen = QByteArrayLiteral("&sfs_size=524288");
        for (Fault fault : {Fault::Crash, Fault::TornCrash, Fault::CrashLosingUnsynced}) {
            QTest::addRow("growing, %s", faultvfs::name(fault)) << false << QByteArray() << int(fault);
            QTest::addRow("large hot journal, %s", faultvfs::name(fault)) << true << QByteArray() << int(fault);
            QTest::addRow("large hot journal moved by a growth at open, %s", faultvfs::name(fault))
                << true << growAtOpen << int(fault);
        }
    }

    // The open after a crash rolls a hot journal back. A second crash at any write of that must
    // leave a container the next open still recovers.
    void recoveryCutAtEachWrite()
    {
        QFETCH(bool, wide);
        QFETCH(QByteArray, reopenSettings);
        QFETCH(int, fault);
        const Workload &workload = wide ? kWide : kMixed;
        const int cacheSize = wide ? 4 : 0;
        const char *read = "SELECT count(*) FROM t";

        ContainerFile file;
        QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=8208"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QByteArray base = file.bytes();
        const Rows before = committedRows();
        Rows after = before;
        apply(workload, after);

        faultvfs::reset();
        QCOMPARE(runSession(file, kSecurefsCrashPassword, {}, nullptr, &workload, cacheSize), SQLITE_OK);
        const int writes = faultvfs::count();

        // The crash points after which the next open has something to write (a journal to roll
        // back, a growth to finish), sampled over the transaction, the last one always among them.
        struct Crashed
        {
            int at;
            QByteArray bytes;
            int recoveryWrites;
        };
        std::vector<Crashed> crashes;
        for (int n = 1; n <= writes; ++n) {
            QVERIFY(file.setBytes(base));
            // The first crash loses what the second one would.
            faultvfs::arm(Fault(fault) == Fault::CrashLosingUnsynced ? Fault(fault) : Fault::Crash, n);
            runSession(file, kSecurefsCrashPassword, {}, nullptr, &workload, cacheSize);
            faultvfs::reset();
            const QByteArray crashed = file.bytes();
            if (runSession(file, kSecurefsCrashPassword, reopenSettings, read) == SQLITE_OK && faultvfs::count() > 0)
                crashes.push_back({n, crashed, faultvfs::count()});
        }
        QVERIFY2(!crashes.empty(), "no crash leaves anything to recover");
        constexpr size_t kSampled = 8;
        const size_t stride = std::max<size_t>(1, crashes.size() / kSampled);

        Findings findings;
        for (size_t i = crashes.size() - 1;; i -= stride) {
            const Crashed &crashed = crashes[i];
            for (int n = 1; n <= crashed.recoveryWrites; ++n) {
                QVERIFY(file.setBytes(crashed.bytes));
                faultvfs::arm(Fault(fault), n);
                runSession(file, kSecurefsCrashPassword, reopenSettings, read);
                faultvfs::reset();
                findings.add(QStringLiteral("transaction cut at %1 of %2, recovery cut at %3 of %4")
                                 .arg(crashed.at)
                                 .arg(writes)
                                 .arg(n)
                                 .arg(crashed.recoveryWrites),
                             checkHolds(file, kSecurefsCrashPassword, {&before, &after}));
            }
            if (i < stride)
                break;
        }
        QVERIFY2(findings.isEmpty(), qPrintable(findings.summary()));
    }

    void passwordChangeCutAtEachWrite_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("countSyncs");
        for (Fault fault :
             {Fault::Crash, Fault::TornCrash, Fault::CrashLosingUnsynced, Fault::FailWrite, Fault::TornFailWrite})
            QTest::addRow("%s", faultvfs::name(fault)) << int(fault) << false;
        // A failed sync leaves its writes in the file: the new key header may be there already.
        QTest::addRow("I/O error at a write or a sync") << int(Fault::FailWrite) << true;
        QTest::addRow("I/O errors at every write and sync from one on") << int(Fault::FailFromThenOn) << true;
    }

    // Exactly one password opens afterwards: the old one until the new key header is on disk,
    // the new one from then on; after an I/O error, the one the open's result stands for. One I/O
    // error, wherever it strikes, is made good by the change's second attempt.
    void passwordChangeCutAtEachWrite()
    {
        QFETCH(int, fault);
        QFETCH(bool, countSyncs);
        ContainerFile file;
        QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=65536"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QByteArray base = file.bytes();
        const Rows rows = committedRows();

        faultvfs::arm(Fault::None, 0, countSyncs);
        QCOMPARE(runSession(file, kSecurefsCrashPassword, passwordChangeSettings(), nullptr), SQLITE_OK);
        const int writes = faultvfs::count();
        const int headerWrite = keyHeaderWrite();
        QVERIFY2(headerWrite > 0, "the password change does not write the key header");
        faultvfs::reset();
        QCOMPARE(probe(file, kNewPassword), SQLITE_OK);

        Findings findings;
        for (int n = 1; n <= writes; ++n) {
            QVERIFY(file.setBytes(base));
            faultvfs::arm(Fault(fault), n, countSyncs);
            const int changeResult
                = runSession(file, kSecurefsCrashPassword, passwordChangeSettings(), "SELECT count(*) FROM t");
            faultvfs::reset();

            const bool newInForce = faultvfs::isIoError(Fault(fault)) ? changeResult == SQLITE_OK : n > headerWrite;
            const int newResult = probe(file, kNewPassword);
            const int oldResult = probe(file, kSecurefsCrashPassword);
            const QString where = QStringLiteral("cut at %1 of %2 (key header written at %3, the open gave %4)")
                                      .arg(n)
                                      .arg(writes)
                                      .arg(headerWrite)
                                      .arg(changeResult);
            if (faultvfs::isIoError(Fault(fault)) && Fault(fault) != Fault::FailFromThenOn
                && changeResult != SQLITE_OK) {
                findings.add(where, QStringLiteral("the second attempt did not make good a single I/O error"));
                continue;
            }
            if (newResult != (newInForce ? SQLITE_OK : SQLITE_CORRUPT)
                || oldResult != (newInForce ? SQLITE_CORRUPT : SQLITE_OK)) {
                findings.add(where,
                             QStringLiteral("the old password gives %1, the new one %2").arg(oldResult).arg(newResult));
                continue;
            }
            findings.add(where, checkHolds(file, newInForce ? kNewPassword : kSecurefsCrashPassword, {&rows}));
        }
        QVERIFY2(findings.isEmpty(), qPrintable(findings.summary()));
    }

    void resizeCutAtEachWrite_data()
    {
        QTest::addColumn<QByteArrayList>("settings");
        QTest::addColumn<QByteArrayList>("statements");
        QTest::addColumn<int>("fault");

        const QByteArray grow = QByteArrayLiteral("PRAGMA sfs_size=327680");
        const QByteArray growFurther = QByteArrayLiteral("PRAGMA sfs_size=393216");
        const QByteArray shrink = QByteArrayLiteral("PRAGMA sfs_size=0");
        const QByteArray read = QByteArrayLiteral("SELECT count(*) FROM t");
        const QByteArray growAtOpen = QByteArrayLiteral("&sfs_size=327680");
        for (Fault fault : {Fault::Crash, Fault::TornCrash, Fault::CrashLosingUnsynced, Fault::FailWrite}) {
            QTest::addRow("grow, %s", faultvfs::name(fault))
                << QByteArrayList {{}} << QByteArrayList {grow} << int(fault);
            QTest::addRow("grow at open, %s", faultvfs::name(fault))
                << QByteArrayList {growAtOpen} << QByteArrayList {read} << int(fault);
            QTest::addRow("shrink, %s", faultvfs::name(fault))
                << QByteArrayList {{}} << QByteArrayList {shrink} << int(fault);
        }
        for (Fault fault : {Fault::Crash, Fault::CrashLosingUnsynced}) {
            QTest::addRow("grow, then grow again, %s", faultvfs::name(fault))
                << QByteArrayList {{}, {}} << QByteArrayList {grow, growFurther} << int(fault);
            QTest::addRow("shrink, then grow, %s", faultvfs::name(fault))
                << QByteArrayList {{}, {}} << QByteArrayList {shrink, grow} << int(fault);
            QTest::addRow("shrink, then grow at open, %s", faultvfs::name(fault))
                << QByteArrayList {{}, growAtOpen} << QByteArrayList {shrink, read} << int(fault);
        }
    }

    // A resize outside any transaction, cut anywhere (and the next one cut anywhere as well),
    // leaves the data whole and the container at its old size or its new one.
    void resizeCutAtEachWrite()
    {
        QFETCH(QByteArrayList, settings);
        QFETCH(QByteArrayList, statements);
        QFETCH(int, fault);
        ContainerFile file;
        const QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=262144"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        Findings findings;
        cutEachResize(file, file.bytes(), settings, statements, 0, Fault(fault), committedRows(), QString(), findings);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.summary()));
    }

    void wrongPasswordChangesNothing_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *state :
             {"settled", "hot journal", "interrupted growth", "parked key header", "torn key header"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    // A wrong password is refused as corruption, and neither recovery nor repair runs for it.
    void wrongPasswordChangesNothing()
    {
        QFETCH(QString, state);
        ContainerFile file;
        QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=65536"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const Rows before = committedRows();
        Rows after = before;
        apply(kMixed, after);
        const QByteArray base = file.bytes();
        const char *password = kSecurefsCrashPassword;

        if (state == QLatin1String("hot journal")) {
            faultvfs::reset();
            QCOMPARE(runSession(file, kSecurefsCrashPassword, {}, nullptr, &kMixed), SQLITE_OK);
            QVERIFY(file.setBytes(base));
            faultvfs::arm(Fault::Crash, faultvfs::count());
            runSession(file, kSecurefsCrashPassword, {}, nullptr, &kMixed);
        } else if (state == QLatin1String("interrupted growth")) {
            const char *grow = "PRAGMA sfs_size=262144";
            faultvfs::reset();
            QCOMPARE(runSession(file, kSecurefsCrashPassword, {}, grow), SQLITE_OK);
            QVERIFY(file.setBytes(base));
            faultvfs::arm(Fault::Crash, faultvfs::count() / 2);
            runSession(file, kSecurefsCrashPassword, {}, grow);
            QVERIFY(file.bytes().size() > base.size());
        } else if (state != QLatin1String("settled")) {
            faultvfs::reset();
            QCOMPARE(runSession(file, kSecurefsCrashPassword, passwordChangeSettings(), nullptr), SQLITE_OK);
            const int headerWrite = keyHeaderWrite();
            QVERIFY(headerWrite > 0);
            QVERIFY(file.setBytes(base));
            const bool torn = state == QLatin1String("torn key header");
            faultvfs::arm(torn ? Fault::TornCrash : Fault::Crash, torn ? headerWrite : headerWrite + 1);
            runSession(file, kSecurefsCrashPassword, passwordChangeSettings(), nullptr);
            password = torn ? kSecurefsCrashPassword : kNewPassword;
        }
        faultvfs::reset();

        const QByteArray damaged = file.bytes();
        QCOMPARE(probe(file, kWrongPassword), SQLITE_CORRUPT);
        QVERIFY2(file.bytes() == damaged, "the file changed");
        QCOMPARE(probe(file, password == kSecurefsCrashPassword ? kNewPassword : kSecurefsCrashPassword),
                 SQLITE_CORRUPT);
        QVERIFY2(file.bytes() == damaged, "the file changed");
        problem = checkHolds(file, password, {&before, &after});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void damagedFileIsRefused_data()
    {
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("result");

        const QString none;
        // The password still unwraps the key header: the file is damaged, the password right.
        const int damaged = SQLITE_NOTADB;
        // No key header that the password opens: that cannot be told from a wrong password.
        const int unopened = SQLITE_CORRUPT;
        QTest::newRow("a few bytes left") << qint64(16) << none << damaged;
        QTest::newRow("cut in the key header") << qint64(100) << none << damaged;
        QTest::newRow("cut after the size block") << qint64(225) << none << damaged;
        QTest::newRow("header page only") << qint64(4096) << none << damaged;
        QTest::newRow("a byte short of the smallest container") << qint64(8207) << none << damaged;
        QTest::newRow("smallest container size") << qint64(8208) << none << damaged;
        QTest::newRow("cut in the database pages") << qint64(20000) << none << damaged;
        QTest::newRow("cut in the free space") << qint64(-65536) << none << damaged;
        QTest::newRow("last page cut off") << qint64(-4096) << none << damaged;
        QTest::newRow("trailer cut off") << qint64(-16) << none << damaged;
        QTest::newRow("trailer cut in half") << qint64(-8) << none << damaged;
        QTest::newRow("last byte cut off") << qint64(-1) << none << damaged;
        QTest::newRow("trailer overwritten") << qint64(0) << QStringLiteral("trailer") << damaged;
        QTest::newRow("trailer and size block overwritten")
            << qint64(0) << QStringLiteral("trailer and size block") << damaged;
        QTest::newRow("zeros") << qint64(0) << QStringLiteral("zeros") << unopened;
        QTest::newRow("random bytes") << qint64(0) << QStringLiteral("random") << unopened;
        QTest::newRow("plain SQLite database") << qint64(0) << QStringLiteral("sqlite") << unopened;
    }

    // Opening a cut or foreign file fails, as damage whenever the password still opens its key
    // header, leaves the file as it was, and does not bring the process down.
    void damagedFileIsRefused()
    {
        QFETCH(qint64, cut);
        QFETCH(QString, replacement);
        QFETCH(int, result);
        ContainerFile file;
        const QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=262144"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QByteArray bytes = file.bytes();

        if (cut != 0) {
            bytes.truncate(int(cut > 0 ? cut : bytes.size() + cut));
        } else if (replacement.startsWith(QLatin1String("trailer"))) {
            for (int i = bytes.size() - 16; i < bytes.size(); ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
            if (replacement.endsWith(QLatin1String("size block"))) {
                for (int i = 209; i < 225; ++i)
                    bytes[i] = char(bytes[i] ^ 0x5a);
            }
        } else if (replacement == QLatin1String("zeros")) {
            bytes.fill('\0');
        } else if (replacement == QLatin1String("random")) {
            sqlite3_randomness(bytes.size(), bytes.data());
        } else {
            QTemporaryDir dir;
            const QByteArray path = dir.filePath(QStringLiteral("plain.db")).toUtf8();
            sqlite3 *plain = nullptr;
            QCOMPARE(sqlite3_open(path.constData(), &plain), SQLITE_OK);
            const int rc = sqlite3_exec(plain,
                                        "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                                        "INSERT INTO t(v) SELECT randomblob(500) FROM n",
                                        nullptr, nullptr, nullptr);
            sqlite3_close(plain);
            QCOMPARE(rc, SQLITE_OK);
            QFile plainFile(QString::fromUtf8(path));
            QVERIFY(plainFile.open(QIODevice::ReadOnly));
            bytes = plainFile.readAll();
        }
        QVERIFY(file.setBytes(bytes));

        QCOMPARE(probe(file, kSecurefsCrashPassword), result);
        QVERIFY2(file.bytes() == bytes, "the file changed");
        QCOMPARE(probe(file, kWrongPassword), cut > 0 && cut < 209 ? SQLITE_NOTADB : SQLITE_CORRUPT);
        QVERIFY2(file.bytes() == bytes, "the file changed");
    }

    // With checksums on, a changed byte anywhere in a page makes every read of that page fail as
    // damage, not as a wrong password; nothing read is ever other than what was written.
    void flippedByteFailsItsPage()
    {
        ContainerFile file;
        QString problem = createCommitted(file, QByteArrayLiteral("&sfs_size=262144"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QByteArray base = file.bytes();
        const Rows rows = committedRows();
        qint64 dbSize = 0;
        {
            SecurefsCrashConnection c;
            QCOMPARE(c.open(file.uri(kSecurefsCrashPassword)), SQLITE_OK);
            QCOMPARE(c.queryInteger("PRAGMA sfs_dbsize", &dbSize), SQLITE_OK);
            qint64 freePages = -1;
            QCOMPARE(c.queryInteger("PRAGMA freelist_count", &freePages), SQLITE_OK);
            // Every page is in use, so every page is read by one of the lookups below.
            QCOMPARE(freePages, qint64(0));
        }
        const int pages = int(dbSize / 4096);
        QVERIFY(pages > 3);

        for (int page = 0; page < pages; ++page) {
            QByteArray damaged = base;
            const int offset = 4096 + page * 4096 + (page * 977) % 4096;
            damaged[offset] = char(damaged[offset] ^ 0x01);
            QVERIFY(file.setBytes(damaged));

            // Opening reads the start of the first page already.
            SecurefsCrashConnection c;
            const int openResult = c.open(file.uri(kSecurefsCrashPassword));
            if (openResult != SQLITE_OK) {
                QVERIFY2(page == 0 && openResult == SQLITE_NOTADB,
                         qPrintable(QStringLiteral("page %1: the open gives %2").arg(page).arg(openResult)));
                continue;
            }
            int failures = 0;
            for (const auto &row : rows) {
                Statement select(c.db(), "SELECT v FROM t WHERE id = ?");
                int rc = select.prepareResult();
                if (rc == SQLITE_OK) {
                    sqlite3_bind_int64(select.get(), 1, row.first);
                    rc = sqlite3_step(select.get());
                }
                if (rc == SQLITE_ROW) {
                    const auto *blob = static_cast<const char *>(sqlite3_column_blob(select.get(), 0));
                    QVERIFY2(QByteArray(blob, sqlite3_column_bytes(select.get(), 0)) == row.second,
                             qPrintable(QStringLiteral("page %1: row %2 reads changed").arg(page).arg(row.first)));
                    continue;
                }
                QVERIFY2(rc == SQLITE_NOTADB,
                         qPrintable(QStringLiteral("page %1: row %2 gives %3").arg(page).arg(row.first).arg(rc)));
                ++failures;
            }
            QVERIFY2(failures > 0, qPrintable(QStringLiteral("page %1: every read succeeded").arg(page)));
        }
    }
};

ZORBEL_TEST(TstSecurefsCrash)
#include "tst_securefs_crash.moc"
