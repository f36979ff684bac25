/*
 * Answers whether a contact is known by one lookup in the unencrypted contacts storage and hands
 * the result to the caller's delegate; the lookup makes no null test and relies on doInitialize
 * having checked the storage.
 */
#include "core/controllers/unencrypted_contacts_controller.h"

#include "core/storages/local_contacts_unencrypted_storage_interface.h"
#include "core/utils/corethread.h"

namespace zorbel {

UnencryptedContactsController::UnencryptedContactsController(
    const std::shared_ptr<CoreThread> &thread, std::shared_ptr<LocalContactsUnencryptedStorageInterface> storage)
    : UnencryptedContactsStorageGeneratedInterface(true), storage_(std::move(storage))
{
    registerMetaTypes();
    if (thread)
        moveToThread(thread.get());
}

bool UnencryptedContactsController::doInitialize()
{
    return dependenciesReady(storage_) && UnencryptedContactsStorageGeneratedInterface::doInitialize();
}

void UnencryptedContactsController::contactExists(const QByteArray &contact, ContactExists delegate)
{
    delegate.callOnce(storage_->lookupContact(contact));
}

} // namespace zorbel

#include "moc_unencrypted_contacts_controller.cpp"
