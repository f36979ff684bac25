#include "test_registry.h"

#include "container_files.h"
#include "messages_model_fixture.h"

#include <QtTest>

// Where a received file lies: the send and receive service joins it under the chat's id on the
// message service (0 for a single chat while that id is not known), and the model moves it into
// its own chat's directory, so that no two chats share one.

namespace {

constexpr qint64 kPeerChat = 5;
constexpr qint64 kOtherChat = 6;
const QByteArray kOtherPeer(32, 'o');
const QString kJoinedDirectory = QStringLiteral("/.chats/0/");

} // namespace

class TstMessagesModelReceivedFiles : public QObject
{
    Q_OBJECT

    // The peer's file as the service hands it over once joined at `joined`.
    static CoreApi::ApiV2::DownloadedMessage joinedFile(MessagesModelFixture &f, qint64 senderMessageId,
                                                        const QByteArray &sender, const QString &joined,
                                                        const QByteArray &bytes)
    {
        auto message = f.incoming(senderMessageId, sender);
        message.mimeType = "application/pdf";
        message.fileName = "report.pdf";
        message.fileSize = bytes.size();
        message.complete = true;
        message.filePath = f.writeContainerFile(joined, bytes);
        return message;
    }

    // The peer's file as the service notifies it, before its content is downloaded: stored, and
    // offered for download.
    static bool storeNotifiedFile(MessagesModelFixture &f, qint64 senderMessageId, const QByteArray &name)
    {
        auto notified = f.incoming(senderMessageId, f.peerHash());
        notified.mimeType = "application/pdf";
        notified.fileName = name;
        f.model->onMessageReceivedNotify(0, notified, false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), senderMessageId);
        return stored && stored->contentState == CoreApi::MessageContentState::AvailableForDownload;
    }

private slots:
    // Two single chats, each sending a file of the same name: each lands in its chat's directory,
    // and none is left where it was joined.
    void eachChatKeepsItsOwnFiles()
    {
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        f.singleChat(kOtherChat, 600, kOtherPeer);
        const QList<std::tuple<qint64, QByteArray, QByteArray>> senders {
            {kPeerChat, f.peerHash(), "the peer's report"},
            {kOtherChat, kOtherPeer, "the other peer's report"},
        };
        qint64 senderMessageId = 20;
        for (const auto &[chat, sender, bytes] : senders) {
            const QString joined = kJoinedDirectory + QStringLiteral("report.pdf");
            f.model->onMessageReceivedNotify(0, joinedFile(f, ++senderMessageId, sender, joined, bytes), false);
            const auto stored = f.model->getMessageBySenderMessageId(sender, senderMessageId);
            QVERIFY(stored);
            QCOMPARE(stored->chatId, chat);
            const QString expected = QStringLiteral("/.chats/%1/report.pdf").arg(chat);
            QCOMPARE(stored->content.contentFileName, expected);
            QCOMPARE(stored->contentState, CoreApi::MessageContentState::Available);
            QCOMPARE(readContainerFile(*f.container(), expected), bytes);
            QVERIFY(!f.container()->fileExist(joined));
            QCOMPARE(f.readStored(stored->id)->content.contentFileName, expected);
        }
    }

    // A content download that completes while other messages are being fetched, or while a pack
    // of them waits for its timer: the pack's write transaction must not hold the file where it
    // was joined. It arrives notified first, as a file that opens a chat does, and its download
    // finishes behind the chat's next messages.
    void aFileCompletedAmidAPackMovesIntoItsChat_data()
    {
        QTest::addColumn<bool>("packWaiting");
        QTest::addColumn<bool>("moreQueued");
        QTest::newRow("more fetched behind it") << false << true;
        QTest::newRow("behind a waiting pack") << true << false;
        QTest::newRow("in a pack, more behind it") << true << true;
    }

    void aFileCompletedAmidAPackMovesIntoItsChat()
    {
        QFETCH(bool, packWaiting);
        QFETCH(bool, moreQueued);
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        f.model->setPackInterval(60000);
        QVERIFY(storeNotifiedFile(f, 71, "report.pdf"));

        if (packWaiting)
            f.model->onMessageReceivedNotify(0, f.incoming(72, f.peerHash()), true);
        const QString joined = QStringLiteral("/.chats/500/report.pdf");
        f.model->onMessageReceivedNotify(0, joinedFile(f, 71, f.peerHash(), joined, "first file"), moreQueued);
        f.model->onMessageReceivedNotify(0, f.incoming(73, f.peerHash()), false);

        const QString expected = QStringLiteral("/.chats/5/report.pdf");
        const auto completed = f.model->getMessageBySenderMessageId(f.peerHash(), 71);
        QVERIFY(completed);
        QCOMPARE(completed->content.contentFileName, expected);
        QCOMPARE(completed->contentState, CoreApi::MessageContentState::Available);
        QCOMPARE(f.readStored(completed->id)->content.contentFileName, expected);
        QCOMPARE(readContainerFile(*f.container(), expected), QByteArray("first file"));
        QVERIFY(!f.container()->fileExist(joined));
        // The messages around it are stored all the same, and each is let go of once stored, the
        // waiting pack before the completed file.
        QVERIFY(f.model->getMessageBySenderMessageId(f.peerHash(), 73));
        QCOMPARE(bool(f.model->getMessageBySenderMessageId(f.peerHash(), 72)), packWaiting);
        const QList<qint64> settled
            = packWaiting ? QList<qint64> {10071, 10072, 10071, 10073} : QList<qint64> {10071, 10071, 10073};
        QCOMPARE(f.api->storedServerMessageIds(), settled);
        QVERIFY(!f.model->isPackInProgress());
    }

    // A killed join leaves its file where the service joins files, and the service then joins the
    // finished one under the next free name there: in the chat the file has the message's name.
    void aNameTakenWhereTheServiceJoinsIsNotCarriedIntoTheChat()
    {
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        QVERIFY(storeNotifiedFile(f, 81, "road-report.bin"));
        const QString leftover = f.writeContainerFile(QStringLiteral("/.chats/500/road-report.bin"), "half");
        QVERIFY(!leftover.isEmpty());
        const QString joined = QStringLiteral("/.chats/500/road-report(1).bin");
        f.model->onMessageReceivedNotify(0, joinedFile(f, 81, f.peerHash(), joined, "whole"), false);

        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 81);
        QVERIFY(stored);
        const QString expected = QStringLiteral("/.chats/5/road-report.bin");
        QCOMPARE(stored->content.contentFileName, expected);
        QCOMPARE(f.readStored(stored->id)->content.contentFileName, expected);
        QCOMPARE(readContainerFile(*f.container(), expected), QByteArray("whole"));
        QVERIFY(!f.container()->fileExist(joined));
        QCOMPARE(readContainerFile(*f.container(), leftover), QByteArray("half"));
    }

    // Whatever name the service joined the file under (it has already cut a sender's name to a
    // plain one) is the name it keeps in its chat.
    void theJoinedNameIsKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("report.pdf");
        QTest::newRow("300 characters") << QString(296, QLatin1Char('n')) + QStringLiteral(".pdf");
        QTest::newRow("no extension") << QStringLiteral("README");
        QTest::newRow("a leading dot") << QStringLiteral(".profile");
        QTest::newRow("blanks and accents") << QStringLiteral("Relevé de compte 2026.pdf");
    }

    void theJoinedNameIsKept()
    {
        QFETCH(QString, name);
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        const QString joined = kJoinedDirectory + name;
        f.model->onMessageReceivedNotify(0, joinedFile(f, 61, f.peerHash(), joined, "named"), false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 61);
        QVERIFY(stored);
        QCOMPARE(stored->content.contentFileName, QStringLiteral("/.chats/5/") + name);
        QCOMPARE(readContainerFile(*f.container(), stored->content.contentFileName), QByteArray("named"));
        QVERIFY(!f.container()->fileExist(joined));
    }

    // A name the chat holds already gets the next free one; the first file stays as it was.
    void aSecondFileOfTheSameNameGetsAFreeName()
    {
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        const QString kept = f.writeContainerFile(QStringLiteral("/.chats/5/report.pdf"), "already here");
        QVERIFY(!kept.isEmpty());
        f.model->onMessageReceivedNotify(
            0, joinedFile(f, 31, f.peerHash(), kJoinedDirectory + QStringLiteral("report.pdf"), "new"), false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 31);
        QVERIFY(stored);
        const QString path = stored->content.contentFileName;
        QVERIFY2(path.startsWith(QStringLiteral("/.chats/5/")) && path != kept, qPrintable(path));
        QCOMPARE(readContainerFile(*f.container(), path), QByteArray("new"));
        QCOMPARE(readContainerFile(*f.container(), kept), QByteArray("already here"));
    }

    // A file joined in its chat's directory already, as a content download of a local chat is,
    // stays where it is.
    void aFileInItsChatStays()
    {
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        const QString joined = QStringLiteral("/.chats/5/report.pdf");
        f.model->onMessageReceivedNotify(0, joinedFile(f, 41, f.peerHash(), joined, "bytes"), false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 41);
        QVERIFY(stored);
        QCOMPARE(stored->content.contentFileName, joined);
        QCOMPARE(readContainerFile(*f.container(), joined), QByteArray("bytes"));
    }

    // A container written by earlier versions keeps its received files under "/.chats/0": their
    // messages name them there, and they are read there, before and after a restart.
    void filesJoinedByEarlierVersionsAreReadWhereTheyAre()
    {
        MessagesModelFixture f;
        f.singleChat(kPeerChat, 500, f.peerHash());
        const QString old = f.writeContainerFile(kJoinedDirectory + QStringLiteral("old.pdf"), "from before");
        const qint64 id = f.storeIncoming(kPeerChat, 51, f.peerHash(), "application/pdf");
        QVERIFY(f.storage->updateFileName(id, old));
        QVERIFY(f.storage->updateContentState(51, f.peerHash(), QDateTime::currentDateTime(),
                                              CoreApi::MessageContentState::Available));
        for (int run = 0; run < 2; ++run) {
            const auto message = f.model->getMessageById(id);
            QVERIFY(message);
            QCOMPARE(message->content.contentFileName, old);
            QCOMPARE(message->contentState, CoreApi::MessageContentState::Available);
            QCOMPARE(readContainerFile(*f.container(), message->content.contentFileName), QByteArray("from before"));
            f.restartModel();
        }
    }
};

ZORBEL_TEST(TstMessagesModelReceivedFiles)

#include "tst_messages_model_received_files.moc"
