#pragma once

#include "core/components/corecomponent.h"
#include "core/utils/delegate.h"

#include <QByteArray>

namespace CoreApi {

// The public API of the contact hashes kept outside the container: whether a hash is known, before
// the container is open.
//
// Lives on the core execution thread; the slot runs there (the application queues it) and answers
// its delegate once, before it returns.
class UnencryptedContactsStorageGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using ContactExists = Delegate<bool>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate type under the name the slot spells it with.
    static void registerMetaTypes();

public slots:
    // True when a row of exactly that hash exists, whatever its status; false when none does or
    // the lookup failed.
    virtual void contactExists(const QByteArray &contact, ContactExists delegate) = 0;
};

} // namespace CoreApi
