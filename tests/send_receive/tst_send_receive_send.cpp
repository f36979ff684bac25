/*
 * Drives the sending side of the message service through its request calls and checks what reaches
 * the fixture's recording ends: posts and file uploads at the client, certificate and preview
 * requests at the connection, and stored upload rows. A test brings a SendFixture up, queues
 * messages, then plays the server by emitting the results itself. initialize() is enough to queue
 * and store a message, while posting also needs makeReady() and the online state. remake()
 * followed by another start() plays a restart over the rows left behind. A row outlives its post
 * until a success answer, so the post count and the row count together show how far a message has
 * got.
 */
#include "send_fixture.h"
#include "test_registry.h"

#include <QDataStream>
#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace send_test;
using message_crypto_test::certificatePem;

// Qt Test runs each _data() slot first and then its partner once per row, and QFETCH finds a
// column by its exact name and type, so a renamed column must change in both. Fixtures are built
// inside the test body, which keeps rows from sharing state. A check that nothing more happens has
// no event to wait for, so it follows a fixed qWait; taken at once, such a check could pass before
// a surplus post had time to appear.
class TstSendReceiveSend : public QObject
{
    Q_OBJECT

private slots:
    // Messages that are not to be encrypted are posted with their inline body, with no certificate
    // request and no block file.
    void postsInClearWhatIsNotEncrypted_data()
    {
        // The column post names the client call the message must leave by. The last row tells the
        // two rules apart: the type is a service type, yet the chat in clear decides, so it goes
        // out by sendNonSecretMessage and not by sendServiceMessage.
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<bool>("secretChat");
        QTest::addColumn<QString>("post");
        QTest::newRow("service message") << kServiceType << true << "sendServiceMessage";
        QTest::newRow("text of a chat in clear")
            << QByteArray("com.zorbel.textmessage") << false << "sendNonSecretMessage";
        QTest::newRow("service message of a chat in clear") << kServiceType << false << "sendNonSecretMessage";
    }

    void postsInClearWhatIsNotEncrypted()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(bool, secretChat);
        QFETCH(QString, post);
        SendFixture f;
        // A second device of the sender makes the stored own list hold two certificates, so the
        // hash checked below covers more than this device alone.
        const QByteArray otherOwnDevice = device("alice", 0xa11ce2).certificatePem;
        QVERIFY(f.start({otherOwnDevice}));
        MessageUploadAttributes attributes = textAttributes(41, kBobChat, mimeType);
        attributes.secretChat = secretChat;
        f.api->requestSendMessage(attributes, destinationTo(bobHash()), false);

        QVERIFY(f.client->waitForCall(post));
        // Arguments are read by position: 0 is the sender message id, 1 the FileInfo and 2 the
        // inline body. The encrypted sendMessage call is laid out differently, with its file list
        // at 2 and the parts for readPost at 3 and 4.
        const QVariantList call = f.client->lastCall(post);
        QCOMPARE(call.at(0).toLongLong(), qint64(41));
        const DownloadedMessage inMessage = readInline(call.at(2).toByteArray());
        QCOMPARE(inMessage.content, attributes.content);
        QCOMPARE(inMessage.mimeType, mimeType);
        QCOMPARE(inMessage.senderMessageId, qint64(41));
        QCOMPARE(inMessage.receivers, QList<QByteArray> {bobHash()});
        const ApiV2::FileInfo info = call.at(1).value<ApiV2::FileInfo>();
        QCOMPARE(info.senderMessageId, qint64(41));
        if (!secretChat) {
            // In clear the hash is over the own devices' list as stored at sign-in (which holds
            // this device already) followed by this device's certificate.
            const QList<QByteArray> stored
                = f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(0).knownCertificates;
            QCOMPARE(stored, (QList<QByteArray> {otherOwnDevice, certificatePem("device_a")}));
            // This device counts twice here. With the other device as X and this one as A, the
            // stored list is X, A and the hash runs over X, A, A; dropping the repeat would change
            // the list that is hashed.
            QCOMPARE(info.certificateListHash,
                     quint64(CachedCertificatesInfo::calcCertificatesHash(
                         stored + QList<QByteArray> {certificatePem("device_a")})));
        }
        // Leaves time for a second post or a late certificate request to show up before the counts
        // are taken.
        QTest::qWait(20);
        QCOMPARE(f.postCount(), 1);
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 0);
        QVERIFY(!QDir(f.api->uploadsPath() + QStringLiteral("/41")).exists());
    }

    void waitsUntilReadyAndOnline_data()
    {
        // Each row lacks one of the two conditions: false is ready but offline, true is online but
        // not ready.
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("not ready") << true;
    }

    void waitsUntilReadyAndOnline()
    {
        QFETCH(bool, online);
        SendFixture::Options options = SendFixture::sendOptions();
        options.online = online;
        SendFixture f(options);
        // initialize() stops short of ready, whereas start() also makes the service ready, so the
        // offline row then needs nothing but the online state.
        if (online)
            QVERIFY(f.initialize());
        else
            QVERIFY(f.start());
        f.requestService(42, kServiceType);
        QTest::qWait(30);
        QCOMPARE(f.postCount(), 0);
        // The request is stored although nothing could be posted yet.
        QCOMPARE(f.uploadRows(), 1);

        // Supplies the condition the row lacked; the waiting message must then go out without
        // being requested again.
        if (online)
            QVERIFY(f.makeReady());
        else
            f.dispatcher->setOnlineState(true);
        QTRY_COMPARE(f.postCount(), 1);
        QCOMPARE(f.posts().at(0), qMakePair(QStringLiteral("sendServiceMessage"), qint64(42)));
    }

    // Priority uploads go out one at a time in request order and hold every other upload back.
    void sendsPriorityUploadsFirstInRequestOrder()
    {
        SendFixture f;
        // Not start(): all three must be queued before any can leave. Otherwise 51 could be in
        // flight before 52 is requested, and the order below would prove nothing.
        QVERIFY(f.initialize());
        f.requestService(51, kServiceType);
        f.api->requestSendMessage(textAttributes(52, kBobChat, kServiceType), destinationTo(bobHash()), true);
        f.api->requestSendMessage(textAttributes(53, kBobChat, kServiceType), destinationTo(bobHash()), true);
        QVERIFY(f.makeReady());

        QTRY_COMPARE(f.postCount(), 1);
        QCOMPARE(f.posts().at(0).second, qint64(52));
        f.answerPost(52, MessageServiceRequestResult::Success, 1052);
        QTRY_COMPARE(f.postCount(), 2);
        QCOMPARE(f.posts().at(1).second, qint64(53));
        // With 52 answered and 53 in flight, 51 must still be held, though it was requested first.
        // The whole order is 52, 53, 51.
        QTest::qWait(30);
        QCOMPARE(f.postCount(), 2);
        f.answerPost(53, MessageServiceRequestResult::Success, 1053);
        // The ordinary upload follows as soon as the last priority one has ended.
        QTRY_COMPARE(f.postCount(), 3);
        QCOMPARE(f.posts().at(2).second, qint64(51));
    }

    // A restart finds every queued message in its one row and posts it once, as it was, under the
    // same sender message id, whether or not it had been posted: a service message in clear, a
    // text encrypted for the receiver's devices.
    void postsARestoredMessageOnce_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("postedBefore");
        QTest::newRow("service message, not yet posted") << false << false;
        QTest::newRow("service message, answer lost") << false << true;
        QTest::newRow("text, not yet posted") << true << false;
        QTest::newRow("text, answer lost") << true << true;
    }

    void postsARestoredMessageOnce()
    {
        QFETCH(bool, text);
        QFETCH(bool, postedBefore);
        const QString post = text ? QStringLiteral("sendMessage") : QStringLiteral("sendServiceMessage");
        SendFixture f;
        // The same request serves both kinds of row; it is made before the restart and not
        // repeated after it, so any later post comes from the stored row.
        const auto request = [&] {
            if (text)
                f.requestText(61);
            else
                f.requestService(61, kServiceType);
        };
        // A service message asks for no certificates, so there is nothing to answer and the step
        // counts as done.
        const auto answerCertificates = [&](int count) { return !text || f.answerCertificateRequest(count); };
        if (postedBefore) {
            QVERIFY(f.start());
            request();
            QVERIFY(answerCertificates(1));
            QVERIFY(f.client->waitForCall(post));
        } else {
            // Without makeReady() the message is stored but not posted, which is the state a
            // process ending early leaves.
            QVERIFY(f.initialize());
            request();
        }
        // Taken now because clearCalls() below wipes the record. It is compared for the service
        // message alone, as index 2 of a text's post is the file list and not a body.
        const QByteArray firstBody = postedBefore ? f.client->lastCall(post).at(2).toByteArray() : QByteArray();
        QCOMPARE(f.uploadRows(), 1);

        f.remake();
        // From here postCount() covers the time after the restart, so a message posted before and
        // once again after counts as 1 and not 2.
        f.client->clearCalls();
        QVERIFY(f.start());
        // The connection's calls are not cleared with the client's, so its count runs on over the
        // restart: a text posted before asks for certificates a second time, one that was not asks
        // for the first time.
        QVERIFY(answerCertificates(postedBefore ? 2 : 1));
        QVERIFY(f.client->waitForCall(post));
        QTest::qWait(30);
        QCOMPARE(f.postCount(), 1);
        const QVariantList call = f.client->lastCall(post);
        QCOMPARE(call.at(0).toLongLong(), qint64(61));
        if (text) {
            MessageDownloadAttributes read;
            // An encrypted text is judged by what the receiver's device reads from it. The body in
            // clear is also compared byte for byte with the first post.
            QCOMPARE(readPost(call.at(4).toByteArray(), call.at(3).toByteArray(), "device_b", read), ResultSuccess);
            QCOMPARE(read.content, textAttributes(61).content);
        } else {
            QCOMPARE(readInline(call.at(2).toByteArray()).content, textAttributes(61).content);
            if (postedBefore)
                QCOMPARE(call.at(2).toByteArray(), firstBody);
            QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 0);
        }
        // The new post alone does not remove the row; the success answer below does.
        QCOMPARE(f.uploadRows(), 1);

        f.answerPost(61, MessageServiceRequestResult::Success, 1061);
        QTRY_COMPARE(f.uploadRows(), 0);
    }

    // The images of one message survive a restart in their rows and go out in one post, once,
    // each file encrypted, prepared and uploaded anew.
    void postsARestoredImageSetOnce_data()
    {
        QTest::addColumn<bool>("postedBefore");
        QTest::newRow("not yet sent") << false;
        QTest::newRow("posted, answer lost") << true;
    }

    void postsARestoredImageSetOnce()
    {
        QFETCH(bool, postedBefore);
        SendFixture f;
        const QList<QString> paths {QStringLiteral("/i1.png"), QStringLiteral("/i2.png"), QStringLiteral("/i3.png")};
        // The files hold 1000, 2000 and 3000 bytes, which add up to the 6000 given to
        // requestImages().
        for (int i = 0; i < paths.size(); ++i)
            QVERIFY(f.writeContainerFile(paths.at(i), QByteArray(1000 * (i + 1), char('a' + i))));
        // Numbers the files over one run and is also the call count waited for, so it must go back
        // to 0 whenever the client's calls are cleared. Left at 3, the next run would wait for a
        // fourth prepare call when three are due.
        int prepares = 0;
        // Every file of the message prepared and uploaded, in whatever order they are asked.
        const auto uploadAll = [&]() -> bool {
            // Each turn answers one prepare request, waits for the upload to begin and reports it
            // done. The results name the message and not the file, so i picks no particular file;
            // the number in the URLs and file id keeps the answers apart. Failure is returned as
            // false because QVERIFY returns without a value and cannot stand in a lambda that
            // returns bool.
            for (int i = 0; i < paths.size(); ++i) {
                ++prepares;
                if (!f.client->waitForCall(QStringLiteral("sendPrepareFileUploadData"), prepares))
                    return false;
                PrepareFileUploadData data;
                data.uploadUrl = "https://files.example/up/" + QByteArray::number(prepares);
                data.downloadUrl = "https://files.example/down/" + QByteArray::number(prepares);
                data.fileId = "file-" + QByteArray::number(prepares);
                emit f.client->callbackPrepareFileUploadDataResult(131, MessageServiceRequestResult::Success, data);
                if (!f.client->waitForCall(QStringLiteral("beginFileUpload"), prepares))
                    return false;
                emit f.client->callbackSendFileResult(131, MessageServiceRequestResult::Success);
            }
            return true;
        };
        if (postedBefore) {
            QVERIFY(f.start());
            f.requestImages(131, paths, QStringLiteral("photo.png"), 6000);
            QVERIFY(f.answerCertificateRequest(1));
            QVERIFY(uploadAll());
            QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        } else {
            QVERIFY(f.initialize());
            f.requestImages(131, paths, QStringLiteral("photo.png"), 6000);
        }
        // One row for each image: three rows under the single sender message id 131.
        QCOMPARE(f.uploadRows(), paths.size());

        f.remake();
        f.client->clearCalls();
        prepares = 0;
        QVERIFY(f.start());
        QVERIFY(f.answerCertificateRequest(postedBefore ? 2 : 1));
        QVERIFY(uploadAll());
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        QTest::qWait(40);
        QCOMPARE(f.postCount(), 1);
        const QVariantList post = f.client->lastCall(QStringLiteral("sendMessage"));
        QCOMPARE(post.at(0).toLongLong(), qint64(131));
        const auto files = post.at(2).value<QList<ApiV2::FileInfo>>();
        QCOMPARE(files.size(), paths.size());
        // Three files must carry three different download URLs. If one upload were listed twice,
        // the list would still have three entries but the set would shrink to two.
        QSet<QByteArray> urls;
        for (const ApiV2::FileInfo &file : files)
            urls.insert(file.downloadUrl);
        QCOMPARE(urls.size(), paths.size());
        MessageDownloadAttributes read;
        QCOMPARE(readPost(post.at(4).toByteArray(), post.at(3).toByteArray(), "device_b", read), ResultSuccess);
        // The receiver reads the name given with the request, not one of the container paths.
        QCOMPARE(read.fileName, QByteArray("photo.png"));

        f.answerPost(131, MessageServiceRequestResult::Success, 1131);
        // One answer to the one post clears the rows of all three images.
        QTRY_COMPARE(f.uploadRows(), 0);
    }

    // Each text or file request adds one analytics event naming the message and the chat.
    void addsOneAnalyticsEventPerRequest_data()
    {
        // The first two and the type columns lead to messageType, while receiver, group and
        // secretChat lead to chatType. In the second row the receiver is the sender's own hash,
        // which gives "Saved Messages" even though secretChat is set.
        QTest::addColumn<bool>("file");
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<QByteArray>("receiver");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("secretChat");
        QTest::addColumn<QString>("messageType");
        QTest::addColumn<QString>("chatType");
        const QByteArray bob = bobHash();
        QTest::newRow("text, single") << false << QByteArray("com.zorbel.textmessage") << bob << false << true << "Text"
                                      << "Single Secret";
        QTest::newRow("other, own chat") << false << QByteArray("com.zorbel.contactmessage") << aliceHash() << false
                                         << true << "Other"
                                         << "Saved Messages";
        QTest::newRow("image, group") << true << QByteArray("image/png") << QByteArray() << true << true << "Image"
                                      << "Group Secret";
        QTest::newRow("file, group in clear")
            << true << QByteArray("application/pdf") << QByteArray() << true << false << "File"
            << "Group Comments";
    }

    void addsOneAnalyticsEventPerRequest()
    {
        QFETCH(bool, file);
        QFETCH(QByteArray, mimeType);
        QFETCH(QByteArray, receiver);
        QFETCH(bool, group);
        QFETCH(bool, secretChat);
        QFETCH(QString, messageType);
        QFETCH(QString, chatType);
        SendFixture f;
        // The service is not made ready, so nothing is posted here: the event must come from the
        // request itself.
        QVERIFY(f.initialize());
        MessageUploadAttributes attributes = textAttributes(71, kBobChat, mimeType);
        attributes.isGroupChat = group;
        attributes.chatId = group ? kGroupOnServer : 0;
        attributes.secretChat = secretChat;
        // Group rows have an empty receiver, so the list built from it is cleared and the group is
        // named by chatId alone.
        MessageDestinationInfo destination = destinationTo(receiver);
        if (group)
            destination.receivers.clear();
        if (file)
            f.api->requestSendFileMessage(attributes, destination, QStringLiteral("/a.bin"), false);
        else
            f.api->requestSendMessage(attributes, destination, false);

        const auto events = f.analytics->events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).type, AnalyticsEventType::MessageSent);
        // The text is compared exactly, spaces included. For the image row it reads {"Message
        // Type": "Image", "Chat Type": "Group Secret"}, and the user properties below then count
        // "Messages Sent Image" next to the total.
        QCOMPARE(events.at(0).eventProperties,
                 QStringLiteral(R"({"Message Type": "%1", "Chat Type": "%2"})").arg(messageType, chatType));
        QCOMPARE(events.at(0).userProperties,
                 QStringLiteral(R"({"$add":{"Messages Sent Total":1, "Messages Sent %1":1}})").arg(messageType));

        // A message of several images adds none.
        f.requestImages(72, {QStringLiteral("/1.png"), QStringLiteral("/2.png")}, QStringLiteral("p.png"), 10);
        QCOMPARE(f.analytics->events().size(), 1);
    }

    // A result for a message no queue holds changes nothing and lets the queues go on.
    void ignoresResultsForUploadsNoLongerQueued()
    {
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QSignalSpy complete(f.api.get(), &MessageSendReceiverApiInterface::callbackUploadingComplete);
        f.requestService(81, kServiceType);
        f.requestService(82, kServiceType);
        QTRY_COMPARE(f.postCount(), 1);
        // Tries success, a plain failure and a certificate mismatch, as each could end or retry an
        // upload if it were applied to whichever one is in flight.
        for (const auto result : {MessageServiceRequestResult::Success, MessageServiceRequestResult::Failed,
                                  MessageServiceRequestResult::CertsMismatch})
            f.answerPost(999, result, 5);
        QTest::qWait(30);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(complete.count(), 0);
        // Still 1: a stray success must not pass for the answer to 81 and let 82 out.
        QCOMPARE(f.postCount(), 1);

        f.answerPost(81, MessageServiceRequestResult::Success, 1081);
        QTRY_COMPARE(f.postCount(), 2);
        // The same answer again finds nothing to end.
        f.answerPost(81, MessageServiceRequestResult::Success, 1081);
        f.answerPost(82, MessageServiceRequestResult::Success, 1082);
        QTRY_COMPARE(complete.count(), 2);
        QTest::qWait(30);
        // Three answers for queued ids gave two completions; the repeated one for 81 must not add
        // a third or end 82 in its place.
        QCOMPARE(complete.count(), 2);
        QCOMPARE(f.uploadRows(), 0);
    }

    // A message with a link is posted at once; its preview follows as a second, silent message
    // that edits the first, whichever of the preview and the posting result comes last.
    void sendsTheLinkPreviewAsAnEdit_data()
    {
        QTest::addColumn<bool>("previewFirst");
        QTest::newRow("preview, then posted") << true;
        QTest::newRow("posted, then preview") << false;
    }

    void sendsTheLinkPreviewAsAnEdit()
    {
        QFETCH(bool, previewFirst);
        SendFixture f;
        QVERIFY(f.start());
        MessageUploadAttributes attributes = textAttributes(111);
        // In clear, no certificates need answering and the bodies can be read with readInline().
        attributes.secretChat = false;
        attributes.previewUrl = "https://example.test/page";
        // Set to something other than 0 so that the 0 checked in the edit shows that the
        // attributes were not carried over.
        attributes.messageAttributes = 5;
        f.api->requestSendMessage(attributes, destinationTo(bobHash()), false);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendGetPreviewForUrl")));
        // Argument 0 is the number that ties an answer to its request; the emitted result has to
        // give it back.
        const QVariantList asked = f.connection->lastCall(QStringLiteral("sendGetPreviewForUrl"));
        QCOMPARE(asked.at(1).toByteArray(), attributes.previewUrl);
        QCOMPARE(asked.at(2).toUInt(), 10u);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendNonSecretMessage")));

        const QByteArray preview("preview bytes");
        const auto answerPreview
            = [&] { emit f.connection->callbackGetPreviewForUrlResult(asked.at(0).toULongLong(), 0, preview); };
        // The edit needs both the preview and the message id 7111 from the posting result.
        // Whichever comes first must be kept without causing a post, so the count stays at 1 until
        // the other arrives.
        if (previewFirst) {
            answerPreview();
            QTest::qWait(20);
            QCOMPARE(f.postCount(), 1);
            f.answerPost(111, MessageServiceRequestResult::Success, 7111);
        } else {
            f.answerPost(111, MessageServiceRequestResult::Success, 7111);
            QTest::qWait(20);
            QCOMPARE(f.postCount(), 1);
            answerPreview();
        }
        QVERIFY(f.client->waitForCall(QStringLiteral("sendNonSecretMessage"), 2));
        const QVariantList edit = f.client->lastCall(QStringLiteral("sendNonSecretMessage"));
        // The edit goes out under the sender message id of the text it changes; editMessageId,
        // 7111, is what marks it as an edit of the posted message.
        QCOMPARE(edit.at(0).toLongLong(), qint64(111));
        const ApiV2::FileInfo info = edit.at(1).value<ApiV2::FileInfo>();
        QCOMPARE(info.editMessageId, qint64(7111));
        QVERIFY(info.silent);
        const DownloadedMessage read = readInline(edit.at(2).toByteArray());
        QCOMPARE(read.mimeType, QByteArray("com.zorbel.textmessagewithpreview"));
        QCOMPARE(read.previewData, preview);
        QCOMPARE(read.messageAttributes, qint64(0));
        QCOMPARE(read.content, attributes.content);

        // The edit carries its preview and asks for none.
        f.answerPost(111, MessageServiceRequestResult::Success, 7112);
        QTRY_COMPARE(f.uploadRows(), 0);
        QTest::qWait(20);
        // The edit still has a link in its text, so a second preview request here would mean that
        // edits could go on following each other.
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetPreviewForUrl")), 1);
        QCOMPARE(f.postCount(), 2);
    }

    // A failed or empty preview answer leaves the posted text alone: no edit follows it, so its
    // receivers never see it as edited. The next text's post shows that none was queued before it.
    void noPreviewMeansNoEdit_data()
    {
        QTest::addColumn<bool>("previewFirst");
        // An empty answer has result 0 and no data, a failed one a result other than 0. The values
        // are cast in the rows because the type must match the column's.
        QTest::addColumn<qulonglong>("result");
        QTest::newRow("empty, then posted") << true << qulonglong(0);
        QTest::newRow("posted, then empty") << false << qulonglong(0);
        QTest::newRow("posted, then failed") << false << qulonglong(0x4000000200000014);
    }

    void noPreviewMeansNoEdit()
    {
        QFETCH(bool, previewFirst);
        QFETCH(qulonglong, result);
        SendFixture f;
        QVERIFY(f.start());
        MessageUploadAttributes attributes = textAttributes(111);
        attributes.secretChat = false;
        attributes.previewUrl = "https://example.test/page";
        f.api->requestSendMessage(attributes, destinationTo(bobHash()), false);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendGetPreviewForUrl")));
        // Kept from the request, since the answer may be emitted after the text has been posted
        // and ended.
        const quint64 opaque = f.connection->lastCall(QStringLiteral("sendGetPreviewForUrl")).at(0).toULongLong();
        QVERIFY(f.client->waitForCall(QStringLiteral("sendNonSecretMessage")));
        if (previewFirst)
            emit f.connection->callbackGetPreviewForUrlResult(opaque, result, QByteArray());
        f.answerPost(111, MessageServiceRequestResult::Success, 7111);
        if (!previewFirst)
            emit f.connection->callbackGetPreviewForUrlResult(opaque, result, QByteArray());

        // Follows 111 as a marker. An edit queued before it would take second place in the calls,
        // under id 111 and with editMessageId 7111; the expected second call has id 112 and
        // editMessageId 0.
        MessageUploadAttributes next = textAttributes(112);
        next.secretChat = false;
        f.api->requestSendMessage(next, destinationTo(bobHash()), false);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendNonSecretMessage"), 2));
        const QList<QVariantList> sent = f.client->callsNamed(QStringLiteral("sendNonSecretMessage"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).at(0).toLongLong(), qint64(112));
        QCOMPARE(sent.at(1).at(1).value<ApiV2::FileInfo>().editMessageId, qint64(0));
    }

    void removesTheWaitingUploadsOfAChat()
    {
        SendFixture f;
        // Not ready yet, so all three uploads are still waiting when the chat is cleared and none
        // is in flight.
        QVERIFY(f.initialize());
        f.requestService(91, kServiceType, kBobChat);
        f.requestService(92, kServiceType, kOwnChat);
        f.requestService(93, kServiceType, kBobChat);
        f.api->removeAllScheduledMessagesByChatId(kBobChat);
        // Checked without waiting: the rows of 91 and 93 must be gone when the call returns. The
        // row of 92 belongs to another chat and stays.
        QCOMPARE(f.uploadRows(), 1);
        QVERIFY(f.makeReady());
        QTRY_COMPARE(f.postCount(), 1);
        // 91 was queued first, so it would be posted here if it had been removed from storage but
        // not from the queue.
        QCOMPARE(f.posts().at(0).second, qint64(92));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc output is included below, after
// the class it refers to; without it the meta object would be undefined at link time.
ZORBEL_TEST(TstSendReceiveSend)
#include "tst_send_receive_send.moc"
