#include "short_import_wait.h"

#include "core/controllers/import_account_data_controller.h"

bool shortenImportMessageWait(const std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> &importer,
                              int milliseconds)
{
    const auto controller = std::dynamic_pointer_cast<CoreApi::ImportAccountDataController>(importer);
    if (!controller)
        return false;
    // Set at once from this thread: a call queued to the importer would be dropped while it is
    // not initialized, as between a sign-out and the next sign-in.
    controller->setMessageWatchdogInterval(milliseconds);
    return true;
}
