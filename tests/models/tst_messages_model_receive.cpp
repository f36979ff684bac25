/*
 * Feeds incoming messages to the model, mostly by direct calls and sometimes through the service's
 * signals, and checks what reaches the database, what is announced and what is reported back as
 * stored. The last argument of onMessageReceivedNotify says whether more downloads are queued:
 * true lets the model hold the message in a pack, false makes it write what it has. A message's
 * server chat id picks its chat, with 0 meaning the single chat with the sender. Reporting a
 * message as stored lets the service drop its download, so many tests check that list along with
 * the row count.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"

#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/utils/config/service_settings.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

// The incoming road: packs while more downloads are queued, one stored copy per message, push
// placeholders replaced in place, the chat a message belongs to, and what is dropped or held.

namespace {

QString serviceDomain()
{
    // Takes the third entry, so the list must keep at least three. The URL tests need just one
    // domain that the model accepts.
    return QString::fromLatin1(zorbel::service_settings::kServiceDomains[2]);
}

// The parts are joined as they are: a subdomain brings its own trailing dot and a path its leading
// slash. An empty subdomain gives the bare domain.
QString serviceUrl(const QString &subdomain, const QString &path, const char *scheme = "https")
{
    return QString::fromLatin1(scheme) + QStringLiteral("://") + subdomain + serviceDomain() + path;
}

} // namespace

// Most tests use the single chat with local id 5 and server id 500. The fixture gives incoming
// message n the server id 10000 + n, so message 7 is reported as 10007.
class TstMessagesModelReceive : public QObject
{
    Q_OBJECT

private slots:
    // The pack paces the writes; what it holds is not reported stored, so the service keeps those
    // messages for a restart until the pack is on disk.
    void packFlushesAtAHundredAndAtTheEnd()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // A minute is far longer than the test runs, so the timer cannot flush the pack and the
        // count and the flag are left as the causes.
        f.model->setPackInterval(60000);
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        for (int i = 1; i <= 99; ++i)
            f.model->onMessageReceivedNotify(0, f.incoming(i, f.peerHash()), true);
        // 99 messages are one short of the limit: nothing is written and nothing is reported.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QVERIFY(f.api->storedServerMessageIds().isEmpty());
        QVERIFY(f.model->isPackInProgress());

        // The hundredth message flushes the pack although its flag says more are queued. All
        // hundred are written, announced and reported, in the order they came.
        f.model->onMessageReceivedNotify(0, f.incoming(100, f.peerHash()), true);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(100));
        QCOMPARE(added.size(), 100);
        QCOMPARE(f.api->storedServerMessageIds().size(), 100);
        QCOMPARE(f.api->storedServerMessageIds().first(), qint64(10001));
        QCOMPARE(f.api->storedServerMessageIds().last(), qint64(10100));
        // Reaching the limit writes the messages but does not end the pack, since the last flag
        // was still true.
        QVERIFY(f.model->isPackInProgress());

        // 101 is held again, and 102, with nothing queued behind it, writes both and ends the
        // pack. mid(100) skips the ids reported by the first flush.
        f.model->onMessageReceivedNotify(0, f.incoming(101, f.peerHash()), true);
        f.model->onMessageReceivedNotify(0, f.incoming(102, f.peerHash()), false);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(102));
        QCOMPARE(f.api->storedServerMessageIds().mid(100), (QList<qint64> {10101, 10102}));
        QVERIFY(!f.model->isPackInProgress());
    }

    // A model taken down with a pack unflushed has reported none of it; the service hands the
    // messages in again after the restart, and each is stored once.
    void unflushedPackComesAgainAfterARestart()
    {
        auto f = std::make_unique<MessagesModelFixture>();
        f->singleChat(5, 500, f->peerHash());
        f->model->setPackInterval(60000);
        f->model->onMessageReceivedNotify(0, f->incoming(1, f->peerHash()), true);
        f->model->onMessageReceivedNotify(0, f->incoming(2, f->peerHash()), true);
        // Messages 1 and 2 are held in the pack at this point, so neither has been reported.
        QVERIFY(f->api->storedServerMessageIds().isEmpty());
        // Stored once already before the restart: a second delivery is reported without a copy.
        f->model->onMessageReceivedNotify(0, f->incoming(3, f->peerHash()), false);
        // The false flag on message 3 ended the pack, so 1, 2 and 3 are all on disk here. The
        // deliveries after the restart therefore repeat messages that are already stored.
        QCOMPARE(f->rows(QStringLiteral("Messages")), qint64(3));
        // Empties the fake's record, so the last comparison sees only what is reported after the
        // restart.
        f->api->clear();
        f->restartModel();

        f->model->onMessageReceivedNotify(0, f->incoming(1, f->peerHash()), true);
        f->model->onMessageReceivedNotify(0, f->incoming(2, f->peerHash()), true);
        f->model->onMessageReceivedNotify(0, f->incoming(3, f->peerHash()), false);
        // The row count stays at 3, yet all three are reported again: the service would otherwise
        // keep their downloads and hand them in at each start.
        QCOMPARE(f->rows(QStringLiteral("Messages")), qint64(3));
        QCOMPARE(f->api->storedServerMessageIds(), (QList<qint64> {10001, 10002, 10003}));
    }

    // Reported once the model is done with a message, whether it stored it or dropped it on
    // purpose; a message waiting for its group chat is not done.
    void settledMessagesAreReported_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<qint64>("serverChatId");
        QTest::addColumn<bool>("reported");
        QTest::newRow("stored") << int(MessagesModelFixture::Default) << qint64(0) << true;
        // A message dropped because its sender is blocked is reported like a stored one, as the
        // model will not need it again.
        QTest::newRow("blocked sender") << int(MessagesModelFixture::PeerBlocked) << qint64(0) << true;
        // No chat with server id 900 exists in this test. The message waits for it, so its
        // download must be kept.
        QTest::newRow("unknown group chat") << int(MessagesModelFixture::Default) << qint64(900) << false;
    }

    void settledMessagesAreReported()
    {
        QFETCH(int, option);
        QFETCH(qint64, serverChatId);
        QFETCH(bool, reported);
        MessagesModelFixture f {MessagesModelFixture::Option(option)};
        f.singleChat(5, 500, f.peerHash());
        f.model->onMessageReceivedNotify(0, f.incoming(7, f.peerHash(), serverChatId), false);
        QCOMPARE(f.api->storedServerMessageIds(), reported ? QList<qint64> {10007} : QList<qint64>());
    }

    void givenUpDownloadIsReportedInItsChat_data()
    {
        QTest::addColumn<qint64>("serverChatId");
        QTest::addColumn<qint64>("chatId");
        // With a server chat id of 0 the chat is found by the sender's hash, which gives 5. With
        // 700 the local id 7 is given, not the server's.
        QTest::newRow("single chat, by its sender") << qint64(0) << qint64(5);
        QTest::newRow("group chat") << qint64(700) << qint64(7);
    }

    void givenUpDownloadIsReportedInItsChat()
    {
        QFETCH(qint64, serverChatId);
        QFETCH(qint64, chatId);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // Both chats exist in both rows, so a lookup that picks the wrong one gives a wrong id
        // rather than none.
        f.chats->addChat(7, 700);
        QSignalSpy lost(f.model.get(), &UserMessagesModel::callbackReceivedMessageLost);
        emit f.api->callbackDownloadGivenUp(serverChatId, 10009, f.peerHash());
        // Checked right after the emit with no wait, so the model must pass the loss on within the
        // signal itself.
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.at(0).at(0).toLongLong(), chatId);
        QCOMPARE(lost.at(0).at(1).toULongLong(), qulonglong(10009));
    }

    void packTimerFlushes()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // Both messages are flagged as having more behind them, so the timer is the one thing that
        // can write them here.
        f.model->setPackInterval(20);
        f.model->onMessageReceivedNotify(0, f.incoming(1, f.peerHash()), true);
        f.model->onMessageReceivedNotify(0, f.incoming(2, f.peerHash()), true);
        // The event loop has not run since the messages came in, so the timer cannot have fired
        // yet, however short its interval. The QTRY check below runs the loop.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(f.rows(QStringLiteral("Messages")), qint64(2), 2000);
    }

    void notificationThroughTheService()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        emit f.api->callbackMessageReceivedNotify(1, f.incoming(7, f.peerHash(), 0, "over the signal"), false);
        // Waits with the event loop running, so the test holds even if the model handles the
        // signal through a queued call.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 1, 2000);
        // The second argument of callbackMessageAdded is the message's local id.
        const auto message = f.model->getMessageById(added.at(0).at(1).toLongLong());
        QCOMPARE(message->text, QStringLiteral("over the signal"));
        QCOMPARE(message->chatId, qint64(5));
        QCOMPARE(message->deliveryStatus, CoreApi::MessageDeliveryStatus::Delivered);
        QCOMPARE(message->type, CoreApi::MessageType::Incoming);
    }

    // A message that comes on its own is stored, with its statuses, in one transaction, as a pack
    // is: one commit where each write was one, and nothing of it left half done by a kill.
    void aMessageOnItsOwnIsStoredInOneTransaction()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // SQLite leaves autocommit mode while an explicit transaction is open, so a result of 0
        // from sqlite3_get_autocommit means the connection is inside one. The raw handle comes
        // from the Qt driver.
        const auto inTransaction
            = [&f] { return !sqlite3_get_autocommit(f.database().driver()->handle().value<sqlite3 *>()); };
        QList<bool> announcedInTransaction;
        // The lambda runs within the emit, so it records the transaction state at the moment the
        // message is announced, not after the call returns.
        connect(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded, this,
                [&] { announcedInTransaction.append(inTransaction()); });
        f.model->onMessageReceivedNotify(0, f.incoming(7, f.peerHash()), false);
        // A single entry of true: the message is announced once, before the commit. A listener
        // must therefore not expect the row to be visible to another connection yet.
        QCOMPARE(announcedInTransaction, QList<bool> {true});
        QVERIFY(!inTransaction());
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        QCOMPARE(f.api->storedServerMessageIds(), QList<qint64> {10007});
    }

    // The service lets go of the stored messages' downloads inside the transaction that stores
    // them: a kill before its commit keeps both the downloads and nothing of the messages, one
    // after it neither, and the release costs no commit of its own.
    void releasesTheDownloadsInsideTheStoringTransaction_data()
    {
        // The number of messages handed in as having more behind them before the last one, which
        // has none. A value of 2 makes a pack of three.
        QTest::addColumn<int>("queuedBehind");
        QTest::newRow("a message on its own") << 0;
        QTest::newRow("a pack of three") << 2;
    }

    void releasesTheDownloadsInsideTheStoringTransaction()
    {
        QFETCH(int, queuedBehind);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        const auto inTransaction
            = [&f] { return !sqlite3_get_autocommit(f.database().driver()->handle().value<sqlite3 *>()); };
        QList<QPair<bool, qint64>> atRelease;
        // Records at the moment of release whether a transaction is open and how many rows this
        // connection sees. It sees its own rows before they are committed, so the count also
        // proves that the messages are written before their downloads are let go.
        f.api->onMessagesStored = [&] { atRelease.append({inTransaction(), f.rows(QStringLiteral("Messages"))}); };
        for (int i = 0; i < queuedBehind; ++i)
            f.model->onMessageReceivedNotify(0, f.incoming(7 + i, f.peerHash()), true);
        f.model->onMessageReceivedNotify(0, f.incoming(7 + queuedBehind, f.peerHash()), false);

        // One entry means one release for the whole pack. With two queued it is {true, 3}: inside
        // the transaction, after all three rows were written.
        const QList<QPair<bool, qint64>> expected {{true, qint64(queuedBehind + 1)}};
        QCOMPARE(atRelease, expected);
        QVERIFY(!inTransaction());
        QCOMPARE(f.api->storedServerMessageIds().size(), queuedBehind + 1);
    }

    void duplicateStoredOnce()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        f.model->onMessageReceivedNotify(0, f.incoming(7, f.peerHash()), false);
        // The same sender and number with a different text is still a duplicate: the ids decide,
        // not the content. It adds no row and is not announced.
        f.model->onMessageReceivedNotify(0, f.incoming(7, f.peerHash(), 0, "again"), false);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        QCOMPARE(added.size(), 1);
    }

    void placeholderReplacedInPlace()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto push = f.incoming(7, f.peerHash(), 0, "from a push");
        // The flag marks the message as a push placeholder, which the full message may replace
        // later.
        push.pushFlag1 = true;
        bool stored = false;
        f.model->chatMessageReceived(push, false, &stored);
        QVERIFY(stored);
        // The local id is kept to prove that the full message takes over this row instead of
        // getting a new one.
        const qint64 placeholderId = f.model->getMessageBySenderMessageId(f.peerHash(), 7)->id;

        // Both spies start after the placeholder is stored, so its own arrival is not counted.
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageChanged);
        f.model->onMessageReceivedNotify(0, f.incoming(7, f.peerHash(), 0, "the message"), false);
        QCOMPARE(changed.size(), 1);
        // The change names the placeholder's id, so views and replies that hold that id stay
        // valid.
        QCOMPARE(changed.at(0).at(1).toLongLong(), placeholderId);
        QVERIFY(added.isEmpty());
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        const auto message = f.model->getMessageById(placeholderId);
        QCOMPARE(message->text, QStringLiteral("the message"));
        // The flag has to go with the replacement, or the full message would still pass for a
        // placeholder.
        QVERIFY(!message->pushFlag1);
        QCOMPARE(f.readStored(placeholderId)->text, QStringLiteral("the message"));
    }

    void hiddenPlaceholderNeverReplaced()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto push = f.incoming(7, f.peerHash(), 0, "hidden");
        push.pushFlag1 = true;
        // This type is what sets the case apart from the one above: the placeholder stands for a
        // hidden message and must not be overwritten by the real text.
        push.mimeType = "com.zorbel.removedmessagehidden";
        f.model->chatMessageReceived(push, false, nullptr);
        // Starts as true, so the false checked below can come only from the call.
        bool stored = true;
        f.model->chatMessageReceived(f.incoming(7, f.peerHash(), 0, "back"), true, &stored);
        QVERIFY(!stored);
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), 7)->text, QStringLiteral("hidden"));
    }

    void sendTimeUnit_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("milliseconds");
        // The two rows sit on either side of the limit. 4070908799999 is taken as milliseconds and
        // kept; one more is taken as microseconds and divided by 1000, giving 4070908800.
        QTest::newRow("milliseconds") << qint64(4070908799999) << qint64(4070908799999);
        QTest::newRow("microseconds") << qint64(4070908800000) << qint64(4070908800);
    }

    void sendTimeUnit()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, milliseconds);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto message = f.incoming(7, f.peerHash());
        // In an incoming message this field carries the send time, from which the model sets
        // dateTime.
        message.downloadId = value;
        f.model->onMessageReceivedNotify(0, message, false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 7);
        QCOMPARE(stored->dateTime.toMSecsSinceEpoch(), milliseconds);
        QCOMPARE(f.readStored(stored->id)->dateTime.toMSecsSinceEpoch(), milliseconds);
    }

    void blockedSenderDroppedInSingleChatsOnly_data()
    {
        QTest::addColumn<qint64>("serverChatId");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("single chat") << qint64(0) << qint64(0);
        // A group message is kept even though its sender is blocked, so blocking acts on the
        // single chat alone.
        QTest::newRow("group chat") << qint64(700) << qint64(1);
    }

    void blockedSenderDroppedInSingleChatsOnly()
    {
        QFETCH(qint64, serverChatId);
        QFETCH(qint64, rows);
        MessagesModelFixture f(MessagesModelFixture::PeerBlocked);
        // Checks the starting point: without a block in force the group row would pass and prove
        // nothing.
        QVERIFY(f.contacts->isContactBlocked(f.peerHash()));
        f.chats->addChat(7, 700);
        f.model->onMessageReceivedNotify(0, f.incoming(3, f.peerHash(), serverChatId), false);
        QCOMPARE(f.rows(QStringLiteral("Messages")), rows);
    }

    void unknownGroupMessageWaits()
    {
        MessagesModelFixture f;
        QSignalSpy unknown(f.model.get(), &ChatsServiceMessagesInterface::callbackMessageFromUnknownGroupChat);
        f.model->onMessageReceivedNotify(0, f.incoming(3, f.peerHash(), 900), false);
        QCOMPARE(unknown.size(), 1);
        // The signal carries the server's chat id, the one thing known of a chat that has no local
        // record. No row is written while the message waits.
        QCOMPARE(unknown.at(0).at(0).toLongLong(), qint64(900));
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
    }

    void voiceHeldUntilFull()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto voice = f.incoming(9, f.peerHash());
        voice.mimeType = "com.zorbel.voicemessage";
        voice.fileSize = 4096;
        voice.downloadUrl = serviceUrl(QStringLiteral("files."), QStringLiteral("/voice/9"));
        f.model->onMessageReceivedNotify(0, voice, false);
        // The voice message came without its file, so it is neither stored nor reported. The model
        // asks for the full message instead, and the service keeps the download until then.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QVERIFY(f.api->storedServerMessageIds().isEmpty());
        QCOMPARE(f.api->fullMessageRequests().size(), 1);
        const auto request = f.api->fullMessageRequests().first();
        QCOMPARE(request.senderMessageId, qint64(9));
        // metaReserved carries the local chat id, 5, along with the request.
        QCOMPARE(request.metaReserved, qint64(5));
        QCOMPARE(request.fileSize, qint64(4096));

        // The same message now comes as complete, with its file already in the container. The file
        // is written before the notification, and its path there becomes the stored content name.
        voice.complete = true;
        voice.filePath = f.writeContainerFile(QStringLiteral("/.chats/5/voice.ogg"), "OggS");
        f.model->onMessageReceivedNotify(0, voice, false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 9);
        QVERIFY(stored);
        QCOMPARE(stored->content.fileMimeType, QByteArray("com.zorbel.voicemessage"));
        QCOMPARE(stored->content.contentFileName, QStringLiteral("/.chats/5/voice.ogg"));
        QCOMPARE(stored->contentState, CoreApi::MessageContentState::Available);
        // Reported once, and only now that the message is stored with its content.
        QCOMPARE(f.api->storedServerMessageIds(), QList<qint64> {10009});
    }

    // The sender posts the address of a voice message's content: only the service's own hosts
    // are asked for it on arrival; any other address leaves the message stored without content.
    void voiceFetchedOnArrivalOnlyFromServiceHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("the service's domain") << serviceUrl(QString(), QStringLiteral("/v")) << true;
        // Any depth of subdomain is accepted, and plain http as well as https.
        QTest::newRow("a host under it, http")
            << serviceUrl(QStringLiteral("a.b."), QStringLiteral("/v"), "http") << true;
        QTest::newRow("another host") << QStringLiteral("https://files.example/v") << false;
        // The service's domain is only the start of this host name, so a comparison from the front
        // would wrongly match it.
        QTest::newRow("the domain as a prefix")
            << QStringLiteral("https://") + serviceDomain() + QStringLiteral(".example/v") << false;
        // The host ends with the domain's text but has no dot before it. A bare suffix comparison
        // would match, so the check has to respect the label boundary.
        QTest::newRow("the domain glued on")
            << QStringLiteral("https://evil") + serviceDomain() + QStringLiteral("/v") << false;
        QTest::newRow("not http") << serviceUrl(QString(), QStringLiteral("/v"), "ftp") << false;
        QTest::newRow("no address") << QString() << false;
    }

    void voiceFetchedOnArrivalOnlyFromServiceHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, fetched);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto voice = f.incoming(9, f.peerHash());
        voice.mimeType = "com.zorbel.voicemessage";
        voice.fileSize = 4096;
        voice.downloadUrl = url;
        f.model->onMessageReceivedNotify(0, voice, false);
        QCOMPARE(f.api->fullMessageRequests().size(), fetched ? 1 : 0);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 9);
        // The two outcomes exclude each other: a fetched message is held until it is full, and one
        // that is not fetched is stored at once, its content left for a later download.
        QCOMPARE(bool(stored), !fetched);
        if (stored)
            QCOMPARE(stored->contentState, CoreApi::MessageContentState::AvailableForDownload);
    }

    void ownMessageFromAnotherDevice_data()
    {
        QTest::addColumn<bool>("unencrypted");
        QTest::addColumn<int>("receivers");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << false << 1 << true;
        // The unencrypted column goes into nonSecret. The chat with the peer does not match that
        // level, so the message finds no chat and is not stored.
        QTest::newRow("secret level differs") << true << 1 << false;
        QTest::newRow("no receiver") << false << 0 << false;
        // The same peer is listed twice, so the model goes by the number of receivers and not by
        // how many different ones there are.
        QTest::newRow("two receivers") << false << 2 << false;
    }

    void ownMessageFromAnotherDevice()
    {
        QFETCH(bool, unencrypted);
        QFETCH(int, receivers);
        QFETCH(bool, stored);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // The user's own hash as the sender marks a message written on another of his devices. Its
        // chat cannot be found by the sender, so the one receiver has to name it.
        auto own = f.incoming(4, f.myHash());
        own.nonSecret = unencrypted;
        own.receiversCopy.clear();
        for (int i = 0; i < receivers; ++i)
            own.receiversCopy.append(f.peerHash());
        f.model->onMessageReceivedNotify(0, own, false);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(stored ? 1 : 0));
        if (stored) {
            const auto message = f.model->getMessageBySenderMessageId(f.myHash(), 4);
            QCOMPARE(message->chatId, qint64(5));
            // Type and status both differ from a received message, which is Incoming and
            // Delivered: this one is the user's own and is already on the server.
            QCOMPARE(message->type, CoreApi::MessageType::SentFromOtherDevice);
            QCOMPARE(message->deliveryStatus, CoreApi::MessageDeliveryStatus::Uploaded);
        }
    }

    void mentionOfTheUser()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // The mention spans the three letters of "you" and names contact 1.
        const QByteArray json
            = TextEntity::listToJson({TextEntity::createContactMention(0, 3, 1)}, TextEntity::Compact);
        QByteArray wire = json;
        // Edits the copy in place, turning the contact id into a hash as it travels between
        // devices. The lambda ignores the id and returns the user's hash, so the mention points at
        // him.
        TextEntity::replaceMentionedContactIdsToHashes(&wire, [&](qint64) { return f.myHash(); });
        auto message = f.incoming(8, f.peerHash(), 0, "you");
        message.content = messagedata::encode(QStringLiteral("you"), QByteArray(), 0, wire, QByteArray());
        f.model->onMessageReceivedNotify(0, message, false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 8);
        QVERIFY(stored->mentioned);
        // The flag is checked in the database as well, since it must survive a restart of the
        // model.
        QVERIFY(f.readStored(stored->id)->mentioned);
    }

    // A sender's file name never reaches outside the chat's directory.
    void remoteFileNameStaysPlain()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        auto file = f.incoming(6, f.peerHash());
        file.mimeType = "application/pdf";
        // The directories in front of the name are dropped, and report.pdf alone is stored. The
        // message itself is still accepted.
        file.fileName = "../../../etc/report.pdf";
        f.model->onMessageReceivedNotify(0, file, false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 6);
        QCOMPARE(stored->content.contentFileName, QStringLiteral("report.pdf"));
        QCOMPARE(stored->contentState, CoreApi::MessageContentState::AvailableForDownload);
    }

    void signedPreview_data()
    {
        QTest::addColumn<bool>("flip");
        QTest::newRow("signed by the content key") << false;
        QTest::newRow("one byte flipped") << true;
    }

    void signedPreview()
    {
        QFETCH(bool, flip);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        const ContentKey key;
        QVERIFY2(key.valid(), "openssl could not make a key");
        // The certificate is handed over before the message, so the model has it when it checks
        // the preview's signature on arrival.
        f.model->onContentCertReceived(key.certificate);
        CoreApi::MessagePreviewInfo info;
        info.url = QStringLiteral("https://example.com");
        info.title = QStringLiteral("Example");
        QByteArray previewData = key.signedPreview(info);
        QVERIFY(!previewData.isEmpty());
        // Changes one bit of the byte at index 8, enough to break the signature while the preview
        // can still be read.
        if (flip)
            previewData[8] = char(previewData.at(8) ^ 0x01);
        auto message = f.incoming(3, f.peerHash(), 0, "https://example.com");
        message.previewData = previewData;
        f.model->onMessageReceivedNotify(0, message, false);
        const auto stored = f.model->getMessageBySenderMessageId(f.peerHash(), 3);
        // A preview with a wrong signature is not dropped: it stays on the message with valid set
        // to false, in the model and in the storage.
        QVERIFY(stored->preview);
        QCOMPARE(stored->preview->valid, !flip);
        QCOMPARE(f.readStored(stored->id)->preview->valid, !flip);
    }

    void otherCertificateTextIgnored()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        const ContentKey key;
        QVERIFY(key.valid());
        f.model->onContentCertReceived(key.certificate);
        // Text that is no certificate must not replace the good one handed in just before, or the
        // preview below would no longer count as valid.
        f.model->onContentCertReceived("not a certificate");
        CoreApi::MessagePreviewInfo info;
        info.url = QStringLiteral("https://example.com");
        auto message = f.incoming(3, f.peerHash(), 0, "https://example.com");
        message.previewData = key.signedPreview(info);
        f.model->onMessageReceivedNotify(0, message, false);
        QVERIFY(f.model->getMessageBySenderMessageId(f.peerHash(), 3)->preview->valid);
    }
};

ZORBEL_TEST(TstMessagesModelReceive)

#include "tst_messages_model_receive.moc"
