// The contacts server API over a real connection signed in to the stateful test peer.
#include "login_material.h"
#include "../storages/container_database_fixture.h"
#include "core/api/contactsserverapi/contacts_server_api.h"
#include "core/network/frontend_connection.h"
#include "core/storages/local_cached_requests_storage.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Api = ContactsServerApiInterface;
using State = FrontendConnectionInterface::FrontendConnectionState;
using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;

constexpr int kWaitMs = 10000;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1031ULL;

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

Api::VCard card(const QString &name, const QString &login)
{
    return Api::VCard {name, QStringLiteral("Acme"), QByteArray(300, 's'), {{login, {}, 0}}};
}

} // namespace

// The connection and the API live on the test's thread, as they share one thread in the core.
class TstContactsServerApiOverPeer : public QObject
{
    Q_OBJECT

    zorbel::test::TestPeer peer_;
    std::unique_ptr<ContainerDatabaseFixture> database_;
    std::shared_ptr<FrontendConnection> connection_;
    std::shared_ptr<LocalCachedRequestsStorage> storage_;
    std::shared_ptr<ContactsServerApi> api_;

    // The signed-in user as the peer keeps it.
    QJsonObject me()
    {
        const QJsonArray users = peer_.accountsState().value(QStringLiteral("users")).toArray();
        for (const QJsonValue &user : users) {
            if (user.toObject().value(QStringLiteral("user_hash")).toString() == hex(sha256("me")))
                return user.toObject();
        }
        return {};
    }

    bool online() const { return connection_->getClientState() == State::StateOnline; }

    QJsonObject send(const QJsonObject &command)
    {
        const QJsonObject done = peer_.command(command);
        if (done.isEmpty())
            qWarning() << "peer refused" << command << ":" << peer_.errorText();
        return done;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer_.port()));
        qRegisterMetaType<Api::PublishMyVCardResult>();
        qRegisterMetaType<Api::GetFromServerResult>();
    }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }

    void init()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty());
        peer_.discardEvents();
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kSerial, "31");
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("account")},
                       {QStringLiteral("certificate_pem"), QString::fromLatin1(material.certificatePem)},
                       {QStringLiteral("login"), QStringLiteral("me")}})
                     .isEmpty());
        // The user vCard answer comes in three parts.
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("parts"), QJsonObject {{QStringLiteral("0x0B47"), 3}}}}));

        database_ = std::make_unique<ContainerDatabaseFixture>();
        storage_ = std::make_shared<LocalCachedRequestsStorage>(nullptr, database_->database());
        QVERIFY(storage_->initialize());
        connection_ = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        QVERIFY(connection_->initialize());
        connection_->setFrameSink({});
        FrontendConnection::Timings timings;
        timings.keepAliveMs = 1000;
        timings.foregroundReconnectMs = 200;
        timings.backgroundReconnectMs = 3600000;
        timings.gateReleaseMs = 100;
        connection_->setTimings(timings);
        connection_->setDisconnectWaitMs(2000);
        api_ = std::make_shared<ContactsServerApi>(nullptr, connection_, storage_);
        QVERIFY(api_->initialize());

        connection_->prepareForCertLogin(1, "desk", "unique", "Linux", "me", material.privateKeyPem,
                                         material.certificatePem);
        // Reconnecting after a drop, as the core has it.
        connection_->connectAndStartReconnectingIfNeed();
        connection_->connectToServer();
        QVERIFY(QTest::qWaitFor([this] { return online(); }, kWaitMs));
    }

    void cleanup()
    {
        if (api_)
            api_->deinitialize();
        if (connection_) {
            connection_->disconnectAndStopTrying();
            connection_->deinitialize();
        }
        api_.reset();
        connection_.reset();
        storage_.reset();
        database_.reset();
    }

    void userVCardInParts()
    {
        const Api::VCard alice = card(QStringLiteral("Alice A"), QStringLiteral("alice"));
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("user")},
                       {QStringLiteral("login"), QStringLiteral("alice")},
                       {QStringLiteral("vcard"), hex(zorbel::vcard::pack(alice))}})
                     .isEmpty());
        QSignalSpy spy(api_.get(), &Api::callbackGetUserVCardResult);
        api_->requestGetUserVCardV2(QStringLiteral("Alice"));
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.at(0).at(0).toByteArray(), sha256("alice"));
        QCOMPARE(spy.at(0).at(1).value<Api::GetFromServerResult>(), Api::GetFromServerResult::Ok);
        const Api::VCard got = spy.at(0).at(2).value<Api::VCard>();
        QCOMPARE(got.name, alice.name);
        QCOMPARE(got.smallAvatar, alice.smallAvatar);
        // Typed with a capital, so the searched login is added after the card's own.
        QCOMPARE(got.credentials.size(), 2);
        QCOMPARE(got.credentials.at(1).hash, sha256("alice"));

        api_->requestGetUserVCardV2(QStringLiteral("nobody"));
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.at(1).at(1).value<Api::GetFromServerResult>(), Api::GetFromServerResult::NotFound);
    }

    // The avatar makes the body longer than one packet, so it goes in pieces and is joined again.
    void publishInPartialPackets()
    {
        const Api::VCard mine = card(QStringLiteral("Me"), QStringLiteral("me"));
        const QByteArray avatar(150000, 'A');
        QSignalSpy spy(api_.get(), &Api::callbackPublishMyVCardResult);
        api_->requestPublishMyVCardV2(mine, avatar, {sha256("friend")});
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
        const QByteArray contact = sha256("carol");
        api_->requestAddToContactList(contact);
        QVERIFY(QTest::qWaitFor([this] { return !online(); }, kWaitMs));
        QCOMPARE(storage_->getRequestsByTag(Tag::AddToContactList).size(), 1);
        QVERIFY(QTest::qWaitFor([this] { return online(); }, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(storage_->getRequestsByTag(Tag::AddToContactList).isEmpty(), kWaitMs);
        const QJsonArray contacts = me().value(QStringLiteral("contacts")).toArray();
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.at(0).toObject().value(QStringLiteral("hash")).toString(), hex(contact));
    }
};

ZORBEL_TEST(TstContactsServerApiOverPeer)
#include "tst_contacts_server_api_peer.moc"
