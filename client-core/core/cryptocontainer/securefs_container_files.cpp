/*
 * Implements SQLite's file methods for the two files that share one container: the main database,
 * and its journal, which takes its room from the container's end. Each SfsFile points to a shared
 * Container, whose mutex guards the sizes and page buffers during a read or write. Database pages
 * pass through the cipher, with an optional checksum in the last bytes of the clear text; journal
 * bytes gather in a single page in memory that goes out when another is needed. Writes call grow()
 * first when the two regions come too close. Locking is handed to the underlying file.
 */
#include "securefs_private.h"

#include <algorithm>
#include <cstring>

// ---- container files ----

namespace securefs::detail {

namespace {

// What is held of the database's pages in the clear or as read ahead goes with every change of them.
void dropHeldPages(Container *c)
{
    c->readAhead.clear();
    c->nextSequentialRead = -1;
    c->firstPageHeld = false;
}

// One encrypted database page, left where it is among the pages read ahead or read from the file
// into `page`; `raw` says which. The page that follows the one read last starts a run, up to the
// database's end.
int readRawPage(Container *c, uint8_t *page, int64_t offset, const uint8_t **raw)
{
    // After a read of the page at offset 0, a read at kPageSize matches nextSequentialRead and
    // fetches a whole run. The reads after it are served from memory until the run ends, where the
    // next run starts. A read elsewhere fetches one page and leaves the buffered run in place.
    const int64_t held = int64_t(c->readAhead.size());
    int rc = SQLITE_OK;
    *raw = page;
    if (offset >= c->readAheadOffset && offset + kPageSize <= c->readAheadOffset + held) {
        *raw = c->readAhead.data() + (offset - c->readAheadOffset);
    } else if (offset == c->nextSequentialRead) {
        // The caller has checked that the page lies before dbSize; without that the run length
        // could be zero or negative.
        const int64_t run = std::min<int64_t>(int64_t(kPendingPages) * kPageSize, c->dbSize - offset);
        c->readAhead.resize(size_t(run));
        rc = rawRead(c, c->readAhead.data(), int(run), offset + kHeaderPageSize);
        if (rc != SQLITE_OK) {
            dropHeldPages(c);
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

} // namespace

int readDatabase(Container *c, uint8_t *buffer, int n, int64_t offset)
{
    // SQLite expects the buffer to be zeroed on a short read. A range that only partly passes the
    // end is not read at all.
    if (offset + n > c->dbSize) {
        std::memset(buffer, 0, size_t(n));
        return SQLITE_IOERR_SHORT_READ;
    }
    if (n < kPageSize) {
        const int64_t page = offset - offset % kPageSize;
        if (offset - page + n > kPageSize)
            return SQLITE_IOERR_READ;
        // SQLite reads the change counter in the first page time after time, so that page is kept
        // decrypted until dropHeldPages() lets it go.
        if (page == 0 && c->firstPageHeld) {
            std::memcpy(buffer, c->firstPage + offset, size_t(n));
            return SQLITE_OK;
        }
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
        // Kept only past the checksum test, so a copy served later needs no second one.
        if (page == 0) {
            std::memcpy(c->firstPage, c->scratch, kPageSize);
            c->firstPageHeld = true;
        }
        std::memcpy(buffer, c->scratch + (offset - page), size_t(n));
        return SQLITE_OK;
    }
    if (offset % kPageSize != 0 || n % kPageSize != 0)
        return SQLITE_IOERR_READ;
    // A single page may lie in the read-ahead buffer, which is then the cipher's input; a longer
    // read lands in buffer and is decrypted in place. The cipher is given each page's own offset,
    // so the loop advances by kPageSize whatever n is.
    const uint8_t *raw = buffer;
    int rc = n == kPageSize ? readRawPage(c, buffer, offset, &raw) : rawRead(c, buffer, n, offset + kHeaderPageSize);
    for (int done = 0; rc == SQLITE_OK && done < n; done += kPageSize)
        rc = c->cipher.cryptPage(c->key, uint64_t(offset + done), raw + done, buffer + done, false);
    if (rc != SQLITE_OK) {
        std::memset(buffer, 0, size_t(n));
        return rc;
    }
    // One checksum covers the whole run and sits in its last page, as writeDatabase() lays it
    // down, so a read here must span the same pages as the write did.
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

namespace {

int writeDatabase(Container *c, const uint8_t *data, int n, int64_t offset, int64_t hookToken)
{
    dropHeldPages(c);
    // The space test comes before anything is written and leaves a margin of two pages towards the
    // journal. writeJournal() makes the matching test from the other side.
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
        // The caller's data is const, so the page that carries the checksum is put together in
        // scratch. In a run of three pages only the third is copied.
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
        // Raised only after the page is written: if the second of two new pages fails, the
        // database has grown by one page.
        c->dbSize = std::max(c->dbSize, offset + done + kPageSize);
    }
    return SQLITE_OK;
}

int decryptJournalPage(Container *c, int64_t journalOffset, int64_t position, uint8_t *out)
{
    // The cipher's position is the journal offset plus one page, so the journal page at offset 0
    // uses kPageSize. It must be the value the page was encrypted with, or the result is garbage.
    // Whatever scratch held is overwritten.
    const int rc = rawRead(c, c->scratch, kPageSize, position);
    return rc != SQLITE_OK ? rc
                           : c->cipher.cryptPage(c->key, uint64_t(journalOffset + kPageSize), c->scratch, out, false);
}

// Makes the journal page in memory the one at `position`, the held one handed over first.
int loadJournalPage(Container *c, int64_t journalOffset, int64_t position)
{
    // Only one journal page is held in memory, so a changed one must reach the file before its
    // buffer is reused. If that fails, nothing is loaded over it.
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
        // A request may cross pages: 20 bytes that start 8 before a page's end are handled as 8
        // and then 12.
        const int chunk = std::min(n, kPageSize - within);
        const int64_t position = journalPagePosition(c, page);
        // Takes the page read from the file when journalPage has to keep data that could not be
        // written out.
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
        // Worked out again, since growing the container may change where journal pages lie.
        const int64_t position = journalPagePosition(c, page);
        if (c->journalPagePosition != position) {
            // Only a chunk that leaves part of a written page as it is needs that page read.
            const bool keepsPart = chunk < kPageSize && page < c->journalSize;
            const int rc = keepsPart ? loadJournalPage(c, page, position) : flushJournalPage(c);
            if (rc != SQLITE_OK)
                return rc;
            // A fresh page must not carry over clear text of the page held before, so whatever the
            // chunk does not cover is zero.
            if (!keepsPart)
                std::memset(c->journalPage, 0, kPageSize);
        }
        std::memcpy(c->journalPage + within, data, size_t(chunk));
        c->journalPagePosition = position;
        c->journalPageOffset = page;
        c->journalPageDirty = true;
        // The size counts whole pages: 28 bytes written at offset 0 of an empty journal make it
        // kPageSize, and containerFileSize() reports that.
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
        // A null pMethods is SQLite's sign that the file was not opened, so there is nothing to
        // close, but the handle's memory is still freed.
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
        dropHeldPages(c);
    } else {
        // The held page is written out first and forgotten below, so a later write cannot add to a
        // page from before the cut.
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
    // The lock is given up even when the flush failed; the flush error then takes precedence over
    // the result of unlocking.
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
        // SQLite sends this even with synchronous=OFF, when it does not call xSync, so the sizes
        // can still be recorded then.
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
    // SQLite pads journal headers to the sector size, so each header starts on a page of its own.
    return kPageSize;
}

int containerDeviceCharacteristics(sqlite3_file *)
{
    // Promises no atomic or ordered writes, so SQLite keeps its full journal precautions.
    return 0;
}

} // namespace

// Version 1 of the interface: SQLite does not look at the shared-memory and memory-mapping
// entries, which are therefore null.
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

} // namespace securefs::detail
