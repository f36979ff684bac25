#include "core/controllers/api/import_account_data_generated_interface.h"

#include <mutex>

namespace CoreApi {

void ImportAccountDataManagerGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { qRegisterMetaType<CoreApi::ImportAccountDataState>("CoreApi::ImportAccountDataState"); });
}

} // namespace CoreApi

#include "moc_import_account_data_generated_interface.cpp"
