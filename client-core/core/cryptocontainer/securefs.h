#pragma once

// "securefs": an SQLite VFS that keeps a database and its rollback journal inside one encrypted
// container file. Every other file SQLite asks for lives in memory only.
//
// URI parameters of the main database: sfs_pass (required), sfs_2t / sfs_2m / sfs_2p (Argon2 cost),
// sfs_stepsize (growth step, 0: cannot grow), sfs_checksums, sfs_fcntlsync, sfs_size, sfs_shrink,
// sfs_newpass with sfs_new2t / sfs_new2m / sfs_new2p (rewrap the key for a new password at open),
// sfs_progress (the token of the progress hook the open's fills report to).
// PRAGMAs: sfs_size[=N], sfs_stepsize, sfs_dbsize, sfs_jrnlsize, sfs_refcount, sfs_checksums.
//
// Opening and reading answer SQLITE_CORRUPT only when the password (with its Argon2 costs) does not
// unwrap the key, and SQLITE_NOTADB when it does but the file is damaged: cut short, a trailer or
// size block that describes no container, a page whose checksum does not match.

#include <cstdint>

extern "C" {

// Progress of filling a new or growing container with random bytes. A nonzero answer stops the
// fill (SQLITE_ABORT). The layer copies the record when it is registered.
struct sfs_progress
{
    int version;
    int (*callback)(void *userData, uint32_t step);
    uint32_t steps;
    void *userData;
};

// Any thread. Registers the layer once, over the default VFS of that moment. SQLite result code.
int sfs_init(void);

// Any thread. sfs_init, and sets the hook of the opens that name none with sfs_progress (null for
// none). Once this returns, the hook it replaces is not called again.
int sfs_register(const sfs_progress *progress);

// Any thread. Adds a hook for the opens whose URI names the returned token with the parameter
// sfs_progress=<token>: the fill of the container they create and the growths their files cause
// report to it, on the thread that causes them. 0 when it cannot be added.
uint64_t sfs_progress_add(const sfs_progress *progress);

// Any thread, also from the hook's own callback. Withdraws the hook: once this returns, its
// callback is not called again, and a call of it running on another thread has returned. An open
// that names a withdrawn or unknown token reports to no hook.
void sfs_progress_remove(uint64_t token);

} // extern "C"

namespace securefs {

constexpr const char kVfsName[] = "securefs";

} // namespace securefs
