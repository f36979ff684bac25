#pragma once

// The world of one sign-up task: the fake connection (initialized, on its own thread), a real
// account storage in a fresh container, and a clock the test moves.

#include "../storages/container_database_fixture.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/async_utils.h"
#include "core/utils/clock.h"
#include "fake_frontend_connection.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <memory>

// Starts at the real time, whole seconds, since the storages compare some dates with the real clock.
class ManualClock : public zorbel::Clock
{
public:
    ManualClock() : now_(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC)) { }

    QDateTime currentDateTimeUtc() const override
    {
        QMutexLocker locker(&lock_);
        return now_;
    }

    void advanceSecs(qint64 seconds)
    {
        QMutexLocker locker(&lock_);
        now_ = now_.addSecs(seconds);
    }

private:
    mutable QMutex lock_;
    QDateTime now_;
};

// Like the sign-in tasks' world, without their CA (the sign-ups issue nothing) and with the clock.
class SignUpTaskFixture
{
public:
    SignUpTaskFixture()
        : fake(std::make_shared<FakeFrontendConnection>())
        , settings(std::make_shared<LocalSettingsStorage>(nullptr, container.database()))
        , storage(std::make_shared<LocalAccountStorage>(nullptr, container.database(), settings))
        , clock(std::make_shared<ManualClock>())
    {
        ready_ = fake->setInitialized(true) && storage->initialize() && settings->initialize();
    }

    bool isReady() const { return ready_; }

    // The requests made so far, once the posted ones have reached the fake.
    QStringList postedCalls() const
    {
        flush();
        return fake->callNames();
    }

    QVariantList lastCall(const QString &name) const
    {
        flush();
        return fake->lastCall(name);
    }

    quint64 lastOpaque(const QString &name) const { return lastCall(name).value(0).value<quint64>(); }

    int callCount(const QString &name) const
    {
        flush();
        return fake->callCount(name);
    }

    // Forgets the requests made so far, the posted ones included.
    void clearCalls()
    {
        flush();
        fake->clearCalls();
    }

    // The connection falls or comes up, as its listeners hear it.
    void moveTo(FrontendConnectionInterface::ConnectionState state) { fake->setConnectionState(state, true); }

    ContainerDatabaseFixture container;
    std::shared_ptr<FakeFrontendConnection> fake;
    std::shared_ptr<LocalSettingsStorage> settings;
    std::shared_ptr<LocalAccountStorage> storage;
    std::shared_ptr<ManualClock> clock;

private:
    void flush() const
    {
        postSyncCall(fake.get(), [] {});
    }

    bool ready_ = false;
};
