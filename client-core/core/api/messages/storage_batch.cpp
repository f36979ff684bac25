#include "core/api/messages/storage_batch.h"

#include "core/storages/abstract_local_storage.h"

namespace CoreApi::ApiV2 {

StorageBatch::StorageBatch(AbstractLocalStorage *storage, Commit commit)
    : storage_(storage), open_(storage && storage->beginTransaction()), commit_(commit)
{ }

StorageBatch::~StorageBatch()
{
    // A commit that fails leaves the step undone, as a kill before it would: what the step was to
    // remove is still there and is done again.
    if (!open_)
        return;
    const auto deferral
        = moreFollow_ ? AbstractLocalStorage::Deferral::MoreFollow : AbstractLocalStorage::Deferral::FromFirst;
    const bool kept
        = commit_ == Commit::Deferred ? storage_->deferCommitTransaction(deferral) : storage_->commitTransaction();
    if (!kept)
        storage_->rollbackTransaction();
}

} // namespace CoreApi::ApiV2
