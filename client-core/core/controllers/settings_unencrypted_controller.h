#pragma once

#include "core/controllers/api/settings_unencrypted_generated_interface.h"

#include <memory>

class CoreThread;

namespace zorbel::settings {
class Settings;
}

// The unencrypted settings area over the settings table; up before the container is open.
//
// Lives on the core execution thread; every operation runs there.
class SettingsUnencryptedController : public CoreApi::SettingsUnencryptedGeneratedInterface
{
    Q_OBJECT
public:
    SettingsUnencryptedController(const std::shared_ptr<CoreThread> &thread,
                                  std::shared_ptr<zorbel::settings::Settings> settings);

public slots:
    void set(const QString &key, const QString &value, SettingsUnencryptedSetValueDelegate delegate) override;
    void get(const QString &key, SettingsUnencryptedGetValueDelegate delegate) override;

protected:
    bool doInitialize() override;

private:
    const std::shared_ptr<zorbel::settings::Settings> settings_;
};
