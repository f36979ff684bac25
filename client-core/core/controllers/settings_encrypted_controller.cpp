#include "core/controllers/settings_encrypted_controller.h"

#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/corethread.h"

#include <QVariant>

SettingsEncryptedController::SettingsEncryptedController(const std::shared_ptr<CoreThread> &thread,
                                                         std::shared_ptr<LocalSettingsStorageInterface> storage)
    : SettingsEncryptedGeneratedInterface(true), storage_(std::move(storage))
{
    registerMetaTypes();
    if (thread)
        moveToThread(thread.get());
}

bool SettingsEncryptedController::doInitialize()
{
    return dependenciesReady(storage_) && SettingsEncryptedGeneratedInterface::doInitialize();
}

void SettingsEncryptedController::get(const QString &section, const QString &key,
                                      SettingsEncryptedGetValueDelegate delegate)
{
    delegate.callOnce(storage_->getValue(section, key).toString());
}

void SettingsEncryptedController::set(const QString &section, const QString &key, const QString &value,
                                      SettingsEncryptedSetValueDelegate delegate)
{
    delegate.callOnce(storage_->setValue(section, key, QVariant(value), false));
}

#include "moc_settings_encrypted_controller.cpp"
