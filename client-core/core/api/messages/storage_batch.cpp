#include "core/api/messages/storage_batch.h"

#include "core/storages/abstract_local_storage.h"

namespace CoreApi::ApiV2 {

StorageBatch::StorageBatch(AbstractLocalStorage *storage)
    : storage_(storage), open_(storage && storage->beginTransaction())
{ }

StorageBatch::~StorageBatch()
{
    // A commit that fails leaves the step undone, as a kill before it would: what the step was to
    // remove is still there and is done again.
    if (open_ && !storage_->commitTransaction())
        storage_->rollbackTransaction();
}

} // namespace CoreApi::ApiV2
