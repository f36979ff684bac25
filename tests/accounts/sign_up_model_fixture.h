#pragma once

// An account model over the fake connection and real storages in a fresh container, with the
// clock the test moves: for the model's sign-up, two-factor, ticket and password flows.

#include "core/models/accounts/accounts_model.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "fake_platform.h"
#include "sign_up_task_fixture.h"

#include <QSignalSpy>

#include <memory>

class SignUpModelFixture : public SignUpTaskFixture
{
public:
    SignUpModelFixture()
        : platform(std::make_shared<FakePlatform>(container.directory()))
        , certificates(std::make_shared<CoreApi::LocalCachedCertificatesStorage>(nullptr, container.database()))
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
    {
        ready_ = SignUpTaskFixture::isReady() && certificates->initialize() && dispatcher->initialize();
    }

    ~SignUpModelFixture()
    {
        if (model && model->isInitialized())
            model->deinitialize();
    }

    // A fixture whose model is up and whose start-up requests are forgotten, so that a test sees
    // only its own; null when it could not start.
    static std::unique_ptr<SignUpModelFixture> withStartedModel()
    {
        auto world = std::make_unique<SignUpModelFixture>();
        if (!world->isReady() || !world->startModel())
            return nullptr;
        world->clearCalls();
        return world;
    }

    // A model made and initialized over the storages as they are now, on the fake connection
    // unless given another; a second call is a restart.
    bool startModel(const std::shared_ptr<FrontendConnectionInterface> &connection = nullptr)
    {
        if (model && model->isInitialized())
            model->deinitialize();
        model = std::make_shared<AccountsModel>(nullptr, platform, storage, settings, connection ? connection : fake,
                                                certificates, nullptr, dispatcher, nullptr);
        model->setClock(clock);
        return model->initialize();
    }

    bool isReady() const { return ready_; }

    std::shared_ptr<FakePlatform> platform;
    std::shared_ptr<CoreApi::LocalCachedCertificatesStorage> certificates;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<AccountsModel> model;

private:
    bool ready_ = false;
};

// The first argument of each emission of a spied signal, as T.
template<typename T> QList<T> firstArguments(const QSignalSpy &spy)
{
    QList<T> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.value(0).value<T>());
    return values;
}
