#pragma once

#include "accounts_test_support.h"

#include "core/controllers/import_account_data_controller.h"
#include "core/storages/local_settings_storage.h"

#include <QList>
#include <QObject>

// What the import's tests share: the fixture's importer and the states it reports. Test thread only.
namespace zorbel::test::import {

// The states an importer reported, as the test's thread receives them.
class StateLog : public QObject
{
public:
    explicit StateLog(CoreApi::ImportAccountDataManagerGeneratedInterface *importer)
    {
        connect(importer, &CoreApi::ImportAccountDataManagerGeneratedInterface::callbackStateChanged, this,
                [this](CoreApi::ImportAccountDataState state) { states.append(state); });
    }
    bool waitFor(CoreApi::ImportAccountDataState state, int timeoutMs = accounts::kAnswerMs)
    {
        return QTest::qWaitFor([&] { return !states.isEmpty() && states.last() == state; }, timeoutMs);
    }

    // The states for a failure message.
    QString text() const
    {
        QString out;
        QDebug(&out) << states;
        return out;
    }

    QList<CoreApi::ImportAccountDataState> states;
};

// Whether the process's core has an account already: the import's classes each start from none.
inline bool hasAccount(const accounts::AccountsCore &core)
{
    bool registered = true;
    core.onCore([&] { registered = core.accounts()->isRegistered(); });
    return registered;
}

// In a test class's initTestCase: the process's core brought up, or the class skipped when that
// core has an account already.
#define ZORBEL_IMPORT_BRING_UP_WITHOUT_ACCOUNT(core)                                                                   \
    do {                                                                                                               \
        QVERIFY2((core).bringUp(), qPrintable(zorbel::test::ServiceCoreFixture::failure()));                           \
        if (zorbel::test::import::hasAccount(core))                                                                    \
            QSKIP("needs the process's core without an account: run the class on its own, as CTest does");             \
    } while (false)

// The importer's marks in the encrypted settings, read on the core's thread.
inline bool importMark(const accounts::AccountsCore &core, const QString &key)
{
    bool value = false;
    core.onCore([&] {
        value = core.fixture()
                    .core()
                    ->storages()
                    .settings->getValue(CoreApi::ImportAccountDataController::kSettingsSection, key)
                    .toBool();
    });
    return value;
}

inline bool importingFlag(const accounts::AccountsCore &core)
{
    bool value = false;
    core.onCore([&] { value = core.fixture().core()->stateDispatcher()->getCurrentState()->isImportingAccountData(); });
    return value;
}

} // namespace zorbel::test::import
