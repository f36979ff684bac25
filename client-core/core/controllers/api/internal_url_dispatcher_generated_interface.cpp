/*
 * Makes the two types a queued dispatchUrl call carries known to Qt by name, once per process,
 * even when several threads ask together.
 */
#include "core/controllers/api/internal_url_dispatcher_generated_interface.h"

#include <mutex>

namespace CoreApi {

void InternalUrlDispatcherGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<DispatchUrlDelegate>("DispatchUrlDelegate");
        qRegisterMetaType<CoreApi::DispatchUrlResult>("CoreApi::DispatchUrlResult");
    });
}

} // namespace CoreApi

#include "moc_internal_url_dispatcher_generated_interface.cpp"
