/*
 * Writes one value through the fixture's storages, reopens them and reads the value back through
 * the new objects.
 */
#include "account_storages_fixture.h"
#include "test_registry.h"

#include <QtTest>

// Tests of restarts rely on the fixture reopening the very container the rows went into.
class TstAccountStoragesFixture : public QObject
{
    Q_OBJECT

private slots:
    void rowsSurviveAReopen()
    {
        AccountStoragesFixture storages;
        QVERIFY(storages.isReady());
        QVERIFY(storages.settings->setValue(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"), false));
        // Kept to show that the reopen makes a new settings object, so the value read below can't
        // come from the old one.
        const auto before = storages.settings;

        QVERIFY(storages.reopen());
        QVERIFY(storages.settings != before);
        QCOMPARE(storages.settings->getValue(QStringLiteral("s"), QStringLiteral("k")).toString(), QStringLiteral("v"));
        // The other storages must exist again too.
        QVERIFY(storages.account && storages.cachedRequests && storages.cachedCertificates && storages.chats);
    }
};

ZORBEL_TEST(TstAccountStoragesFixture)
#include "tst_account_storages_fixture.moc"
