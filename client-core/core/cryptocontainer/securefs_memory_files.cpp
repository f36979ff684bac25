/*
 * Implements SQLite's file methods over one growable heap buffer, for files whose contents need
 * not outlive their handle. In SfsFile, size is the length SQLite sees and capacity is what is
 * allocated; writes raise both, truncation lowers only size. Locking and syncing simply succeed,
 * as nothing reaches a disk.
 */
#include "securefs_private.h"

#include <algorithm>
#include <cstring>

// ---- memory files ----

namespace securefs::detail {

namespace {

// Frees only the contents; the SfsFile itself lies in memory SQLite allocated.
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
    // SQLite requires the unread rest of a short read to be zero. With size 100, reading 50 bytes
    // at 80 copies 20 and leaves 30 zeros.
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
        // Growing past double keeps reallocations rare: an empty file written up to 4096 gets 8192
        // bytes. The cap still covers end, which was checked against the same limit.
        const int64_t capacity = std::min<int64_t>(INT32_MAX, 2 * (int64_t(f->capacity) + end));
        auto *grown = static_cast<uint8_t *>(sqlite3_realloc64(f->buffer, sqlite3_uint64(capacity)));
        // A failed reallocation leaves the old buffer valid and still owned by the file.
        if (!grown)
            return SQLITE_NOMEM;
        // A write may start beyond the end, so the added space is zeroed for any gap it skips.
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

} // namespace

// Version 1 tells SQLite not to use the shared-memory and mapping methods, hence the nulls.
// memLock serves as both lock and unlock.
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

} // namespace securefs::detail
