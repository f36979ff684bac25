#include "frontend_connection_probe.h"
#include "login_material.h"
#include "peer_accounts.h"
#include "core/api/service_info_api/service_info_api.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 5000;
constexpr int kDeviceTokenCode = 0x0B5B;
constexpr int kAppleVoipTokenCode = 0x090F;

} // namespace

// Push tokens registered through the service-information API with a connection signed in by
// certificate at the stateful test peer.
class TstServiceInfoApiOverPeer : public PeerTestFixture
{
    Q_OBJECT

    std::shared_ptr<FrontendConnectionProbe> connection_;
    std::unique_ptr<ServiceInfoApi> api_;
    QByteArray userHash_;

    QJsonArray peerTokens()
    {
        return send({{QStringLiteral("op"), QStringLiteral("calls_state")}}).value(QStringLiteral("tokens")).toArray();
    }

private slots:
    void initTestCase() { startPeer(); }

    void init()
    {
        QVERIFY(resetPeer());
        QVERIFY(peer_.enableStatefulMode());
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, 0x70C, {});
        const QJsonObject account
            = send({{QStringLiteral("op"), QStringLiteral("account")},
                    {QStringLiteral("cert_id"), QString::number(0x70C)},
                    {QStringLiteral("certificate_pem"), QString::fromLatin1(material.certificatePem)},
                    {QStringLiteral("login"), QStringLiteral("tokens")}});
        userHash_ = account.value(QStringLiteral("user_hash")).toString().toLatin1();

        connection_ = std::make_shared<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        connection_->setFrameSink({});
        FrontendConnection::Timings timings;
        timings.foregroundReconnectMs = 3600000;
        timings.backgroundReconnectMs = 3600000;
        connection_->setTimings(timings);
        connection_->setDisconnectWaitMs(2000);
        connection_->prepareForCertLogin(0xD7, "desk", "unique-tokens", "Linux", "tokens", material.privateKeyPem,
                                         material.certificatePem);
        connection_->connectToServer();
        QVERIFY(QTest::qWaitFor(
            [this] { return connection_->getClientState() == FrontendConnectionInterface::StateOnline; }, kWaitMs));

        api_ = std::make_unique<ServiceInfoApi>(nullptr, connection_, nullptr, nullptr, nullptr);
        QVERIFY(api_->initialize());
    }

    void cleanup()
    {
        api_.reset();
        if (connection_)
            connection_->doDeinitialize();
        connection_.reset();
    }

    void deviceTokenSaved()
    {
        QSignalSpy answers(api_.get(), &ServiceInfoApiInterface::callbackSaveTokenV2Result);
        const quint64 opaque = api_->requestSaveTokenV2("huawei-token", 0, CoreApi::PushTokenType::Huawei);

        QVERIFY(answers.size() == 1 || answers.wait(kWaitMs));
        QCOMPARE(answers[0], (QVariantList {qulonglong(opaque), qulonglong(0)}));
        const QJsonArray tokens = peerTokens();
        QCOMPARE(tokens.size(), 1);
        const QJsonObject token = tokens[0].toObject();
        QCOMPARE(token.value(QStringLiteral("request")).toInt(), kDeviceTokenCode);
        QCOMPARE(token.value(QStringLiteral("type")).toInt(), 4);
        QCOMPARE(token.value(QStringLiteral("token")).toString(),
                 QString::fromLatin1(QByteArray("huawei-token").toHex()));
        QCOMPARE(token.value(QStringLiteral("salt")).toString(), QStringLiteral("0"));
        QCOMPARE(token.value(QStringLiteral("user_hash")).toString().toLatin1(), userHash_);
    }

    // The answer comes back under the id the connection gave the request.
    void appleVoipTokenSaved()
    {
        QSignalSpy answers(api_.get(), &ServiceInfoApiInterface::callbackSaveAppleVoipTokenResult);
        api_->requestSaveAppleVoipToken("voip-token", 5);

        QVERIFY(answers.size() == 1 || answers.wait(kWaitMs));
        QVERIFY(answers[0][0].value<qulonglong>() != 0);
        QCOMPARE(answers[0][1].value<qulonglong>(), qulonglong(0));
        const QJsonObject token = peerTokens().at(0).toObject();
        QCOMPARE(token.value(QStringLiteral("request")).toInt(), kAppleVoipTokenCode);
        QCOMPARE(token.value(QStringLiteral("salt")).toString(), QStringLiteral("5"));
    }
};

ZORBEL_TEST(TstServiceInfoApiOverPeer)
#include "tst_service_info_api_peer.moc"
