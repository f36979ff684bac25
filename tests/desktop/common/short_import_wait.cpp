#include "short_import_wait.h"

#include "core/controllers/import_account_data_controller.h"
#include "core/utils/async_utils.h"

#include <QMetaObject>
#include <QThread>

bool shortenImportMessageWait(const std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> &importer,
                              int milliseconds)
{
    const auto controller = std::dynamic_pointer_cast<CoreApi::ImportAccountDataController>(importer);
    if (!controller)
        return false;
    const auto set = [&] { controller->setMessageWatchdogInterval(milliseconds); };
    if (controller->thread() == QThread::currentThread()) {
        set();
        return true;
    }
    return invokeBlocking(controller.get(), set);
}
