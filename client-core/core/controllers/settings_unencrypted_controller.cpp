/*
 * Reads and writes string settings in the shared settings table on the thread it is given,
 * answering through the caller's delegate; get and set use the table without a null test and so
 * rely on doInitialize having checked it first.
 */
#include "core/controllers/settings_unencrypted_controller.h"

#include "core/utils/corethread.h"
#include "core/utils/settings/settings.h"

#include <QVariant>

SettingsUnencryptedController::SettingsUnencryptedController(const std::shared_ptr<CoreThread> &thread,
                                                             std::shared_ptr<zorbel::settings::Settings> settings)
    : SettingsUnencryptedGeneratedInterface(true), settings_(std::move(settings))
{
    registerMetaTypes();
    // Without a thread the object stays on the one that built it.
    if (thread)
        moveToThread(thread.get());
}

bool SettingsUnencryptedController::doInitialize()
{
    return dependenciesReady(settings_) && SettingsUnencryptedGeneratedInterface::doInitialize();
}

void SettingsUnencryptedController::set(const QString &key, const QString &value,
                                        SettingsUnencryptedSetValueDelegate delegate)
{
    // The caller learns of a failed write, which the table reports.
    delegate.callOnce(settings_->setVariant(key, QVariant(value)));
}

void SettingsUnencryptedController::get(const QString &key, SettingsUnencryptedGetValueDelegate delegate)
{
    QVariant value;
    settings_->getVariant(key, &value);
    // A value still invalid after the lookup is answered as a null QString.
    delegate.callOnce(value.isValid() ? value.toString() : QString());
}

#include "moc_settings_unencrypted_controller.cpp"
