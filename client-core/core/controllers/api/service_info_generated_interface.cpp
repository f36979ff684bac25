/*
 * Registers, once per process, the delegates and enums that Qt must find by name to copy them into
 * queued calls and signals.
 */
#include "core/controllers/api/service_info_generated_interface.h"

#include <mutex>

namespace CoreApi {

void ServiceInfoGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using I = ServiceInfoGeneratedInterface;
        qRegisterMetaType<I::DidEnterBackgroundResultDelegate>("DidEnterBackgroundResultDelegate");
        // Both delegates are Delegate<bool>, so this adds a second name for one type; each slot's
        // own spelling must be found.
        qRegisterMetaType<I::DidEnterForegroundResultDelegate>("DidEnterForegroundResultDelegate");
        qRegisterMetaType<CoreApi::OnlineStatus>("CoreApi::OnlineStatus");
        qRegisterMetaType<CoreApi::PushTokenType>("CoreApi::PushTokenType");
        qRegisterMetaType<CoreApi::AnalyticsEventType>("CoreApi::AnalyticsEventType");
        qRegisterMetaType<CoreApi::ReauthorizeReason>("CoreApi::ReauthorizeReason");
    });
}

} // namespace CoreApi

#include "moc_service_info_generated_interface.cpp"
