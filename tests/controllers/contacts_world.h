#pragma once

// The process's core of the service fixture, signed up to the test service once, with its contacts
// controller and model:
//
//   ContactsWorld world;
//   QVERIFY2(world.start(), qPrintable(world.error));                  container open, signed in
//   world.onCore([&] { id = world.controller->addNewContact(...); });   on the core's thread, waited for
//   world.addUser("bob", "Bob")                                          another user of the service
//   ContactsSignals events(*world.controller);                           every callback, in order
//
// The helper's own calls are for the test's thread; the core's objects are reached through onCore.

#include "service_core_fixture.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/controllers/contacts_controller.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/async_utils.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QtEndian>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

class ContactsWorld
{
public:
    static constexpr int kWaitMs = 20000;

    // The login the core's account signs up with, the first time a test asks.
    static QString ownLogin() { return QStringLiteral("contacts.owner"); }

    bool start()
    {
        fixture_ = zorbel::test::ServiceCoreFixture::instance();
        if (!fixture_)
            return fail(zorbel::test::ServiceCoreFixture::failure());
        core = fixture_->core();
        model = fixture_->member<ContactsModel>("contactsModel_");
        accounts = fixture_->member<AccountsModel>("accountsModel_");
        controller = std::dynamic_pointer_cast<CoreApi::ContactsController>(core->createContactsManager());
        if (!model || !controller || !accounts)
            return fail(QStringLiteral("the core has no contacts controller"));
        if (!waitUntil([&] { return controller->isInitialized(); }))
            return fail(QStringLiteral("the contacts controller did not come up"));
        bool present = false;
        onCore([&] { present = accounts->getInternalInterface()->isPresent(); });
        return present || signUp();
    }

    void stop()
    {
        controller.reset();
        model.reset();
        accounts.reset();
        core.reset();
    }

    // The core's service of that member name, as T; empty when it is not a T.
    template<typename T> std::shared_ptr<T> member(const char *name) const { return fixture_->member<T>(name); }

    // Runs the function on the core's thread and returns once it has run.
    void onCore(std::function<void()> function) const { fixture_->onCoreThread(function); }

    // One command to the test service and its answer, empty when it refused.
    QJsonObject command(const QJsonObject &command) const { return fixture_->service().command(command); }

    // Another user of the service, with a published card of that name; its login hash.
    QByteArray addUser(const QString &login, const QString &name) const
    {
        zorbel::vcard::VCard card;
        card.name = name;
        card.credentials.append({login, QByteArray(), 0});
        const QJsonObject done
            = command({{QStringLiteral("op"), QStringLiteral("user")},
                       {QStringLiteral("login"), login},
                       {QStringLiteral("vcard"), QString::fromLatin1(zorbel::vcard::pack(card).toHex())}});
        return QByteArray::fromHex(done.value(QStringLiteral("user_hash")).toString().toLatin1());
    }

    // The service swallows the next request of that code: it is never answered.
    bool silenceNext(int code) const
    {
        return !command({{QStringLiteral("op"), QStringLiteral("on")},
                         {QStringLiteral("code"), code},
                         {QStringLiteral("times"), 1}})
                    .isEmpty();
    }

    // Polls the condition on the core's thread until it holds, running the test thread's events
    // between tries; false when it did not hold in time.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kWaitMs) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            bool holds = false;
            onCore([&] { holds = condition(); });
            if (holds)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::yieldCurrentThread();
        }
        return false;
    }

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

    // As the application signs a new user up: the account is the contact of its own login.
    bool signUp()
    {
        const QString login = ownLogin();
        qint64 selfId = 0;
        onCore([&] { model->addNewContact({{CoreApi::CredentialType::Username, login}}, true, selfId); });
        if (selfId == 0)
            return fail(QStringLiteral("no contact for the own login"));
        const QByteArray unique = fixture_->profile().toUtf8();
        const QByteArray digest = QCryptographicHash::hash(unique, QCryptographicHash::Sha256);
        const CoreApi::DeviceIdent device {qFromBigEndian<qint64>(digest.constData()) & 0x7FFFFFFFFFFFFFFFLL,
                                           QStringLiteral("tests ") + login, unique};
        QSemaphore signedIn;
        QAtomicInt result(-1);
        const auto connection = QObject::connect(
            accounts.get(), &AccountsModelInterface::callbackSignInResult, accounts.get(),
            [&](CoreApi::SignInResult answer) {
                result.storeRelease(int(answer));
                signedIn.release();
            },
            Qt::DirectConnection);
        postCall(accounts.get(), [accounts = accounts, selfId, login, device] {
            accounts->requestNewAccountWithLoginWithoutCaptcha(selfId, login, QStringLiteral("password-") + login,
                                                               device);
        });
        QDeadlineTimer deadline(kWaitMs);
        bool answered = false;
        while (!(answered = signedIn.tryAcquire(1, 20)) && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QObject::disconnect(connection);
        if (!answered || result.loadAcquire() != int(CoreApi::SignInResult::Ok))
            return fail(QStringLiteral("the sign-up did not sign in: %1").arg(result.loadAcquire()));
        return true;
    }

    zorbel::test::ServiceCoreFixture *fixture_ = nullptr;
};

// The base of a test class over the world: the world comes up before the class's first test and
// is let go after its last; a class with more to do at its start calls startWorld() first.
class ContactsWorldTest : public QObject
{
    Q_OBJECT

protected:
    void startWorld() { QVERIFY2(world_.start(), qPrintable(world_.error)); }

    ContactsWorld world_;

    // Protected, so that the test runner calls them around the class without taking them for tests.
protected slots:
    void initTestCase() { startWorld(); }
    void cleanupTestCase() { world_.stop(); }
};

// What a continuation was answered, in order, one entry per answer. The continuation keeps the
// entries alive, so one that is answered after its test has ended harms nobody.
template<typename Entry> class Answers
{
public:
    // A continuation answered on the answering thread; make turns its arguments into an entry.
    template<typename... Args, typename Make> Delegate<Args...> delegate(Make make) const
    {
        const std::shared_ptr<State> state = state_;
        return Delegate<Args...>::direct([state, make](Args... args) {
            QMutexLocker locker(&state->mutex);
            state->entries.append(make(args...));
        });
    }
    QList<Entry> taken() const
    {
        QMutexLocker locker(&state_->mutex);
        return state_->entries;
    }
    int count() const { return taken().size(); }

private:
    struct State
    {
        QMutex mutex;
        QList<Entry> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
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
        bank_ += QObject::connect(
            target, &C::callbackContactAdded, target,
            [this](qlonglong id) {
                record({QStringLiteral("added"), id, -1});
            },
            Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackContactRemoved, target,
            [this](qlonglong id) {
                record({QStringLiteral("removed"), id, -1});
            },
            Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackContactChanged, target,
            [this](qlonglong id, CoreApi::ContactChangedField field) {
                record({QStringLiteral("changed"), id, int(field)});
            },
            Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackContactSearchResult, target,
            [this](qlonglong id, CoreApi::SearchContactResult result) {
                record({QStringLiteral("search"), id, int(result)});
            },
            Qt::DirectConnection);
        bank_ += QObject::connect(
            target, &C::callbackBlockedContactsListResult, target,
            [this](const QList<qint64> &ids) {
                record({QStringLiteral("blocked list"), ids.size(), -1});
            },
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
    return qstrdup(
        QStringLiteral("%1(%2, %3)").arg(emission.name).arg(emission.id).arg(emission.value).toUtf8().constData());
}
