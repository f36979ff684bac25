#include "core/core.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/utils/async_utils.h"
#include "core_container_steps.h"
#include "fake_platform.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QtTest>

using CoreApi::Core;

class TstCoreContactsModel : public QObject
{
    Q_OBJECT

private slots:
    void theCoreBringsUpTheContactsModelWithTheContainer()
    {
        QTemporaryDir dir;
        const auto core = std::make_shared<Core>(std::make_shared<FakePlatform>(dir.path()), QString(), 5000);
        const auto model = std::dynamic_pointer_cast<ContactsModel>(core->member(QStringLiteral("contactsModel_")));
        QVERIFY(model);
        QCOMPARE(model->thread(), core->cryptoContainer()->thread());
        QCOMPARE(model->objectName(), QStringLiteral("_contactsModel"));

        core->startCore();
        QCOMPARE(createClosedContainer(*core), int(CoreApi::Created));
        QVERIFY(!model->isInitialized());
        QCOMPARE(openContainer(*core), int(CoreApi::Ok));
        QVERIFY(model->isInitialized());
        // From the application's thread, as the contacts API will call it.
        qint64 id = 0;
        QCOMPARE(model->addNewContact({{CoreApi::CredentialType::Username, QStringLiteral("alice")}}, id),
                 ContactsModelInterface::AddResult::Added);

        core->stopCore(CoreApi::OpResultDelegate());
        QVERIFY(!model->isInitialized());

        // The next start finds the contact in the container.
        core->startCore();
        QCOMPARE(openContainer(*core), int(CoreApi::Ok));
        QVERIFY(model->isInitialized());
        qint64 found = 0;
        postSyncCall(model.get(), [&] { found = model->getId(ContactsModel::makeLoginHash(QStringLiteral("alice"))); });
        QCOMPARE(found, id);
        core->stopCore(CoreApi::OpResultDelegate());
    }
};

ZORBEL_TEST(TstCoreContactsModel)
#include "tst_core_contacts_model.moc"
