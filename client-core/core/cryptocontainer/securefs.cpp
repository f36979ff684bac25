#include "securefs.h"

#include "securefs_format.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace securefs;

constexpr int64_t kJournalSuffixLength = 8; // "-journal"
constexpr int kFullSync = SQLITE_SYNC_FULL;
// The result for a file the password opens whose other parts do not make a container. It must
// differ from SQLITE_CORRUPT, which says the password is wrong, and survive SQLite reducing the
// results it passes on to their primary codes.
constexpr int kDamaged = SQLITE_NOTADB;
// The longest run of database pages written in one call: 64 KiB. The default VFS writes less than
// 128 KiB in one call (it masks the length to 17 bits) and answers a longer write with SQLITE_FULL.
constexpr int kPendingPages = 16;

enum FileKind : int { MemoryFile = 0, MainDatabase = 1, MainJournal = 2 };
enum ContainerState : int { Creating, Ready, Failed };

// One per open container path, shared by every connection that opens it.
struct Container
{
    Container *next = nullptr;
    Container *prev = nullptr;
    std::string path;
    uint32_t stepSize = 0;
    bool checksums = false;
    bool fcntlSync = false;
    int64_t fileSize = 0;
    int64_t dbSize = 0;
    int64_t journalSize = 0;
    // Files bound to the record, and opens that hold it while they set it up or bind to it outside
    // the VFS mutex: it lives while either is above 0.
    int openCount = 0;
    int pending = 0;
    // Set up by the open that made the record, outside the VFS mutex and under the container
    // mutex, which that open holds until the state is Ready or Failed.
    std::atomic<int> state {Creating};
    bool listed = false;
    sqlite3_mutex *mutex = nullptr;
    MasterKey key;
    uint8_t *journalPage = nullptr;
    int64_t journalPagePosition = -1;
    // The journal page in memory holds writes the file has not seen yet. SQLite writes a journal
    // record (page number, page, checksum) as three writes that straddle the layer's pages, so
    // writing the page out at each of them wrote and encrypted most pages four times. It is written
    // once, before every sync, truncation and write of the handle and every read of its place: the
    // file sees the same bytes in the same order wherever it is looked at. A page that fails to go
    // out stays held, and reads of it are answered from memory: SQLite rolls a failed transaction
    // back from the records it was told are written, and a record lost here would leave pages of
    // its cache changed. The journal offset gives the page its tweak.
    bool journalPageDirty = false;
    int64_t journalPageOffset = 0;
    sqlite3_vfs *underlying = nullptr;
    sqlite3_file *handle = nullptr;
    bool handleOpen = false;
    PageCipher cipher;
    uint8_t scratch[kPageSize] = {};
    // Where the next journal's header goes, an older journal's header may still be found: so at
    // open, when nothing says whether the last journal's was wiped. Then the next journal is
    // synced before the trailer that records it, so that a crash never pairs the two.
    bool journalHeaderStale = true;
    // The size block as last written, so that a sync that changes only the trailer writes only it.
    uint8_t writtenSizeBlock[kSizeBlockSize] = {};
    bool sizeBlockWritten = false;
    // The file size that the size block as last written records.
    int64_t sizeBlockFileSize = -1;
    // Whether the trailer on the disk records the open journal, synced there (or found there).
    bool journalOnDisk = false;
    // Encrypted database pages that follow each other on the disk, not yet handed to the file:
    // one write for a run of pages instead of one a page. Every other I/O of the handle hands them
    // over first, so the file sees the same bytes in the same order, only in fewer calls.
    std::vector<uint8_t> pendingPages;
    int64_t pendingOffset = 0;
    // Encrypted database pages read ahead of a reader that goes page by page, as SQLite does along
    // a large row's overflow pages: one read for a run instead of one a page. Any write of database
    // pages drops them, so they always hold what the file holds.
    std::vector<uint8_t> readAhead;
    int64_t readAheadOffset = 0;
    // The database offset after the page read last: a read there is the next of a sequence.
    int64_t nextSequentialRead = -1;
};

struct SfsFile
{
    sqlite3_file base;
    int kind;
    Container *container;
    sqlite3_file *handle; // main database: its own, for locks; journal: the container's
    int64_t hookToken; // the progress hook its growths report to
    uint8_t *buffer; // memory file
    int32_t size;
    int32_t capacity;
};

struct VfsState
{
    sqlite3_vfs vfs {};
    sqlite3_vfs *underlying = nullptr;
    sqlite3_mutex *mutex = nullptr;
    Container *containers = nullptr;
};

VfsState &vfsState()
{
    static VfsState state;
    return state;
}

// A progress hook, copied from its registration. A fill holds it by a shared pointer, so the
// record outlives a withdrawal during the fill; `calling` keeps a withdrawal from returning while
// a call runs, and the hook is never called after it.
struct ProgressHook
{
    sfs_progress record {};
    std::recursive_mutex calling;
    bool withdrawn = false;

    // The callback's answer; 0 (go on) once withdrawn.
    int call(uint32_t step)
    {
        std::lock_guard<std::recursive_mutex> lock(calling);
        return withdrawn ? 0 : record.callback(record.userData, step);
    }

    void withdraw()
    {
        std::lock_guard<std::recursive_mutex> lock(calling);
        withdrawn = true;
    }
};

using HookPointer = std::shared_ptr<ProgressHook>;

struct ProgressHooks
{
    std::mutex mutex;
    // For the opens that name no hook.
    HookPointer fallback;
    std::map<uint64_t, HookPointer> named;
    uint64_t nextToken = 1;
};

// Never destroyed: drivers that Qt keeps in its connection list withdraw their hooks from exit
// handlers that run after this file's statics are gone.
ProgressHooks &progressHooks()
{
    static ProgressHooks *hooks = new ProgressHooks;
    return *hooks;
}

// What a file's sfs_progress parameter says: a hook token, none given, or one that names nothing.
constexpr int64_t kFallbackHook = 0;
constexpr int64_t kNoHook = -1;

HookPointer makeHook(const sfs_progress *progress)
{
    if (!progress || !progress->callback)
        return nullptr;
    HookPointer hook(new (std::nothrow) ProgressHook);
    if (hook)
        hook->record = *progress;
    return hook;
}

HookPointer findHook(int64_t token)
{
    ProgressHooks &hooks = progressHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    if (token == kFallbackHook)
        return hooks.fallback;
    const auto found = hooks.named.find(uint64_t(token));
    return found != hooks.named.end() ? found->second : nullptr;
}

// An SQLite URI integer: decimal, or hexadecimal after 0x.
bool parseUriInteger(const char *text, int64_t *value)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    *value = hex ? int64_t(std::strtoull(text + 2, &end, 16)) : std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == '\0';
}

// The hook named by the sfs_progress parameter of a name that SQLite passed to xOpen.
int64_t hookToken(const char *name)
{
    const char *value = sqlite3_uri_parameter(name, "sfs_progress");
    if (!value)
        return kFallbackHook;
    int64_t token = 0;
    return parseUriInteger(value, &token) && token > 0 ? token : kNoHook;
}

class MutexHolder
{
public:
    explicit MutexHolder(sqlite3_mutex *mutex) : mutex_(mutex) { sqlite3_mutex_enter(mutex_); }
    ~MutexHolder() { sqlite3_mutex_leave(mutex_); }

private:
    sqlite3_mutex *mutex_;
};

// ---- raw I/O on the container's own handle ----

// Hands the pending run of database pages to the file. Their writers were told they are written,
// and the I/O that hands them over may be another connection's: a run that fails to go out stays
// pending, to be handed over again before anything else reaches the file, so no later sync can
// succeed without it.
int flushPendingPages(Container *c)
{
    if (c->pendingPages.empty())
        return SQLITE_OK;
    const int rc
        = c->handle->pMethods->xWrite(c->handle, c->pendingPages.data(), int(c->pendingPages.size()), c->pendingOffset);
    if (rc == SQLITE_OK)
        c->pendingPages.clear();
    return rc;
}

// Hands the journal page held in memory to the file, after the database pages written before it.
// A page that fails to go out stays held, to be handed over again.
int flushJournalPage(Container *c)
{
    if (!c->journalPageDirty)
        return SQLITE_OK;
    int rc = flushPendingPages(c);
    uint8_t encrypted[kPageSize];
    if (rc == SQLITE_OK)
        rc = c->cipher.cryptPage(c->key, uint64_t(c->journalPageOffset + kPageSize), c->journalPage, encrypted, true);
    if (rc == SQLITE_OK)
        rc = c->handle->pMethods->xWrite(c->handle, encrypted, kPageSize, c->journalPagePosition);
    if (rc == SQLITE_OK)
        c->journalPageDirty = false;
    return rc;
}

// Everything the handle holds back, in the order it was written.
int flushHeldWrites(Container *c)
{
    const int rc = flushJournalPage(c);
    return rc != SQLITE_OK ? rc : flushPendingPages(c);
}

// Reads what the file holds there once the writes held back have reached it. Only a read of the
// held journal page's place needs that page handed over.
int rawRead(Container *c, void *buffer, int n, int64_t offset)
{
    const bool overlapsJournalPage
        = c->journalPageDirty && offset < c->journalPagePosition + kPageSize && c->journalPagePosition < offset + n;
    int rc = overlapsJournalPage ? flushJournalPage(c) : SQLITE_OK;
    if (rc == SQLITE_OK)
        rc = flushPendingPages(c);
    return rc != SQLITE_OK ? rc : c->handle->pMethods->xRead(c->handle, buffer, n, offset);
}

int rawWrite(Container *c, const void *buffer, int n, int64_t offset)
{
    const int rc = flushHeldWrites(c);
    return rc != SQLITE_OK ? rc : c->handle->pMethods->xWrite(c->handle, buffer, n, offset);
}

// One encrypted database page, joined to the pending run when it continues it. A commit writes
// its pages in ascending order, so its new pages go out in runs of kPendingPages.
int rawWritePage(Container *c, const uint8_t *page, int64_t offset)
{
    int rc = flushJournalPage(c);
    if (rc != SQLITE_OK)
        return rc;
    const bool continues = !c->pendingPages.empty() && offset == c->pendingOffset + int64_t(c->pendingPages.size())
        && c->pendingPages.size() < size_t(kPendingPages) * kPageSize;
    if (!continues) {
        rc = flushPendingPages(c);
        if (rc != SQLITE_OK)
            return rc;
        c->pendingOffset = offset;
    }
    c->pendingPages.insert(c->pendingPages.end(), page, page + kPageSize);
    return SQLITE_OK;
}

int rawSync(Container *c, int flags)
{
    const int rc = flushHeldWrites(c);
    return rc != SQLITE_OK ? rc : c->handle->pMethods->xSync(c->handle, flags & ~SQLITE_SYNC_DATAONLY);
}

int rawTruncate(Container *c, int64_t size)
{
    const int rc = flushHeldWrites(c);
    return rc != SQLITE_OK ? rc : c->handle->pMethods->xTruncate(c->handle, size);
}

int64_t journalPagePosition(const Container *c, int64_t journalOffset)
{
    return c->fileSize - kTrailerSize - (journalOffset + kPageSize);
}

// The trailer goes first: a crash between the two writes leaves a trailer that describes the file,
// and opening trusts a plausible trailer over the size block. The size block is rewritten only
// when it changes, which is when the database or the file changed size. Only a changed file size
// needs the trailer synced before it: the size block then says where the trailer is. A commit's
// new database size, with a journal and the file's size as it was, goes out in one batch with
// the trailer: whichever of the two a crash keeps, the trailer already on the disk records the
// same journal, and a torn one falls back on a size block that holds the one size or the other,
// either of which the journal rolls back from.
int writeSizes(Container *c, int flags)
{
    if (c->journalHeaderStale && c->journalSize > 0) {
        const int rc = rawSync(c, flags);
        if (rc != SQLITE_OK)
            return rc;
        c->journalHeaderStale = false;
    }
    uint8_t trailer[kTrailerSize];
    encodeTrailer(c->key, c->dbSize, c->journalSize, trailer);
    int rc = rawWrite(c, trailer, kTrailerSize, c->fileSize - kTrailerSize);
    if (rc != SQLITE_OK)
        return rc;
    uint8_t block[kSizeBlockSize];
    encodeSizeBlock(c->key, c->dbSize, c->fileSize, block);
    if (!c->sizeBlockWritten || std::memcmp(block, c->writtenSizeBlock, kSizeBlockSize) != 0) {
        const bool onlyDatabaseSize
            = c->sizeBlockWritten && c->journalOnDisk && c->journalSize > 0 && c->sizeBlockFileSize == c->fileSize;
        if (!onlyDatabaseSize) {
            rc = rawSync(c, flags);
            if (rc != SQLITE_OK)
                return rc;
        }
        rc = rawWrite(c, block, kSizeBlockSize, kSizeBlockOffset);
        if (rc != SQLITE_OK)
            return rc;
        std::memcpy(c->writtenSizeBlock, block, kSizeBlockSize);
        c->sizeBlockWritten = true;
        c->sizeBlockFileSize = c->fileSize;
    }
    rc = rawSync(c, flags);
    if (rc == SQLITE_OK)
        c->journalOnDisk = c->journalSize > 0;
    return rc;
}

// Writes random filler over [offset, offset + length), except the database engine's lock bytes.
// Reports progress through the hook of the file that causes the fill; a failure or a stop truncates
// the file back.
int fillRandom(Container *c, int64_t offset, int64_t length, int64_t hookToken)
{
    const HookPointer hook = findHook(hookToken);
    const uint32_t steps = hook ? hook->record.steps : 0;
    int64_t per = 1;
    if (steps > 0)
        per = std::max<int64_t>(1, ((length / kFillChunkSize) + steps - 1) / steps);
    uint32_t calls = 0;
    uint8_t buffer[kFillChunkSize];

    int rc = SQLITE_OK;
    const int64_t end = offset + length;
    int64_t chunkIndex = 0;
    for (int64_t position = offset; position < end; position += kFillChunkSize, ++chunkIndex) {
        const int chunk = int(std::min<int64_t>(kFillChunkSize, end - position));
        // The engine's own generator is several times slower, and a new container or a growth
        // step fills tens of megabytes.
        rc = cryptoRandom(buffer, size_t(chunk));
        if (rc != SQLITE_OK)
            break;
        const int64_t chunkEnd = position + chunk;
        if (position < kLockByteRangeStart && chunkEnd > kLockByteRangeStart) {
            rc = rawWrite(c, buffer, int(kLockByteRangeStart - position), position);
        } else if (position < kLockByteRangeEnd && chunkEnd > kLockByteRangeStart) {
            if (chunkEnd > kLockByteRangeEnd)
                rc = rawWrite(c, buffer + (kLockByteRangeEnd - position), int(chunkEnd - kLockByteRangeEnd),
                              kLockByteRangeEnd);
        } else {
            rc = rawWrite(c, buffer, chunk, position);
        }
        if (rc == SQLITE_OK && chunkEnd > kLockByteRangeStart && position < kLockByteRangeStart
            && chunkEnd > kLockByteRangeEnd) {
            rc = rawWrite(c, buffer + (kLockByteRangeEnd - position), int(chunkEnd - kLockByteRangeEnd),
                          kLockByteRangeEnd);
        }
        if (rc != SQLITE_OK)
            break;
        if (hook && chunkIndex % per == 0 && hook->call(calls++) != 0) {
            rc = SQLITE_ABORT;
            break;
        }
    }
    if (rc != SQLITE_OK)
        rawTruncate(c, offset);
    if (hook && steps > 0 && calls <= steps)
        hook->call(steps);
    return rc;
}

// Moves the journal's raw pages by `distance` bytes (their tweaks do not depend on where they
// lie), copying in the order that never overwrites a page before it has been copied.
int moveJournal(Container *c, int64_t distance)
{
    const int flushed = flushJournalPage(c);
    if (flushed != SQLITE_OK)
        return flushed;
    const int64_t top = c->fileSize - kTrailerSize;
    const int64_t bottom = top - c->journalSize;
    uint8_t buffer[kPageSize];
    if (distance > 0) {
        for (int64_t position = top; position > bottom;) {
            const int chunk = int(std::min<int64_t>(kPageSize, position - bottom));
            position -= chunk;
            int rc = rawRead(c, buffer, chunk, position);
            if (rc == SQLITE_OK)
                rc = rawWrite(c, buffer, chunk, position + distance);
            if (rc != SQLITE_OK)
                return rc;
        }
    } else {
        for (int64_t position = bottom; position < top;) {
            const int chunk = int(std::min<int64_t>(kPageSize, top - position));
            int rc = rawRead(c, buffer, chunk, position);
            if (rc == SQLITE_OK)
                rc = rawWrite(c, buffer, chunk, position + distance);
            if (rc != SQLITE_OK)
                return rc;
            position += chunk;
        }
    }
    c->journalPagePosition = -1;
    return SQLITE_OK;
}

int grow(Container *c, int64_t need, int64_t hookToken)
{
    if (need < 1 || c->stepSize == 0)
        return SQLITE_FULL;
    // The moved journal must not reach the old trailer: until the new trailer is written, the old
    // one is what a crash recovers from.
    const int64_t wanted = c->journalSize > 0 ? std::max(need, c->journalSize + kTrailerSize) : need;
    const int64_t step = c->stepSize;
    const int64_t distance = step * ((wanted + step - 1) / step);
    // A crash during the fill falls back on the size the size block records: it must be this one.
    if (!c->sizeBlockWritten) {
        const int rc = writeSizes(c, kFullSync);
        if (rc != SQLITE_OK)
            return rc;
    }
    int rc = fillRandom(c, c->fileSize, distance, hookToken);
    if (rc != SQLITE_OK)
        return rc;
    if (c->journalSize > 0) {
        rc = moveJournal(c, distance);
        if (rc == SQLITE_OK)
            rc = rawSync(c, kFullSync);
        if (rc != SQLITE_OK)
            return rc;
    }
    c->fileSize += distance;
    return writeSizes(c, kFullSync);
}

int resize(Container *c, int64_t target, bool allowShrink, int64_t hookToken)
{
    MutexHolder holder(c->mutex);
    if (target == c->fileSize)
        return SQLITE_OK;
    if (target > c->fileSize)
        return grow(c, target - c->fileSize, hookToken);
    if (!allowShrink)
        return SQLITE_OK;
    // A journal holds the only copy of pages a crash would need; the file shrinks once it is gone.
    if (c->journalSize > 0)
        return SQLITE_OK;
    const int64_t smallest = c->dbSize + kMinimumContainerSize;
    if (target < smallest) {
        if (c->stepSize == 0)
            return SQLITE_FULL;
        const int64_t step = c->stepSize;
        target = step * ((smallest + step - 1) / step);
        if (target >= c->fileSize)
            return SQLITE_OK;
    }
    // The new end's trailer is on disk before the file is cut, so either end describes the file.
    uint8_t trailer[kTrailerSize];
    encodeTrailer(c->key, c->dbSize, 0, trailer);
    int rc = rawWrite(c, trailer, kTrailerSize, target - kTrailerSize);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc == SQLITE_OK)
        rc = rawTruncate(c, target);
    if (rc != SQLITE_OK)
        return rc;
    c->fileSize = target;
    return writeSizes(c, kFullSync);
}

// ---- key header ----

void keyHeaderFingerprint(const uint8_t header[kKeyHeaderSize], uint8_t out[kKeyHeaderFingerprintSize])
{
    uint8_t digest[32];
    unsigned int length = 0;
    EVP_Digest(header, kKeyHeaderSize, digest, &length, EVP_sha256(), nullptr);
    std::memcpy(out, digest, kKeyHeaderFingerprintSize);
}

// Unwraps the master key with the password into `key`. When the key header in place does not open,
// the old one an interrupted password change parked may: then *parked is set. `opened` receives the
// header that opened. Reads only.
int unwrapKey(Container *c, const PasswordParameters &parameters, MasterKey &key, uint8_t opened[kKeyHeaderSize],
              bool *parked)
{
    *parked = false;
    int rc = rawRead(c, opened, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc != SQLITE_OK)
        return rc;
    rc = unwrapMasterKey(parameters, opened, key);
    if (rc != SQLITE_CORRUPT)
        return rc;

    uint8_t backup[kKeyHeaderBackupSize];
    if (rawRead(c, backup, kKeyHeaderBackupSize, kKeyHeaderBackupOffset) != SQLITE_OK)
        return SQLITE_CORRUPT;
    uint8_t fingerprint[kKeyHeaderFingerprintSize];
    keyHeaderFingerprint(opened, fingerprint);
    // The change finished: the parked header belongs to the old password and must not open.
    if (std::memcmp(fingerprint, backup + kKeyHeaderSize, kKeyHeaderFingerprintSize) == 0)
        return SQLITE_CORRUPT;
    if (unwrapMasterKey(parameters, backup, key) != SQLITE_OK)
        return SQLITE_CORRUPT;
    std::memcpy(opened, backup, kKeyHeaderSize);
    *parked = true;
    return SQLITE_OK;
}

// Writes random filler over the parking slot; the caller syncs.
int wipeParkingSlot(Container *c)
{
    uint8_t filler[kKeyHeaderBackupSize];
    sqlite3_randomness(kKeyHeaderBackupSize, filler);
    return rawWrite(c, filler, kKeyHeaderBackupSize, kKeyHeaderBackupOffset);
}

// Puts a key header back in place, then wipes the parking slot.
int restoreKeyHeader(Container *c, const uint8_t header[kKeyHeaderSize])
{
    int rc = rawWrite(c, header, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc == SQLITE_OK)
        rc = wipeParkingSlot(c);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    return rc;
}

int verifyPassword(Container *c, const PasswordParameters &parameters)
{
    uint8_t header[kKeyHeaderSize];
    int rc = rawRead(c, header, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc != SQLITE_OK)
        return rc;
    MasterKey candidate;
    return unwrapMasterKey(parameters, header, candidate);
}

// Whether the key header in place is one the password opens.
bool keyHeaderOpensWith(Container *c, const PasswordParameters &parameters)
{
    return verifyPassword(c, parameters) == SQLITE_OK;
}

// One attempt at rewrapping the master key for a new password. The header the current password
// opens is parked in the header page, with a fingerprint of the new one, until the new one is on
// disk; the parked copy is then wiped. Under the container mutex.
int rewrapKeyHeader(Container *c, const PasswordParameters &current, const PasswordParameters &next)
{
    MasterKey verified;
    uint8_t backup[kKeyHeaderBackupSize];
    bool parked = false;
    // An earlier attempt may have torn the header in place; its parked copy still opens.
    int rc = unwrapKey(c, current, verified, backup, &parked);
    if (rc != SQLITE_OK)
        return rc;
    uint8_t fresh[kKeyHeaderSize];
    rc = wrapMasterKey(next, c->key, fresh);
    if (rc != SQLITE_OK)
        return rc;

    keyHeaderFingerprint(fresh, backup + kKeyHeaderSize);
    rc = rawWrite(c, backup, kKeyHeaderBackupSize, kKeyHeaderBackupOffset);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc == SQLITE_OK)
        rc = rawWrite(c, fresh, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc == SQLITE_OK)
        rc = rawSync(c, kFullSync);
    if (rc != SQLITE_OK)
        return rc;
    // From here the new password is the one that opens the file: what follows only tidies up.
    // The parked copy is ignored once the new header is on disk, because its fingerprint matches.
    if (wipeParkingSlot(c) == SQLITE_OK)
        writeSizes(c, kFullSync);
    return SQLITE_OK;
}

// Changes the password with a second attempt when the first fails. The answer is the password the
// file opens with afterwards: success once only the new one opens it, failure while the old one
// still does. An attempt can fail after its new key header reached the file (at the sync that
// follows it); the old password no longer opens the file then, so a second attempt would be
// refused, and the change has in fact been made.
int changePassword(Container *c, const PasswordParameters &current, const PasswordParameters &next)
{
    MutexHolder holder(c->mutex);
    int rc = rewrapKeyHeader(c, current, next);
    if (rc == SQLITE_OK)
        return SQLITE_OK;
    if (!keyHeaderOpensWith(c, next)) {
        rc = rewrapKeyHeader(c, current, next);
        if (rc == SQLITE_OK || !keyHeaderOpensWith(c, next))
            return rc;
    }
    // The new key header is in place, but its sync failed.
    if (rawSync(c, kFullSync) == SQLITE_OK) {
        if (wipeParkingSlot(c) == SQLITE_OK)
            writeSizes(c, kFullSync);
        return SQLITE_OK;
    }
    // It may never reach the disk: put the parked old header back, so that the failure reported is
    // what the file holds. Should that fail too, the new header stays, and with it the change.
    uint8_t parked[kKeyHeaderBackupSize];
    if (rawRead(c, parked, kKeyHeaderBackupSize, kKeyHeaderBackupOffset) == SQLITE_OK)
        restoreKeyHeader(c, parked);
    return keyHeaderOpensWith(c, next) ? SQLITE_OK : rc;
}

// ---- container records ----

int readDatabase(Container *c, uint8_t *buffer, int n, int64_t offset);

// A database whose own header counts more pages than the sizes hold is one the sizes were not
// written for (a cut or overwritten trailer can still decode to whole pages that fit): the database
// engine would find it corrupt, which would read as a wrong password. Only without a journal:
// rolling one back restores the header.
int checkDatabaseFits(Container *c)
{
    if (c->journalSize > 0 || c->dbSize == 0)
        return SQLITE_OK;
    constexpr int kHeaderSize = 100;
    uint8_t header[kHeaderSize];
    const int rc = readDatabase(c, header, kHeaderSize, 0);
    if (rc != SQLITE_OK)
        return rc;
    const auto field32 = [&header](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8
            | uint32_t(header[at + 3]);
    };
    const uint32_t rawPageSize = uint32_t(header[16]) << 8 | header[17];
    const int64_t pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    // The engine trusts the page count only while the change counter and its "valid for" copy agree.
    if (std::memcmp(header, "SQLite format 3", 16) != 0 || field32(24) != field32(92))
        return SQLITE_OK;
    return int64_t(field32(28)) * pageSize > c->dbSize ? kDamaged : SQLITE_OK;
}

int createContainerFile(Container *c, const PasswordParameters &parameters, int64_t size, int64_t hookToken)
{
    size = std::max(size, kMinimumContainerSize);
    int rc = fillRandom(c, 0, size, hookToken);
    if (rc != SQLITE_OK)
        return rc;
    rc = cryptoRandom(c->key.bytes, kMasterKeySize);
    if (rc != SQLITE_OK)
        return rc;
    uint8_t header[kKeyHeaderSize];
    rc = wrapMasterKey(parameters, c->key, header);
    if (rc == SQLITE_OK)
        rc = rawWrite(c, header, kKeyHeaderSize, kKeyHeaderOffset);
    if (rc != SQLITE_OK)
        return rc;
    c->fileSize = size;
    c->dbSize = 0;
    c->journalSize = 0;
    return writeSizes(c, kFullSync);
}

int openContainerFile(Container *c, const PasswordParameters &parameters, int64_t physicalSize)
{
    if (physicalSize < kKeyHeaderOffset + kKeyHeaderSize)
        return kDamaged;
    bool parked = false;
    uint8_t opened[kKeyHeaderSize];
    int rc = unwrapKey(c, parameters, c->key, opened, &parked);
    if (rc != SQLITE_OK)
        return rc;
    if (physicalSize < kMinimumContainerSize)
        return kDamaged;

    uint8_t block[kSizeBlockSize];
    uint8_t trailerBytes[kTrailerSize];
    rc = rawRead(c, block, kSizeBlockSize, kSizeBlockOffset);
    if (rc == SQLITE_OK)
        rc = rawRead(c, trailerBytes, kTrailerSize, physicalSize - kTrailerSize);
    if (rc != SQLITE_OK)
        return rc;

    Trailer trailer = decodeTrailer(c->key, trailerBytes, physicalSize);
    int64_t fileSize = physicalSize;
    if (!trailer.plausible) {
        // The file's end was never finished after a growth: go back to the size the size block
        // records, whose trailer is still in place.
        const SizeBlock sizes = decodeSizeBlock(c->key, block);
        fileSize = sizes.recordedFileSize;
        if (fileSize - kTrailerSize < 0 || fileSize > physicalSize || fileSize < kMinimumContainerSize)
            return kDamaged;
        rc = rawRead(c, trailerBytes, kTrailerSize, fileSize - kTrailerSize);
        if (rc != SQLITE_OK)
            return rc;
        trailer = decodeTrailer(c->key, trailerBytes, fileSize);
        if (!trailer.plausible && fileSize == physicalSize) {
            // A commit rewrites only the trailer's second half; torn, it leaves the journal's size in
            // the first half and the database's in the size block: the journal rolls back.
            trailer.dbSize = sizes.dbSize;
            trailer.journalSize = decodeMasked(trailerBytes, c->key.trailerMask());
            const bool wholePages = trailer.dbSize % kPageSize == 0 && trailer.journalSize % kPageSize == 0;
            // Each bounded by the file first, so that their sum cannot overflow.
            trailer.plausible = wholePages && trailer.journalSize > 0 && trailer.journalSize <= fileSize
                && trailer.dbSize >= 0 && trailer.dbSize <= fileSize
                && kHeaderPageSize + trailer.dbSize + trailer.journalSize + kTrailerSize <= fileSize;
        }
        if (!trailer.plausible)
            return kDamaged;
        rc = rawTruncate(c, fileSize);
        if (rc != SQLITE_OK)
            return rc;
    }
    c->fileSize = fileSize;
    c->dbSize = trailer.dbSize;
    c->journalSize = trailer.journalSize;
    c->journalOnDisk = c->journalSize > 0;
    rc = checkDatabaseFits(c);
    if (rc != SQLITE_OK)
        return rc;
    // Only a file found whole gets its key header repaired: a damaged one is left as it is.
    return parked ? restoreKeyHeader(c, opened) : SQLITE_OK;
}

void destroyContainer(Container *c)
{
    if (c->handleOpen) {
        flushHeldWrites(c);
        c->handle->pMethods->xClose(c->handle);
    }
    sqlite3_free(c->handle);
    sqlite3_free(c->journalPage);
    if (c->mutex)
        sqlite3_mutex_free(c->mutex);
    delete c;
}

// Takes the container out of the list. Under the VFS mutex.
void unlistContainer(Container *c)
{
    if (!c->listed)
        return;
    VfsState &state = vfsState();
    if (c->prev)
        c->prev->next = c->next;
    else
        state.containers = c->next;
    if (c->next)
        c->next->prev = c->prev;
    c->next = c->prev = nullptr;
    c->listed = false;
}

// Destroys the record once no file and no open holds it. Under the VFS mutex.
void releaseContainerIfUnused(Container *c)
{
    if (c->openCount > 0 || c->pending > 0)
        return;
    unlistContainer(c);
    destroyContainer(c);
}

// The usable or still-forming record of the path. Under the VFS mutex.
Container *findContainer(const std::string &path)
{
    for (Container *c = vfsState().containers; c; c = c->next) {
        if (c->path == path && c->state.load() != Failed)
            return c;
    }
    return nullptr;
}

// The record of an open container, for the files and calls that need one set up.
Container *findReadyContainer(const std::string &path)
{
    Container *c = findContainer(path);
    return c && c->state.load() == Ready ? c : nullptr;
}

bool isJournalPath(const char *path)
{
    const size_t length = std::strlen(path);
    return length > size_t(kJournalSuffixLength) && std::strcmp(path + length - kJournalSuffixLength, "-journal") == 0;
}

std::string withoutJournalSuffix(const char *path)
{
    return std::string(path, std::strlen(path) - kJournalSuffixLength);
}

PasswordParameters passwordParameters(const char *name, const char *passwordKey, const char *t, const char *m,
                                      const char *p)
{
    PasswordParameters parameters;
    parameters.password = sqlite3_uri_parameter(name, passwordKey);
    parameters.t = uint32_t(sqlite3_uri_int64(name, t, 3));
    parameters.m = uint32_t(sqlite3_uri_int64(name, m, 4096));
    parameters.p = uint32_t(sqlite3_uri_int64(name, p, 1));
    return parameters;
}

// A new record for the path, listed, held by the calling open, with its mutex entered: the caller
// sets it up and leaves the mutex. Under the VFS mutex; no I/O.
int newContainer(const char *name, Container **out)
{
    VfsState &state = vfsState();
    auto *c = new (std::nothrow) Container;
    if (!c)
        return SQLITE_NOMEM;
    c->path = name;
    c->underlying = state.underlying;
    c->mutex = sqlite3_mutex_alloc(SQLITE_MUTEX_RECURSIVE);
    c->handle = static_cast<sqlite3_file *>(sqlite3_malloc(c->underlying->szOsFile));
    c->journalPage = static_cast<uint8_t *>(sqlite3_malloc(kPageSize));
    if (!c->mutex || !c->handle || !c->journalPage) {
        destroyContainer(c);
        return SQLITE_NOMEM;
    }
    std::memset(c->handle, 0, c->underlying->szOsFile);
    sqlite3_mutex_enter(c->mutex);
    c->pending = 1;
    c->next = state.containers;
    if (state.containers)
        state.containers->prev = c;
    state.containers = c;
    c->listed = true;
    *out = c;
    return SQLITE_OK;
}

// Opens the container file of a new record and creates or reads it: the random fill of a new
// container and the key derivation. Outside the VFS mutex, under the container mutex.
int setUpContainer(Container *c, const char *name, int flags)
{
    int rc = c->cipher.init();
    if (rc != SQLITE_OK)
        return rc;
    rc = c->underlying->xOpen(c->underlying, name, c->handle, flags, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    c->handleOpen = true;

    const PasswordParameters parameters = passwordParameters(name, "sfs_pass", "sfs_2t", "sfs_2m", "sfs_2p");
    if (!parameters.password || !*parameters.password)
        return SQLITE_MISUSE;
    c->stepSize = uint32_t(sqlite3_uri_int64(name, "sfs_stepsize", 0));
    c->checksums = sqlite3_uri_boolean(name, "sfs_checksums", 0) != 0;
    c->fcntlSync = sqlite3_uri_boolean(name, "sfs_fcntlsync", 0) != 0;

    sqlite3_int64 physicalSize = 0;
    rc = c->handle->pMethods->xFileSize(c->handle, &physicalSize);
    if (rc != SQLITE_OK)
        return rc;
    if (physicalSize != 0)
        return openContainerFile(c, parameters, physicalSize);
    const bool sizeGiven = sqlite3_uri_parameter(name, "sfs_size") != nullptr;
    const int64_t size = sizeGiven ? sqlite3_uri_int64(name, "sfs_size", 0) : kDefaultContainerSize;
    return size <= 0 ? SQLITE_FULL : createContainerFile(c, parameters, size, hookToken(name));
}

// ---- memory files ----

int memClose(sqlite3_file *file)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    sqlite3_free(f->buffer);
    f->buffer = nullptr;
    return SQLITE_OK;
}

int memRead(sqlite3_file *file, void *buffer, int n, sqlite3_int64 offset)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    if (offset + n > f->size) {
        std::memset(buffer, 0, size_t(n));
        if (offset < f->size)
            std::memcpy(buffer, f->buffer + offset, size_t(f->size - offset));
        return SQLITE_IOERR_SHORT_READ;
    }
    std::memcpy(buffer, f->buffer + offset, size_t(n));
    return SQLITE_OK;
}

int memWrite(sqlite3_file *file, const void *data, int n, sqlite3_int64 offset)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    const int64_t end = offset + n;
    if (end > INT32_MAX)
        return SQLITE_FULL;
    if (end > f->capacity) {
        const int64_t capacity = std::min<int64_t>(INT32_MAX, 2 * (int64_t(f->capacity) + end));
        auto *grown = static_cast<uint8_t *>(sqlite3_realloc64(f->buffer, sqlite3_uint64(capacity)));
        if (!grown)
            return SQLITE_NOMEM;
        std::memset(grown + f->capacity, 0, size_t(capacity - f->capacity));
        f->buffer = grown;
        f->capacity = int32_t(capacity);
    }
    std::memcpy(f->buffer + offset, data, size_t(n));
    f->size = std::max(f->size, int32_t(end));
    return SQLITE_OK;
}

int memTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    f->size = int32_t(std::min<sqlite3_int64>(f->size, size));
    return SQLITE_OK;
}

int memSync(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int memFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    *size = reinterpret_cast<SfsFile *>(file)->size;
    return SQLITE_OK;
}

int memLock(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int memCheckReservedLock(sqlite3_file *, int *result)
{
    *result = 0;
    return SQLITE_OK;
}

int memFileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int memSectorSize(sqlite3_file *)
{
    return 0;
}

int memDeviceCharacteristics(sqlite3_file *)
{
    return 0;
}

const sqlite3_io_methods kMemoryMethods = {
    1,
    memClose,
    memRead,
    memWrite,
    memTruncate,
    memSync,
    memFileSize,
    memLock,
    memLock,
    memCheckReservedLock,
    memFileControl,
    memSectorSize,
    memDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- container files ----

void dropReadAhead(Container *c)
{
    c->readAhead.clear();
    c->nextSequentialRead = -1;
}

// One encrypted database page, left where it is among the pages read ahead or read from the file
// into `page`; `raw` says which. The page that follows the one read last starts a run, up to the
// database's end.
int readRawPage(Container *c, uint8_t *page, int64_t offset, const uint8_t **raw)
{
    const int64_t held = int64_t(c->readAhead.size());
    int rc = SQLITE_OK;
    *raw = page;
    if (offset >= c->readAheadOffset && offset + kPageSize <= c->readAheadOffset + held) {
        *raw = c->readAhead.data() + (offset - c->readAheadOffset);
    } else if (offset == c->nextSequentialRead) {
        const int64_t run = std::min<int64_t>(int64_t(kPendingPages) * kPageSize, c->dbSize - offset);
        c->readAhead.resize(size_t(run));
        rc = rawRead(c, c->readAhead.data(), int(run), offset + kHeaderPageSize);
        if (rc != SQLITE_OK) {
            dropReadAhead(c);
            return rc;
        }
        c->readAheadOffset = offset;
        *raw = c->readAhead.data();
    } else {
        rc = rawRead(c, page, kPageSize, offset + kHeaderPageSize);
    }
    c->nextSequentialRead = rc == SQLITE_OK ? offset + kPageSize : -1;
    return rc;
}

int readDatabase(Container *c, uint8_t *buffer, int n, int64_t offset)
{
    if (offset + n > c->dbSize) {
        std::memset(buffer, 0, size_t(n));
        return SQLITE_IOERR_SHORT_READ;
    }
    if (n < kPageSize) {
        const int64_t page = offset - offset % kPageSize;
        if (offset - page + n > kPageSize)
            return SQLITE_IOERR_READ;
        // SQLite reads a row's overflow pages less their first bytes, straight into the row.
        const uint8_t *raw = nullptr;
        int rc = readRawPage(c, c->scratch, page, &raw);
        if (rc == SQLITE_OK)
            rc = c->cipher.cryptPage(c->key, uint64_t(page), raw, c->scratch, false);
        if (rc != SQLITE_OK)
            return rc;
        if (c->checksums) {
            uint8_t expected[kChecksumSize];
            checksum(c->scratch, kPageSize - kChecksumSize, expected);
            if (std::memcmp(expected, c->scratch + kPageSize - kChecksumSize, kChecksumSize) != 0) {
                std::memset(buffer, 0, size_t(n));
                // The database engine reads the header before it rolls a hot journal back; a page
                // torn by a crash is what that journal restores, so the header reads as missing.
                return c->journalSize > 0 ? SQLITE_IOERR_SHORT_READ : kDamaged;
            }
        }
        std::memcpy(buffer, c->scratch + (offset - page), size_t(n));
        return SQLITE_OK;
    }
    if (offset % kPageSize != 0 || n % kPageSize != 0)
        return SQLITE_IOERR_READ;
    const uint8_t *raw = buffer;
    int rc = n == kPageSize ? readRawPage(c, buffer, offset, &raw) : rawRead(c, buffer, n, offset + kHeaderPageSize);
    for (int done = 0; rc == SQLITE_OK && done < n; done += kPageSize)
        rc = c->cipher.cryptPage(c->key, uint64_t(offset + done), raw + done, buffer + done, false);
    if (rc != SQLITE_OK) {
        std::memset(buffer, 0, size_t(n));
        return rc;
    }
    if (c->checksums) {
        uint8_t expected[kChecksumSize];
        checksum(buffer, size_t(n) - kChecksumSize, expected);
        if (std::memcmp(expected, buffer + n - kChecksumSize, kChecksumSize) != 0) {
            std::memset(buffer, 0, size_t(n));
            return kDamaged;
        }
    }
    return SQLITE_OK;
}

int writeDatabase(Container *c, const uint8_t *data, int n, int64_t offset, int64_t hookToken)
{
    dropReadAhead(c);
    if (offset + n + 2 * kPageSize > c->fileSize - c->journalSize - kTrailerSize) {
        const int rc = grow(c, n, hookToken);
        if (rc != SQLITE_OK)
            return rc;
    }
    // Pages are whole: anything else would be written without its checksum, or not at all.
    if (n < kPageSize || n % kPageSize != 0 || offset % kPageSize != 0)
        return SQLITE_IOERR_WRITE;
    // The checksum lives in the page's last 16 bytes: a database that does not keep them free
    // would lose data to it.
    constexpr int kReservedBytesOffset = 20;
    if (c->checksums && offset == 0 && data[kReservedBytesOffset] < kChecksumSize)
        return SQLITE_IOERR_WRITE;

    uint8_t runChecksum[kChecksumSize];
    if (c->checksums)
        checksum(data, size_t(n) - kChecksumSize, runChecksum);
    uint8_t encrypted[kPageSize];
    for (int done = 0; done < n; done += kPageSize) {
        const uint8_t *page = data + done;
        if (c->checksums && done + kPageSize == n) {
            std::memcpy(c->scratch, page, kPageSize - kChecksumSize);
            std::memcpy(c->scratch + kPageSize - kChecksumSize, runChecksum, kChecksumSize);
            page = c->scratch;
        }
        int rc = c->cipher.cryptPage(c->key, uint64_t(offset + done), page, encrypted, true);
        if (rc == SQLITE_OK)
            rc = rawWritePage(c, encrypted, offset + done + kHeaderPageSize);
        if (rc != SQLITE_OK)
            return rc;
        c->dbSize = std::max(c->dbSize, offset + done + kPageSize);
    }
    return SQLITE_OK;
}

int decryptJournalPage(Container *c, int64_t journalOffset, int64_t position, uint8_t *out)
{
    const int rc = rawRead(c, c->scratch, kPageSize, position);
    return rc != SQLITE_OK ? rc
                           : c->cipher.cryptPage(c->key, uint64_t(journalOffset + kPageSize), c->scratch, out, false);
}

// Makes the journal page in memory the one at `position`, the held one handed over first.
int loadJournalPage(Container *c, int64_t journalOffset, int64_t position)
{
    int rc = flushJournalPage(c);
    if (rc != SQLITE_OK)
        return rc;
    rc = decryptJournalPage(c, journalOffset, position, c->journalPage);
    c->journalPagePosition = rc == SQLITE_OK ? position : -1;
    return rc;
}

int readJournal(Container *c, uint8_t *buffer, int n, int64_t offset)
{
    if (offset + n > c->journalSize) {
        std::memset(buffer, 0, size_t(n));
        return SQLITE_IOERR_SHORT_READ;
    }
    while (n > 0) {
        const int64_t page = offset - offset % kPageSize;
        const int within = int(offset - page);
        const int chunk = std::min(n, kPageSize - within);
        const int64_t position = journalPagePosition(c, page);
        uint8_t around[kPageSize];
        const uint8_t *plain = c->journalPage;
        if (c->journalPagePosition != position) {
            // A held page that cannot go out stays in memory, for the rollback that follows reads
            // it; the others are read around it. Database pages that cannot go out fail the read.
            const int flushed = flushPendingPages(c);
            if (flushed != SQLITE_OK)
                return flushed;
            const bool held = flushJournalPage(c) != SQLITE_OK;
            const int rc = held ? decryptJournalPage(c, page, position, around) : loadJournalPage(c, page, position);
            if (rc != SQLITE_OK)
                return rc;
            plain = held ? around : c->journalPage;
        }
        std::memcpy(buffer, plain + within, size_t(chunk));
        buffer += chunk;
        offset += chunk;
        n -= chunk;
    }
    return SQLITE_OK;
}

int writeJournal(Container *c, const uint8_t *data, int n, int64_t offset, int64_t hookToken)
{
    const int total = n;
    while (n > 0) {
        const int64_t page = offset - offset % kPageSize;
        const int within = int(offset - page);
        const int chunk = std::min(n, kPageSize - within);
        if (journalPagePosition(c, page) < c->dbSize + 2 * kPageSize) {
            const int rc = grow(c, total, hookToken);
            if (rc != SQLITE_OK)
                return rc;
        }
        const int64_t position = journalPagePosition(c, page);
        if (c->journalPagePosition != position) {
            // Only a chunk that leaves part of a written page as it is needs that page read.
            const bool keepsPart = chunk < kPageSize && page < c->journalSize;
            const int rc = keepsPart ? loadJournalPage(c, page, position) : flushJournalPage(c);
            if (rc != SQLITE_OK)
                return rc;
            if (!keepsPart)
                std::memset(c->journalPage, 0, kPageSize);
        }
        std::memcpy(c->journalPage + within, data, size_t(chunk));
        c->journalPagePosition = position;
        c->journalPageOffset = page;
        c->journalPageDirty = true;
        c->journalSize = std::max(c->journalSize, page + kPageSize);
        data += chunk;
        offset += chunk;
        n -= chunk;
    }
    return SQLITE_OK;
}

int containerClose(sqlite3_file *file)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    VfsState &state = vfsState();
    MutexHolder holder(state.mutex);
    int rc = SQLITE_OK;
    if (f->kind == MainDatabase && f->handle) {
        rc = f->handle->pMethods ? f->handle->pMethods->xClose(f->handle) : SQLITE_OK;
        sqlite3_free(f->handle);
    }
    f->handle = nullptr;
    Container *c = f->container;
    f->container = nullptr;
    if (c) {
        --c->openCount;
        releaseContainerIfUnused(c);
    }
    return rc;
}

int containerRead(sqlite3_file *file, void *buffer, int n, sqlite3_int64 offset)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    MutexHolder holder(f->container->mutex);
    auto *out = static_cast<uint8_t *>(buffer);
    return f->kind == MainDatabase ? readDatabase(f->container, out, n, offset)
                                   : readJournal(f->container, out, n, offset);
}

int containerWrite(sqlite3_file *file, const void *data, int n, sqlite3_int64 offset)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    MutexHolder holder(f->container->mutex);
    auto *in = static_cast<const uint8_t *>(data);
    return f->kind == MainDatabase ? writeDatabase(f->container, in, n, offset, f->hookToken)
                                   : writeJournal(f->container, in, n, offset, f->hookToken);
}

int containerTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    Container *c = f->container;
    MutexHolder holder(c->mutex);
    if (f->kind == MainDatabase) {
        c->dbSize = std::min<int64_t>(c->dbSize, size);
        dropReadAhead(c);
    } else {
        const int rc = flushJournalPage(c);
        if (rc != SQLITE_OK)
            return rc;
        c->journalSize = std::min<int64_t>(c->journalSize, size);
        c->journalPagePosition = -1;
    }
    return writeSizes(c, kFullSync);
}

int containerSync(sqlite3_file *file, int flags)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    MutexHolder holder(f->container->mutex);
    return writeSizes(f->container, flags);
}

int containerFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    MutexHolder holder(f->container->mutex);
    *size = f->kind == MainDatabase ? f->container->dbSize : f->container->journalSize;
    return SQLITE_OK;
}

int containerLock(sqlite3_file *file, int level)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    return f->handle->pMethods->xLock(f->handle, level);
}

int containerUnlock(sqlite3_file *file, int level)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    // Whoever takes the lock next finds every page this connection wrote in the file.
    int rc = SQLITE_OK;
    {
        MutexHolder holder(f->container->mutex);
        rc = flushPendingPages(f->container);
    }
    const int unlocked = f->handle->pMethods->xUnlock(f->handle, level);
    return rc != SQLITE_OK ? rc : unlocked;
}

int containerCheckReservedLock(sqlite3_file *file, int *result)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    return f->handle->pMethods->xCheckReservedLock(f->handle, result);
}

int answerPragma(Container *c, char **arguments, int64_t hookToken)
{
    const char *name = arguments[1];
    const char *value = arguments[2];
    MutexHolder holder(c->mutex);
    if (sqlite3_stricmp(name, "sfs_size") == 0) {
        if (value) {
            int64_t target = 0;
            if (parseUriInteger(value, &target) && target >= 0)
                return resize(c, target, true, hookToken);
            return SQLITE_OK;
        }
        arguments[0] = sqlite3_mprintf("%lld", static_cast<long long>(c->fileSize));
    } else if (sqlite3_stricmp(name, "sfs_stepsize") == 0) {
        arguments[0] = sqlite3_mprintf("%u", c->stepSize);
    } else if (sqlite3_stricmp(name, "sfs_dbsize") == 0) {
        arguments[0] = sqlite3_mprintf("%lld", static_cast<long long>(c->dbSize));
    } else if (sqlite3_stricmp(name, "sfs_jrnlsize") == 0) {
        arguments[0] = sqlite3_mprintf("%lld", static_cast<long long>(c->journalSize));
    } else if (sqlite3_stricmp(name, "sfs_refcount") == 0) {
        arguments[0] = sqlite3_mprintf("%d", c->openCount);
    } else if (sqlite3_stricmp(name, "sfs_checksums") == 0) {
        arguments[0] = sqlite3_mprintf("%u", c->checksums ? 1u : 0u);
    } else {
        return SQLITE_NOTFOUND;
    }
    return arguments[0] ? SQLITE_OK : SQLITE_NOMEM;
}

int containerFileControl(sqlite3_file *file, int operation, void *argument)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    Container *c = f->container;
    switch (operation) {
    case SQLITE_FCNTL_PRAGMA:
        return answerPragma(c, static_cast<char **>(argument), f->hookToken);
    case SQLITE_FCNTL_SYNC:
        if (c->fcntlSync) {
            MutexHolder holder(c->mutex);
            return writeSizes(c, kFullSync);
        }
        return SQLITE_NOTFOUND;
    default:
        // Some callers read an out-argument unless told the operation is unknown.
        return SQLITE_NOTFOUND;
    }
}

int containerSectorSize(sqlite3_file *)
{
    return kPageSize;
}

int containerDeviceCharacteristics(sqlite3_file *)
{
    return 0;
}

const sqlite3_io_methods kContainerMethods = {
    1,
    containerClose,
    containerRead,
    containerWrite,
    containerTruncate,
    containerSync,
    containerFileSize,
    containerLock,
    containerUnlock,
    containerCheckReservedLock,
    containerFileControl,
    containerSectorSize,
    containerDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- VFS methods ----

int bindMainDatabase(SfsFile *f, Container *c, const char *name, int flags, bool existed)
{
    sqlite3_vfs *underlying = vfsState().underlying;
    f->handle = static_cast<sqlite3_file *>(sqlite3_malloc(underlying->szOsFile));
    if (!f->handle)
        return SQLITE_NOMEM;
    std::memset(f->handle, 0, underlying->szOsFile);
    int rc = underlying->xOpen(underlying, name, f->handle, flags, nullptr);
    if (rc == SQLITE_OK && existed) {
        MutexHolder holder(c->mutex);
        rc = verifyPassword(c, passwordParameters(name, "sfs_pass", "sfs_2t", "sfs_2m", "sfs_2p"));
    }
    const char *newPassword = sqlite3_uri_parameter(name, "sfs_newpass");
    if (rc == SQLITE_OK && newPassword && *newPassword) {
        const PasswordParameters current = passwordParameters(name, "sfs_pass", "sfs_2t", "sfs_2m", "sfs_2p");
        const PasswordParameters next = passwordParameters(name, "sfs_newpass", "sfs_new2t", "sfs_new2m", "sfs_new2p");
        rc = changePassword(c, current, next);
    }
    if (rc == SQLITE_OK && sqlite3_uri_parameter(name, "sfs_size")) {
        const int64_t size = sqlite3_uri_int64(name, "sfs_size", -1);
        if (size >= 0)
            rc = resize(c, size, sqlite3_uri_boolean(name, "sfs_shrink", 0) != 0, f->hookToken);
    }
    if (rc != SQLITE_OK) {
        if (f->handle->pMethods)
            f->handle->pMethods->xClose(f->handle);
        sqlite3_free(f->handle);
        f->handle = nullptr;
        return rc;
    }
    return SQLITE_OK;
}

// Binds a main-database file to the record of its path, making and setting up the record when
// there is none. The VFS mutex guards only the list: the setup (the fill of a new container, the
// key derivation) and the binding run outside it, holding the record by its pending count, so that
// opens and closes of other containers go on meanwhile. An open of the same path waits on the
// container mutex, which the setting-up open holds.
int openMainDatabase(SfsFile *f, const char *name, int flags)
{
    VfsState &state = vfsState();
    for (;;) {
        Container *c = nullptr;
        bool created = false;
        {
            MutexHolder holder(state.mutex);
            c = findContainer(name);
            if (c) {
                ++c->pending;
            } else {
                const int rc = newContainer(name, &c);
                if (rc != SQLITE_OK)
                    return rc;
                created = true;
            }
        }
        int rc = SQLITE_OK;
        if (created) {
            rc = setUpContainer(c, name, flags);
            c->state.store(rc == SQLITE_OK ? Ready : Failed);
            sqlite3_mutex_leave(c->mutex);
        } else {
            sqlite3_mutex_enter(c->mutex);
            sqlite3_mutex_leave(c->mutex);
            // Still forming: this thread is the one setting it up, and called back into the layer.
            rc = c->state.load() == Ready ? SQLITE_OK : SQLITE_BUSY;
        }
        // The open that made the record could not set it up: this one tries with its own parameters.
        const bool retry = !created && c->state.load() == Failed;
        if (rc == SQLITE_OK)
            rc = bindMainDatabase(f, c, name, flags, !created);

        MutexHolder holder(state.mutex);
        --c->pending;
        if (rc == SQLITE_OK) {
            f->container = c;
            ++c->openCount;
        } else if (c->state.load() == Failed) {
            unlistContainer(c);
        }
        releaseContainerIfUnused(c);
        if (!retry)
            return rc;
    }
}

int sfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<SfsFile *>(file);
    std::memset(f, 0, sizeof *f);
    if (outFlags)
        *outFlags = flags;
    const bool mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const bool journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    if (!name || (!mainDatabase && !journal)) {
        f->kind = MemoryFile;
        f->base.pMethods = &kMemoryMethods;
        return SQLITE_OK;
    }
    f->hookToken = hookToken(name);

    if (journal) {
        VfsState &state = vfsState();
        MutexHolder holder(state.mutex);
        // A journal belongs to a database that is open already.
        Container *c = findReadyContainer(withoutJournalSuffix(name));
        if (!c)
            return SQLITE_CANTOPEN;
        f->kind = MainJournal;
        f->container = c;
        f->handle = c->handle;
        ++c->openCount;
        f->base.pMethods = &kContainerMethods;
        return SQLITE_OK;
    }
    const int rc = openMainDatabase(f, name, flags);
    if (rc != SQLITE_OK)
        return rc;
    f->kind = MainDatabase;
    f->base.pMethods = &kContainerMethods;
    return SQLITE_OK;
}

// The journal's first page holds the engine's journal header. It goes with the journal it heads,
// so that the next journal's trailer, should it reach the disk before that journal's own header,
// points at a header the engine takes for none (it starts with a zero) rather than at this one,
// whose page count and sizes would roll back pages of an earlier transaction.
int wipeJournalHeader(Container *c)
{
    uint8_t zeros[kPageSize] = {};
    uint8_t encrypted[kPageSize];
    const int rc = c->cipher.cryptPage(c->key, uint64_t(kPageSize), zeros, encrypted, true);
    if (rc != SQLITE_OK)
        return rc;
    return rawWrite(c, encrypted, kPageSize, journalPagePosition(c, 0));
}

int sfsDelete(sqlite3_vfs *, const char *path, int)
{
    if (!isJournalPath(path))
        return SQLITE_OK;
    VfsState &state = vfsState();
    Container *c = nullptr;
    {
        MutexHolder holder(state.mutex);
        c = findReadyContainer(withoutJournalSuffix(path));
        if (!c)
            return SQLITE_OK;
        // Held, so that the sync below runs outside the VFS mutex.
        ++c->pending;
    }
    int rc = SQLITE_OK;
    {
        MutexHolder containerHolder(c->mutex);
        const bool hadJournal = c->journalSize > 0;
        uint8_t masked[8];
        encodeMasked(c->dbSize, c->key.trailerMask(), masked);
        rc = rawWrite(c, masked, 8, c->fileSize - kTrailerSize + 8);
        // After the trailer, so that a trailer that cannot be written leaves the journal whole, to
        // be rolled back as the caller is told. Should the wipe fail, the trailer records the
        // journal again: the transaction is rolled back, as its failure says.
        if (rc == SQLITE_OK && hadJournal) {
            rc = wipeJournalHeader(c);
            if (rc != SQLITE_OK) {
                encodeMasked(-c->dbSize, c->key.trailerMask(), masked);
                rawWrite(c, masked, 8, c->fileSize - kTrailerSize + 8);
            }
        }
        if (rc == SQLITE_OK) {
            c->journalSize = 0;
            c->journalOnDisk = false;
            c->journalPagePosition = -1;
            if (hadJournal)
                c->journalHeaderStale = false;
            // Deleting the journal commits the transaction. Where the engine unlinks a journal,
            // the file system orders that with its own metadata; here it is an overwrite inside the
            // container, which a power cut loses until it is synced, and with it the transaction
            // the caller was told is committed. So it is synced whatever directory sync is asked.
            rc = rawSync(c, kFullSync);
        }
    }
    MutexHolder holder(state.mutex);
    --c->pending;
    releaseContainerIfUnused(c);
    return rc;
}

int sfsAccess(sqlite3_vfs *, const char *path, int flags, int *result)
{
    VfsState &state = vfsState();
    if (flags == SQLITE_ACCESS_EXISTS && isJournalPath(path)) {
        Container *c = nullptr;
        {
            MutexHolder holder(state.mutex);
            c = findReadyContainer(withoutJournalSuffix(path));
            if (!c) {
                *result = 0;
                return SQLITE_OK;
            }
            // Held, so that the size is read under the container's own mutex, outside the VFS one.
            ++c->pending;
        }
        {
            MutexHolder containerHolder(c->mutex);
            *result = c->journalSize > 0 ? 1 : 0;
        }
        MutexHolder holder(state.mutex);
        --c->pending;
        releaseContainerIfUnused(c);
        return SQLITE_OK;
    }
    return state.underlying->xAccess(state.underlying, path, flags, result);
}

int sfsFullPathname(sqlite3_vfs *, const char *path, int size, char *out)
{
    sqlite3_vfs *u = vfsState().underlying;
    return u->xFullPathname(u, path, size, out);
}

void *sfsDlOpen(sqlite3_vfs *, const char *path)
{
    sqlite3_vfs *u = vfsState().underlying;
    return u->xDlOpen(u, path);
}

void sfsDlError(sqlite3_vfs *, int size, char *message)
{
    sqlite3_vfs *u = vfsState().underlying;
    u->xDlError(u, size, message);
}

void (*sfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    sqlite3_vfs *u = vfsState().underlying;
    return u->xDlSym(u, handle, symbol);
}

void sfsDlClose(sqlite3_vfs *, void *handle)
{
    sqlite3_vfs *u = vfsState().underlying;
    u->xDlClose(u, handle);
}

int sfsRandomness(sqlite3_vfs *, int size, char *out)
{
    sqlite3_vfs *u = vfsState().underlying;
    return u->xRandomness(u, size, out);
}

int sfsSleep(sqlite3_vfs *, int microseconds)
{
    sqlite3_vfs *u = vfsState().underlying;
    return u->xSleep(u, microseconds);
}

int sfsCurrentTime(sqlite3_vfs *, double *now)
{
    sqlite3_vfs *u = vfsState().underlying;
    return u->xCurrentTime(u, now);
}

int sfsGetLastError(sqlite3_vfs *, int, char *)
{
    return 0;
}

} // namespace

namespace {

int registerVfs()
{
    static std::mutex registration;
    std::lock_guard<std::mutex> lock(registration);
    VfsState &state = vfsState();
    if (sqlite3_vfs_find(kVfsName))
        return SQLITE_OK;
    int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        return rc;
    if (!state.mutex)
        state.mutex = sqlite3_mutex_alloc(SQLITE_MUTEX_RECURSIVE);
    if (!state.mutex)
        return SQLITE_NOMEM;
    MutexHolder holder(state.mutex);
    state.underlying = sqlite3_vfs_find(nullptr);
    if (!state.underlying)
        return SQLITE_ERROR;
    sqlite3_vfs &vfs = state.vfs;
    vfs.iVersion = 1;
    vfs.szOsFile = int(sizeof(SfsFile));
    vfs.mxPathname = state.underlying->mxPathname;
    vfs.zName = kVfsName;
    vfs.xOpen = sfsOpen;
    vfs.xDelete = sfsDelete;
    vfs.xAccess = sfsAccess;
    vfs.xFullPathname = sfsFullPathname;
    vfs.xDlOpen = sfsDlOpen;
    vfs.xDlError = sfsDlError;
    vfs.xDlSym = sfsDlSym;
    vfs.xDlClose = sfsDlClose;
    vfs.xRandomness = sfsRandomness;
    vfs.xSleep = sfsSleep;
    vfs.xCurrentTime = sfsCurrentTime;
    vfs.xGetLastError = sfsGetLastError;
    return sqlite3_vfs_register(&vfs, 0);
}

} // namespace

extern "C" int sfs_init(void)
{
    return registerVfs();
}

extern "C" int sfs_register(const sfs_progress *progress)
{
    HookPointer hook = makeHook(progress);
    if (progress && progress->callback && !hook)
        return SQLITE_NOMEM;
    HookPointer previous;
    {
        ProgressHooks &hooks = progressHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        previous = std::move(hooks.fallback);
        hooks.fallback = std::move(hook);
    }
    if (previous)
        previous->withdraw();
    return registerVfs();
}

extern "C" uint64_t sfs_progress_add(const sfs_progress *progress)
{
    HookPointer hook = makeHook(progress);
    if (!hook)
        return 0;
    ProgressHooks &hooks = progressHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    const uint64_t token = hooks.nextToken++;
    hooks.named.emplace(token, std::move(hook));
    return token;
}

extern "C" void sfs_progress_remove(uint64_t token)
{
    HookPointer hook;
    {
        ProgressHooks &hooks = progressHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        const auto found = hooks.named.find(token);
        if (found == hooks.named.end())
            return;
        hook = std::move(found->second);
        hooks.named.erase(found);
    }
    // Outside the table's lock: a running call may itself look a hook up.
    hook->withdraw();
}
