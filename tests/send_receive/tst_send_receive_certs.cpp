/*
 * Checks where the send API gets the certificates it encrypts a message for: a request to the
 * server, a key set stored for the chat, or the user's own device list. A test starts a fresh
 * fixture, requests an upload, waits for the recorded certificate request and then plays the
 * server by emitting an answer under that request's id. The outcome is read from the posted
 * header, from the error signal or from the stored sets, where chat id 0 holds the user's own
 * list. Receiver and group answers have to come after the request has been recorded, because an
 * answer under an id that nobody waits on is ignored.
 */
#include "certs_fixture.h"
#include "send_fixture.h"
#include "test_registry.h"

#include "core/storages/local_cached_certificates_storage_interface.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace send_test;
using namespace certs_test;

namespace {

using Api = MessageSendReceiverApiInterface;

// Ends the waiting uploads with EncryptionError, unlike the three connection results in
// failedAnswers_data, which lead to a second request.
constexpr quint64 kServerError = 0x4000002000000005ULL;
const QString kReceiverRequest = QStringLiteral("sendGetEncryptionCertsV4");
const QString kGroupRequest = QStringLiteral("sendGetGroupEncryptionCertsV4");

// Gives 32 raw bytes, not hex, which is why chatKeySetReuse compares it with left(32) of the
// posted body.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A usable key set of the chat, as a post that went out stores it.
CachedCertificatesInfo certsStoredKeySet(qint64 localChatId, qint64 ageMs, const QList<QByteArray> &certificates)
{
    CachedCertificatesInfo set;
    set.chatId = localChatId;
    set.key = QByteArray(32, 'k');
    set.aad = QByteArray(16, 'a');
    // The age is subtracted from the current time, so 23 hours puts the stamp 82,800,000 ms in the
    // past and the set ages as if it had really been stored then.
    set.timeStamp = QDateTime::currentMSecsSinceEpoch() - ageMs;
    // The tests never parse this header. Its hash at the start of a posted body is what shows that
    // this very set was used.
    set.encodedPublicHeader = QByteArray::fromHex("0000");
    set.devicesInfo.receiverDeviceIds = {0xb0b1};
    set.setCertificates(certificates);
    return set;
}

// Records from the moment it is constructed, so a test creates it before the upload request; an
// error emitted earlier would not be seen.
struct ErrorSpy
{
    explicit ErrorSpy(MessageSendReceiveHttpApi *api) : spy(api, &Api::callbackErrorOccurred) { }
    // The code each ended upload was reported with, by id.
    QHash<qint64, int> codes() const
    {
        // Argument 1 of the signal is the message id and argument 2 the result. A second report
        // for the same id overwrites the first here, so tests that expect an exact number of
        // errors also compare spy.count().
        QHash<qint64, int> result;
        for (const QList<QVariant> &signal : spy) {
            result.insert(qint64(signal.at(1).toULongLong()), int(signal.at(2).value<Api::Result>()));
        }
        return result;
    }
    // Left accessible because the tests also read the operation type (argument 0) and argument 3
    // straight from the recorded signals.
    QSignalSpy spy;
};

} // namespace

// Tests share no state: each builds its own SendFixture, and a data-driven test does so again for
// each row. The helper below stays out of the private slots section because Qt Test would run a
// slot there as a test.
class TstSendReceiveCerts : public QObject
{
    Q_OBJECT

private:
    // A text and a file to one receiver, or to one group, both waiting before the answer.
    void requestTextAndFile(SendFixture &f, bool group)
    {
        // The file has to be in the container before its upload is requested below. A failed
        // QVERIFY leaves this helper alone, so the caller carries on although the test is already
        // marked as failed.
        QVERIFY(f.writeContainerFile(QStringLiteral("/file.bin"), QByteArray(3000, 'f')));
        MessageUploadAttributes text = textAttributes(1, group ? kGroupChat : kBobChat);
        MessageUploadAttributes file = textAttributes(2, group ? kGroupChat : kBobChat, "application/octet-stream");
        file.fileName = "file.bin";
        MessageDestinationInfo destination = destinationTo(bobHash());
        if (group) {
            // A group upload names the group by its id on the server, which the group request is
            // later expected to carry, and lists no receivers. A single-chat upload keeps bob as
            // its receiver and is asked for by his hash.
            text.isGroupChat = file.isGroupChat = true;
            text.chatId = file.chatId = kGroupOnServer;
            destination.receivers.clear();
        }
        // Neither call waits for the other, so both uploads need the same certificates before any
        // answer exists. Ids 1 and 2 are what the tests later look for in posts and errors.
        f.api->requestSendMessage(text, destination, false);
        f.api->requestSendFileMessage(file, destination, QStringLiteral("/file.bin"), false);
    }

private slots:
    void uploadsForOneReceiverShareOneRequest_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("single chat") << false;
        QTest::newRow("group") << true;
    }

    // Runs the same scenario over both request kinds; they differ in the request's name, in
    // argument 1 (receiver hash or group id) and in the signal that answers.
    void uploadsForOneReceiverShareOneRequest()
    {
        QFETCH(bool, group);
        SendFixture f;
        QVERIFY(f.start());
        requestTextAndFile(f, group);
        const QString request = group ? kGroupRequest : kReceiverRequest;
        QVERIFY(f.connection->waitForCall(request));
        // A second request would follow the first closely, so the pause gives it time to show up
        // before the count is taken.
        QTest::qWait(50);
        QCOMPARE(f.connection->callCount(request), 1);
        const QVariantList asked = f.connection->lastCall(request);
        // This id ties the answer to the waiting uploads, and the answers below repeat it.
        QCOMPARE(asked.at(0).toULongLong(), 1ULL);
        if (group)
            QCOMPARE(asked.at(1).toLongLong(), kGroupOnServer);
        else
            QCOMPARE(asked.at(1).toByteArray(), bobHash());
        QCOMPARE(asked.at(2).toULongLong(), 0ULL);

        if (group)
            emit f.connection->callbackGetGroupEncryptionCertsV4Result(1, 0, kGroupOnServer, bobIssued(), 0);
        else
            f.answerReceiverCertificates(1, bobIssued());
        // Both go on to the encryptor: the text is posted, the file prepared.
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        QVERIFY(f.client->waitForCall(QStringLiteral("sendPrepareFileUploadData")));
        // The prepared upload must be message 2, the file. Seeing id 1 here would mean that the
        // text had been routed as a file.
        QCOMPARE(f.client->lastCall(QStringLiteral("sendPrepareFileUploadData")).at(0).toLongLong(), 2LL);
        // The key is wrapped for every device the server named and for this one.
        const QByteArray header = postOf(*f.client, 1).first;
        // Both sides are sorted because the order of the wrapped keys in the header is of no
        // concern, while a missing or an extra device still fails the comparison.
        QCOMPARE(sorted(headerKeyIds(header)),
                 sortedKeyIds(bobIssued() + QList<QByteArray> {f.account->ownCertificate}));
        // Counted again once both uploads have moved on, so a request made late, while encrypting,
        // would be noticed too.
        QCOMPARE(f.connection->callCount(request), 1);
    }

    // Pairs an answer with its outcome. The first five rows are final and end both uploads, while
    // the last three are connection troubles after which the same uploads must still go out.
    void failedAnswers_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("findResult");
        QTest::addColumn<QList<QByteArray>>("certificates");
        // -1: asked again after the pause, then sent; else the code both uploads end with.
        QTest::addColumn<int>("code");
        const QList<QByteArray> none;
        // The certificates in this row are good ones, so it shows that a failing result outweighs
        // whatever list comes with it.
        QTest::newRow("server error") << kServerError << 0 << bobIssued() << int(Api::EncryptionError);
        QTest::newRow("no certificates") << 0ULL << 0 << none << int(Api::EncryptionError);
        QTest::newRow("none the service issued")
            << 0ULL << 0
            << QList<QByteArray> {message_crypto_test::certificatePem("device_b"),
                                  issued("bob", 0xb0b3, certs_test::Expired).certificatePem,
                                  QByteArrayLiteral("not a certificate")}
            << int(Api::EncryptionError);
        // Valid, but issued to someone else than the chat's users.
        QTest::newRow("only another user's")
            << 0ULL << 0 << QList<QByteArray> {issued("mallory", 0xbad1).certificatePem} << int(Api::EncryptionError);
        // A findResult of 1 confirms the set the client already has instead of sending one.
        // Nothing is stored for the chat in this row, so there is nothing to encrypt for and the
        // uploads end.
        QTest::newRow("known set confirmed, none known") << 0ULL << 1 << none << int(Api::EncryptionError);
        QTest::newRow("connection lost") << 0x4000001000000004ULL << 0 << none << -1;
        QTest::newRow("timed out") << 0x4000001000000007ULL << 0 << none << -1;
        QTest::newRow("not signed in") << 0x4000001000000011ULL << 0 << none << -1;
    }

    // One answer settles both waiting uploads, so a final failure has to be reported twice, once
    // under each id, and a temporary one not at all.
    void failedAnswers()
    {
        QFETCH(quint64, result);
        QFETCH(int, findResult);
        QFETCH(QList<QByteArray>, certificates);
        QFETCH(int, code);
        SendFixture f;
        QVERIFY(f.start());
        ErrorSpy errors(f.api.get());
        requestTextAndFile(f, false);
        QVERIFY(f.connection->waitForCall(kReceiverRequest));
        f.answerReceiverCertificates(1, certificates, result, findResult);
        if (code >= 0) {
            // Exactly two errors are awaited first, and the codes are then compared by id, so the
            // order in which the uploads end does not matter.
            QTRY_COMPARE(errors.spy.count(), 2);
            QCOMPARE(errors.codes(), (QHash<qint64, int> {{1, code}, {2, code}}));
            QCOMPARE(errors.spy.at(0).at(0).value<Api::OperationType>(), Api::OperationType::Upload);
            QVERIFY(errors.spy.at(0).at(3).toByteArray().isEmpty());
            // Leaves time for a mistaken repeat of the request before checking that a final
            // failure causes neither a new request nor a post.
            QTest::qWait(50);
            QCOMPARE(f.connection->callCount(kReceiverRequest), 1);
            QCOMPARE(f.postCount(), 0);
            return;
        }
        // Nothing ended: after the pause the uploads ask again, and the answer sends them.
        QVERIFY(f.connection->waitForCall(kReceiverRequest, 2));
        // The id is read from the repeated call instead of being assumed, because the answer has
        // to match whatever id the second request was given.
        f.answerReceiverCertificates(f.connection->lastCall(kReceiverRequest).at(0).toULongLong(), bobIssued());
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        QVERIFY(f.client->waitForCall(QStringLiteral("sendPrepareFileUploadData")));
        QCOMPARE(errors.spy.count(), 0);
    }

    // The answer carries the waiting id 1 and usable certificates, but for group kGroupOnServer +
    // 1. The uploads must not be encrypted for that group's devices, nor be left waiting for an
    // answer that has already come.
    void aGroupAnswerWithoutItsGroupEndsWhatWaitsUnderItsRequest()
    {
        SendFixture f;
        QVERIFY(f.start());
        ErrorSpy errors(f.api.get());
        requestTextAndFile(f, true);
        QVERIFY(f.connection->waitForCall(kGroupRequest));
        // A refusal names no group; certificates for another group are not used for this one.
        emit f.connection->callbackGetGroupEncryptionCertsV4Result(1, 0, kGroupOnServer + 1, bobIssued(), 0);
        QTRY_COMPARE(errors.spy.count(), 2);
        QCOMPARE(errors.codes(), (QHash<qint64, int> {{1, int(Api::EncryptionError)}, {2, int(Api::EncryptionError)}}));
        QCOMPARE(f.postCount(), 0);
    }

    // Going offline abandons the request that is out, but not the message: it stays queued without
    // an error and is asked for again once the client is back online.
    void goingOfflineDropsTheWaitAndAsksAgainOnline()
    {
        SendFixture f;
        QVERIFY(f.start());
        ErrorSpy errors(f.api.get());
        f.requestText(1);
        QVERIFY(f.connection->waitForCall(kReceiverRequest));
        f.dispatcher->setOnlineState(false);
        // While offline the count has to stay at 1; a retry in this interval would be made without
        // a connection.
        QTest::qWait(100);
        QCOMPARE(f.connection->callCount(kReceiverRequest), 1);
        f.dispatcher->setOnlineState(true);
        QVERIFY(f.connection->waitForCall(kReceiverRequest, 2));
        // The repeated request is answered under id 1 as well, and that has to release the
        // message.
        f.answerReceiverCertificates(1, bobIssued());
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        QTest::qWait(50);
        // One post proves that the abandoned wait and the new one did not both send the message.
        QCOMPARE(f.client->callCount(QStringLiteral("sendMessage")), 1);
        QCOMPARE(errors.spy.count(), 0);
    }

    void answersOfAnotherRequestAreIgnored()
    {
        SendFixture f;
        QVERIFY(f.start());
        ErrorSpy errors(f.api.get());
        f.requestText(1);
        QVERIFY(f.connection->waitForCall(kReceiverRequest));
        // Id 99 belongs to no request of this test, so even good certificates under it must not
        // release the message.
        f.answerReceiverCertificates(99, bobIssued());
        // The connection's own note that the request is still out is no answer either.
        f.answerReceiverCertificates(1, {}, 0x4000001000000001ULL);
        QTest::qWait(50);
        QCOMPARE(f.postCount(), 0);
        QCOMPARE(errors.spy.count(), 0);
        // The original wait must have survived both ignored answers; had either of them used it
        // up, this one would no longer send the text.
        f.answerReceiverCertificates(1, bobIssued());
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
    }

    // The first two rows bracket the age limit between 23 and 25 hours. The other two use a set
    // only one hour old, so that age cannot be the reason it is turned down.
    void chatKeySetReuse_data()
    {
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("onlyOwnDevices");
        QTest::addColumn<bool>("ownChat");
        QTest::addColumn<bool>("reused");
        QTest::newRow("23 h old: reused") << 23 << false << false << true;
        QTest::newRow("25 h old: asked anew") << 25 << false << false << false;
        QTest::newRow("names the own devices alone") << 1 << true << false << false;
        QTest::newRow("own chat: always a new key") << 1 << false << true << false;
    }

    // Stores a key set for the chat, sends a text and then tells from the posted body whether that
    // set or a new key was used.
    void chatKeySetReuse()
    {
        QFETCH(int, ageHours);
        QFETCH(bool, onlyOwnDevices);
        QFETCH(bool, ownChat);
        QFETCH(bool, reused);
        SendFixture f;
        // With a second device signed in, the own list holds two certificates, which makes a set
        // wrapped for the own devices differ from one wrapped for this device alone.
        QVERIFY(f.start({aliceSecondDevice()}));
        const QList<QByteArray> ownList
            = f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(0).knownCertificates;
        QCOMPARE(ownList.size(), 2);
        const qint64 chat = ownChat ? kOwnChat : kBobChat;
        const CachedCertificatesInfo stored
            = certsStoredKeySet(chat, qint64(ageHours) * 3600 * 1000, onlyOwnDevices ? ownList : bobIssued());
        // The set has to be stored before the text is requested, since that is when the choice
        // between reuse and a new key is made.
        QVERIFY(f.storages.cachedCertificates->updateChatCertificatesInfo(stored));

        f.requestText(1, false, chat, ownChat ? aliceHash() : bobHash());
        // A request is expected in just two of the rows. A reused set needs none, and the own chat
        // takes its certificates from the own list.
        if (!reused && !ownChat) {
            QVERIFY(f.connection->waitForCall(kReceiverRequest));
            // Although an unsuitable set is stored, argument 2 is 0, the same as for a chat where
            // the test stored nothing, so the server sends the full list.
            QCOMPARE(f.connection->lastCall(kReceiverRequest).at(2).toULongLong(), 0ULL);
            f.answerReceiverCertificates(1, bobIssued());
        }
        QTRY_VERIFY(posted(*f.client, 1));
        const QPair<QByteArray, QByteArray> post = postOf(*f.client, 1);
        // The body opens with the hash of the public header it was encrypted under.
        QCOMPARE(post.second.left(32) == sha256(stored.encodedPublicHeader), reused);
        if (reused) {
            QCOMPARE(f.connection->callCount(kReceiverRequest), 0);
            return;
        }
        // With a new key the hash at the start of the body must belong to the header posted beside
        // it; otherwise the receiver could not match the two.
        QCOMPARE(post.second.left(32), sha256(post.first));
        // In bob's chat the new key is wrapped for the two own devices and all of bob's; in the
        // own chat the two own devices are the whole audience.
        const QList<QByteArray> wrapped = ownChat ? ownList : ownList + bobIssued();
        QCOMPARE(sorted(headerKeyIds(post.first)), sortedKeyIds(wrapped));
        if (ownChat)
            QCOMPARE(f.connection->callCount(kReceiverRequest), 0);
    }

    // A targetDevice of 0 addresses all own devices, here two wrapped keys; a device id narrows
    // that to one. The last two rows have nobody to wrap for and differ in the error they report.
    void ownChat_data()
    {
        QTest::addColumn<bool>("thisDevice");
        QTest::addColumn<quint64>("targetDevice");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("wrappedFor");
        QTest::newRow("every own device") << true << 0ULL << 0 << 2;
        QTest::newRow("the named device") << true << 0xa2ULL << 0 << 1;
        QTest::newRow("a device without a certificate") << true << 0xa9ULL << int(Api::ReceiverDeviceError) << 0;
        QTest::newRow("no own certificate") << false << 0ULL << int(Api::EmptyOwnCertificatesInPrivateChat) << 0;
    }

    // Messages to oneself are encrypted from the own certificate list alone, so success and
    // failure are both decided without asking the server.
    void ownChat()
    {
        QFETCH(bool, thisDevice);
        QFETCH(quint64, targetDevice);
        QFETCH(int, code);
        QFETCH(int, wrappedFor);
        SendFixture f;
        // Cleared before start(), so that the client comes up without any certificate of its own
        // instead of losing one later.
        if (!thisDevice)
            f.account->ownCertificate.clear();
        QVERIFY(f.start(thisDevice ? QList<QByteArray> {aliceSecondDevice()} : QList<QByteArray>()));
        ErrorSpy errors(f.api.get());
        MessageDestinationInfo destination = destinationTo(aliceHash());
        destination.targetDeviceId = qint64(targetDevice);
        f.api->requestSendMessage(textAttributes(1, kOwnChat), destination, false);
        if (code != 0) {
            QTRY_COMPARE(errors.spy.count(), 1);
            // value() returns 0 for an id that was never reported, and that cannot pass for the
            // code, which is non-zero in this branch.
            QCOMPARE(errors.codes().value(1), code);
            QCOMPARE(f.postCount(), 0);
            return;
        }
        QTRY_VERIFY(posted(*f.client, 1));
        const QList<QByteArray> ids = headerKeyIds(postOf(*f.client, 1).first);
        QCOMPARE(ids.size(), wrappedFor);
        // 0xa2 is expected in both successful rows: as the only key when it is the named device,
        // and beside this device's key otherwise.
        QVERIFY(ids.contains(issued("alice", 0xa2).subjectKeyId));
        QCOMPARE(f.connection->callCount(kReceiverRequest), 0);
        QCOMPARE(errors.spy.count(), 0);
    }

    // Separates three effects of an answer: how many own certificates the api counts, whether
    // stored chat sets survive, and what is written as the own list.
    void ownCertificatesAnswers_data()
    {
        QTest::addColumn<QList<QByteArray>>("answer");
        QTest::addColumn<bool>("hashMatches");
        QTest::addColumn<int>("ownCount");
        QTest::addColumn<bool>("chatSetKept");
        QTest::addColumn<QList<QByteArray>>("storedOwnList");
        const QByteArray second = aliceSecondDevice();
        const QByteArray third = issued("alice", 0xa3).certificatePem;
        const QByteArray thisDevice = message_crypto_test::certificatePem("device_a");
        const QByteArray untrusted = message_crypto_test::certificatePem("device_c");
        const QByteArray expired = issued("alice", 0xa4, certs_test::Expired).certificatePem;
        // Before each answer the own list is {second, this device}, from the last sign-in.
        QTest::newRow("the same devices")
            << QList<QByteArray> {second} << false << 2 << true << QList<QByteArray> {second, thisDevice};
        // The third device has no key in the stored chat sets, so messages reusing them would be
        // unreadable on it; the sets are dropped and the own list grows to three.
        QTest::newRow("another device") << QList<QByteArray> {second, third} << false << 3 << false
                                        << QList<QByteArray> {second, third, thisDevice};
        QTest::newRow("known set: appended")
            << QList<QByteArray> {third} << true << 4 << false << QList<QByteArray> {third, thisDevice};
        // Of the four entries only the second device passes. With this device added the list
        // equals the previous one, so the chat sets stay valid.
        QTest::newRow("untrusted ones dropped")
            << QList<QByteArray> {untrusted, second, expired, QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nx\n")}
            << false << 2 << true << QList<QByteArray> {second, thisDevice};
        // Nothing usable is left, so the api counts one certificate, yet the stored list keeps
        // both entries and the chat sets survive: such an answer does not overwrite what is
        // stored.
        QTest::newRow("none trusted: an empty answer")
            << QList<QByteArray> {untrusted} << false << 1 << true << QList<QByteArray> {second, thisDevice};
    }

    // A group's mismatch answer may name a member who joined after the set was fetched: the
    // group's certificates are asked of the frontend again, and the message goes to whom that
    // answer names, never to a certificate only the mismatch answer brought.
    void groupMismatchNamingANewUserAsksTheGroupAgain_data()
    {
        // Decides whether the second group answer includes carol. The mismatch answer names her in
        // both rows, so the rows differ only in the source that counts.
        QTest::addColumn<bool>("frontendNamesCarol");
        QTest::newRow("a new member") << true;
        QTest::newRow("a stranger") << false;
    }

    // Follows one group text through two rounds: request, post, mismatch, then a second request
    // and a second post under a new header.
    void groupMismatchNamingANewUserAsksTheGroupAgain()
    {
        QFETCH(bool, frontendNamesCarol);
        SendFixture f;
        QVERIFY(f.start());
        ErrorSpy errors(f.api.get());
        MessageUploadAttributes text = textAttributes(1, kGroupChat);
        text.isGroupChat = true;
        text.chatId = kGroupOnServer;
        MessageDestinationInfo destination = destinationTo(bobHash());
        destination.receivers.clear();
        f.api->requestSendMessage(text, destination, false);
        QVERIFY(f.connection->waitForCall(kGroupRequest));
        emit f.connection->callbackGetGroupEncryptionCertsV4Result(1, 0, kGroupOnServer, bobIssued(), 0);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));

        const QByteArray carol = issued("carol", 0xca1).certificatePem;
        // Set before the post is answered, so that the new list is in place when the mismatch is
        // handled.
        f.client->setNewCerts(1, bobIssued() + QList<QByteArray> {carol});
        f.answerPost(1, MessageServiceRequestResult::CertsMismatch);
        QVERIFY(f.connection->waitForCall(kGroupRequest, 2));
        QCOMPARE(f.connection->lastCall(kGroupRequest).at(1).toLongLong(), kGroupOnServer);
        // The same list serves as the server's answer and as the expectation. In the stranger row
        // carol is absent from both, so a key wrapped for her fails the comparison below.
        const QList<QByteArray> members = frontendNamesCarol ? bobIssued() + QList<QByteArray> {carol} : bobIssued();
        emit f.connection->callbackGetGroupEncryptionCertsV4Result(1, 0, kGroupOnServer, members, 0);

        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        // Both posts carry message id 1, so the header is taken from the latest call to be sure it
        // is the second one.
        const QByteArray header = f.client->lastCall(QStringLiteral("sendMessage")).at(4).toByteArray();
        QCOMPARE(sorted(headerKeyIds(header)), sortedKeyIds(members + QList<QByteArray> {f.account->ownCertificate}));
        // The mismatch was recovered from, so the user must not see it as a failed upload.
        QCOMPARE(errors.codes(), (QHash<qint64, int>()));
    }

    void ownCertificatesAnswers()
    {
        QFETCH(QList<QByteArray>, answer);
        QFETCH(bool, hashMatches);
        QFETCH(int, ownCount);
        QFETCH(bool, chatSetKept);
        QFETCH(QList<QByteArray>, storedOwnList);
        SendFixture f;
        QVERIFY(f.start({aliceSecondDevice()}));
        QCOMPARE(f.api->ownCertificateCount(), 2);
        // One single chat and one group get a fresh set, because a change of the own devices has
        // to invalidate both kinds.
        QVERIFY(
            f.storages.cachedCertificates->updateChatCertificatesInfo(certsStoredKeySet(kBobChat, 1000, bobIssued())));
        QVERIFY(f.storages.cachedCertificates->updateChatCertificatesInfo(
            certsStoredKeySet(kGroupChat, 1000, bobIssued())));

        // The checks follow without any wait, so the answer must be fully handled, storage
        // included, before the emit returns.
        emit f.connection->callbackOwnEncryptionCertsV4Result(2, 0, answer, hashMatches);
        QCOMPARE(f.api->ownCertificateCount(), ownCount);
        for (const qint64 chat : {kBobChat, kGroupChat})
            QCOMPARE(f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(chat).isValid(), chatSetKept);
        const CachedCertificatesInfo own = f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(0);
        QCOMPARE(sorted(own.knownCertificates), sorted(storedOwnList));
        // The known hash must describe the list that is actually stored, including the row where
        // the answer was discarded; otherwise the two would drift apart.
        QCOMPARE(f.storages.cachedCertificates->getOwnCertificatesKnownHash(),
                 quint64(CachedCertificatesInfo::calcCertificatesHash(storedOwnList)));
    }

    void contentCertificate_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("emitted");
        QTest::newRow("answered") << 0ULL << 1;
        QTest::newRow("refused") << kServerError << 0;
    }

    // A refused answer is swallowed: no signal goes out, even though bytes came along with the
    // failing result.
    void contentCertificate()
    {
        QFETCH(quint64, result);
        QFETCH(int, emitted);
        SendFixture f;
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &Api::callbackContentCertReceived);
        emit f.connection->callbackGetContentCertResult(5, result, QByteArrayLiteral("content cert"));
        // Gives a signal that should not come a chance to arrive, which matters for the refused
        // row.
        QTest::qWait(20);
        QCOMPARE(received.count(), emitted);
        if (emitted)
            QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("content cert"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, and
// it has to come after the class.
ZORBEL_TEST(TstSendReceiveCerts)
#include "tst_send_receive_certs.moc"
