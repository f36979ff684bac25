#include "test_registry.h"

#include "core/models/contacts/contactsmodel.h"
#include "core/models/contacts/salted_hash.h"

#include <QtTest>

// The expected values are Python's:
//   hashlib.md5(hashlib.sha256(login.lower().encode()).digest() + str(salt).encode()).hexdigest()
class TstContactsModelSaltedHash : public QObject
{
    Q_OBJECT

private slots:
    void saltedHash_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<qint64>("salt");
        QTest::addColumn<QByteArray>("salted");
        QTest::newRow("salt 0") << QStringLiteral("alice") << qint64(0)
                                << QByteArray("3b7f42e3d1ce7b3e0ab22c5915d9d945");
        QTest::newRow("another salt, another hash")
            << QStringLiteral("alice") << qint64(7) << QByteArray("7272e19769ef42f9a0efe402488a8c5b");
        QTest::newRow("negative salt") << QStringLiteral("alice") << qint64(-7)
                                       << QByteArray("1532bcb2418e8662981f544ec574cb40");
        QTest::newRow("long salt, login case ignored")
            << QStringLiteral("Bob") << qint64(1234567890123) << QByteArray("2dae628376827d077e84db71e44802a3");
        QTest::newRow("smallest salt") << QStringLiteral("bob") << std::numeric_limits<qint64>::min()
                                       << QByteArray("50b7ba39be60a88cac2e08289473a7a7");
    }

    void saltedHash()
    {
        QFETCH(QString, login);
        QFETCH(qint64, salt);
        QFETCH(QByteArray, salted);
        QCOMPARE(zorbel::contacts::saltedHash(ContactsModel::makeLoginHash(login), salt), salted);
    }
};

ZORBEL_TEST(TstContactsModelSaltedHash)
#include "tst_contacts_model_salted_hash.moc"
