#pragma once

#include "service_core_fixture.h"

#include "core/controllers/accounts_controller.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher.h"
#include "core/utils/delegate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

// What the accounts controller's tests share: the fixture's core with its controller and models, and the answers of a
// caller's delegate. Test thread only, except where said.
namespace zorbel::test::accounts {

// A wait for the core and the service, long enough for a loaded machine.
constexpr int kAnswerMs = 30000;

// The answers one caller's delegate gets: posted to the test's thread, or given inside the call on the core's thread
// when direct (the test reads them once its call returned).
template<typename... Args> class Answers : public QObject
{
public:
    using Values = std::tuple<std::decay_t<Args>...>;

    Delegate<Args...> posted()
    {
        return Delegate<Args...>(this, [this](Args... args) { values.append(Values(args...)); });
    }
    Delegate<Args...> direct()
    {
        return Delegate<Args...>::direct([this](Args... args) { values.append(Values(args...)); });
    }
    bool waitFor(int count = 1, int timeoutMs = kAnswerMs)
    {
        return QTest::qWaitFor([&] { return values.size() >= count; }, timeoutMs);
    }

    QList<Values> values;
};

// The fixture's core as the accounts tests reach it.
class AccountsCore
{
public:
    // False (the fixture's failure said by QVERIFY2 at the caller) when the core did not come up.
    bool bringUp()
    {
        fixture_ = ServiceCoreFixture::instance();
        if (!fixture_)
            return false;
        controller_ = std::dynamic_pointer_cast<CoreApi::AccountsController>(fixture_->core()->createAccountManager());
        accounts_ = fixture_->member<AccountsModel>("accountsModel_");
        contacts_ = fixture_->member<ContactsModel>("contactsModel_");
        return controller_ && accounts_ && contacts_;
    }

    ServiceCoreFixture &fixture() const { return *fixture_; }
    E2eService &service() const { return fixture_->service(); }
    const std::shared_ptr<CoreApi::AccountsController> &controller() const { return controller_; }
    const std::shared_ptr<AccountsModel> &accounts() const { return accounts_; }
    const std::shared_ptr<ContactsModel> &contacts() const { return contacts_; }

    // Runs the function on the core's thread (where the controller and the models live) and waits.
    void onCore(const std::function<void()> &function) const { fixture_->onCoreThread(function); }

    bool online() const
    {
        bool value = false;
        onCore([&] { value = fixture_->core()->stateDispatcher()->getCurrentState()->isOnlineState(); });
        return value;
    }
    bool waitOnline(bool wanted, int timeoutMs = kAnswerMs) const
    {
        return QTest::qWaitFor([&] { return online() == wanted; }, timeoutMs);
    }

    bool accountFlag(const QString &key) const
    {
        bool value = false;
        onCore([&] { value = controller_->getValue(key).toBool(); });
        return value;
    }
    void setAccountFlag(const QString &key, bool value) const
    {
        onCore([&] { controller_->setValue(key, value); });
    }

    // The stateful service's user of that credential (lower-cased), empty when it has none.
    QJsonObject serviceUser(const QString &credential) const
    {
        const QJsonArray users = service()
                                     .command({{QStringLiteral("op"), QStringLiteral("accounts_state")}})
                                     .value(QStringLiteral("users"))
                                     .toArray();
        for (const QJsonValue &user : users) {
            if (user.toObject().value(QStringLiteral("credential")).toString() == credential.toLower())
                return user.toObject();
        }
        return {};
    }

private:
    ServiceCoreFixture *fixture_ = nullptr;
    std::shared_ptr<CoreApi::AccountsController> controller_;
    std::shared_ptr<AccountsModel> accounts_;
    std::shared_ptr<ContactsModel> contacts_;
};

} // namespace zorbel::test::accounts
