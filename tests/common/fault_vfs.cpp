/*
 * Puts an SQLite VFS in front of the platform's "unix" one and disturbs chosen operations on a
 * single target file. The usual order is install, setTarget before the file is opened, then arm.
 * Each write, truncation or sync on the target goes through judge, which counts it and returns a
 * verdict; the file method turns that into a result code, a partial write or an undo. Everything
 * else is forwarded. One State holds the counters, the log and the undo list, and its mutex is not
 * recursive, so functions named Locked expect it held.
 */
#include "fault_vfs.h"

#include "core/cryptocontainer/securefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

namespace faultvfs {
namespace {

constexpr char kVfsName[] = "faultvfs";
// The platform's files take at most 128 KiB less one byte in one call.
constexpr int64_t kChunk = 65536;

// One open file as SQLite sees it. The base must come first, because SQLite's sqlite3_file pointer
// is cast to this type; the platform's own file object follows in the same allocation.
struct FaultFile
{
    sqlite3_file base;
    sqlite3_file *real;
    // Decided once at open, so a later setTarget does not affect handles already open.
    bool target;
};

// Lives for the whole process: SQLite keeps pointers to the vfs and methods members after
// registration.
struct State
{
    sqlite3_vfs vfs {};
    // Null until install succeeds, which also makes it the mark of being installed.
    sqlite3_vfs *real = nullptr;
    sqlite3_io_methods methods {};
    std::mutex mutex;
    std::string target;
    Fault fault = Fault::None;
    // Counted from 1, as count is raised before the comparison.
    int armedAt = 0;
    bool countSyncs = false;
    int count = 0;
    // Once set, operations on the target report success without reaching the file, until arm
    // clears it.
    bool crashed = false;
    std::vector<Record> log;
    uint32_t seed = 0;
    // What the writes and truncations since the target's last sync replaced, oldest first, and
    // what they wrote (a truncation: nothing, its new size as the offset).
    struct Replaced
    {
        int64_t offset;
        // Only the old bytes that lay inside the file; what was written past its end had no old
        // content.
        std::string bytes;
        // The file's length before the operation, which the undo restores.
        int64_t size;
        bool truncation = false;
        std::string written;
    };
    std::vector<Replaced> unsynced;
};

State &state()
{
    static State instance;
    return instance;
}

sqlite3_file *realFile(sqlite3_file *file)
{
    return reinterpret_cast<FaultFile *>(file)->real;
}

bool isTarget(sqlite3_file *file)
{
    return reinterpret_cast<FaultFile *>(file)->target;
}

// Fail returns an error; Drop reports success and does nothing. Tear and TearAndFail write the
// first half, then report success or an error. DropWithUnsynced also rolls back what was not
// synced.
enum class Verdict { Pass, Fail, Drop, Tear, TearAndFail, DropWithUnsynced };

// Counts one operation on the target and says what becomes of it. Under the state's mutex.
Verdict judgeLocked(State &s, Operation operation, int64_t offset, int length)
{
    // Comes first, so operations after a crash are neither counted nor logged: count() stays at
    // the one that crashed.
    if (s.crashed)
        return Verdict::Drop;
    // Uncounted syncs still pass through here, so that judge can mark the earlier writes as
    // durable.
    if (operation == Operation::Sync && !s.countSyncs)
        return Verdict::Pass;
    s.log.push_back({operation, offset, length});
    ++s.count;
    // With n = 3, operations 3, 4, 5 and so on fail, whereas FailWrite fails the third alone and
    // lets the fourth pass.
    if (s.fault == Fault::FailFromThenOn && s.count >= s.armedAt)
        return Verdict::Fail;
    if (s.fault == Fault::None || s.count != s.armedAt)
        return Verdict::Pass;
    switch (s.fault) {
    case Fault::FailWrite:
    case Fault::FailFromThenOn:
        return Verdict::Fail;
    case Fault::Crash:
        s.crashed = true;
        return Verdict::Drop;
    case Fault::TornCrash:
        s.crashed = true;
        // Only a write has a first half to keep; a truncation or sync at this point is dropped
        // whole.
        return operation == Operation::Write ? Verdict::Tear : Verdict::Drop;
    case Fault::TornFailWrite:
        return operation == Operation::Write ? Verdict::TearAndFail : Verdict::Fail;
    case Fault::CrashLosingUnsynced:
    case Fault::CrashReordering:
        s.crashed = true;
        // The operation that triggers the crash is lost too, and it has not been remembered yet,
        // so the undo list holds just its predecessors.
        return Verdict::DropWithUnsynced;
    case Fault::None:
        break;
    }
    return Verdict::Pass;
}

Verdict judge(Operation operation, int64_t offset, int length)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Verdict verdict = judgeLocked(s, operation, offset, length);
    // A sync that passes makes the writes before it durable, so a later crash must not undo them.
    // A failed or dropped sync leaves the list in place.
    if (operation == Operation::Sync && verdict == Verdict::Pass)
        s.unsynced.clear();
    return verdict;
}

bool losesUnsynced(Fault fault)
{
    return fault == Fault::CrashLosingUnsynced || fault == Fault::CrashReordering;
}

// Keeps what a write (`data`) or truncation of [offset, offset + length) is about to replace, so
// that a crash that loses unsynced writes can put it back.
void rememberReplaced(sqlite3_file *real, int64_t offset, int64_t length, const void *data)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Other faults never roll back, so they skip the extra reads and copies.
    if (!losesUnsynced(s.fault) || s.crashed)
        return;
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    State::Replaced replaced {offset, {}, size, false, {}};
    // Null data is what marks a truncation, for the undo list and for the replay.
    replaced.truncation = data == nullptr;
    // Copied, because the buffer belongs to the caller and is needed only later, at the crash.
    if (data)
        replaced.written.assign(static_cast<const char *>(data), size_t(length));
    // Clipped to the file's end. In a 4096-byte file, a write of 4096 bytes at 2048 saves the old
    // 2048 bytes; one at 4096 saves none, and cutting back to 4096 undoes it.
    const int64_t end = std::min<int64_t>(offset + length, size);
    if (end > offset) {
        replaced.bytes.resize(size_t(end - offset));
        // Read in pieces: 100000 bytes take one call of 65536 and one of 34464.
        for (int64_t at = offset; at < end; at += kChunk)
            real->pMethods->xRead(real, &replaced.bytes[size_t(at - offset)], int(std::min(kChunk, end - at)), at);
    }
    s.unsynced.push_back(std::move(replaced));
}

void writeWhole(sqlite3_file *real, const std::string &bytes, int64_t offset)
{
    const int64_t length = int64_t(bytes.size());
    // Empty bytes mean no call at all, as when undoing a plain append.
    for (int64_t done = 0; done < length; done += kChunk)
        real->pMethods->xWrite(real, bytes.data() + done, int(std::min(kChunk, length - done)), offset + done);
}

// Whether a reordering crash keeps the index-th of `count` unsynced writes.
bool keptByReordering(uint32_t seed, size_t index, size_t count)
{
    // Seed 0 keeps the newest write only: of three, index 2 survives while 0 and 1 are lost.
    if (seed == 0)
        return index + 1 == count;
    // A fixed mix of seed and index rather than a random generator, so the same seed loses the
    // same writes on every run. Unsigned wraparound is intended, and the lowest bit of the result
    // decides.
    uint32_t x = seed * 2654435761u ^ uint32_t(index) * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (x & 1u) != 0;
}

// The crash: the disk forgets every write and truncation since the last sync, newest first; a
// reordering crash then writes again the ones that had reached the disk, in their order.
void forgetUnsyncedLocked(State &s, sqlite3_file *real)
{
    // Newest first matters where writes overlap: the second write's saved bytes are the first
    // one's data, so the first must be undone last to bring back the synced content.
    for (auto replaced = s.unsynced.rbegin(); replaced != s.unsynced.rend(); ++replaced) {
        writeWhole(real, replaced->bytes, replaced->offset);
        // Sets the old length after the old bytes are back. Cutting 8192 to 4096 is undone by
        // rewriting the upper 4096 bytes; an append is undone by this truncation alone.
        real->pMethods->xTruncate(real, replaced->size);
    }
    if (s.fault == Fault::CrashReordering) {
        for (size_t i = 0; i < s.unsynced.size(); ++i) {
            // Replay starts from the synced content and goes oldest first, so where two kept
            // writes overlap the later one wins. A kept write past the restored end lengthens the
            // file again.
            const State::Replaced &replaced = s.unsynced[i];
            if (!keptByReordering(s.seed, i, s.unsynced.size()))
                continue;
            if (replaced.truncation)
                real->pMethods->xTruncate(real, replaced.offset);
            else
                writeWhole(real, replaced.written, replaced.offset);
        }
    }
    // Emptied so that a following crashNow does not undo the same writes again.
    s.unsynced.clear();
}

void forgetUnsynced(sqlite3_file *real)
{
    State &s = state();
    // Takes the mutex afresh: judge released it before returning the verdict that leads here.
    std::lock_guard<std::mutex> lock(s.mutex);
    forgetUnsyncedLocked(s, real);
}

int faultClose(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    // Closes the platform's file only; the memory around it belongs to SQLite.
    return real->pMethods->xClose(real);
}

int faultRead(sqlite3_file *file, void *buffer, int n, sqlite3_int64 offset)
{
    sqlite3_file *real = realFile(file);
    // Reads are not judged. After a crash they show what the file really holds, without the
    // dropped writes.
    return real->pMethods->xRead(real, buffer, n, offset);
}

int faultWrite(sqlite3_file *file, const void *data, int n, sqlite3_int64 offset)
{
    sqlite3_file *real = realFile(file);
    if (isTarget(file)) {
        switch (judge(Operation::Write, offset, n)) {
        case Verdict::Fail:
            return SQLITE_IOERR_WRITE;
        case Verdict::Drop:
            return SQLITE_OK;
        case Verdict::Tear:
            // Half the bytes, rounded down: a 4096-byte page leaves its first 2048 new and the
            // rest old.
            real->pMethods->xWrite(real, data, n / 2, offset);
            return SQLITE_OK;
        case Verdict::TearAndFail:
            real->pMethods->xWrite(real, data, n / 2, offset);
            return SQLITE_IOERR_WRITE;
        case Verdict::DropWithUnsynced:
            forgetUnsynced(real);
            return SQLITE_OK;
        case Verdict::Pass:
            // Has to run before the real write below, since it reads the bytes that write
            // replaces.
            rememberReplaced(real, offset, n, data);
            break;
        }
    }
    return real->pMethods->xWrite(real, data, n, offset);
}

int faultTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    sqlite3_file *real = realFile(file);
    if (isTarget(file)) {
        // Logged with the new size as the offset and a length of 0.
        switch (judge(Operation::Truncate, size, 0)) {
        case Verdict::Fail:
        case Verdict::TearAndFail:
            return SQLITE_IOERR_TRUNCATE;
        case Verdict::Drop:
        case Verdict::Tear:
            return SQLITE_OK;
        case Verdict::DropWithUnsynced:
            forgetUnsynced(real);
            return SQLITE_OK;
        case Verdict::Pass: {
            sqlite3_int64 current = 0;
            real->pMethods->xFileSize(real, &current);
            // Going from 8192 to 4096 saves 4096 bytes from offset 4096. The max keeps the length
            // at 0 when the call would grow the file.
            rememberReplaced(real, size, std::max<int64_t>(0, current - size), nullptr);
            break;
        }
        }
    }
    return real->pMethods->xTruncate(real, size);
}

int faultSync(sqlite3_file *file, int flags)
{
    sqlite3_file *real = realFile(file);
    if (isTarget(file)) {
        // The process never loses power for real, so flushing the target to the disk would only
        // cost time: the order of the writes and syncs is all a crash here depends on.
        switch (judge(Operation::Sync, 0, 0)) {
        case Verdict::Fail:
        case Verdict::TearAndFail:
            return SQLITE_IOERR_FSYNC;
        case Verdict::DropWithUnsynced:
            forgetUnsynced(real);
            return SQLITE_OK;
        // Passed and dropped syncs look alike to SQLite; for a passed one judge has already
        // emptied the undo list.
        default:
            return SQLITE_OK;
        }
    }
    // Files other than the target are flushed for real.
    return real->pMethods->xSync(real, flags);
}

int faultFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xFileSize(real, size);
}

int faultLock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    // Locks are taken on the platform's own file, so they work as they would without this layer.
    // Like the other plain forwarders, this must pass the inner file, as the platform's methods
    // expect their own structure.
    return real->pMethods->xLock(real, level);
}

int faultUnlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xUnlock(real, level);
}

int faultCheckReservedLock(sqlite3_file *file, int *result)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xCheckReservedLock(real, result);
}

int faultFileControl(sqlite3_file *file, int operation, void *argument)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xFileControl(real, operation, argument);
}

int faultSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xSectorSize(real);
}

int faultDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

int faultShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *real = realFile(file);
    // The shared memory used by WAL mode bypasses the counting, even for the target.
    return real->pMethods->xShmMap(real, region, size, extend, out);
}

int faultShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void faultShmBarrier(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    real->pMethods->xShmBarrier(real);
}

int faultShmUnmap(sqlite3_file *file, int deleteFlag)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int faultFetch(sqlite3_file *file, sqlite3_int64 offset, int n, void **out)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xFetch(real, offset, n, out);
}

int faultUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xUnfetch(real, offset, page);
}

int faultOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    State &s = state();
    auto *f = reinterpret_cast<FaultFile *>(file);
    // Cleared first, so a failed open leaves SQLite no methods to close with unless the platform's
    // file set some.
    f->base.pMethods = nullptr;
    // The platform's file starts right behind the wrapper, in the extra room that szOsFile asks
    // for.
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The name is null for temporary files. Otherwise the comparison is exact, so the target
        // must be spelled as SQLite passes it, in full path form; an empty target matches nothing.
        f->target = name && !s.target.empty() && s.target == name;
    }
    // Gets the platform's VFS object, not the wrapper, because its methods may look up their own
    // data there.
    const int rc = s.real->xOpen(s.real, name, f->real, flags, outFlags);
    // SQLite closes a file whose methods are set even when opening it failed.
    if (f->real->pMethods)
        f->base.pMethods = &s.methods;
    return rc;
}

int faultDelete(sqlite3_vfs *, const char *name, int syncDirectory)
{
    sqlite3_vfs *real = state().real;
    // Deleting is neither counted nor failed, whichever file it names.
    return real->xDelete(real, name, syncDirectory);
}

int faultAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    sqlite3_vfs *real = state().real;
    return real->xAccess(real, name, flags, result);
}

int faultFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    sqlite3_vfs *real = state().real;
    // Paths are completed by the platform's rules, and the result is the form faultOpen compares
    // with the target.
    return real->xFullPathname(real, name, size, out);
}

void *faultDlOpen(sqlite3_vfs *, const char *path)
{
    sqlite3_vfs *real = state().real;
    return real->xDlOpen(real, path);
}

void faultDlError(sqlite3_vfs *, int size, char *message)
{
    sqlite3_vfs *real = state().real;
    real->xDlError(real, size, message);
}

void (*faultDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    sqlite3_vfs *real = state().real;
    return real->xDlSym(real, handle, symbol);
}

void faultDlClose(sqlite3_vfs *, void *handle)
{
    sqlite3_vfs *real = state().real;
    real->xDlClose(real, handle);
}

int faultRandomness(sqlite3_vfs *, int size, char *out)
{
    sqlite3_vfs *real = state().real;
    return real->xRandomness(real, size, out);
}

int faultSleep(sqlite3_vfs *, int microseconds)
{
    sqlite3_vfs *real = state().real;
    return real->xSleep(real, microseconds);
}

int faultCurrentTime(sqlite3_vfs *, double *now)
{
    sqlite3_vfs *real = state().real;
    return real->xCurrentTime(real, now);
}

int faultGetLastError(sqlite3_vfs *, int size, char *message)
{
    sqlite3_vfs *real = state().real;
    return real->xGetLastError(real, size, message);
}

int faultCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    sqlite3_vfs *real = state().real;
    return real->xCurrentTimeInt64(real, now);
}

} // namespace

const char *name(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::FailWrite:
        return "I/O error";
    case Fault::Crash:
        return "crash";
    case Fault::TornCrash:
        return "torn crash";
    case Fault::TornFailWrite:
        return "torn I/O error";
    case Fault::FailFromThenOn:
        return "I/O errors from then on";
    case Fault::CrashLosingUnsynced:
        return "crash losing unsynced writes";
    case Fault::CrashReordering:
        return "crash losing some unsynced writes";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "";
}

bool isIoError(Fault fault)
{
    // The faults SQLite gets to see as error codes. The crash kinds report success instead, as a
    // process that died would have noticed nothing.
    return fault == Fault::FailWrite || fault == Fault::TornFailWrite || fault == Fault::FailFromThenOn;
}

int install()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Repeated calls succeed without registering again.
    if (s.real)
        return SQLITE_OK;
    // Called separately so that a failed SQLite start returns its own code, while a missing "unix"
    // VFS gives SQLITE_ERROR.
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_vfs *real = sqlite3_vfs_find("unix");
    if (!real)
        return SQLITE_ERROR;

    sqlite3_io_methods &m = s.methods;
    // Version 3 at most: these are the methods forwarded, and the platform's own files have them.
    m.iVersion = 3;
    m.xClose = faultClose;
    m.xRead = faultRead;
    m.xWrite = faultWrite;
    m.xTruncate = faultTruncate;
    m.xSync = faultSync;
    m.xFileSize = faultFileSize;
    m.xLock = faultLock;
    m.xUnlock = faultUnlock;
    m.xCheckReservedLock = faultCheckReservedLock;
    m.xFileControl = faultFileControl;
    m.xSectorSize = faultSectorSize;
    m.xDeviceCharacteristics = faultDeviceCharacteristics;
    m.xShmMap = faultShmMap;
    m.xShmLock = faultShmLock;
    m.xShmBarrier = faultShmBarrier;
    m.xShmUnmap = faultShmUnmap;
    m.xFetch = faultFetch;
    m.xUnfetch = faultUnfetch;

    sqlite3_vfs &v = s.vfs;
    // Version 2 brings xCurrentTimeInt64. Version 3 would promise system-call methods that are not
    // filled in here.
    v.iVersion = 2;
    // SQLite allocates this many bytes per file: the wrapper plus the platform's file behind it,
    // matching the layout faultOpen uses.
    v.szOsFile = int(sizeof(FaultFile)) + real->szOsFile;
    v.mxPathname = real->mxPathname;
    v.zName = kVfsName;
    v.xOpen = faultOpen;
    v.xDelete = faultDelete;
    v.xAccess = faultAccess;
    v.xFullPathname = faultFullPathname;
    v.xDlOpen = faultDlOpen;
    v.xDlError = faultDlError;
    v.xDlSym = faultDlSym;
    v.xDlClose = faultDlClose;
    v.xRandomness = faultRandomness;
    v.xSleep = faultSleep;
    v.xCurrentTime = faultCurrentTime;
    v.xGetLastError = faultGetLastError;
    v.xCurrentTimeInt64 = faultCurrentTimeInt64;
    // Set before registering, because the forwarders depend on it as soon as SQLite can call them.
    s.real = real;
    // The 1 makes it the default, so connections that name no VFS go through it.
    rc = sqlite3_vfs_register(&v, 1);
    if (rc != SQLITE_OK)
        s.real = nullptr;
    return rc;
}

void setTarget(const std::string &path)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Takes effect for files opened from now on.
    s.target = path;
}

void arm(Fault fault, int n, bool countSyncs, uint32_t seed)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Starts a fresh run: the count, the log, the crash and the undo list all go, while the target
    // and its open handles stay. If n exceeds the operations that follow, nothing fires.
    s.fault = fault;
    s.seed = seed;
    s.armedAt = n;
    s.countSyncs = countSyncs;
    s.count = 0;
    s.crashed = false;
    s.log.clear();
    s.unsynced.clear();
}

void reset()
{
    // Also ends a crash, so writes reach the target again.
    arm(Fault::None, 0, false);
}

int count()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.count;
}

const std::vector<Record> &log()
{
    // A reference to the live list, returned without the mutex: read it while no thread works on
    // the target, and before arm or reset empties it.
    return state().log;
}

void crashNow()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.crashed = true;
    // The list fills only under the two faults that lose unsynced writes; with the others a crash
    // just stops further changes.
    if (s.unsynced.empty())
        return;
    // A handle of the platform's own, which shares the file's locks with the others of this process.
    std::string storage(size_t(s.real->szOsFile), '\0');
    auto *real = reinterpret_cast<sqlite3_file *>(&storage[0]);
    // Opening through the platform's VFS bypasses judge, which would drop the undo writes now that
    // crashed is set and would lock the mutex already held here.
    if (s.real->xOpen(s.real, s.target.c_str(), real, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, nullptr)
        == SQLITE_OK)
        forgetUnsyncedLocked(s, real);
    if (real->pMethods)
        real->pMethods->xClose(real);
}

bool crashed()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.crashed;
}

} // namespace faultvfs

// Refuses if securefs is already registered. The && chain keeps the order: the fault VFS has
// become the default before sfs_register runs, and a failed install stops the rest.
bool faultvfs::installUnderSecurefs()
{
    return !sqlite3_vfs_find(securefs::kVfsName) && install() == SQLITE_OK && sfs_register(nullptr) == SQLITE_OK;
}
