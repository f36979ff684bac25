// The contacts server API over a real connection signed in to the stateful test peer.
#include "core/api/contactsserverapi/contacts_server_api.h"
#include "core/storages/local_cached_requests_storage.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Api = ContactsServerApiInterface;
using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;

constexpr int kWaitMs = SignedInPeerConnection::kWaitMs;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1031ULL;

QByteArray peerSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

Api::VCard peerCard(const QString &name, const QString &login)
{
    return Api::VCard {name, QStringLiteral("Acme"), QByteArray(300, 's'), {{login, {}, 0}}};
}

} // namespace

// The connection and the API live on the test's thread, as they share one thread in the core.
class TstContactsServerApiOverPeer : public SignedInPeerTest
{
    Q_OBJECT

    std::shared_ptr<LocalCachedRequestsStorage> storage_;
    std::shared_ptr<ContactsServerApi> api_;

    // The signed-in user as the peer keeps it.
    QJsonObject me()
    {
        const QJsonArray users = p_.peer.accountsState().value(QStringLiteral("users")).toArray();
        for (const QJsonValue &user : users) {
            if (user.toObject().value(QStringLiteral("user_hash")).toString() == hex(peerSha256("me")))
                return user.toObject();
        }
        return {};
    }

    bool online() const { return p_.online(); }

    QJsonObject send(const QJsonObject &command) { return p_.send(command); }

private slots:
    void init()
    {
        qRegisterMetaType<Api::PublishMyVCardResult>();
        qRegisterMetaType<Api::GetFromServerResult>();
        // The user vCard answer comes in three parts.
        p_.statefulOptions = {{QStringLiteral("parts"), QJsonObject {{QStringLiteral("0x0B47"), 3}}}};
        p_.timings.gateReleaseMs = 100;
        QVERIFY(p_.prepare(kSerial));
        p_.connection->setFrameSink({});
        storage_ = std::make_shared<LocalCachedRequestsStorage>(nullptr, p_.database->database());
        QVERIFY(storage_->initialize());
        api_ = std::make_shared<ContactsServerApi>(nullptr, p_.connection, storage_);
        QVERIFY(api_->initialize());
        QVERIFY(p_.signIn(SignedInPeerConnection::Reconnect::AfterDrop));
    }

    void cleanup()
    {
        if (api_)
            api_->deinitialize();
        api_.reset();
        storage_.reset();
        p_.close();
    }

    void userVCardInParts()
    {
        const Api::VCard alice = peerCard(QStringLiteral("Alice A"), QStringLiteral("alice"));
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("user")},
                       {QStringLiteral("login"), QStringLiteral("alice")},
                       {QStringLiteral("vcard"), hex(zorbel::vcard::pack(alice))}})
                     .isEmpty());
        QSignalSpy spy(api_.get(), &Api::callbackGetUserVCardResult);
        api_->requestGetUserVCardV2(QStringLiteral("Alice"));
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.at(0).at(0).toByteArray(), peerSha256("alice"));
        QCOMPARE(spy.at(0).at(1).value<Api::GetFromServerResult>(), Api::GetFromServerResult::Ok);
        const Api::VCard got = spy.at(0).at(2).value<Api::VCard>();
        QCOMPARE(got.name, alice.name);
        QCOMPARE(got.smallAvatar, alice.smallAvatar);
        // Typed with a capital, so the searched login is added after the card's own.
        QCOMPARE(got.credentials.size(), 2);
        QCOMPARE(got.credentials.at(1).hash, peerSha256("alice"));

        api_->requestGetUserVCardV2(QStringLiteral("nobody"));
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.at(1).at(1).value<Api::GetFromServerResult>(), Api::GetFromServerResult::NotFound);
    }

    // The avatar makes the body longer than one packet, so it goes in pieces and is joined again.
    void publishInPartialPackets()
    {
        const Api::VCard mine = peerCard(QStringLiteral("Me"), QStringLiteral("me"));
        const QByteArray avatar(150000, 'A');
        QSignalSpy spy(api_.get(), &Api::callbackPublishMyVCardResult);
        api_->requestPublishMyVCardV2(mine, avatar, {peerSha256("friend")});
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.at(0).at(0).value<Api::PublishMyVCardResult>(), Api::PublishMyVCardResult::Ok);
        const QJsonObject user = me();
        QCOMPARE(user.value(QStringLiteral("vcard")).toString(), hex(zorbel::vcard::pack(mine)));
        QCOMPARE(user.value(QStringLiteral("avatar")).toString(), hex(avatar));
    }

    // The peer drops the connection on the first add: the row stays, and once the connection is
    // back the add goes again and the peer keeps the contact.
    void contactAddSurvivesADrop()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("on")},
                       {QStringLiteral("code"), 0x0C01},
                       {QStringLiteral("close"), true},
                       {QStringLiteral("times"), 1}})
                     .isEmpty());
        const QByteArray contact = peerSha256("carol");
        api_->requestAddToContactList(contact);
        QVERIFY(QTest::qWaitFor([this] { return !online(); }, kWaitMs));
        QCOMPARE(storage_->getRequestsByTag(Tag::AddToContactList).size(), 1);
        QVERIFY(QTest::qWaitFor([this] { return online(); }, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(storage_->getRequestsByTag(Tag::AddToContactList).isEmpty(), kWaitMs);
        const QJsonArray contacts = me().value(QStringLiteral("contacts")).toArray();
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.at(0).toObject().value(QStringLiteral("hash")).toString(), hex(contact));
    }

    // Removed, and added again while the link is down: once it is back, the server holds the
    // contact, as the user left it, and no stored write is left over.
    void offlineRemoveThenAddKeepsTheContact()
    {
        const QByteArray contact = peerSha256("carol");
        api_->requestAddToContactList(contact);
        QTRY_COMPARE_WITH_TIMEOUT(me().value(QStringLiteral("contacts")).toArray().size(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(storage_->getRequestsByTag(Tag::AddToContactList).isEmpty(), kWaitMs);

        // The removal takes the link down with it, unanswered.
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("on")},
                       {QStringLiteral("code"), 0x0C02},
                       {QStringLiteral("close"), true},
                       {QStringLiteral("times"), 1}})
                     .isEmpty());
        api_->requestRemoveFromContactList(contact);
        QVERIFY(QTest::qWaitFor([this] { return !online(); }, kWaitMs));
        api_->requestAddToContactList(contact);
        QTRY_COMPARE_WITH_TIMEOUT(storage_->getRequestsByTag(Tag::AddToContactList).size(), 1, kWaitMs);
        QCOMPARE(storage_->getRequestsByTag(Tag::RemoveFromContactList).size(), 1);

        QVERIFY(QTest::qWaitFor([this] { return online(); }, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(storage_->getRequestsByTag(Tag::AddToContactList).isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(storage_->getRequestsByTag(Tag::RemoveFromContactList).isEmpty(), kWaitMs);
        const QJsonArray contacts = me().value(QStringLiteral("contacts")).toArray();
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.at(0).toObject().value(QStringLiteral("hash")).toString(), hex(contact));
        // The peer keeps a removed contact's entry with bit 0 of its flags set.
        QCOMPARE(contacts.at(0).toObject().value(QStringLiteral("flags")).toInt() & 1, 0);
    }
};

ZORBEL_TEST(TstContactsServerApiOverPeer)
#include "tst_contacts_server_api_peer.moc"
