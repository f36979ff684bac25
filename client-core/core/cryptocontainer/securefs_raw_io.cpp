#include "securefs_private.h"

#include <algorithm>
#include <cstring>

// ---- raw I/O on the container's own handle ----

namespace securefs::detail {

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

namespace {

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

} // namespace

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

} // namespace securefs::detail
