#pragma once

#include "core/components/corecomponent.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace CoreApi {

// What a link handed to the core gave: 0, nothing (the body is then an empty JSON object).
enum class DispatchUrlResult : qint32 {
    NoResult = 0,
};

// The core's entry for links that reach the application from outside, handed over as text; each
// is answered through its continuation with a result and a JSON body.
//
// Lives on the core execution thread: dispatchUrl runs there (the application queues it);
// getExternalAuthUrl may be called on any thread.
class InternalUrlDispatcherGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using DispatchUrlDelegate = Delegate<CoreApi::DispatchUrlResult, const QByteArray &>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate and the result under the names the slot spells them with.
    static void registerMetaTypes();

    virtual QString getExternalAuthUrl() = 0;

public slots:
    virtual void dispatchUrl(const QString &url, DispatchUrlDelegate delegate) = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::DispatchUrlResult)
Q_DECLARE_METATYPE(CoreApi::InternalUrlDispatcherGeneratedInterface::DispatchUrlDelegate)
