#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

constexpr int kFolderTransferWaitMs = 40000;
constexpr int kFolderFileAvailable = 3;

} // namespace

// Where received files land, through the whole test service: alice and carol each send bob a
// file of the same name, each in the single chat they have with him. On the message service a
// single chat has no id of its own, so both come to bob under one; in his container each lies in
// the directory of its own chat.
class TstChatFoldersFiles : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // The sender's file of that seed, sent to bob and downloaded by him -> its path in his
    // container and his chat with the sender; an empty path when a step failed.
    QPair<QString, qint64> sendToBob(E2eClient &sender, qint64 chat, int seed)
    {
        const QString path = QStringLiteral("/outgoing/minutes.txt");
        const QJsonObject put
            = run(sender,
                  op("put_file",
                     {{QStringLiteral("path"), path}, {QStringLiteral("size"), 4096}, {QStringLiteral("seed"), seed}}));
        const QJsonObject sent
            = run(sender, op("send_file", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("path"), path}}));
        if (put.isEmpty() || sent.isEmpty())
            return {};
        const QJsonObject received = bob_->takeMessage(true, kFolderTransferWaitMs);
        const qint64 messageId = zorbel::test::int64(received, "id");
        if (messageId == 0)
            return {};
        run(*bob_, op("download", {{QStringLiteral("message"), double(messageId)}}));
        const QJsonObject done
            = bob_->takeEvent(QStringLiteral("content"), kFolderTransferWaitMs, [messageId](const QJsonObject &line) {
                  return zorbel::test::int64(line, "id") == messageId
                      && line.value(QStringLiteral("state")).toInt() == kFolderFileAvailable;
              });
        if (done.isEmpty())
            return {};
        const QJsonObject hash = run(*bob_, op("file_hash", {{QStringLiteral("message"), double(messageId)}}));
        if (hash.value(QStringLiteral("sha256")) != put.value(QStringLiteral("sha256")))
            return {};
        return {hash.value(QStringLiteral("path")).toString(), zorbel::test::int64(received, "chat")};
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), root_.filePath(QStringLiteral("carol")));
        for (const auto &[client, login] :
             {std::pair {alice_.get(), "alice"}, std::pair {bob_.get(), "bob"}, std::pair {carol_.get(), "carol"}}) {
            QVERIFY(startClient(*client));
            const int result = client->signUp(QLatin1String(login),
                                              QStringLiteral("a long secret of ") + QLatin1String(login), kStallMs);
            QVERIFY2(result == 0, qPrintable(client->errorText()));
        }
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
        stopAll();
    }

    void eachSingleChatKeepsItsFilesInItsOwnDirectory()
    {
        const qint64 aliceChat = alice_->openChat(QStringLiteral("bob"));
        const qint64 carolChat = carol_->openChat(QStringLiteral("bob"));
        QVERIFY(aliceChat != 0 && carolChat != 0);

        const QPair<QString, qint64> fromAlice = sendToBob(*alice_, aliceChat, 61);
        QVERIFY(!fromAlice.first.isEmpty());
        const QPair<QString, qint64> fromCarol = sendToBob(*carol_, carolChat, 62);
        QVERIFY(!fromCarol.first.isEmpty());

        QVERIFY(fromAlice.second != fromCarol.second);
        for (const auto &[path, chat] : {fromAlice, fromCarol}) {
            const QString directory = QStringLiteral("/.chats/%1/").arg(chat);
            QVERIFY2(path.startsWith(directory) && !path.mid(directory.size()).contains(QLatin1Char('/')),
                     qPrintable(path));
        }
        QVERIFY(fromAlice.first != fromCarol.first);
    }

private:
    std::unique_ptr<E2eClient> carol_;
};

ZORBEL_TEST(TstChatFoldersFiles)
#include "tst_chat_folders_files.moc"
