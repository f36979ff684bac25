#include "securefs_private.h"

#include <cstring>
#include <mutex>
#include <string>

// ---- VFS methods ----

namespace securefs::detail {

namespace {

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

} // namespace securefs::detail
