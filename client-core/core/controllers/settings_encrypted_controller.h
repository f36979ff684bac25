#pragma once

#include "core/controllers/api/settings_encrypted_generated_interface.h"

#include <memory>

class CoreThread;
class LocalSettingsStorageInterface;

// The encrypted settings area over the container's settings storage; up once the container is open.
//
// Lives on the core execution thread; every operation runs there.
class SettingsEncryptedController : public CoreApi::SettingsEncryptedGeneratedInterface
{
    Q_OBJECT
public:
    SettingsEncryptedController(const std::shared_ptr<CoreThread> &thread,
                                std::shared_ptr<LocalSettingsStorageInterface> storage);

public slots:
    void get(const QString &section, const QString &key, SettingsEncryptedGetValueDelegate delegate) override;
    void set(const QString &section, const QString &key, const QString &value,
             SettingsEncryptedSetValueDelegate delegate) override;

protected:
    bool doInitialize() override;

private:
    const std::shared_ptr<LocalSettingsStorageInterface> storage_;
};
