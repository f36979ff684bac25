/*
 * Registers the get and set delegates with Qt once per process, so that queued calls to the slots
 * can carry them.
 */
#include "core/controllers/api/settings_encrypted_generated_interface.h"

#include <mutex>

namespace CoreApi {

void SettingsEncryptedGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using I = SettingsEncryptedGeneratedInterface;
        // The names stand unqualified, as in the slot declarations.
        qRegisterMetaType<I::SettingsEncryptedGetValueDelegate>("SettingsEncryptedGetValueDelegate");
        qRegisterMetaType<I::SettingsEncryptedSetValueDelegate>("SettingsEncryptedSetValueDelegate");
    });
}

} // namespace CoreApi

#include "moc_settings_encrypted_generated_interface.cpp"
