// What the encrypted container costs over a plain SQLite file, for bulk inserts and for lookups by
// key. Run by hand: build/bench/container_bench [directory] (a temporary directory by default).
#include "bench_files.h"
#include "core/cryptocontainer/securefs.h"

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Must be a multiple of kRowsPerTransaction: COMMIT runs only after the last row of a full batch,
// so the 200000 rows make 200 closed transactions. With 200500 rows the last 500 would still be
// uncommitted at the close and be rolled back.
constexpr int kRows = 200000;
constexpr int kRowsPerTransaction = 1000;
constexpr int kValueSize = 200;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Accepts SQLITE_ROW and SQLITE_DONE as well as SQLITE_OK, so one helper serves opens, prepares
// and steps. Pass a null db where the handle is already gone, as after a close; the message then
// carries the code alone.
bool check(int rc, sqlite3 *db, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %d %s\n", what, rc, db ? sqlite3_errmsg(db) : "");
    return false;
}

struct Target
{
    const char *name;
    std::string uri;
    // Null selects SQLite's default VFS.
    const char *vfs;
    bool reserveChecksumBytes;
};

// Seconds. The insert figure includes the commits and the close, the open figure includes
// preparing the SELECT, and the read figure includes its close.
struct Timings
{
    double create = 0;
    double insert = 0;
    double open = 0;
    double read = 0;
};

int openDatabase(const Target &target, sqlite3 **db)
{
    // SQLITE_OPEN_URI is needed for the "file:" names; without it the sfs_ parameters after the
    // question mark would be taken as part of a file name.
    return sqlite3_open_v2(target.uri.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                           target.vfs);
}

bool insertRows(const Target &target, Timings &timings)
{
    auto start = Clock::now();
    sqlite3 *db = nullptr;
    bool ok = check(openDatabase(target, &db), db, "open");
    // Has to come before CREATE TABLE, while the database is still empty, because the reserved
    // bytes are part of the layout of every page. SQLite writes the previous value back through
    // the pointer, so this is a plain local.
    if (ok && target.reserveChecksumBytes) {
        int reserved = 16;
        ok = check(sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved), db, "reserve");
    }
    ok = ok
        && check(sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), db,
                 "create");
    timings.create = secondsSince(start);

    start = Clock::now();
    sqlite3_stmt *insert = nullptr;
    ok = ok && check(sqlite3_prepare_v2(db, "INSERT INTO t(id, v) VALUES(?, ?)", -1, &insert, nullptr), db, "prepare");
    // The fixed seed gives both targets the same bytes. Making them is inside the timed loop, 200
    // draws a row, so this equal cost in both insert times pulls their ratio towards 1.
    std::mt19937 random(42);
    std::vector<unsigned char> value(kValueSize);
    for (int id = 0; ok && id < kRows; ++id) {
        // Ids 0 to 999 form the first transaction: 0 begins it and 999 commits it.
        if (id % kRowsPerTransaction == 0)
            ok = check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
        for (unsigned char &byte : value)
            byte = static_cast<unsigned char>(random());
        sqlite3_bind_int64(insert, 1, id);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the buffer may be
        // refilled only after the step below has used it.
        sqlite3_bind_blob(insert, 2, value.data(), kValueSize, SQLITE_STATIC);
        ok = ok && check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        if (ok && id % kRowsPerTransaction == kRowsPerTransaction - 1)
            ok = check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    // Comes before the close, which would return SQLITE_BUSY while a statement is still open.
    // Finalizing null does nothing, so a failed prepare may pass through here.
    sqlite3_finalize(insert);
    // The close stands on the left of && so that it runs after an earlier failure too.
    ok = check(sqlite3_close(db), nullptr, "close") && ok;
    timings.insert = secondsSince(start);
    return ok;
}

bool readRows(const Target &target, Timings &timings)
{
    // The same keys 0 to 199999 that insertRows stored, shuffled with a fixed seed before the
    // clock starts, so both targets are read in the same order.
    std::vector<int> keys(kRows);
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));

    auto start = Clock::now();
    // A new connection starts with an empty SQLite page cache, so pages cached while inserting do
    // not help the reads.
    sqlite3 *db = nullptr;
    bool ok = check(openDatabase(target, &db), db, "open");
    sqlite3_stmt *select = nullptr;
    ok = ok && check(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE id = ?", -1, &select, nullptr), db, "prepare");
    timings.open = secondsSince(start);

    start = Clock::now();
    size_t bytes = 0;
    for (size_t i = 0; ok && i < keys.size(); ++i) {
        sqlite3_bind_int64(select, 1, keys[i]);
        const int rc = sqlite3_step(select);
        // A missing key gives SQLITE_DONE, which check() accepts, so the row itself is asked for
        // here.
        ok = check(rc, db, "select") && rc == SQLITE_ROW;
        if (ok)
            bytes += size_t(sqlite3_column_bytes(select, 0));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    ok = check(sqlite3_close(db), nullptr, "close") && ok;
    timings.read = secondsSince(start);
    // 200000 rows of 200 bytes must add up to 40000000.
    if (ok && bytes != size_t(kRows) * kValueSize) {
        std::fprintf(stderr, "read %zu bytes, expected %zu\n", bytes, size_t(kRows) * kValueSize);
        return false;
    }
    return ok;
}

bool run(const Target &target, Timings &timings)
{
    if (!insertRows(target, timings) || !readRows(target, timings))
        return false;
    std::printf("%-10s create %8.3f s   insert %8.3f s   open %8.3f s   read %8.3f s\n", target.name, timings.create,
                timings.insert, timings.open, timings.read);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir temporary;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    if (!QDir(directory).exists() || sfs_register(nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "no directory to work in, or the container layer did not register\n");
        return 1;
    }
    const std::string base = QDir(directory).absolutePath().toStdString();
    // Files left by an earlier run in a given directory would make CREATE TABLE fail.
    QDir(directory).remove(QStringLiteral("plain.db"));
    QDir(directory).remove(QStringLiteral("container.bin"));
    const RemovedOnExit removed {{QDir(directory).absoluteFilePath(QStringLiteral("plain.db")),
                                  QDir(directory).absoluteFilePath(QStringLiteral("container.bin"))}};

    const Target plain {"plain", "file:" + base + "/plain.db", nullptr, false};
    const Target container {"container",
                            "file:" + base + "/container.bin?sfs_pass=benchmark&sfs_checksums=1&sfs_stepsize=52428800",
                            securefs::kVfsName, true};
    std::printf("%d rows of %d bytes, %d per transaction, read back by key in random order\n", kRows, kValueSize,
                kRowsPerTransaction);
    Timings plainTimings;
    Timings containerTimings;
    if (!run(plain, plainTimings) || !run(container, containerTimings))
        return 1;
    // Above 1 the container is slower: 3 s against 2 s prints 1.50x.
    std::printf("container / plain: insert %.2fx   read %.2fx\n", containerTimings.insert / plainTimings.insert,
                containerTimings.read / plainTimings.read);
    return 0;
}
