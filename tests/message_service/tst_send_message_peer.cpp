/*
 * Sends encrypted messages to a scriptable service over TLS, with a header and body read from
 * stored files, and checks what the service keeps and what the client reports. The service, the
 * file contents and the message info are set up once and shared, while the client is new for each
 * test. A test arranges the answers it needs, connects the client to one of the service's
 * listeners and then sends.
 */
#include "message_service_peer_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CoreApi::MessageServiceRequestResult;
using CoreApi::ApiV2::FileInfo;
using zorbel::test::TestMessageService;

namespace {

QByteArray goldenFile(const char *name)
{
    // The directory macro must be a string literal, since it is joined to the path at compile
    // time. A file that cannot be opened gives empty bytes, which initTestCase turns into a
    // failure.
    QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/golden_set/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The client against the scriptable message service over real TLS, with a message file set the
// encryptor wrote.
class TstSendMessagePeer : public MessageServicePeerFixture
{
    Q_OBJECT

    QByteArray header_;
    QByteArray body_;
    FileInfo info_;

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(startService());
        header_ = goldenFile("0");
        body_ = goldenFile("1");
        QVERIFY(!header_.isEmpty() && !body_.isEmpty());
        info_.chatId = 31;
        info_.certificateListHash = 0x77;
        // The service files headers under this hash, so it has to be computed from the very bytes
        // that are sent as the header.
        info_.headerHash = QCryptographicHash::hash(header_, QCryptographicHash::Sha256);
    }

    // Each test points the client at the listener it needs.
    void init() { QVERIFY(startClient(false)); }
    void cleanup() { stopClient(); }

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
        // The token stays empty if the request has no such header, and the comparison below then
        // fails.
        for (const auto &header : TestMessageService::headers(request)) {
            if (header.first == "x-smapi-token")
                token = header.second;
        }
        QCOMPARE(token, QByteArray("peer-token"));
        const QJsonObject record = request.value(QStringLiteral("record")).toObject();
        QCOMPARE(TestMessageService::bytes(record.value(QStringLiteral("encryptedData"))), body_);
        const QJsonObject state = service_.messagesState();
        // The state's keys are the hash in hex, so the 32 hash bytes are looked up as 64 lowercase
        // characters.
        QCOMPARE(
            TestMessageService::bytes(
                state.value(QStringLiteral("headers")).toObject().value(QString::fromLatin1(info_.headerHash.toHex()))),
            header_);
    }

    // Posts over one kept-alive connection all come back with the same session ticket: it is told
    // (and so stored) once, not after every post.
    void aSessionTicketIsToldOnce()
    {
        QVERIFY(!service_.enableMessages({{QStringLiteral("first_id"), 700}}).isEmpty());
        connectClient(TestMessageService::Listener::Test);
        // The spy must exist before the first post, because the ticket is told while the posts
        // run.
        QSignalSpy tickets(client_.get(), &CoreApi::ApiV2::MessageServiceClient::newSessionTicket);
        for (int post = 0; post < 3; ++post) {
            // The header goes with the first post alone. The later two send the same hash with an
            // empty header and must still succeed.
            client_->sendMessage(21 + post, info_, {}, body_, post == 0 ? header_ : QByteArray());
            // Waiting for each result keeps the posts one after another, so a single connection
            // can serve them all.
            QTRY_COMPARE_WITH_TIMEOUT(results_->size(), post + 1, 5000);
            QCOMPARE(results_->at(post).at(1).value<MessageServiceRequestResult>(),
                     MessageServiceRequestResult::Success);
        }
        QCOMPARE(tickets.size(), 1);
        QVERIFY(!tickets.first().first().toByteArray().isEmpty());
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
        // The certificates must come back as plain bytes in the order the service listed them,
        // under the id of the message that was refused.
        QVERIFY(client_->takeNewCertsBySenderMessageId(12, taken));
        QCOMPARE(taken, (QList<QByteArray> {"CERT-ONE", "CERT-TWO"}));
    }

    void untrustedServiceIsANetworkProblem()
    {
        // No answers are arranged here, because the client must turn this listener down before any
        // message is accepted. The result is a network problem, not Failed.
        connectClient(TestMessageService::Listener::Foreign);
        client_->sendMessage(13, info_, {}, body_, {});
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(results_->at(0).at(1).value<MessageServiceRequestResult>(),
                 MessageServiceRequestResult::NetworkProblem);
        // Lets events already queued run, so a report waiting there would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(uploadReports().size(), 0);
    }
};

ZORBEL_TEST(TstSendMessagePeer)
#include "tst_send_message_peer.moc"
