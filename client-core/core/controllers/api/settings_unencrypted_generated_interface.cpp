/*
 * Registers the set and get delegates with Qt once per process, whichever thread asks first, so
 * that queued calls can carry them.
 */
#include "core/controllers/api/settings_unencrypted_generated_interface.h"

#include <mutex>

namespace CoreApi {

void SettingsUnencryptedGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using I = SettingsUnencryptedGeneratedInterface;
        // The text must match the slot's spelling of the parameter.
        qRegisterMetaType<I::SettingsUnencryptedSetValueDelegate>("SettingsUnencryptedSetValueDelegate");
        qRegisterMetaType<I::SettingsUnencryptedGetValueDelegate>("SettingsUnencryptedGetValueDelegate");
    });
}

} // namespace CoreApi

#include "moc_settings_unencrypted_generated_interface.cpp"
