#pragma once

#include "core/components/corecomponent.h"
#include "core/utils/delegate.h"

#include <QString>

namespace CoreApi {

// The public API of the settings kept in the container, addressed by section and key, as strings.
//
// Lives on the core execution thread; the slots run there (the application queues them) and answer
// their delegate once, before they return.
class SettingsEncryptedGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using SettingsEncryptedGetValueDelegate = Delegate<QString const &>;
    using SettingsEncryptedSetValueDelegate = Delegate<bool>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate types under the names the slots spell them with.
    static void registerMetaTypes();

public slots:
    // Answers the stored value as a string; "" when there is none.
    virtual void get(const QString &section, const QString &key, SettingsEncryptedGetValueDelegate delegate) = 0;
    // Answers whether the value was stored.
    virtual void set(const QString &section, const QString &key, const QString &value,
                     SettingsEncryptedSetValueDelegate delegate)
        = 0;
};

} // namespace CoreApi
