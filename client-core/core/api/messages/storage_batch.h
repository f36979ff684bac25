#pragma once

class AbstractLocalStorage;

namespace CoreApi::ApiV2 {

// Folds the writes of one step into one transaction of the container's database, which every
// storage on the core's thread shares: those of the send and receive service and those of the
// models its signals reach on the same thread. One commit, and its syncs, stands for what would
// have been a commit per write, and a kill before it undoes the step whole, never half of it.
// When a transaction is open already (a message pack, a caller's own) the writes join it and
// nothing is committed here. A null storage batches nothing.
// Storage's thread (CoreExecutionThread).
class StorageBatch
{
public:
    // Deferred: the step's writes are made again should a kill take them back, so their commit
    // may wait for the next transaction to take them in (AbstractLocalStorage::deferCommitTransaction).
    enum class Commit { AtEnd, Deferred };

    explicit StorageBatch(AbstractLocalStorage *storage, Commit commit = Commit::AtEnd);
    ~StorageBatch();

    StorageBatch(const StorageBatch &) = delete;
    StorageBatch &operator=(const StorageBatch &) = delete;

    // Whether this batch's end commits the writes; false when they join a transaction open
    // already, which commits them whenever its owner ends it.
    bool commitsAtEnd() const { return open_; }

    // A deferred batch that expects more of its kind shortly (AbstractLocalStorage::Deferral::
    // MoreFollow): its writes wait for those, not for a window counted from the first of them.
    void expectMore(bool more) { moreFollow_ = more; }

private:
    AbstractLocalStorage *storage_ = nullptr;
    bool open_ = false;
    Commit commit_ = Commit::AtEnd;
    bool moreFollow_ = false;
};

} // namespace CoreApi::ApiV2
