#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

#include <functional>

using zorbel::test::E2eClient;
using zorbel::test::E2eService;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

constexpr int kRestartUploaded = 0;
constexpr int kRestartUploading = 3;
// Content states of a file message as the clients report them.
constexpr int kRestartAvailableForDownload = 1;
constexpr int kRestartDownloading = 2;
constexpr int kRestartFileAvailable = 3;
constexpr qint64 kRestartFileSize = 256 * 1024;

} // namespace

// The service stopped and started again under two running clients, as scripts/run's service is:
// back on the ports of its last run, both clients reconnect by themselves and a text alice sent
// while it was away reaches bob; a file bob asked for while it was away, which his row shows
// downloading all the while, comes once it is back; with the message service's port taken
// meanwhile, the settings' new hash moves both clients to its new address. The steps build on
// each other and run in order.
class TstServiceRestarts : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // Starts the service again on its ports where they are free.
    bool startAgain()
    {
        if (service_.start(root_.filePath(QStringLiteral("service")), 15000, E2eService::Ports::Kept))
            return true;
        qWarning().noquote() << service_.errorText();
        return false;
    }

    // alice's text: sent, uploaded by her and received by bob -> whether all three came. meanwhile
    // runs between the send and the rest, while no service is there.
    bool reachesBob(const QString &text, const std::function<bool()> &meanwhile = {})
    {
        const qint64 sent = int64(
            run(*alice_, op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), text}})),
            "message");
        if (sent == 0)
            return false;
        if (meanwhile) {
            // No service takes it meanwhile: it is announced uploading.
            const QJsonObject added
                = alice_->takeEvent(QStringLiteral("message"), kStallMs,
                                    [sent](const QJsonObject &event) { return int64(event, "id") == sent; });
            if (added.value(QStringLiteral("status")).toInt() != kRestartUploading || !meanwhile())
                return false;
        }
        const QJsonObject uploaded = alice_->takeEvent(
            QStringLiteral("status"), kStallMs, [sent](const QJsonObject &event) {
                return int64(event, "id") == sent && event.value(QStringLiteral("status")).toInt() == kRestartUploaded;
            });
        const QJsonObject received = bob_->takeMessage(true, kStallMs, bobChat_);
        if (uploaded.isEmpty() || received.value(QStringLiteral("text")).toString() != text) {
            qWarning().noquote() << "alice:" << alice_->errorText() << "bob:" << bob_->errorText()
                                 << "received:" << received;
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService(E2eService::Ports::Kept));
        for (const auto &[client, login] : {std::pair {alice_.get(), "alice"}, std::pair {bob_.get(), "bob"}}) {
            QVERIFY(startClient(*client));
            QCOMPARE(client->signUp(QLatin1String(login), QStringLiteral("the long secret of ") + QLatin1String(login),
                                    kStallMs),
                     0);
        }
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        QVERIFY(
            !run(*alice_,
                 op("send",
                    {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), QStringLiteral("hello")}}))
                 .isEmpty());
        bobChat_ = int64(bob_->takeMessage(true, kStallMs), "chat");
        QVERIFY(bobChat_ != 0);
    }

    void cleanupTestCase() { stopAll(); }

    void aTextSentWhileTheServiceWasAwayArrivesOnceItIsBack()
    {
        const QJsonObject before = service_.listening();
        service_.stop();
        // The text waits in alice's queue while no service is there to take it.
        QVERIFY(reachesBob(QStringLiteral("sent while the service was away"),
                           [&] { return startAgain() && service_.listening() == before; }));
    }

    void aDownloadAskedForWhileTheServiceWasAwayRunsOnceItIsBack()
    {
        const QString path = QStringLiteral("/outgoing/while-away.bin");
        const QJsonObject put = run(*alice_,
                                    op("put_file",
                                       {{QStringLiteral("path"), path},
                                        {QStringLiteral("size"), double(kRestartFileSize)},
                                        {QStringLiteral("seed"), 5}}));
        QVERIFY(!run(*alice_,
                     op("send_file", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("path"), path}}))
                     .isEmpty());
        const qint64 messageId = int64(bob_->takeMessage(true, kStallMs, bobChat_), "id");
        QVERIFY(messageId != 0);
        const auto contentState = [&] {
            return run(*bob_, op("describe", {{QStringLiteral("message"), double(messageId)}}))
                .value(QStringLiteral("content_state"))
                .toInt(-1);
        };
        QCOMPARE(contentState(), kRestartAvailableForDownload);

        const QJsonObject before = service_.listening();
        service_.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!run(*bob_, op("state")).value(QStringLiteral("online")).toBool(true), kStallMs);
        bob_->discardEvents();
        QCOMPARE(run(*bob_, op("download", {{QStringLiteral("message"), double(messageId)}}))
                     .value(QStringLiteral("result"))
                     .toInt(-1),
                 0);
        // Offline, it waits as a download under way: what the row offers is to cancel it.
        QTRY_COMPARE_WITH_TIMEOUT(contentState(), kRestartDownloading, kStallMs);
        QTest::qWait(1000);
        QCOMPARE(contentState(), kRestartDownloading);

        QVERIFY(startAgain() && service_.listening() == before);
        QVERIFY(!bob_->takeEvent(QStringLiteral("content"), kStallMs,
                                 [messageId](const QJsonObject &line) {
                                     return int64(line, "id") == messageId
                                         && line.value(QStringLiteral("state")).toInt() == kRestartFileAvailable;
                                 })
                     .isEmpty());
        QCOMPARE(run(*bob_, op("file_hash", {{QStringLiteral("message"), double(messageId)}}))
                     .value(QStringLiteral("sha256"))
                     .toString(),
                 put.value(QStringLiteral("sha256")).toString());
    }

    void aMovedMessageServiceIsTakenFromTheSettings()
    {
        const quint16 frontend = service_.port();
        const quint16 messages = quint16(service_.listening().value(QStringLiteral("smapi_port")).toInt());
        service_.stop();
        // Another program on it, which takes connections and never answers.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, messages));
        QVERIFY(startAgain());
        QCOMPARE(service_.port(), frontend);
        QVERIFY(quint16(service_.listening().value(QStringLiteral("smapi_port")).toInt()) != messages);
        QVERIFY(reachesBob(QStringLiteral("through the message service's new address")));
    }
};

ZORBEL_TEST(TstServiceRestarts)
#include "tst_service_restarts.moc"
