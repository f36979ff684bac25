/*
 * Registers the one delegate type that contactExists takes, once per process, so that a queued
 * call can carry it.
 */
#include "core/controllers/api/unencrypted_contacts_generated_interface.h"

#include <mutex>

namespace CoreApi {

void UnencryptedContactsStorageGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { qRegisterMetaType<ContactExists>("ContactExists"); });
}

} // namespace CoreApi

#include "moc_unencrypted_contacts_generated_interface.cpp"
