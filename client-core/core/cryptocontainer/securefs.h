#pragma once

// "securefs": an SQLite VFS that keeps a database and its rollback journal inside one encrypted
// container file. Every other file SQLite asks for lives in memory only.
//
// URI parameters of the main database: sfs_pass (required), sfs_2t / sfs_2m / sfs_2p (Argon2 cost),
// sfs_stepsize (growth step, 0: cannot grow), sfs_checksums, sfs_fcntlsync, sfs_size, sfs_shrink,
// sfs_newpass with sfs_new2t / sfs_new2m / sfs_new2p (rewrap the key for a new password at open).
// PRAGMAs: sfs_size[=N], sfs_stepsize, sfs_dbsize, sfs_jrnlsize, sfs_refcount, sfs_checksums.
//
// Opening and reading answer SQLITE_CORRUPT only when the password (with its Argon2 costs) does not
// unwrap the key, and SQLITE_NOTADB when it does but the file is damaged: cut short, a trailer or
// size block that describes no container, a page whose checksum does not match.

#include <cstdint>

extern "C" {

// Progress of filling a new or growing container with random bytes. A nonzero answer stops the
// fill. The record must outlive its registration: an owner destroyed first registers null.
struct sfs_progress
{
    int version;
    int (*callback)(void *userData, uint32_t step);
    uint32_t steps;
    void *userData;
};

// Registers the layer once, over the default VFS of that moment, and always stores the hook.
int sfs_register(const sfs_progress *progress);

} // extern "C"

namespace securefs {

constexpr const char kVfsName[] = "securefs";

} // namespace securefs
