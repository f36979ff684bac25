#include "securefs_private.h"

#include <algorithm>
#include <cstring>
#include <string>

// ---- container records ----

namespace securefs::detail {

namespace {

constexpr int64_t kJournalSuffixLength = 8; // "-journal"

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

} // namespace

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

} // namespace securefs::detail
