#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

// A 5 MB transfer over loopback TLS, encrypted and joined on both sides, on a loaded machine: it
// shows no progress on the way, so its one wait is longer than a stall.
constexpr int kTransferWaitMs = 40000;
constexpr qint64 kFileSize = 5 * 1024 * 1024;
// Content states of a message: waiting for a download, and present in the container.
constexpr int kAvailableForDownload = 1;
constexpr int kFilesAvailable = 3;
constexpr int kResizePresent = 2;

} // namespace

// Files and images between two real clients through the whole test service: alice writes a file
// into her container and sends it, bob downloads it and the bytes that land in his container, in
// his chat's own directory, are hers; an image goes with the copies the model plans, bob sees them
// described and downloads the full-size one; a file whose upload the service cuts off in the
// middle still arrives whole, and one whose download is killed midway comes whole once asked for
// again after the restart, leaving no block behind.
// The steps share one chat and run in order.
class TstTwoClientsFiles : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // The content or resize state event that reaches `state` for the message.
    static QJsonObject awaitState(E2eClient &client, const char *event, qint64 messageId, int state, int resize = -1)
    {
        return client.takeEvent(QLatin1String(event), kTransferWaitMs, [=](const QJsonObject &line) {
            return zorbel::test::int64(line, "id") == messageId && line.value(QStringLiteral("state")).toInt() == state
                && (resize < 0 || line.value(QStringLiteral("resize")).toInt() == resize);
        });
    }

    // alice puts random bytes into her container and sends them; bob downloads the file -> the
    // SHA-256 of what alice wrote and of what bob's container holds, empty when a step failed.
    QPair<QString, QString> sendAndDownloadFile(const QString &path, int seed)
    {
        const QJsonObject put = run(*alice_,
                                    op("put_file",
                                       {{QStringLiteral("path"), path},
                                        {QStringLiteral("size"), double(kFileSize)},
                                        {QStringLiteral("seed"), seed}}));
        const QJsonObject sent = run(
            *alice_, op("send_file", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("path"), path}}));
        if (put.isEmpty() || sent.isEmpty())
            return {};
        const QJsonObject received = bob_->takeMessage(true, kTransferWaitMs);
        const qint64 messageId = zorbel::test::int64(received, "id");
        bobChat_ = zorbel::test::int64(received, "chat");
        if (messageId == 0) {
            qWarning() << "no file message reached bob";
            return {};
        }
        const QJsonObject described = run(*bob_, op("describe", {{QStringLiteral("message"), double(messageId)}}));
        if (described.value(QStringLiteral("content_state")).toInt() != kAvailableForDownload) {
            qWarning() << "not offered for download:" << described;
            return {};
        }
        run(*bob_, op("download", {{QStringLiteral("message"), double(messageId)}}));
        if (awaitState(*bob_, "content", messageId, kFilesAvailable).isEmpty()) {
            qWarning() << "the download did not complete";
            return {};
        }
        const QJsonObject hash = run(*bob_, op("file_hash", {{QStringLiteral("message"), double(messageId)}}));
        // In bob's own chat directory, also when the file is the message that opened the chat.
        const QString stored = hash.value(QStringLiteral("path")).toString();
        if (!stored.startsWith(QStringLiteral("/.chats/%1/").arg(bobChat_))) {
            qWarning() << "the file lies outside its chat:" << stored;
            return {};
        }
        return {put.value(QStringLiteral("sha256")).toString(), hash.value(QStringLiteral("sha256")).toString()};
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        for (const auto &[client, login] : {std::pair {alice_.get(), "alice"}, std::pair {bob_.get(), "bob"}}) {
            const int result = client->signUp(QLatin1String(login),
                                              QStringLiteral("a long secret of ") + QLatin1String(login), kStallMs);
            QVERIFY2(result == 0, qPrintable(client->errorText()));
        }
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
    }

    void cleanupTestCase() { stopAll(); }

    void aFiveMegabyteFileArrivesByteForByte()
    {
        const QPair<QString, QString> hashes = sendAndDownloadFile(QStringLiteral("/outgoing/random.bin"), 47);
        QVERIFY(!hashes.first.isEmpty());
        QCOMPARE(hashes.second, hashes.first);
    }

    // Three copies: two reduced ones and the image's own size, which is its main content.
    void anImageIsDescribedAndItsLastResizeDownloads()
    {
        const QJsonObject sent = run(*alice_,
                                     op("send_image",
                                        {{QStringLiteral("chat"), double(aliceChat_)},
                                         {QStringLiteral("name"), QStringLiteral("view.jpg")},
                                         {QStringLiteral("width"), 600},
                                         {QStringLiteral("height"), 400}}));
        QVERIFY(!sent.isEmpty());
        const QJsonArray rendered = sent.value(QStringLiteral("resizes")).toArray();
        QCOMPARE(rendered.size(), 3);

        const QJsonObject received = bob_->takeMessage(true, kTransferWaitMs, bobChat_);
        const qint64 messageId = zorbel::test::int64(received, "id");
        QVERIFY(messageId != 0);
        const QJsonObject described = run(*bob_, op("describe", {{QStringLiteral("message"), double(messageId)}}));
        QCOMPARE(described.value(QStringLiteral("mime_type")).toString(), QStringLiteral("com.zorbel.imagemessage"));
        const QJsonArray resizes = described.value(QStringLiteral("resizes")).toArray();
        QCOMPARE(resizes.size(), rendered.size());
        for (int i = 0; i < resizes.size(); ++i) {
            const QJsonObject offered = resizes.at(i).toObject();
            const QJsonObject planned = rendered.at(i).toObject();
            for (const char *field : {"width", "height", "format"})
                QCOMPARE(offered.value(QLatin1String(field)), planned.value(QLatin1String(field)));
            QCOMPARE(offered.value(QStringLiteral("state")).toInt(), 0);
        }

        const int last = resizes.size() - 1;
        const QJsonObject started = run(
            *bob_, op("download", {{QStringLiteral("message"), double(messageId)}, {QStringLiteral("resize"), last}}));
        QCOMPARE(started.value(QStringLiteral("result")).toInt(), 0);
        QVERIFY(!awaitState(*bob_, "resize", messageId, kResizePresent, last).isEmpty());
        QVERIFY(!awaitState(*bob_, "content", messageId, kFilesAvailable).isEmpty());

        const QJsonObject after = run(*bob_, op("describe", {{QStringLiteral("message"), double(messageId)}}));
        QCOMPARE(after.value(QStringLiteral("content_state")).toInt(), kFilesAvailable);
        const QString resizePath = after.value(QStringLiteral("resizes"))
                                       .toArray()
                                       .at(last)
                                       .toObject()
                                       .value(QStringLiteral("path"))
                                       .toString();
        const QString expected = rendered.at(last).toObject().value(QStringLiteral("sha256")).toString();
        QCOMPARE(run(*bob_, op("file_hash", {{QStringLiteral("path"), resizePath}}))
                     .value(QStringLiteral("sha256"))
                     .toString(),
                 expected);
        // The image itself, linked into bob's chat with alice.
        const QJsonObject content = run(*bob_, op("file_hash", {{QStringLiteral("message"), double(messageId)}}));
        QCOMPARE(content.value(QStringLiteral("sha256")).toString(), expected);
        QVERIFY2(
            content.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/.chats/%1/").arg(bobChat_)),
            qPrintable(content.value(QStringLiteral("path")).toString()));
    }

    // The file host closes the first upload's connection after a megabyte of its body; the
    // client uploads again and bob gets the whole file.
    void aFileSurvivesAnUploadCutOffInTheMiddle()
    {
        QVERIFY(!service_
                     .command(op("file_rule",
                                 {{QStringLiteral("service"), QStringLiteral("messages")},
                                  {QStringLiteral("method"), QStringLiteral("PUT")},
                                  {QStringLiteral("times"), 1},
                                  {QStringLiteral("drop_after"), 1 << 20},
                                  {QStringLiteral("drop"), QStringLiteral("abort")}}))
                     .isEmpty());
        service_.discardEvents();
        const QPair<QString, QString> hashes = sendAndDownloadFile(QStringLiteral("/outgoing/second.bin"), 48);
        QVERIFY(!hashes.first.isEmpty());
        QCOMPARE(hashes.second, hashes.first);
        // The cut happened, after a megabyte.
        const QList<QJsonObject> cut
            = service_.pendingEvents(QStringLiteral("file_request"), [](const QJsonObject &line) {
                  return line.value(QStringLiteral("cut")).toBool();
              });
        QCOMPARE(cut.size(), 1);
        QCOMPARE(cut.first().value(QStringLiteral("body_size")).toInt(), 1 << 20);
    }

    // bob is killed while the blocks of a file still come: at his next start nothing of the cut
    // download is left in his download folder and the file is offered again; asked for again, it
    // comes whole into one file of his chat's directory.
    void aDownloadKilledWhileItsBlocksComeLeavesOneFile()
    {
        const QString path = QStringLiteral("/outgoing/third.bin");
        const QJsonObject put = run(*alice_,
                                    op("put_file",
                                       {{QStringLiteral("path"), path},
                                        {QStringLiteral("size"), double(kFileSize)},
                                        {QStringLiteral("seed"), 49}}));
        QVERIFY(!put.isEmpty());
        bob_->discardEvents();
        QVERIFY(!run(*alice_,
                     op("send_file", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("path"), path}}))
                     .isEmpty());
        const qint64 messageId = zorbel::test::int64(bob_->takeMessage(true, kTransferWaitMs), "id");
        QVERIFY(messageId != 0);
        // The file's bytes come slowly, over some 10 s.
        QVERIFY(!service_
                     .command(op("file_rule",
                                 {{QStringLiteral("service"), QStringLiteral("messages")},
                                  {QStringLiteral("method"), QStringLiteral("GET")},
                                  {QStringLiteral("times"), 1},
                                  {QStringLiteral("chunks"), 100},
                                  {QStringLiteral("gap_ms"), 100}}))
                     .isEmpty());
        run(*bob_, op("download", {{QStringLiteral("message"), double(messageId)}}));
        QTRY_VERIFY_WITH_TIMEOUT(!blocksBeyondTheHeaders().isEmpty(), kTransferWaitMs);
        QTest::qWait(1000);
        bob_->kill();
        QVERIFY(!service_.command(op("file_rules_off", {{QStringLiteral("service"), QStringLiteral("messages")}}))
                     .isEmpty());
        QVERIFY(startClient(*bob_));

        QCOMPARE(blocksBeyondTheHeaders(), QStringList());
        const QJsonObject described = run(*bob_, op("describe", {{QStringLiteral("message"), double(messageId)}}));
        QCOMPARE(described.value(QStringLiteral("content_state")).toInt(), kAvailableForDownload);
        run(*bob_, op("download", {{QStringLiteral("message"), double(messageId)}}));
        QVERIFY(!awaitState(*bob_, "content", messageId, kFilesAvailable).isEmpty());
        const QJsonObject hash = run(*bob_, op("file_hash", {{QStringLiteral("message"), double(messageId)}}));
        QCOMPARE(hash.value(QStringLiteral("sha256")).toString(), put.value(QStringLiteral("sha256")).toString());
        QCOMPARE(hash.value(QStringLiteral("path")).toString(), QStringLiteral("/.chats/%1/third.bin").arg(bobChat_));
        const QJsonArray names
            = run(*bob_, op("list_dir", {{QStringLiteral("path"), QStringLiteral("/.chats/%1").arg(bobChat_)}}))
                  .value(QStringLiteral("names"))
                  .toArray();
        QCOMPARE(names.toVariantList().count(QStringLiteral("third.bin")), 1);
        QVERIFY2(!names.contains(QStringLiteral("third(1).bin")), QJsonDocument(names).toJson().constData());
        QCOMPARE(blocksBeyondTheHeaders(), QStringList());
    }

private:
    // The files in bob's download folder other than the encrypted header ("1") and the owner note
    // that each message's directory keeps for a later download of its content: "<directory>/<file>".
    QStringList blocksBeyondTheHeaders() const
    {
        QStringList entries;
        const QDir folder(bob_->profile() + QStringLiteral("/downloads"));
        for (const QString &directory : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            for (const QString &file :
                 QDir(folder.filePath(directory)).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
                if (file != QLatin1String("1") && file != QLatin1String("owner"))
                    entries << directory + QLatin1Char('/') + file;
            }
        }
        return entries;
    }
};

ZORBEL_TEST(TstTwoClientsFiles)
#include "tst_two_clients_files.moc"
