#include "core/container_manager.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/accounts/accounts_model.h"
#include "core/storages/local_account_storage.h"
#include "core/utils/async_utils.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using CoreApi::Core;

class TstCoreAccountsModel : public QObject
{
    Q_OBJECT

private slots:
    void theCoreBringsUpTheAccountModelWithTheContainer()
    {
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        const auto model = std::dynamic_pointer_cast<AccountsModel>(core->member(QStringLiteral("accountsModel_")));
        QVERIFY(model);
        QCOMPARE(model->thread(), core->cryptoContainer()->thread());
        QSignalSpy states(model.get(), &AccountsModel::callbackCurrentAccountStateChanged);

        core->startCore();
        QCOMPARE(createClosedContainer(*core), int(CoreApi::Created));
        QVERIFY(!model->isInitialized());
        QCOMPARE(openContainer(*core), int(CoreApi::Ok));

        QVERIFY(model->isInitialized());
        QTRY_COMPARE(states.size(), 1);
        QCOMPARE(states.at(0).at(0).value<CoreApi::AccountStateResult>(),
                 CoreApi::AccountStateResult::NoAccountPresent);
        // The narrow view is the model itself, over the container's account storage.
        const auto internal = model->getInternalInterface();
        QCOMPARE(dynamic_cast<AccountsModel *>(internal.get()), model.get());
        bool present = true;
        postSyncCall(model.get(), [&] { present = internal->isPresent(); });
        QVERIFY(!present);

        core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!model->isInitialized());
    }
};

ZORBEL_TEST(TstCoreAccountsModel)
#include "tst_core_accounts_model.moc"
