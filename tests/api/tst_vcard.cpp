// The vCard blob, against blobs written independently of the client (Python's struct module, strings
// as UTF-16BE), so a mistake in the codec cannot pass by being shared.
#include "core/api/contactsserverapi/vcard.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QtTest>

using zorbel::vcard::VCard;
using zorbel::vcard::VCardCredential;

namespace {

QByteArray vcardSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Version 1, "Ann Lee", "Acme", avatar 89 50, two credentials: (0, "ann"), (1, "+15550100").
const char kTwoCredentials[] = "01"
                               "0000000e"
                               "0041006e006e0020004c00650065"
                               "00000008"
                               "00410063006d0065"
                               "00000002"
                               "8950"
                               "02"
                               "00"
                               "00000006"
                               "0061006e006e"
                               "01"
                               "00000012"
                               "002b00310035003500350030003100300030";

// The older layout: four name parts "Ann", "", "", "Lee", an empty avatar, one credential (2, "a@b.c").
const char kOlderLayout[] = "00000006"
                            "0041006e006e"
                            "00000000"
                            "00000000"
                            "00000006"
                            "004c00650065"
                            "00000000"
                            "01"
                            "02"
                            "0000000a"
                            "006100400062002e0063";

// The older layout with a null first part: its first byte is 0xFF, so it reads as the current one.
const char kNullFirstPart[] = "ffffffff"
                              "00000004"
                              "0042006f"
                              "00000000"
                              "00000000"
                              "00000000"
                              "00";

// Version byte 2: "Zed", "Co", avatar "x", one credential (0, "zed").
const char kVersionTwo[] = "02"
                           "00000006"
                           "005a00650064"
                           "00000004"
                           "0043006f"
                           "00000001"
                           "78"
                           "01"
                           "00"
                           "00000006"
                           "007a00650064";

// Version 1 with empty name, company and avatar, before the count byte.
const char kEmptyFields[] = "01"
                            "00000000"
                            "00000000"
                            "00000000";
// One credential (0, "x").
const char kCredentialX[] = "00"
                            "00000002"
                            "0078";

VCardCredential vcardCredential(qint8 type, const QString &value)
{
    return VCardCredential {value, vcardSha256(value.toLower().toUtf8()), type};
}

VCard twoCredentials()
{
    return VCard {QStringLiteral("Ann Lee"),
                  QStringLiteral("Acme"),
                  QByteArray::fromHex("8950"),
                  {vcardCredential(0, QStringLiteral("ann")), vcardCredential(1, QStringLiteral("+15550100"))}};
}

QByteArray withCredentials(int count, int countByte)
{
    return QByteArray::fromHex(kEmptyFields) + char(countByte) + QByteArray::fromHex(kCredentialX).repeated(count);
}

} // namespace

class TstVCard : public QObject
{
    Q_OBJECT

private slots:
    void packWritesTheCurrentLayout()
    {
        const QByteArray golden = QByteArray::fromHex(kTwoCredentials);
        QCOMPARE(zorbel::vcard::pack(twoCredentials()).toHex(), golden.toHex());
        // The hash is never written: a card without hashes packs to the same blob.
        VCard withoutHashes = twoCredentials();
        for (VCardCredential &each : withoutHashes.credentials)
            each.hash.clear();
        QCOMPARE(zorbel::vcard::pack(withoutHashes), golden);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<VCard>("expected");

        const QByteArray two = QByteArray::fromHex(kTwoCredentials);
        QTest::newRow("two credentials") << two << twoCredentials();
        QTest::newRow("older layout, blanks inside kept")
            << QByteArray::fromHex(kOlderLayout)
            << VCard {
                   QStringLiteral("Ann   Lee"), QString(), QByteArray(), {vcardCredential(2, QStringLiteral("a@b.c"))}};
        QTest::newRow("null first part reads as the current layout") << QByteArray::fromHex(kNullFirstPart) << VCard {};
        QTest::newRow("version byte 2 reads as the current layout")
            << QByteArray::fromHex(kVersionTwo)
            << VCard {QStringLiteral("Zed"), QStringLiteral("Co"), "x", {vcardCredential(0, QStringLiteral("zed"))}};
        QTest::newRow("empty blob") << QByteArray() << VCard {};

        // Cut blobs keep what came before the cut.
        const int companyStart = 1 + 4 + 14;
        QTest::newRow("cut inside the company")
            << two.left(companyStart + 6) << VCard {QStringLiteral("Ann Lee"), QString(), QByteArray(), {}};
        const int countAt = companyStart + 4 + 8 + 4 + 2;
        QTest::newRow("cut before the count")
            << two.left(countAt) << VCard {QStringLiteral("Ann Lee"), QStringLiteral("Acme"), "\x89P", {}};
        QTest::newRow("cut inside the second credential") << two.left(two.size() - 3)
                                                          << VCard {QStringLiteral("Ann Lee"),
                                                                    QStringLiteral("Acme"),
                                                                    "\x89P",
                                                                    {vcardCredential(0, QStringLiteral("ann"))}};
        QTest::newRow("count beyond the credentials present")
            << QByteArray::fromHex(kEmptyFields) + char(3) + QByteArray::fromHex(kCredentialX)
            << VCard {QString(), QString(), QByteArray(), {vcardCredential(0, QStringLiteral("x"))}};
        // A length far past the end reads nothing and allocates nothing.
        QTest::newRow("forged name length") << QByteArray::fromHex("017ffffffe0041") << VCard {};
        QTest::newRow("odd string length") << QByteArray::fromHex("0100000003004100") << VCard {};
    }

    void parse()
    {
        QFETCH(QByteArray, blob);
        QFETCH(VCard, expected);
        const VCard card = zorbel::vcard::parse(blob, true);
        QCOMPARE(card.name, expected.name);
        QCOMPARE(card.company, expected.company);
        QCOMPARE(card.smallAvatar, expected.smallAvatar);
        QCOMPARE(card.credentials.size(), expected.credentials.size());
        for (int i = 0; i < card.credentials.size(); ++i) {
            QCOMPARE(card.credentials.at(i).type, expected.credentials.at(i).type);
            QCOMPARE(card.credentials.at(i).value, expected.credentials.at(i).value);
            QCOMPARE(card.credentials.at(i).hash.toHex(), expected.credentials.at(i).hash.toHex());
        }
    }

    void hashIgnoresCase()
    {
        QCOMPARE(zorbel::vcard::credentialHash(QStringLiteral("Alice@Example.ORG")), vcardSha256("alice@example.org"));
        QCOMPARE(zorbel::vcard::credentialHash(QStringLiteral("alice")).size(), 32);
    }

    void credentialCountLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("written");
        QTest::newRow("127 fit") << 127 << 127;
        QTest::newRow("128 cut to 127") << 128 << 127;
        QTest::newRow("300 cut to 127") << 300 << 127;
    }

    void credentialCountLimit()
    {
        QFETCH(int, count);
        QFETCH(int, written);
        VCard card {QString(QLatin1String("")), QString(QLatin1String("")), QByteArray(""), {}};
        for (int i = 0; i < count; ++i)
            card.credentials.append(VCardCredential {QStringLiteral("x"), {}, 0});
        if (count > written)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("at most 127 credentials")));
        const QByteArray blob = zorbel::vcard::pack(card);
        QCOMPARE(blob.toHex(), withCredentials(written, written).toHex());
        QCOMPARE(zorbel::vcard::parse(blob, false).credentials.size(), written);
    }

    // Blobs of other writers may still carry a count byte of 0x80 or more: it reads as negative.
    void negativeCountReadsNoCredentials_data()
    {
        QTest::addColumn<int>("countByte");
        QTest::newRow("0x80") << 0x80;
        QTest::newRow("0x82") << 0x82;
        QTest::newRow("0xff") << 0xff;
    }

    void negativeCountReadsNoCredentials()
    {
        QFETCH(int, countByte);
        QVERIFY(zorbel::vcard::parse(withCredentials(countByte, countByte), false).credentials.isEmpty());
    }
};

ZORBEL_TEST(TstVCard)
#include "tst_vcard.moc"
