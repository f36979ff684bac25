// The writes to the contact list that must reach the server: stored first, sent under their row
// id, kept until a code 0 and sent again at every sign-in, across restarts.
#include "contacts_server_api_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace contacts_test;

namespace {

// Written with Python's struct: a QByteArray is a 32-bit big-endian length and its bytes.
const char kHashPayload[] = "00000002"
                            "aabb";
// Hash aabb, the vCard {name "N", company "", no avatar, no credentials}, avatar "av".
const char kSaveVCardPayload[] = "00000002"
                                 "aabb"
                                 "00000010"
                                 "01"
                                 "00000002"
                                 "004e"
                                 "00000000"
                                 "00000000"
                                 "00"
                                 "00000002"
                                 "6176";

VCard smallCard()
{
    return VCard {QStringLiteral("N"), QString(QLatin1String("")), QByteArray(""), {}};
}

} // namespace

class TstContactsServerApiStored : public QObject
{
    Q_OBJECT

private slots:
    void payloads_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("add") << int(Tag::AddToContactList) << "sendAddToContactList"
                             << QByteArray::fromHex(kHashPayload);
        QTest::newRow("remove") << int(Tag::RemoveFromContactList) << "sendRemoveFromContactList"
                                << QByteArray::fromHex(kHashPayload);
        QTest::newRow("save vCard") << int(Tag::SaveContactVCard) << "sendSaveContactVCard"
                                    << QByteArray::fromHex(kSaveVCardPayload);
    }

    // Each write is stored before it goes out, and goes out under its row id.
    void payloads()
    {
        QFETCH(int, tag);
        QFETCH(QString, request);
        QFETCH(QByteArray, payload);
        ContactsApiFixture fixture;
        const QByteArray hash = QByteArray::fromHex("aabb");
        if (tag == Tag::AddToContactList)
            fixture.api->requestAddToContactList(hash);
        else if (tag == Tag::RemoveFromContactList)
            fixture.api->requestRemoveFromContactList(hash);
        else
            fixture.api->requestSaveContactVCard(hash, smallCard(), "av");
        const QList<QVariantList> sent = fixture.sent(request, 1);
        const QList<CachedRequest> rows = fixture.rows(Tag(tag));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).request.toHex(), payload.toHex());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(opaqueOf(sent.at(0)), quint64(rows.at(0).id));
        QCOMPARE(sent.at(0).at(1).toByteArray(), hash);
        if (tag == Tag::SaveContactVCard) {
            QCOMPARE(sent.at(0).at(2).toByteArray(), zorbel::vcard::pack(smallCard()));
            QCOMPARE(sent.at(0).at(3).toByteArray(), QByteArray("av"));
        }
    }

    // A failure of any kind keeps the row for the next sign-in, which sends it again under the
    // same id; a code 0 deletes it.
    void keptUntilConfirmed()
    {
        ContactsApiFixture fixture;
        fixture.api->requestAddToContactList("c1");
        fixture.api->requestRemoveFromContactList("c2");
        fixture.api->requestSaveContactVCard("c3", smallCard(), QByteArray());
        const quint64 add = opaqueOf(fixture.sent(QStringLiteral("sendAddToContactList"), 1).value(0));
        const quint64 remove = opaqueOf(fixture.sent(QStringLiteral("sendRemoveFromContactList"), 1).value(0));
        const quint64 save = opaqueOf(fixture.sent(QStringLiteral("sendSaveContactVCard"), 1).value(0));
        QVERIFY(add != 0 && remove != 0 && save != 0);

        emit fixture.connection->callbackAddToContactListResult(add, 0x4000000200000099ULL);
        emit fixture.connection->callbackRemoveFromContactListResult(remove, ContactsServerApi::kCodeNotSignedIn);
        emit fixture.connection->callbackSaveContactVCardResult(save, 0);
        QTRY_VERIFY(fixture.rows(Tag::SaveContactVCard).isEmpty());
        QCOMPARE(fixture.rows(Tag::AddToContactList).size(), 1);
        QCOMPARE(fixture.rows(Tag::RemoveFromContactList).size(), 1);

        fixture.connection->clearCalls();
        fixture.connection->setConnectionState(FrontendConnectionInterface::ConnectionPasswordLogin, true);
        fixture.signIn();
        QCOMPARE(fixture.sent(QStringLiteral("sendAddToContactList"), 1).value(0),
                 (QVariantList {add, QByteArray("c1")}));
        QCOMPARE(fixture.sent(QStringLiteral("sendRemoveFromContactList"), 1).value(0),
                 (QVariantList {remove, QByteArray("c2")}));
        fixture.settle();
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendSaveContactVCard")), 0);
        // Only the sign-in sends them again.
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendAddToContactList")), 1);

        emit fixture.connection->callbackAddToContactListResult(add, 0);
        QTRY_VERIFY(fixture.rows(Tag::AddToContactList).isEmpty());
        QCOMPARE(fixture.rows(Tag::RemoveFromContactList).size(), 1);
    }

    void survivesARestart()
    {
        ContactsApiFixture fixture;
        fixture.api->requestSaveContactVCard("c3", smallCard(), "av");
        fixture.api->requestAddToContactList("c1");
        fixture.api->requestAddToContactList("c0");
        fixture.sent(QStringLiteral("sendAddToContactList"), 2);
        const quint64 save = opaqueOf(fixture.sent(QStringLiteral("sendSaveContactVCard"), 1).value(0));

        fixture.restart();
        fixture.connection->clearCalls();
        fixture.signIn();
        const QList<QVariantList> adds = fixture.sent(QStringLiteral("sendAddToContactList"), 2);
        QCOMPARE(adds.size(), 2);
        // Oldest first.
        QCOMPARE(adds.at(0).at(1).toByteArray(), QByteArray("c1"));
        QCOMPARE(adds.at(1).at(1).toByteArray(), QByteArray("c0"));
        QVERIFY(opaqueOf(adds.at(0)) < opaqueOf(adds.at(1)));
        QCOMPARE(fixture.sent(QStringLiteral("sendSaveContactVCard"), 1).value(0),
                 (QVariantList {save, QByteArray("c3"), zorbel::vcard::pack(smallCard()), QByteArray("av")}));
    }

    // A row that does not read is skipped with a warning; the good rows after it still go out.
    void damagedRowIsSkipped()
    {
        ContactsApiFixture fixture;
        fixture.storage->addNewRequest(Tag::AddToContactList, QByteArray::fromHex("0000ffff61"));
        fixture.storage->addNewRequest(Tag::SaveContactVCard, QByteArray::fromHex("00000002aabb"));
        const qint64 good = fixture.storage->addNewRequest(Tag::AddToContactList, QByteArray::fromHex(kHashPayload));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged contact-list add")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged contact vCard save")));
        fixture.signIn();
        QCOMPARE(fixture.sent(QStringLiteral("sendAddToContactList"), 1),
                 (QList<QVariantList> {{quint64(good), QByteArray::fromHex("aabb")}}));
        fixture.settle();
        QCOMPARE(fixture.connection->callCount(QStringLiteral("sendSaveContactVCard")), 0);
    }
};

ZORBEL_TEST(TstContactsServerApiStored)
#include "tst_contacts_server_api_stored.moc"
