#pragma once

// The parts of the securefs layer that its files share: the record of an open container, the
// files SQLite opens through the layer, the layer's state and progress hooks, and the operations
// each file offers the others. Nothing here is for use outside the layer. Any thread, as SQLite
// calls the layer; each operation says which mutex it runs under where it needs one.
//
//   securefs.cpp                  the layer's state, progress hooks and entry points (securefs.h)
//   securefs_raw_io.cpp           raw I/O on the container's own handle
//   securefs_key_header.cpp       the key header: unwrapping, verifying and rewrapping the key
//   securefs_records.cpp          the records of open containers: made, set up, found, released
//   securefs_memory_files.cpp     the files SQLite asks for that live in memory only
//   securefs_container_files.cpp  the database and journal inside the container
//   securefs_vfs.cpp              the VFS methods and their registration

#include "securefs.h"
#include "securefs_format.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace securefs::detail {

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
    // The first database page, decrypted and checked. SQLite reads a few bytes of its header (the
    // change counter) at the start of every transaction, which cost a read, a decryption and a
    // checksum of the whole page each time; it changes only with a write of database pages or a
    // truncation, which drop it like the pages read ahead.
    uint8_t firstPage[kPageSize] = {};
    bool firstPageHeld = false;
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

VfsState &vfsState();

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

// The layer's state and progress hooks: a file's hook token from its URI, and the hook it names.
HookPointer findHook(int64_t token);
bool parseUriInteger(const char *text, int64_t *value);
int64_t hookToken(const char *name);

class MutexHolder
{
public:
    explicit MutexHolder(sqlite3_mutex *mutex) : mutex_(mutex) { sqlite3_mutex_enter(mutex_); }
    ~MutexHolder() { sqlite3_mutex_leave(mutex_); }

private:
    sqlite3_mutex *mutex_;
};

// Raw I/O on the container's own handle.
int flushPendingPages(Container *c);
int flushJournalPage(Container *c);
int flushHeldWrites(Container *c);
int rawRead(Container *c, void *buffer, int n, int64_t offset);
int rawWrite(Container *c, const void *buffer, int n, int64_t offset);
int rawWritePage(Container *c, const uint8_t *page, int64_t offset);
int rawSync(Container *c, int flags);
int rawTruncate(Container *c, int64_t size);
int64_t journalPagePosition(const Container *c, int64_t journalOffset);
int writeSizes(Container *c, int flags);
int fillRandom(Container *c, int64_t offset, int64_t length, int64_t hookToken);
int grow(Container *c, int64_t need, int64_t hookToken);
int resize(Container *c, int64_t target, bool allowShrink, int64_t hookToken);

// The key header.
int unwrapKey(Container *c, const PasswordParameters &parameters, MasterKey &key, uint8_t opened[kKeyHeaderSize],
              bool *parked);
int restoreKeyHeader(Container *c, const uint8_t header[kKeyHeaderSize]);
int verifyPassword(Container *c, const PasswordParameters &parameters);
int changePassword(Container *c, const PasswordParameters &current, const PasswordParameters &next);

// The records of open containers.
void unlistContainer(Container *c);
void releaseContainerIfUnused(Container *c);
Container *findContainer(const std::string &path);
Container *findReadyContainer(const std::string &path);
bool isJournalPath(const char *path);
std::string withoutJournalSuffix(const char *path);
PasswordParameters passwordParameters(const char *name, const char *passwordKey, const char *t, const char *m,
                                      const char *p);
int newContainer(const char *name, Container **out);
int setUpContainer(Container *c, const char *name, int flags);

// Memory files.
extern const sqlite3_io_methods kMemoryMethods;

// Container files.
int readDatabase(Container *c, uint8_t *buffer, int n, int64_t offset);
extern const sqlite3_io_methods kContainerMethods;

// The VFS, registered over the default VFS of that moment. SQLite result code.
int registerVfs();

} // namespace securefs::detail
