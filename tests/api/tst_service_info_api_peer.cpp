#include "core/api/service_info_api/service_info_api.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int kServiceInfoApiPeerWaitMs = SignedInPeerConnection::kWaitMs;
constexpr quint64 kServiceInfoApiPeerSerial = 0x70C;
constexpr int kDeviceTokenCode = 0x0B5B;
constexpr int kAppleVoipTokenCode = 0x090F;

} // namespace

// Push tokens registered through the service-information API with a connection signed in by
// certificate at the stateful test peer.
class TstServiceInfoApiOverPeer : public SignedInPeerTest
{
    Q_OBJECT

    std::unique_ptr<ServiceInfoApi> api_;

    QJsonArray peerTokens()
    {
        return p_.send({{QStringLiteral("op"), QStringLiteral("calls_state")}})
            .value(QStringLiteral("tokens"))
            .toArray();
    }

private slots:
    void init()
    {
        QVERIFY(p_.prepare(kServiceInfoApiPeerSerial));
        QVERIFY(p_.signIn());
        api_ = std::make_unique<ServiceInfoApi>(nullptr, p_.connection, nullptr, nullptr, nullptr);
        QVERIFY(api_->initialize());
    }

    void cleanup()
    {
        api_.reset();
        p_.close();
    }

    void deviceTokenSaved()
    {
        QSignalSpy answers(api_.get(), &ServiceInfoApiInterface::callbackSaveTokenV2Result);
        const quint64 opaque = api_->requestSaveTokenV2("huawei-token", 0, CoreApi::PushTokenType::Huawei);

        QVERIFY(answers.size() == 1 || answers.wait(kServiceInfoApiPeerWaitMs));
        QCOMPARE(answers[0], (QVariantList {qulonglong(opaque), qulonglong(0)}));
        const QJsonArray tokens = peerTokens();
        QCOMPARE(tokens.size(), 1);
        const QJsonObject token = tokens[0].toObject();
        QCOMPARE(token.value(QStringLiteral("request")).toInt(), kDeviceTokenCode);
        QCOMPARE(token.value(QStringLiteral("type")).toInt(), 4);
        QCOMPARE(token.value(QStringLiteral("token")).toString(),
                 QString::fromLatin1(QByteArray("huawei-token").toHex()));
        QCOMPARE(token.value(QStringLiteral("salt")).toString(), QStringLiteral("0"));
        QCOMPARE(token.value(QStringLiteral("user_hash")).toString().toLatin1(),
                 p_.account.value(QStringLiteral("user_hash")).toString().toLatin1());
    }

    // The answer comes back under the id the connection gave the request.
    void appleVoipTokenSaved()
    {
        QSignalSpy answers(api_.get(), &ServiceInfoApiInterface::callbackSaveAppleVoipTokenResult);
        api_->requestSaveAppleVoipToken("voip-token", 5);

        QVERIFY(answers.size() == 1 || answers.wait(kServiceInfoApiPeerWaitMs));
        QVERIFY(answers[0][0].value<qulonglong>() != 0);
        QCOMPARE(answers[0][1].value<qulonglong>(), qulonglong(0));
        const QJsonObject token = peerTokens().at(0).toObject();
        QCOMPARE(token.value(QStringLiteral("request")).toInt(), kAppleVoipTokenCode);
        QCOMPARE(token.value(QStringLiteral("salt")).toString(), QStringLiteral("5"));
    }
};

ZORBEL_TEST(TstServiceInfoApiOverPeer)
#include "tst_service_info_api_peer.moc"
