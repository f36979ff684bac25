/*
 * Tests an encrypted SQLite container by driving it from three levels: SQL connections opened
 * through URIs, direct calls on the file methods that SQLite would use, and a separate decoder
 * built on Argon2 and OpenSSL alone. Most cases make a temporary container with createSample, act
 * on it, then compare query results, raw file bytes or file size with exact expectations. The
 * storage layer has to be registered before a container can be opened, which initTestCase does for
 * the whole run. Progress hooks are shared by the process, so a test that installs one takes it
 * out again before its own log or state goes out of scope.
 */
#include "container_fixture.h"
#include "core/cryptocontainer/securefs.h"
#include "core/cryptocontainer/securefs_format.h"
#include "core/utils/crypto/cityhash.h"
#include "test_registry.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <limits>
#include <thread>

namespace {

using Parameters = QList<QPair<QString, QString>>;

// Takes the list by value, so the caller's own parameters stay as they were and can be used again
// for a later open, as shrinkPragma does.
Parameters with(Parameters parameters, const QString &key, const QString &value)
{
    parameters.append({key, value});
    return parameters;
}

// Creates a database with a table of `rows` rows of text, each 200 bytes.
int createSample(const QByteArray &uri, int rows, sqlite3 **out = nullptr)
{
    // On success with `out` set, the open connection passes to the caller, who must close it. In
    // the other cases past the open it is closed here, and `out` is left untouched on failure, so
    // a null handle in the caller stays null.
    sqlite3 *db = nullptr;
    int rc = ContainerFixture::open(uri, &db);
    if (rc != SQLITE_OK)
        return rc;
    // The reserved bytes are set up before the first table exists, because the layer refuses a
    // first page that has no room for its 16-byte checksum, as layerEdges shows.
    rc = ContainerFixture::reserveChecksumBytes(db);
    if (rc == SQLITE_OK)
        rc = ContainerFixture::exec(db, "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT)");
    // The recursion starts at 1 and adds rows while i is below `rows`: with 3 it yields 1, 2 and
    // 3. The seed row is there in any case, so `rows` must be at least 1 for the count to match.
    // Ids follow the same numbers in a new table, which lets tests look up row 321 by its text.
    if (rc == SQLITE_OK)
        rc = ContainerFixture::exec(
            db,
            QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       + QByteArray::number(rows)
                       + ") INSERT INTO t(v) SELECT printf('row %08d ', i) || "
                         "hex(zeroblob(95)) FROM n")
                .constData());
    if (out && rc == SQLITE_OK)
        *out = db;
    else
        sqlite3_close_v2(db);
    return rc;
}

// A sample container with two connections on it, the one that made it and another, closed when
// this goes.
struct TwoConnections
{
    TwoConnections() = default;
    // The struct owns both handles, and a copy would close them twice.
    TwoConnections(const TwoConnections &) = delete;
    TwoConnections &operator=(const TwoConnections &) = delete;
    // The body runs before the members are destroyed, so both connections are closed while the
    // fixture still exists. A handle left null by a failed open is accepted by sqlite3_close_v2 as
    // a no-op.
    ~TwoConnections()
    {
        sqlite3_close_v2(other);
        sqlite3_close_v2(maker);
    }

    // SQLite's result of the first step that failed.
    int open(const QString &password, int rows)
    {
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(password));
        const int rc = createSample(uri, rows, &maker);
        return rc == SQLITE_OK ? ContainerFixture::open(uri, &other) : rc;
    }

    ContainerFixture fixture;
    sqlite3 *maker = nullptr;
    sqlite3 *other = nullptr;
};

// A new container's main database opened through the layer's own file methods, below SQLite.
struct RawMainFile
{
    // Members are initialised in the order they are declared, not as listed here: `path` and
    // `parameters` have to be declared before `name`, which is built from them, and `storage`
    // before `file`, which points into it. SQLite's file methods expect a name made by
    // sqlite3_create_filename, since URI parameters are looked up behind the path itself. The 4
    // counts key and value pairs, so it must be half the length of `parameters`.
    RawMainFile()
        : vfs(sqlite3_vfs_find("securefs"))
        , path(fixture.path().toUtf8())
        , name(sqlite3_create_filename(path.constData(), (path + "-journal").constData(), (path + "-wal").constData(),
                                       4, parameters))
        , storage(vfs ? vfs->szOsFile : 0, '\0')
        , file(reinterpret_cast<sqlite3_file *>(storage.data()))
    { }
    // `file` points into `storage`, and `name` is freed by the destructor, so a copy would share
    // both.
    RawMainFile(const RawMainFile &) = delete;
    RawMainFile &operator=(const RawMainFile &) = delete;
    // The name must stay valid for as long as the file is open, so a test calls xClose before this
    // object goes.
    ~RawMainFile() { sqlite3_free_filename(name); }

    // Gives SQLITE_ERROR when no layer of that name is registered; `storage` is then empty and
    // `file` must not be used.
    int open()
    {
        int flags = 0;
        return vfs
            ? vfs->xOpen(vfs, name, file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &flags)
            : SQLITE_ERROR;
    }

    ContainerFixture fixture;
    sqlite3_vfs *vfs;
    const QByteArray path;
    const char *parameters[8] = {"sfs_pass", "pw", "sfs_2t", "1", "sfs_2m", "64", "sfs_checksums", "1"};
    sqlite3_filename name;
    // The layer says through szOsFile how much room its file object needs. The buffer must not be
    // resized after construction, or `file` would dangle.
    QByteArray storage;
    sqlite3_file *file;
};

// Asks the file system anew on each call, so growth and shrinking show at once. A file that does
// not exist counts as 0 bytes, which is what creationSizes expects after a refused creation.
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

struct ProgressLog
{
    QList<uint32_t> steps;
};

int recordProgress(void *userData, uint32_t step)
{
    static_cast<ProgressLog *>(userData)->steps.append(step);
    return 0;
}

// A fill that waits at its second step until it is let go on.
struct HeldFill
{
    QSemaphore started;
    QSemaphore goOn;
    // Atomic because the filling thread writes it while another thread reads it. It is -1 until a
    // step has been reported.
    std::atomic<int> lastStep {-1};

    static int callback(void *userData, uint32_t step)
    {
        auto *fill = static_cast<HeldFill *>(userData);
        // Steps count from 0, so 1 is the second. The wait ends after five seconds even without a
        // release, so a failing test cannot hang the fill for good.
        if (step == 1) {
            fill->started.release();
            fill->goOn.tryAcquire(1, 5000);
        }
        // Stored after the wait, so during the hold this still shows step 0.
        fill->lastStep = int(step);
        return 0;
    }
};

// The container decoded with the libraries alone: the master key, and the plaintext of a page.
struct IndependentReader
{
    QByteArray file;
    QByteArray masterKey;

    // Derives 64 bytes from the password and uses them as the AES-256-XTS key that unwraps the
    // 80-byte master key. The Argon2 costs are fixed at 1 pass, 64 KiB and 1 lane, so it reads
    // just containers made with those. XTS carries no authentication: a wrong password also gives
    // 80 bytes, only meaningless ones, so true says that decryption ran and not that the password
    // fits.
    bool unwrap(const QByteArray &password)
    {
        // The key header starts at file offset 16 with one format byte. Counted from there, the
        // 32-byte salt is at 1, the tweak at 65 and the wrapped key at 113. It ends at 113 + 80 =
        // 193, so the size fields follow at file offset 16 + 193 = 209.
        const auto *header = reinterpret_cast<const uint8_t *>(file.constData()) + 16;
        uint8_t passwordKey[64];
        if (argon2_hash(1, 64, 1, password.constData(), size_t(password.size()), header + 1, 32, passwordKey, 64,
                        nullptr, 0, Argon2_i, ARGON2_VERSION_13)
            != ARGON2_OK)
            return false;
        masterKey = xts(passwordKey, header + 65, QByteArray(reinterpret_cast<const char *>(header + 113), 80));
        return masterKey.size() == 80;
    }

    // `offset` is a position in the database, not in the file, where the header page comes first.
    // For the database's second page the offset is 4096: the tweak is hashed from 4096, and the
    // bytes are read at 8192.
    QByteArray databasePage(qint64 offset) const
    {
        QByteArray encoded(8, '\0');
        qToBigEndian(quint64(offset), encoded.data());
        const QByteArray tweak = QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).left(16);
        // The first 64 bytes of the master key encrypt pages. The remaining 16 serve as two 8-byte
        // masks, at 64 for the size block and at 72 for the trailer.
        return xts(reinterpret_cast<const uint8_t *>(masterKey.constData()),
                   reinterpret_cast<const uint8_t *>(tweak.constData()), file.mid(int(offset + 4096), 4096));
    }

    // Sizes are stored as signed big-endian numbers XORed with eight bytes of the master key, so
    // unwrap has to succeed before this is called.
    qint64 unmask(int fileOffset, int maskOffset) const
    {
        QByteArray plain = file.mid(fileOffset, 8);
        for (int i = 0; i < 8; ++i)
            plain[i] = char(plain[i] ^ masterKey[maskOffset + i]);
        return qFromBigEndian<qint64>(plain.constData());
    }

    // `key` must hold 64 bytes, two AES-256 keys in a row, and `tweak` 16. The whole input goes
    // through one update call because XTS treats it as a single unit. Any failure gives an empty
    // array, which callers notice by its size or contents.
    static QByteArray xts(const uint8_t *key, const uint8_t *tweak, const QByteArray &in)
    {
        QByteArray out(in.size(), '\0');
        EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
        int length = 0;
        const bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_xts(), nullptr, key, tweak) == 1
            && EVP_DecryptUpdate(context, reinterpret_cast<uint8_t *>(out.data()), &length,
                                 reinterpret_cast<const uint8_t *>(in.constData()), in.size())
                == 1;
        EVP_CIPHER_CTX_free(context);
        return ok && length == in.size() ? out : QByteArray();
    }
};

} // namespace

// QtTest runs the private slots in order, and one ending in _data supplies the rows for the slot
// of the same name. A failed QCOMPARE or QVERIFY returns from the slot at once, so threads are
// joined and hooks removed before the checks that could leave early.
class TstSecurefs : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before the other slots and skips them if it fails. Passing no hook
    // registers the layer without progress reports.
    void initTestCase() { QCOMPARE(sfs_register(nullptr), SQLITE_OK); }

    void newContainerSizeAndProgress()
    {
        ContainerFixture fixture;
        ProgressLog log;
        const sfs_progress hook {1, recordProgress, 100, &log};
        QCOMPARE(sfs_register(&hook), SQLITE_OK);
        sqlite3 *db = nullptr;
        const int rc = ContainerFixture::open(
            ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("pw"))), &db);
        // The hook points at the local `log`, so it is taken out before the first check that could
        // return from here.
        sfs_register(nullptr);
        QCOMPARE(rc, SQLITE_OK);
        sqlite3_close_v2(db);
        // With no sfs_size given, a new container takes 10 MiB at once, however little the
        // database needs.
        QCOMPARE(fileSize(fixture.path()), qint64(10485760));
        // The fill reports 0 to 98 in turn and then the hook's full count of 100, so 99 is absent
        // from the expected list.
        QList<uint32_t> expected;
        for (uint32_t step = 0; step <= 98; ++step)
            expected.append(step);
        expected.append(100);
        QCOMPARE(log.steps, expected);
    }

    void creationSizes_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("fileSize");
        // The smallest container is a header page, one database page and the 16-byte trailer: 4096
        // + 4096 + 16 = 8208. A positive size below that is raised to it, while zero and negative
        // sizes are refused.
        QTest::newRow("below the minimum") << QStringLiteral("100") << SQLITE_OK << qint64(8208);
        QTest::newRow("given") << QStringLiteral("65536") << SQLITE_OK << qint64(65536);
        QTest::newRow("zero") << QStringLiteral("0") << SQLITE_FULL << qint64(0);
        QTest::newRow("negative") << QStringLiteral("-5") << SQLITE_FULL << qint64(0);
    }

    void creationSizes()
    {
        QFETCH(QString, size);
        QFETCH(int, result);
        QFETCH(qint64, fileSize);
        ContainerFixture fixture;
        sqlite3 *db = nullptr;
        const auto parameters = with(ContainerFixture::cheap(QStringLiteral("pw")), QStringLiteral("sfs_size"), size);
        QCOMPARE(ContainerFixture::open(ContainerFixture::uri(fixture.path(), parameters), &db), result);
        sqlite3_close_v2(db);
        // The fetched column hides the helper of the same name, hence the leading colons.
        QCOMPARE(::fileSize(fixture.path()), fileSize);
    }

    // A missing password is reported as a wrong call, distinct from the SQLITE_CORRUPT that a
    // password which does not fit gives.
    void missingPasswordIsMisuse()
    {
        ContainerFixture fixture;
        sqlite3 *db = nullptr;
        QCOMPARE(ContainerFixture::open(
                     ContainerFixture::uri(fixture.path(), {{QStringLiteral("sfs_2t"), QStringLiteral("1")}}), &db),
                 SQLITE_MISUSE);
        QCOMPARE(ContainerFixture::open(
                     ContainerFixture::uri(fixture.path(), {{QStringLiteral("sfs_pass"), QString()}}), &db),
                 SQLITE_MISUSE);
    }

    void dataSurvivesAReopen()
    {
        ContainerFixture fixture;
        // The password holds characters with a meaning of their own in a URI. Unescaped, `&` would
        // end the parameter and `#` would end the query, so the reopen also shows that the
        // password arrives whole.
        const QByteArray uri
            = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("p&ss=%#ü")));
        QCOMPARE(createSample(uri, 500), SQLITE_OK);
        sqlite3 *db = nullptr;
        QCOMPARE(ContainerFixture::open(uri, &db), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("500"));
        QCOMPARE(ContainerFixture::scalar(db, "SELECT substr(v, 1, 12) FROM t WHERE id = 321"),
                 QByteArray("row 00000321"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA integrity_check"), QByteArray("ok"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_checksums"), QByteArray("1"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_size"), QByteArray("10485760"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_jrnlsize"), QByteArray("0"));
        // createSample closed its connection because it was given no `out`, so this one is alone
        // on the container.
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_refcount"), QByteArray("1"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_dbsize"),
                 QByteArray::number(ContainerFixture::scalar(db, "PRAGMA page_count").toLongLong() * 4096));
        // Pragmas the layer does not know are the database engine's.
        QCOMPARE(ContainerFixture::exec(db, "PRAGMA user_version = 7"), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA user_version"), QByteArray("7"));
        sqlite3_close_v2(db);
    }

    void fileDecodesWithTheLibrariesAlone()
    {
        ContainerFixture fixture;
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("pw")));
        QCOMPARE(createSample(uri, 50), SQLITE_OK);
        // The bytes are read after createSample has closed the container, so the sizes and trailer
        // are in their settled state.
        IndependentReader reader {fixture.fileBytes(), {}};
        QCOMPARE(reader.file.at(16), char(4));
        QVERIFY(reader.unwrap("pw"));
        const QByteArray first = reader.databasePage(0);
        QVERIFY(first.startsWith(QByteArray("SQLite format 3\0", 16)));
        QCOMPARE(int(uint8_t(first.at(20))), 16); // reserved bytes per page
        // The checksum covers the first 4080 bytes of the page and fills its last 16, the low half
        // first and each half big-endian. It is taken over the plaintext and encrypted together
        // with the page.
        const cityhash::Hash128 sum = cityhash::cityHash128(first.constData(), 4080);
        QByteArray expected(16, '\0');
        qToBigEndian(quint64(sum.low), expected.data());
        qToBigEndian(quint64(sum.high), expected.data() + 8);
        QCOMPARE(first.right(16), expected);

        const qint64 dbSize = reader.unmask(209, 64);
        // Bytes 28 to 31 of a SQLite header hold the database's size in pages, which must agree
        // with the layer's own record in bytes.
        QCOMPARE(dbSize, qint64(qFromBigEndian<quint32>(first.constData() + 28)) * 4096);
        // The second size field is what the file holds beyond the database, so the two fields add
        // up to the file's length.
        QCOMPARE(dbSize + reader.unmask(217, 64), qint64(reader.file.size()));
        // No journal: the trailer's second half is dbSize (its first half keeps whatever the last
        // journal left there until the sizes are written again).
        QCOMPARE(reader.unmask(reader.file.size() - 8, 72), dbSize);
    }

    void noPlaintextReachesTheFile()
    {
        ContainerFixture fixture;
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("pw")));
        sqlite3 *db = nullptr;
        QCOMPARE(createSample(uri, 10, &db), SQLITE_OK);
        QCOMPARE(ContainerFixture::exec(db, "INSERT INTO t(v) VALUES('MARKER-plaintext-MARKER')"), SQLITE_OK);
        QCOMPARE(
            ContainerFixture::exec(db, "CREATE TEMP TABLE scratch(v); INSERT INTO scratch VALUES('TEMP-plaintext')"),
            SQLITE_OK);
        // Read before the close, so that what is on disk while a connection is open is checked as
        // well as the final state.
        const QByteArray whileOpen = fixture.fileBytes();
        sqlite3_close_v2(db);
        for (const QByteArray &bytes : {whileOpen, fixture.fileBytes()}) {
            QVERIFY(!bytes.contains("MARKER-plaintext"));
            QVERIFY(!bytes.contains("TEMP-plaintext"));
            QVERIFY(!bytes.contains("SQLite format 3"));
            // Seven zeros and then any digit covers rows 1 to 9 of the ten samples.
            QVERIFY(!bytes.contains("row 0000000"));
        }
        // Nothing but the container itself was ever made on disk.
        QCOMPARE(QDir(QFileInfo(fixture.path()).path()).entryList(QDir::Files),
                 QStringList {QStringLiteral("container.bin")});
    }

    void temporaryTablesNeverTouchTheDisk()
    {
        ContainerFixture fixture;
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("pw")));
        sqlite3 *db = nullptr;
        QCOMPARE(createSample(uri, 10, &db), SQLITE_OK);
        const QByteArray before = fixture.fileBytes();
        // The engine is told to keep temporary tables in files and is given 5000 rows of 300
        // random bytes, about 1.5 MB. The whole container is then compared byte for byte, so a
        // temporary page written anywhere in it would show.
        QCOMPARE(
            ContainerFixture::exec(db,
                                   "PRAGMA temp_store = FILE; CREATE TEMP TABLE big(v); "
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                   "INSERT INTO big SELECT randomblob(300) FROM n"),
            SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM big"), QByteArray("5000"));
        QCOMPARE(fixture.fileBytes(), before);
        sqlite3_close_v2(db);
    }

    void wrongPasswordChangesNothing()
    {
        ContainerFixture fixture;
        QCOMPARE(
            createSample(ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("right"))), 20),
            SQLITE_OK);
        const QByteArray before = fixture.fileBytes();
        sqlite3 *db = nullptr;
        QCOMPARE(ContainerFixture::open(
                     ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("wrong"))), &db),
                 SQLITE_CORRUPT);
        // The same password with other Argon2 costs is another key.
        auto otherCost = ContainerFixture::cheap(QStringLiteral("right"));
        // This relies on the order of the list that cheap() returns: the entry at index 1 has to
        // be an Argon2 cost. If that order changes, change the index with it.
        otherCost[1].second = QStringLiteral("2");
        QCOMPARE(ContainerFixture::open(ContainerFixture::uri(fixture.path(), otherCost), &db), SQLITE_CORRUPT);
        QCOMPARE(fixture.fileBytes(), before);
    }

    void secondConnectionSharesTheContainer()
    {
        ContainerFixture fixture;
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("right")));
        sqlite3 *first = nullptr;
        QCOMPARE(createSample(uri, 20, &first), SQLITE_OK);
        sqlite3 *second = nullptr;
        // The container is already open here with its key at work, yet a newcomer must still give
        // the right password to share it.
        QCOMPARE(ContainerFixture::open(
                     ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("wrong"))), &second),
                 SQLITE_CORRUPT);
        QCOMPARE(ContainerFixture::open(uri, &second), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(second, "PRAGMA sfs_refcount"), QByteArray("2"));
        QCOMPARE(ContainerFixture::exec(second, "INSERT INTO t(v) VALUES('from second')"), SQLITE_OK);
        // The 20 sample rows and the one added through the other connection.
        QCOMPARE(ContainerFixture::scalar(first, "SELECT count(*) FROM t"), QByteArray("21"));
        sqlite3_close_v2(second);
        QCOMPARE(ContainerFixture::scalar(first, "PRAGMA sfs_refcount"), QByteArray("1"));
        sqlite3_close_v2(first);
    }

    // Connections on two threads share one container: a reader beside a writer finds each of the
    // writer's transactions whole or not at all, and the journal the writer keeps is never taken
    // for a hot one left by a crash.
    void aReaderBesideAWriterOnAnotherThreadSeesWholeTransactions()
    {
        TwoConnections sample;
        QCOMPARE(sample.open(QStringLiteral("pw"), 20), SQLITE_OK);
        sqlite3 *const writer = sample.maker;
        sqlite3 *const reader = sample.other;
        // The two connections contend for the same locks. With a timeout they wait for each other,
        // where without one an ordinary collision would come back as SQLITE_BUSY and count as a
        // failure.
        sqlite3_busy_timeout(writer, 10000);
        sqlite3_busy_timeout(reader, 10000);

        constexpr int kTransactions = 200;
        std::atomic<bool> writing {true};
        // A plain int is enough: the writing thread alone touches it until the join, and it is
        // read here only afterwards.
        int writeFailure = SQLITE_OK;
        std::thread writes([&] {
            for (int i = 0; i < kTransactions && writeFailure == SQLITE_OK; ++i)
                writeFailure = ContainerFixture::exec(
                    writer, "BEGIN; INSERT INTO t(v) VALUES('a'); INSERT INTO t(v) VALUES('b'); COMMIT");
            // Set after a failure too, or the reading loop below would not end.
            writing = false;
        });
        int reads = 0;
        QByteArrayList torn;
        while (writing) {
            const QByteArray count = ContainerFixture::scalar(reader, "SELECT count(*) FROM t");
            ++reads;
            // The table starts with 20 rows and each transaction adds two, so a whole state has an
            // even count. A count of 23 would mean that one insert of a pair was seen without the
            // other. An empty result is a read that gave no value.
            if (count.isEmpty() || count.toInt() % 2 != 0)
                torn << count;
        }
        // Joined before the first check, because leaving the function with a joinable thread would
        // terminate the program.
        writes.join();

        QCOMPARE(writeFailure, SQLITE_OK);
        // Without one read during the writes, the empty list of torn counts would prove nothing.
        QVERIFY(reads > 0);
        QVERIFY2(torn.isEmpty(), torn.join(", ").constData());
        QCOMPARE(ContainerFixture::scalar(reader, "SELECT count(*) FROM t"),
                 QByteArray::number(20 + 2 * kTransactions));
    }

    // A scan reads the table's pages one after the other, which the layer reads ahead in runs; a
    // row that another connection changes in between reads back as it is now, never as the pages
    // read ahead held it.
    void pagesReadAheadFollowAnotherConnectionsWrites()
    {
        TwoConnections sample;
        QCOMPARE(sample.open(QStringLiteral("right"), 40), SQLITE_OK);
        sqlite3 *const reader = sample.maker;
        sqlite3 *const writer = sample.other;
        const char *lastRow = "SELECT v FROM t WHERE id = 40";
        // Two rounds, so that the second change meets a reader that has already had to drop what
        // it held once.
        for (const char *change :
             {"UPDATE t SET v = 'first change' WHERE id = 40", "UPDATE t SET v = 'second change' WHERE id = 40"}) {
            // Summing over every row makes the reader go through the whole table, the last row
            // included, before the other connection changes that row.
            QCOMPARE(ContainerFixture::scalar(reader, "SELECT sum(length(v)) FROM t").isEmpty(), false);
            QCOMPARE(ContainerFixture::exec(writer, change), SQLITE_OK);
            QCOMPARE(ContainerFixture::scalar(reader, lastRow), ContainerFixture::scalar(writer, lastRow));
        }
        // In the loop the two connections are compared only with each other; this pins the value
        // itself.
        QCOMPARE(ContainerFixture::scalar(reader, lastRow), QByteArray("second change"));
    }

    // Each transaction starts by reading the change counter in the database's header, which the
    // layer answers from the first page it holds decrypted: every write of the page and every
    // truncation is seen by the next read of those bytes, and a write elsewhere keeps them.
    void headerReadsFollowTheFirstPage()
    {
        RawMainFile raw;
        QCOMPARE(raw.open(), SQLITE_OK);
        sqlite3_file *const file = raw.file;
        const auto writePage = [file](char fill, int64_t offset) {
            QByteArray page(4096, fill);
            // The layer refuses a first page whose byte 20 leaves no room for the checksum. The
            // byte lies outside the range 24 to 39 that `counter` reads, so the result is still 16
            // equal fill characters.
            page[20] = 16;
            return file->pMethods->xWrite(file, page.constData(), page.size(), offset);
        };
        // Reads 16 bytes at offset 24, a small read within the first page. A failure comes back as
        // its code in digits, 522 for a short read, which cannot be mistaken for 16 fill
        // characters.
        const auto counter = [file] {
            QByteArray bytes(16, '?');
            const int rc = file->pMethods->xRead(file, bytes.data(), bytes.size(), 24);
            return rc == SQLITE_OK ? bytes : QByteArray::number(rc);
        };

        QCOMPARE(writePage('a', 0), SQLITE_OK);
        QCOMPARE(counter(), QByteArray(16, 'a'));
        // Asked twice with no write in between, so that the repeated read has to give the same
        // bytes.
        QCOMPARE(counter(), QByteArray(16, 'a'));
        QCOMPARE(writePage('b', 0), SQLITE_OK);
        QCOMPARE(counter(), QByteArray(16, 'b'));
        QCOMPARE(writePage('c', 4096), SQLITE_OK);
        QCOMPARE(counter(), QByteArray(16, 'b'));
        // Cutting the database to 4096 bytes keeps the first page whole, so its bytes still read
        // back. Cutting it to 0 takes that page away, and the same read must then fail and not
        // return the page held before.
        QCOMPARE(file->pMethods->xTruncate(file, 4096), SQLITE_OK);
        QCOMPARE(counter(), QByteArray(16, 'b'));
        QCOMPARE(file->pMethods->xTruncate(file, 0), SQLITE_OK);
        QCOMPARE(counter(), QByteArray::number(SQLITE_IOERR_SHORT_READ));
        QCOMPARE(writePage('d', 0), SQLITE_OK);
        QCOMPARE(counter(), QByteArray(16, 'd'));

        QCOMPARE(file->pMethods->xClose(file), SQLITE_OK);
    }

    void damagedSizesDecodeToNoSize_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("second");
        QTest::addColumn<qint64>("recordedFileSize");
        const qint64 most = std::numeric_limits<qint64>::max();
        QTest::newRow("a size block") << qint64(8192) << qint64(65536) << qint64(73728);
        // Adding the fields would pass the largest 64-bit value by 5, so the result is -1 for no
        // size and not a wrapped sum. The first row is the ordinary case: 8192 + 65536 = 73728.
        QTest::newRow("fields past the largest size") << most - 5 << qint64(10) << qint64(-1);
        QTest::newRow("both fields huge") << most << most << qint64(-1);
    }

    // What a damaged size block or trailer says is bounded before anything adds it up.
    void damagedSizesDecodeToNoSize()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, second);
        QFETCH(qint64, recordedFileSize);
        securefs::MasterKey key;
        // Gives neighbouring mask bytes different values, so that a misplaced byte shows. The cast
        // wraps at 256: i = 37 gives 260, stored as 4.
        for (int i = 0; i < securefs::kMasterKeySize; ++i)
            key.bytes[i] = uint8_t(i * 7 + 1);
        uint8_t block[securefs::kSizeBlockSize];
        securefs::encodeMasked(first, key.sizeMask(), block);
        securefs::encodeMasked(second, key.sizeMask(), block + 8);
        QCOMPARE(securefs::decodeSizeBlock(key, block).recordedFileSize, recordedFileSize);

        // A second half whose negation does not exist describes no file.
        uint8_t trailer[securefs::kTrailerSize];
        securefs::encodeMasked(4096, key.trailerMask(), trailer);
        // The smallest 64-bit number has no positive counterpart, so negating it would overflow.
        // The file size passed below is the largest possible, so the refusal cannot come from the
        // file being too short.
        securefs::encodeMasked(std::numeric_limits<qint64>::min(), key.trailerMask(), trailer + 8);
        QVERIFY(!securefs::decodeTrailer(key, trailer, std::numeric_limits<qint64>::max()).plausible);
    }

    void openDuringCreation_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::newRow("right password") << QStringLiteral("pw") << SQLITE_OK;
        QTest::newRow("wrong password") << QStringLiteral("other") << SQLITE_CORRUPT;
    }

    // A second open of a container that another thread is still creating waits until it is made,
    // then shares it or refuses its password; the fill reports to the hook the first open names.
    void openDuringCreation()
    {
        QFETCH(QString, password);
        QFETCH(int, result);
        ContainerFixture fixture;
        HeldFill fill;
        const sfs_progress hook {1, &HeldFill::callback, 100, &fill};
        // The hook is named by a token in the first open's URI, so only the open that carries the
        // token reports to it.
        const uint64_t token = sfs_progress_add(&hook);
        QVERIFY(token != 0);
        const QByteArray creating = ContainerFixture::uri(fixture.path(),
                                                          with(ContainerFixture::cheap(QStringLiteral("pw")),
                                                               QStringLiteral("sfs_progress"), QString::number(token)));
        sqlite3 *first = nullptr;
        int firstResult = -1;
        std::thread creator([&] { firstResult = ContainerFixture::open(creating, &first); });
        // The second open starts once the fill has reached its second step, or after five seconds.
        // The outcome is kept and checked after the joins, because returning here would destroy a
        // running thread.
        const bool started = fill.started.tryAcquire(1, 5000);

        sqlite3 *second = nullptr;
        int secondResult = -1;
        int stepWhenSecondReturned = -1;
        std::thread joiner([&] {
            secondResult = ContainerFixture::open(
                ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(password)), &second);
            // Taken on the joining thread as soon as its open returns. Anything below 100 would
            // mean that it came back before the fill was done.
            stepWhenSecondReturned = fill.lastStep;
        });
        fill.goOn.release();
        joiner.join();
        creator.join();
        // The hook refers to `fill`, so it is removed once both threads have ended and before a
        // check can return.
        sfs_progress_remove(token);

        QVERIFY(started);
        QCOMPARE(firstResult, SQLITE_OK);
        QCOMPARE(secondResult, result);
        QCOMPARE(stepWhenSecondReturned, 100);
        // A refused open must leave no count behind: 2 with the right password, 1 with the wrong
        // one.
        QCOMPARE(ContainerFixture::scalar(first, "PRAGMA sfs_refcount"), QByteArray(result == SQLITE_OK ? "2" : "1"));
        sqlite3_close_v2(second);
        sqlite3_close_v2(first);
    }

    void passwordChangeRewrapsOnlyTheKeyHeader()
    {
        ContainerFixture fixture;
        QCOMPARE(
            createSample(ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("old"))), 30),
            SQLITE_OK);
        const QByteArray before = fixture.fileBytes();
        auto change = ContainerFixture::cheap(QStringLiteral("old"));
        change.append({QStringLiteral("sfs_newpass"), QStringLiteral("néw & improved")});
        // The new costs repeat those that the later open with cheap() will use. With others, the
        // new password alone would not open the container.
        change.append({QStringLiteral("sfs_new2t"), QStringLiteral("1")});
        change.append({QStringLiteral("sfs_new2m"), QStringLiteral("64")});
        sqlite3 *db = nullptr;
        QCOMPARE(ContainerFixture::open(ContainerFixture::uri(fixture.path(), change), &db), SQLITE_OK);
        sqlite3_close_v2(db);

        const QByteArray after = fixture.fileBytes();
        QCOMPARE(after.size(), before.size());
        // 193 bytes from offset 16 are the whole key header: format byte, salt, tweak and wrapped
        // key.
        QVERIFY(after.mid(16, 193) != before.mid(16, 193));
        // Outside the header page only the trailer is written again, with the same sizes; inside it
        // only the key header and the filler where the old header was parked during the change.
        QCOMPARE(after.mid(4096, after.size() - 4096 - 16), before.mid(4096, before.size() - 4096 - 16));
        QCOMPARE(after.right(8), before.right(8));
        QCOMPARE(after.mid(209, 3584 - 209), before.mid(209, 3584 - 209));

        QCOMPARE(ContainerFixture::open(
                     ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("old"))), &db),
                 SQLITE_CORRUPT);
        QCOMPARE(
            ContainerFixture::open(
                ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("néw & improved"))), &db),
            SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("30"));
        sqlite3_close_v2(db);
    }

    void anyFormatByteOpens()
    {
        ContainerFixture fixture;
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("pw")));
        QCOMPARE(createSample(uri, 5), SQLITE_OK);
        QFile file(fixture.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Offset 16 is the format byte, which a new container sets to 4. A different value must
        // not stop the container from opening.
        file.seek(16);
        file.write("\x09", 1);
        file.close();
        sqlite3 *db = nullptr;
        QCOMPARE(ContainerFixture::open(uri, &db), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("5"));
        sqlite3_close_v2(db);
    }

    void growthBySteps()
    {
        ContainerFixture fixture;
        auto parameters = ContainerFixture::cheap(QStringLiteral("pw"));
        parameters.append({QStringLiteral("sfs_size"), QStringLiteral("65536")});
        parameters.append({QStringLiteral("sfs_stepsize"), QStringLiteral("131072")});
        const QByteArray uri = ContainerFixture::uri(fixture.path(), parameters);
        sqlite3 *db = nullptr;
        QCOMPARE(createSample(uri, 2000, &db), SQLITE_OK);
        const qint64 grown = fileSize(fixture.path());
        // 2000 rows of about 200 bytes cannot fit in 65536, so the file has to grow, and by whole
        // steps from its first size: three steps would give 65536 + 3 * 131072 = 458752.
        QVERIFY(grown > 65536);
        QCOMPARE((grown - 65536) % 131072, qint64(0));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_size"), QByteArray::number(grown));

        // A transaction whose journal has to move with a growth still rolls back.
        QCOMPARE(
            ContainerFixture::exec(db,
                                   "PRAGMA cache_size = 2; BEGIN; UPDATE t SET v = upper(v); "
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                   "INSERT INTO t(v) SELECT hex(randomblob(100)) FROM n"),
            SQLITE_OK);
        QVERIFY(ContainerFixture::scalar(db, "PRAGMA sfs_jrnlsize").toLongLong() > 0);
        QVERIFY(fileSize(fixture.path()) > grown);
        QCOMPARE(ContainerFixture::exec(db, "ROLLBACK"), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("2000"));
        // The update had turned this text into capitals, so a lower-case "row" shows that the old
        // page came back.
        QCOMPARE(ContainerFixture::scalar(db, "SELECT substr(v, 1, 3) FROM t WHERE id = 7"), QByteArray("row"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA integrity_check"), QByteArray("ok"));
        sqlite3_close_v2(db);

        QCOMPARE(ContainerFixture::open(uri, &db), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("2000"));
        sqlite3_close_v2(db);
    }

    void withoutAStepTheContainerIsFull()
    {
        ContainerFixture fixture;
        auto parameters = ContainerFixture::cheap(QStringLiteral("pw"));
        parameters.append({QStringLiteral("sfs_size"), QStringLiteral("65536")});
        sqlite3 *db = nullptr;
        // About 1 MB of rows goes into a container of 65536 bytes with no step to grow by. The
        // insert must fail as a full disk would, with the file keeping its size.
        QCOMPARE(createSample(ContainerFixture::uri(fixture.path(), parameters), 5000, &db), SQLITE_FULL);
        QCOMPARE(fileSize(fixture.path()), qint64(65536));
    }

    void shrinkPragma()
    {
        ContainerFixture fixture;
        auto parameters = ContainerFixture::cheap(QStringLiteral("pw"));
        parameters.append({QStringLiteral("sfs_stepsize"), QStringLiteral("65536")});
        const QByteArray uri = ContainerFixture::uri(fixture.path(), parameters);
        sqlite3 *db = nullptr;
        QCOMPARE(createSample(uri, 300, &db), SQLITE_OK);
        const qint64 dbSize = ContainerFixture::scalar(db, "PRAGMA sfs_dbsize").toLongLong();
        QCOMPARE(ContainerFixture::exec(db, "PRAGMA sfs_size = 0"), SQLITE_OK);
        // The database, a header page, one more page and the trailer, rounded up to a whole step.
        // For a database of 81920 bytes that is 90128, which becomes 131072.
        const qint64 expected = ((dbSize + 8208 + 65535) / 65536) * 65536;
        QCOMPARE(fileSize(fixture.path()), expected);
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_size"), QByteArray::number(expected));
        QCOMPARE(ContainerFixture::exec(db, "PRAGMA sfs_size = 0x200000"), SQLITE_OK);
        QCOMPARE(fileSize(fixture.path()), qint64(0x200000));
        sqlite3_close_v2(db);
        QCOMPARE(ContainerFixture::open(uri, &db), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("300"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA integrity_check"), QByteArray("ok"));
        sqlite3_close_v2(db);

        // Shrinking at open needs its permission.
        QCOMPARE(ContainerFixture::open(
                     ContainerFixture::uri(fixture.path(),
                                           with(parameters, QStringLiteral("sfs_size"), QStringLiteral("0"))),
                     &db),
                 SQLITE_OK);
        sqlite3_close_v2(db);
        // A size of zero is refused when a container is created, but on an existing one the open
        // succeeds and the size stays as it was.
        QCOMPARE(fileSize(fixture.path()), qint64(0x200000));
    }

    void hotJournalRollsBackOnReopen()
    {
        ContainerFixture fixture;
        const QByteArray uri = ContainerFixture::uri(fixture.path(), ContainerFixture::cheap(QStringLiteral("pw")));
        sqlite3 *db = nullptr;
        QCOMPARE(createSample(uri, 400, &db), SQLITE_OK);
        // A small cache spills changed pages to the database mid-transaction, after the journal is synced.
        QCOMPARE(ContainerFixture::exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE t SET v = 'changed'"), SQLITE_OK);
        // Without a journal in the container, the copy taken next would have nothing to roll back.
        QVERIFY(ContainerFixture::scalar(db, "PRAGMA sfs_jrnlsize").toLongLong() > 0);
        // Has to be read before the COMMIT: these bytes stand for a crash, with spilled pages in
        // the database and the journal still in place.
        const QByteArray crashed = fixture.fileBytes();
        QCOMPARE(ContainerFixture::exec(db, "COMMIT"), SQLITE_OK);
        sqlite3_close_v2(db);

        const QString copy = fixture.path(QStringLiteral("crashed.bin"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(crashed);
        out.close();
        QCOMPARE(
            ContainerFixture::open(ContainerFixture::uri(copy, ContainerFixture::cheap(QStringLiteral("pw"))), &db),
            SQLITE_OK);
        // Opening the copy and reading from it has to undo the spilled pages, so no row keeps the
        // new value, all 400 remain and the journal is used up.
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t WHERE v = 'changed'"), QByteArray("0"));
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM t"), QByteArray("400"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA integrity_check"), QByteArray("ok"));
        QCOMPARE(ContainerFixture::scalar(db, "PRAGMA sfs_jrnlsize"), QByteArray("0"));
        sqlite3_close_v2(db);
    }

    void layerEdges()
    {
        RawMainFile raw;
        QCOMPARE(raw.open(), SQLITE_OK);
        sqlite3_vfs *const vfs = raw.vfs;
        sqlite3_file *const file = raw.file;
        const QByteArray &path = raw.path;

        QByteArray page(4096, 'x');
        // Anything but whole pages is refused, and so is a first page that keeps no room for its checksum.
        QCOMPARE(file->pMethods->xWrite(file, page.constData(), 100, 0), SQLITE_IOERR_WRITE);
        QCOMPARE(file->pMethods->xWrite(file, page.constData(), 4096, 10), SQLITE_IOERR_WRITE);
        page[20] = 0;
        QCOMPARE(file->pMethods->xWrite(file, page.constData(), 4096, 0), SQLITE_IOERR_WRITE);
        page[20] = 16;
        QCOMPARE(file->pMethods->xWrite(file, page.constData(), 4096, 0), SQLITE_OK);
        QByteArray read(4096, 'y');
        QCOMPARE(file->pMethods->xRead(file, read.data(), 4096, 0), SQLITE_OK);
        // Only the first 4080 bytes are compared, as the last 16 of the page belong to the
        // checksum.
        QCOMPARE(read.left(4080), page.left(4080));
        // A read past the end must also clear the buffer, because SQLite relies on the missing
        // part being zero after a short read. The buffer held other bytes before, so the zeros
        // come from this call.
        QCOMPARE(file->pMethods->xRead(file, read.data(), 4096, 4096), SQLITE_IOERR_SHORT_READ);
        QCOMPARE(read, QByteArray(4096, '\0'));
        // Unknown file controls are left to the caller.
        int out = 0;
        QCOMPARE(file->pMethods->xFileControl(file, SQLITE_FCNTL_HAS_MOVED, &out), SQLITE_NOTFOUND);

        // Deleting the database file itself deletes nothing.
        QCOMPARE(vfs->xDelete(vfs, path.constData(), 0), SQLITE_OK);
        QVERIFY(QFile::exists(raw.fixture.path()));
        // Starts at 1 so that the 0 checked below must have been written by the call. With no
        // journal in the container, the layer reports the journal's name as absent.
        int exists = 1;
        QCOMPARE(vfs->xAccess(vfs, (path + "-journal").constData(), SQLITE_ACCESS_EXISTS, &exists), SQLITE_OK);
        QCOMPARE(exists, 0);
        QCOMPARE(file->pMethods->xClose(file), SQLITE_OK);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// at the end, after the definition.
ZORBEL_TEST(TstSecurefs)
#include "tst_securefs.moc"
