#pragma once

// A real core, signed up to the stateful test service, with its contacts controller and model:
//
//   ContactsWorld world;
//   QVERIFY2(world.start(peer_, "alice"), qPrintable(world.error));   container open, signed in
//   world.onCore([&] { id = world.controller->addNewContact(...); });   on the core's thread, waited for
//   world.addUser(peer_, "bob", "Bob")                                   another user of the service
//   ContactsSignals events(*world.controller);                           every callback, in order
//
// The helper's own calls are for the test's thread; the core's objects are reached through onCore.

#include "fake_platform.h"
#include "test_peer.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/container_manager.h"
#include "core/controllers/contacts_controller.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/utils/async_utils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <functional>
#include <memory>

class ContactsWorld
{
public:
    static constexpr int kWaitMs = 20000;

    ~ContactsWorld() { stop(); }

    // The test service must already be in its stateful mode.
    bool start(zorbel::test::TestPeer &peer, const QString &login)
    {
        Q_UNUSED(peer)
        login_ = login;
        core = std::make_shared<CoreApi::Core>(std::make_shared<FakePlatform>(dir_.path()), QString(), kWaitMs);
        core->startCore();
        if (!core->isCoreStarted())
            return fail(QStringLiteral("the core did not start"));
        const auto manager = std::static_pointer_cast<CoreApi::ContainerManager>(core->getContainerManager());
        int opened = -1;
        QSemaphore answered;
        postSyncCall(manager.get(), [&] {
            manager->createContainer(CoreApi::Core::defaultContainerPassword(), 1 << 20,
                                     CoreApi::CreateContainerDelegate::direct([&](CoreApi::ContainerCreationResult r) {
                                         opened = r;
                                         answered.release();
                                     }),
                                     CoreApi::ContainerProgressDelegate());
        });
        if (!answered.tryAcquire(1, kWaitMs) || opened != CoreApi::Created)
            return fail(QStringLiteral("the container was not made: %1").arg(opened));
        // Opened as the application opens it, which brings up the services that need it.
        postSyncCall(core->cryptoContainer().get(), [&] { core->cryptoContainer()->closeDB(); });
        postSyncCall(manager.get(), [&] {
            manager->openContainer(CoreApi::Core::defaultContainerPassword(),
                                   CoreApi::OpenContainerDelegate::direct([&](CoreApi::OpenContainerResult r) {
                                       opened = r;
                                       answered.release();
                                   }));
        });
        if (!answered.tryAcquire(1, kWaitMs) || opened != CoreApi::Ok)
            return fail(QStringLiteral("the container did not open: %1").arg(opened));
        model = std::dynamic_pointer_cast<ContactsModel>(core->member(QStringLiteral("contactsModel_")));
        controller = std::dynamic_pointer_cast<CoreApi::ContactsController>(core->createContactsManager());
        accounts = std::dynamic_pointer_cast<AccountsModel>(core->member(QStringLiteral("accountsModel_")));
        if (!model || !controller || !accounts || !waitUntil([&] { return controller->isInitialized(); }))
            return fail(QStringLiteral("the contacts controller did not come up"));
        return signUp();
    }

    void stop()
    {
        if (core)
            core->stopCore(CoreApi::OpResultDelegate());
        controller.reset();
        model.reset();
        accounts.reset();
        core.reset();
    }

    // Runs the function on the core's thread and returns once it has run.
    void onCore(std::function<void()> function) const { postSyncCall(controller.get(), std::move(function)); }

    // Another user of the service, with a published card of that name; its login hash.
    static QByteArray addUser(zorbel::test::TestPeer &peer, const QString &login, const QString &name)
    {
        zorbel::vcard::VCard card;
        card.name = name;
        card.credentials.append({login, QByteArray(), 0});
        const QJsonObject done = peer.command({{QStringLiteral("op"), QStringLiteral("user")},
                                               {QStringLiteral("login"), login},
                                               {QStringLiteral("vcard"), QString::fromLatin1(zorbel::vcard::pack(card).toHex())}});
        return QByteArray::fromHex(done.value(QStringLiteral("user_hash")).toString().toLatin1());
    }

    // Polls the condition on the core's thread until it holds, running the test thread's events
    // between tries; false when it did not hold in time.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kWaitMs) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            bool holds = false;
            postSyncCall(core->cryptoContainer().get(), [&] { holds = condition(); });
            if (holds)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::yieldCurrentThread();
        }
        return false;
    }

    QString login() const { return login_; }
    qint64 myId() const
    {
        qint64 id = 0;
        onCore([&] { id = controller->getMyContactId(); });
        return id;
    }

    std::shared_ptr<CoreApi::Core> core;
    std::shared_ptr<CoreApi::ContactsController> controller;
    std::shared_ptr<ContactsModel> model;
    std::shared_ptr<AccountsModel> accounts;
    QString error;

private:
    bool fail(const QString &text)
    {
        error = text;
        return false;
    }

    bool signUp()
    {
        qint64 selfId = 0;
        onCore([&] { model->addNewContact({{CoreApi::CredentialType::Username, login_}}, true, selfId); });
        if (selfId == 0)
            return fail(QStringLiteral("no contact for the own login"));
        const QByteArray unique = dir_.path().toUtf8();
        const QByteArray digest = QCryptographicHash::hash(unique, QCryptographicHash::Sha256);
        const CoreApi::DeviceIdent device {qFromBigEndian<qint64>(digest.constData()) & 0x7FFFFFFFFFFFFFFFLL,
                                           QStringLiteral("tests ") + login_, unique};
        QSemaphore signedIn;
        int result = -1;
        const auto connection = QObject::connect(accounts.get(), &AccountsModelInterface::callbackSignInResult,
                                                 accounts.get(), [&](CoreApi::SignInResult answer) {
                                                     result = int(answer);
                                                     signedIn.release();
                                                 }, Qt::DirectConnection);
        const QString login = login_;
        postCall(accounts.get(), [accounts = accounts, selfId, login, device] {
            accounts->requestNewAccountWithLoginWithoutCaptcha(selfId, login, QStringLiteral("password-") + login,
                                                              device);
        });
        const bool answeredInTime = waitForSemaphore(signedIn);
        QObject::disconnect(connection);
        if (!answeredInTime || result != int(CoreApi::SignInResult::Ok))
            return fail(QStringLiteral("the sign-up did not sign in: %1").arg(result));
        return true;
    }

    // The test thread keeps its events running while it waits, so the service's pipe is read.
    static bool waitForSemaphore(QSemaphore &semaphore)
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!semaphore.tryAcquire(1, 20)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

    QTemporaryDir dir_;
    QString login_;
};

// Every callback of the contacts controller, in the order it was emitted, recorded on the core's
// thread; read it from the test's thread after an onCore call.
class ContactsSignals
{
public:
    struct Emission
    {
        QString name;
        qint64 id = 0;
        int value = -1;

        bool operator==(const Emission &other) const
        {
            return name == other.name && id == other.id && value == other.value;
        }
    };

    explicit ContactsSignals(CoreApi::ContactsController &controller)
    {
        using C = CoreApi::ContactsController;
        auto *target = &controller;
        bank_ += QObject::connect(target, &C::callbackContactAdded, target,
                                  [this](qlonglong id) { record({QStringLiteral("added"), id, -1}); }, Qt::DirectConnection);
        bank_ += QObject::connect(target, &C::callbackContactRemoved, target,
                                  [this](qlonglong id) { record({QStringLiteral("removed"), id, -1}); }, Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackContactChanged, target,
            [this](qlonglong id, CoreApi::ContactChangedField field) { record({QStringLiteral("changed"), id, int(field)}); },
            Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackContactSearchResult, target,
            [this](qlonglong id, CoreApi::SearchContactResult result) { record({QStringLiteral("search"), id, int(result)}); },
            Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackBlockedContactsListResult, target,
            [this](const QList<qint64> &ids) { record({QStringLiteral("blocked list"), ids.size(), -1}); },
            Qt::DirectConnection);
    }

    QList<Emission> taken()
    {
        QMutexLocker locker(&mutex_);
        return std::exchange(emissions_, {});
    }
    QList<Emission> named(const QString &name)
    {
        QList<Emission> result;
        QMutexLocker locker(&mutex_);
        for (const Emission &emission : qAsConst(emissions_)) {
            if (emission.name == name)
                result.append(emission);
        }
        return result;
    }

private:
    void record(const Emission &emission)
    {
        QMutexLocker locker(&mutex_);
        emissions_.append(emission);
    }

    QMutex mutex_;
    QList<Emission> emissions_;
    ConnectionsBank bank_;
};

inline char *toString(const ContactsSignals::Emission &emission)
{
    return qstrdup(QStringLiteral("%1(%2, %3)").arg(emission.name).arg(emission.id).arg(emission.value).toUtf8().constData());
}
