#pragma once

// A VFS over the platform's own ("unix") that makes the writes to one chosen file fail, or stop as
// a power cut would stop them, with or without the writes that were never synced. Registered as the default VFS, it
// sits under any layer registered after it, so that layer's writes can be counted and cut at any point.

#include <cstdint>
#include <string>
#include <vector>

namespace faultvfs {

enum class Fault {
    None,
    // The nth write or truncation returns SQLITE_IOERR_WRITE; the others go through.
    FailWrite,
    // The nth write and every later write or truncation never reach the disk, while the caller is
    // told they did.
    Crash,
    // As Crash, but the first half of the nth write reaches the disk.
    TornCrash,
    // The first half of the nth write reaches the disk and the write returns SQLITE_IOERR_WRITE; the
    // others go through.
    TornFailWrite,
    // As FailWrite, for the nth counted operation and every later one: a disk that has gone bad.
    FailFromThenOn,
    // As Crash, and every write and truncation of the target since its last sync is undone: the
    // disk keeps only what a sync made durable, so reads after the crash see only that.
    CrashLosingUnsynced,
    // As CrashLosingUnsynced, but the disk had written the unsynced writes out of order: some of
    // them reached it, the others are undone. Which ones, the seed given to arm() says: with 0
    // only the newest one is kept, with any other seed each is kept or undone by a draw.
    CrashReordering,
};

// A short name, for the rows of a test table.
const char *name(Fault fault);

// Whether the process lives on after the fault, told of it by an I/O error, rather than dying.
bool isIoError(Fault fault);

enum class Operation { Write, Truncate, Sync };

struct Record
{
    Operation operation;
    int64_t offset; // the new size, for a truncation
    int length;
};

// Registers the VFS as the default, once per process. SQLite result code.
int install();

// The file whose writes are counted and faulted, by the name SQLite opens it under; empty for none.
void setTarget(const std::string &path);

// Arms `fault` at the nth counted operation (from 1) and restarts the count. Writes and
// truncations are counted; syncs too when `countSyncs` is set (a failed sync returns
// SQLITE_IOERR_FSYNC). The seed chooses what a reordering crash keeps.
void arm(Fault fault, int n, bool countSyncs = false, uint32_t seed = 0);

// Turns the fault off and restarts the count. The target is kept.
void reset();

// The counted operations on the target since the last arm() or reset().
int count();
const std::vector<Record> &log();

// Whether a crash has happened since the last arm().
bool crashed();

// A crash at this moment, between operations: every later operation on the target is dropped and,
// when armed with CrashLosingUnsynced, what was written since the last sync is undone.
void crashNow();

// For tests that include no SQLite header: installs the VFS as the default and registers securefs
// over it, as the macro below does. False when securefs was registered in this process before.
bool installUnderSecurefs();

} // namespace faultvfs

// In a Qt Test slot: installs the fault VFS as the default and registers securefs over it, so every
// container opened afterwards writes through it. The layer binds to the default VFS of its first
// registration, so a process that registered securefs earlier cannot test it: the test is skipped.
#define FAULTVFS_INSTALL_UNDER_SECUREFS()                                                                              \
    do {                                                                                                               \
        if (sqlite3_vfs_find(securefs::kVfsName))                                                                      \
            QSKIP("securefs was registered in this process before the fault VFS could go under it");                   \
        QCOMPARE(faultvfs::install(), SQLITE_OK);                                                                      \
        QCOMPARE(sfs_register(nullptr), SQLITE_OK);                                                                    \
    } while (false)
