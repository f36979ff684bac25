#include "core/models/service_info/key_value_section_proxy.h"

#include "core/storages/local_settings_storage_interface.h"

KeyValueSectionProxy::KeyValueSectionProxy(std::shared_ptr<LocalSettingsStorageInterface> storage, QString section)
    : storage_(std::move(storage)), section_(std::move(section))
{ }

KeyValueSectionProxy::~KeyValueSectionProxy() = default;

bool KeyValueSectionProxy::storageUsable() const
{
    return storage_ && storage_->isInitialized();
}

QVariant KeyValueSectionProxy::getValue(const QString &key) const
{
    return storageUsable() ? storage_->getValue(section_, key) : QVariant();
}

bool KeyValueSectionProxy::setValue(const QString &key, const QVariant &value) const
{
    return storageUsable() && storage_->setValue(section_, key, value, false);
}
