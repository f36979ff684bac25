#pragma once

#include <QString>

// An exclusive lock on a file in the profile directory, so that one process at a time uses the
// profile: two processes on one container each keep their own idea of its sizes and journal and
// corrupt it.
//
// The lock is the system's advisory lock on an open descriptor of the file (flock), not the file's
// existence: the system drops it when the descriptor is closed, also when the process dies, so a
// file left behind by a dead process blocks nobody. The lock belongs to the open descriptor, so a
// second lock in the same process is refused as well.
//
// Not thread-safe: one owner thread at a time.
class ProfileLock
{
public:
    enum class Result {
        Acquired,
        // Another holder, in this or another process, has the lock.
        HeldElsewhere,
        // The file could not be opened or locked for another reason (see errorString).
        Failed,
    };

    // The file name the core uses inside the profile directory.
    static constexpr const char *kFileName = "profile.lock";

    explicit ProfileLock(const QString &path);
    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    // Takes the lock without waiting; a lock already held by this object answers Acquired. The file
    // is made, readable and writable by the owner only, when missing.
    Result acquire();
    // Drops the lock; the file stays.
    void release();

    bool isHeld() const { return descriptor_ >= 0; }
    QString path() const { return path_; }
    // Why the last acquire did not succeed; empty after a success.
    QString errorString() const { return error_; }

private:
    const QString path_;
    int descriptor_ = -1;
    QString error_;
};
