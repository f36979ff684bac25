#include "core/network/http/messageserviceclient.h"
#include "fake_errors_reports_api.h"
#include "test_message_service.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CoreApi::ApiEndpointInfo;
using CoreApi::MessageServiceRequestResult;
using CoreApi::ApiV2::FileInfo;
using CoreApi::ApiV2::MessageServiceClient;
using zorbel::test::TestMessageService;

namespace {

QByteArray goldenFile(const char *name)
{
    QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/golden_set/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The client against the scriptable message service over real TLS, with a message file set the
// encryptor wrote.
class TstSendMessagePeer : public QObject
{
    Q_OBJECT

    TestMessageService service_;
    std::shared_ptr<FakeErrorsReportsApi> reports_;
    std::unique_ptr<MessageServiceClient> client_;
    std::unique_ptr<QSignalSpy> results_;
    QByteArray header_;
    QByteArray body_;
    FileInfo info_;

    void connectClient(TestMessageService::Listener listener)
    {
        client_->setApiEndpointInfo(ApiEndpointInfo(QString::fromLatin1(service_.baseUrl(listener))));
        client_->setSmapiAccessToken("peer-token");
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY2(service_.start(), qPrintable(service_.errorText()));
        header_ = goldenFile("0");
        body_ = goldenFile("1");
        QVERIFY(!header_.isEmpty() && !body_.isEmpty());
        info_.chatId = 31;
        info_.certificateListHash = 0x77;
        info_.headerHash = QCryptographicHash::hash(header_, QCryptographicHash::Sha256);
    }

    void init()
    {
        QVERIFY(service_.reset());
        service_.discardEvents();
        reports_ = std::make_shared<FakeErrorsReportsApi>();
        client_ = std::make_unique<MessageServiceClient>(nullptr, reports_, QStringLiteral("client"));
        QVERIFY(client_->initialize());
        results_ = std::make_unique<QSignalSpy>(client_.get(), &MessageServiceClient::callbackSendMessageResult);
    }

    void cleanup()
    {
        results_.reset();
        if (client_)
            client_->deinitialize();
        client_.reset();
    }

    void encryptedMessageIsKeptWithItsHeader()
    {
        QVERIFY(
            !service_.enableMessages({{QStringLiteral("first_id"), 500}, {QStringLiteral("clock_ms"), 1700000000123.0}})
                 .isEmpty());
        connectClient(TestMessageService::Listener::Test);
        client_->sendMessage(11, info_, {}, body_, header_);
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        const QList<QVariant> result = results_->at(0);
        QCOMPARE(result.at(1).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
        QCOMPARE(result.at(2).toLongLong(), 500LL);
        QCOMPARE(result.at(3).toDateTime().toMSecsSinceEpoch(), 1700000000123LL);

        const QJsonObject request = service_.takeRequest(QStringLiteral("/encrypted_chat_message_v2"));
        QByteArray token;
        for (const auto &header : TestMessageService::headers(request)) {
            if (header.first == "x-smapi-token")
                token = header.second;
        }
        QCOMPARE(token, QByteArray("peer-token"));
        const QJsonObject record = request.value(QStringLiteral("record")).toObject();
        QCOMPARE(TestMessageService::bytes(record.value(QStringLiteral("encryptedData"))), body_);
        const QJsonObject state = service_.messagesState();
        QCOMPARE(
            TestMessageService::bytes(
                state.value(QStringLiteral("headers")).toObject().value(QString::fromLatin1(info_.headerHash.toHex()))),
            header_);
    }

    void mismatchHandsOutTheServicesCertificates()
    {
        const QJsonArray certificates {QStringLiteral("CERT-ONE"), QStringLiteral("CERT-TWO")};
        QVERIFY(!service_
                     .enableMessages(
                         {{QStringLiteral("mismatch"), QJsonObject {{QStringLiteral("certificates"), certificates}}}})
                     .isEmpty());
        connectClient(TestMessageService::Listener::Test);
        client_->sendMessage(12, info_, {}, body_, {});
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(results_->at(0).at(1).value<MessageServiceRequestResult>(),
                 MessageServiceRequestResult::CertsMismatch);
        QList<QByteArray> taken;
        QVERIFY(client_->takeNewCertsBySenderMessageId(12, taken));
        QCOMPARE(taken, (QList<QByteArray> {"CERT-ONE", "CERT-TWO"}));
    }

    void untrustedServiceIsANetworkProblem()
    {
        connectClient(TestMessageService::Listener::Foreign);
        client_->sendMessage(13, info_, {}, body_, {});
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(results_->at(0).at(1).value<MessageServiceRequestResult>(),
                 MessageServiceRequestResult::NetworkProblem);
        QCoreApplication::processEvents();
        QCOMPARE(reports_->callsNamed(QStringLiteral("reportUploadError")).size(), 0);
    }
};

ZORBEL_TEST(TstSendMessagePeer)
#include "tst_send_message_peer.moc"
