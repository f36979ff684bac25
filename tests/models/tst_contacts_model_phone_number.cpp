#include "test_registry.h"

#include "core/models/contacts/phone_number.h"

#include <QtTest>

class TstContactsModelPhoneNumber : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("international");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("eleven digits from 8, punctuated, international")
            << QStringLiteral("8 (912) 345-67-89") << true << QStringLiteral("+79123456789");
        QTest::newRow("the last ten digits alone, international")
            << QStringLiteral("9123456789") << true << QStringLiteral("+79123456789");
        QTest::newRow("plus and country code 1 kept")
            << QStringLiteral("+1 555 123 4567") << true << QStringLiteral("+15551234567");
        QTest::newRow("eleven digits from 7 without plus, international")
            << QStringLiteral("79123456789") << true << QString();
        QTest::newRow("too few digits for a country, international") << QStringLiteral("912345") << true << QString();
        QTest::newRow("eleven digits from 8, national")
            << QStringLiteral("8 (912) 345-67-89") << false << QStringLiteral("9123456789");
        QTest::newRow("plus 7 and ten digits, national")
            << QStringLiteral("+7 912 345 67 89") << false << QStringLiteral("79123456789");
        QTest::newRow("vertical bars and tabs go")
            << QStringLiteral("912|345\t67") << false << QStringLiteral("91234567");
        QTest::newRow("what follows the digits is dropped")
            << QStringLiteral("912 345 ext. 7") << false << QStringLiteral("912345");
        QTest::newRow("too short for the prefix") << QStringLiteral("*12*") << false << QString();
        QTest::newRow("not a number") << QStringLiteral("alice") << false << QString();
    }

    void normalize()
    {
        QFETCH(QString, phone);
        QFETCH(bool, international);
        QFETCH(QString, normalized);
        QCOMPARE(zorbel::contacts::normalizePhoneNumber(phone, international), normalized);
    }
};

ZORBEL_TEST(TstContactsModelPhoneNumber)
#include "tst_contacts_model_phone_number.moc"
