#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/internal_url_dispatcher_generated_interface.h"

#include <QThread>

// The core's dispatcher of deep links: records each link with whether it came on the fake's thread,
// and answers what the test told, else as the core does for a link it does not handle (0 and an
// empty JSON object). Lives on the kit's worker thread.
class FakeUrlDispatcher : public CoreApi::InternalUrlDispatcherGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeUrlDispatcher() : CoreApi::InternalUrlDispatcherGeneratedInterface(false), FakeCoreObject(this)
    {
        registerMetaTypes();
    }

    QString getExternalAuthUrl() override { return {}; }

public slots:
    void dispatchUrl(const QString &url, DispatchUrlDelegate delegate) override
    {
        record(QStringLiteral("dispatchUrl"), {url, thread() == QThread::currentThread()}, respond(delegate),
               {QVariant::fromValue(CoreApi::DispatchUrlResult::NoResult), QByteArrayLiteral("{}")});
    }
};
