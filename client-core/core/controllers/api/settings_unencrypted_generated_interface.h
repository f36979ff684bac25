#pragma once

#include "core/components/corecomponent.h"
#include "core/utils/delegate.h"

#include <QString>

namespace CoreApi {

// The public API of the settings kept outside the container, addressed by key, as strings; they
// are there before the container is open.
//
// Lives on the core execution thread; the slots run there (the application queues them) and answer
// their delegate once, before they return.
class SettingsUnencryptedGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using SettingsUnencryptedSetValueDelegate = Delegate<bool>;
    using SettingsUnencryptedGetValueDelegate = Delegate<QString const &>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate types under the names the slots spell them with.
    static void registerMetaTypes();

public slots:
    // Answers whether the value was stored.
    virtual void set(const QString &key, const QString &value, SettingsUnencryptedSetValueDelegate delegate) = 0;
    // Answers the stored value as a string; "" when there is none.
    virtual void get(const QString &key, SettingsUnencryptedGetValueDelegate delegate) = 0;
};

} // namespace CoreApi
