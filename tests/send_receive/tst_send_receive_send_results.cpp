#include "certs_fixture.h"
#include "send_fixture.h"
#include "test_registry.h"

#include "core/utils/crypto/cityhash.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace send_test;
using message_crypto_test::certificatePem;

namespace {

using Api = MessageSendReceiverApiInterface;

QString hashes(const QList<QByteArray> &certificates)
{
    QString text;
    for (const QByteArray &certificate : certificates)
        text += QString::number(cityhash::cityHash64(certificate)) + QStringLiteral("; ");
    return text;
}

// Runs the action at the moment the send and receive service writes the stage line of a text
// ("text <stage> <id>"), on the thread that writes it. One at a time, on the test's thread.
class TextStageHook
{
public:
    TextStageHook(const QString &stage, std::function<void()> action)
    {
        prefix() = QStringLiteral("text ") + stage + QLatin1Char(' ');
        action_() = std::move(action);
        QLoggingCategory::setFilterRules(QStringLiteral("c.mesgs.tr.debug=true"));
        previous_ = qInstallMessageHandler(&TextStageHook::handle);
    }
    ~TextStageHook()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        action_() = nullptr;
    }
    TextStageHook(const TextStageHook &) = delete;
    TextStageHook &operator=(const TextStageHook &) = delete;

private:
    static QString &prefix()
    {
        static QString text;
        return text;
    }
    static std::function<void()> &action_()
    {
        static std::function<void()> action;
        return action;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (action_() && message.startsWith(prefix()))
            action_()();
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

class TstSendReceiveSendResults : public QObject
{
    Q_OBJECT

private slots:
    // A post that did not get through is posted again after the pause, as often as it takes; a
    // refused token is renewed first. None of them ends the upload.
    void postsAgainAfterThePause_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("renewals");
        QTest::newRow("network problem") << int(MessageServiceRequestResult::NetworkProblem) << 0;
        QTest::newRow("token refused") << int(MessageServiceRequestResult::AuthorizationRequired) << 1;
        QTest::newRow("failed") << int(MessageServiceRequestResult::Failed) << 0;
        QTest::newRow("unknown result") << 9 << 0;
    }

    void postsAgainAfterThePause()
    {
        QFETCH(int, result);
        QFETCH(int, renewals);
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        f.requestService(101, kServiceType);
        QTRY_COMPARE(f.postCount(), 1);
        f.answerPost(101, MessageServiceRequestResult(result));
        QTRY_COMPARE(f.postCount(), 2);
        QCOMPARE(f.posts().at(1), qMakePair(QStringLiteral("sendServiceMessage"), qint64(101)));
        QCOMPARE(f.connection->callCount(QStringLiteral("sendSMAPIRenewToken")), renewals);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(f.uploadRows(), 1);
    }

    // Failed attempts count up to the fifth, which ends the upload; network problems between
    // them count for nothing.
    void endsTheUploadAtTheFifthFailedAttempt_data()
    {
        QTest::addColumn<QList<int>>("results");
        const int failed = int(MessageServiceRequestResult::Failed);
        const int network = int(MessageServiceRequestResult::NetworkProblem);
        QTest::newRow("five failures") << QList<int> {failed, failed, failed, failed, failed};
        QTest::newRow("network problems between")
            << QList<int> {network, failed, failed, network, failed, network, failed, failed};
    }

    void endsTheUploadAtTheFifthFailedAttempt()
    {
        QFETCH(QList<int>, results);
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        f.requestService(102, kServiceType);
        for (int i = 0; i < results.size(); ++i) {
            QTRY_COMPARE(f.postCount(), i + 1);
            QCOMPARE(errors.count(), 0);
            f.answerPost(102, MessageServiceRequestResult(results.at(i)));
        }
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<Api::OperationType>(), Api::OperationType::Upload);
        QCOMPARE(errors.at(0).at(1).toULongLong(), quint64(102));
        QCOMPARE(errors.at(0).at(2).value<Api::Result>(), Api::LogicError);
        QVERIFY(errors.at(0).at(3).toByteArray().isEmpty());
        QCOMPARE(f.uploadRows(), 0);
        QTest::qWait(40);
        QCOMPARE(f.postCount(), results.size());
    }

    // A post is announced by its server id, then, for the own chat, by its delivered status, and
    // last as complete while its upload row is still stored: the model stores the service's time
    // before the row goes, so a kill in between posts it again rather than losing that time.
    void announcesAPostInOrder_data()
    {
        QTest::addColumn<QByteArray>("receiver");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("to bob") << bobHash() << QStringList {QStringLiteral("serverId"), QStringLiteral("complete")};
        QTest::newRow("to the own chat") << aliceHash()
                                         << QStringList {QStringLiteral("serverId"), QStringLiteral("status"),
                                                         QStringLiteral("complete")};
    }

    void announcesAPostInOrder()
    {
        QFETCH(QByteArray, receiver);
        QFETCH(QStringList, expected);
        SendFixture f;
        QVERIFY(f.start());
        QStringList seen;
        QList<_MessageStatusV2> statuses;
        int rowsAtCompletion = -1;
        QObject::connect(f.api.get(), &Api::callbackServerMessageIdRecieved, [&](qlonglong id, qlonglong serverId) {
            QCOMPARE(id, qint64(103));
            QCOMPARE(serverId, qint64(5103));
            seen.append(QStringLiteral("serverId"));
        });
        QObject::connect(f.api.get(), &Api::callbackMessageStatusesReceivedNotify, [&](QList<_MessageStatusV2> list) {
            statuses = list;
            seen.append(QStringLiteral("status"));
        });
        QObject::connect(f.api.get(), &Api::callbackUploadingComplete, [&](qulonglong id, QDateTime created) {
            QCOMPARE(id, qulonglong(103));
            QCOMPARE(created, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
            rowsAtCompletion = f.uploadRows();
            seen.append(QStringLiteral("complete"));
        });
        f.api->requestSendMessage(textAttributes(103, kOwnChat, kServiceType), destinationTo(receiver), false);
        QTRY_COMPARE(f.postCount(), 1);
        f.answerPost(103, MessageServiceRequestResult::Success, 5103);
        QTRY_COMPARE(seen, expected);
        QCOMPARE(rowsAtCompletion, 1);
        QCOMPARE(f.uploadRows(), 0);
        if (!statuses.isEmpty()) {
            QCOMPARE(statuses.size(), 1);
            QCOMPARE(statuses.at(0).senderMessageId, qint64(103));
            QCOMPARE(statuses.at(0).status, 2);
            QCOMPARE(statuses.at(0).senderHash, aliceHash());
            QVERIFY(!statuses.at(0).lastStatusChange.isValid());
        }
        QTest::qWait(30);
        QCOMPARE(f.postCount(), 1);
    }

    // What a posted text changes (the model's statuses, its time, the upload's row going, the next
    // upload taken on) is one transaction: one commit for all of it, none of it without the rest.
    void answersAPostInOneTransaction()
    {
        SendFixture f;
        QVERIFY(f.start());
        // No transaction begins inside another.
        const auto inTransaction = [&f] {
            if (!f.storages.cachedRequests->beginTransaction())
                return true;
            f.storages.cachedRequests->rollbackTransaction();
            return false;
        };
        QList<bool> completedInTransaction;
        QObject::connect(f.api.get(), &Api::callbackUploadingComplete,
                         [&](qulonglong, QDateTime) { completedInTransaction.append(inTransaction()); });
        f.requestService(104, kServiceType);
        QTRY_COMPARE(f.postCount(), 1);
        f.answerPost(104, MessageServiceRequestResult::Success, 5104);
        QTRY_COMPARE(completedInTransaction, QList<bool> {true});
        QVERIFY(!inTransaction());
        QCOMPARE(f.uploadRows(), 0);
    }

    // An encrypted text's row is saved again as it is posted; that commit waits for the next one,
    // so its syncs neither hold the post back nor stand alone for each text written.
    void postsATextBeforeItsRowIsCommitted()
    {
        SendFixture f;
        QVERIFY(f.start());
        const auto inTransaction = [&f] {
            if (!f.storages.cachedRequests->beginTransaction())
                return true;
            f.storages.cachedRequests->rollbackTransaction();
            return false;
        };
        QList<bool> postedInTransaction;
        {
            const TextStageHook hook(QStringLiteral("posted"), [&] { postedInTransaction.append(inTransaction()); });
            f.requestText(10);
            QVERIFY(f.answerCertificateRequest(1));
            QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 1));
        }
        QCOMPARE(postedInTransaction, QList<bool> {true});
        QVERIFY(!inTransaction());
        QCOMPARE(f.uploadRows(), 1);
    }

    // The sender moves the chat's read pointer with every text it posts. An answered pointer's
    // row goes in the commit of the answer to the post that is out meanwhile, not in one of its
    // own; with no post out it goes at once.
    void removesAnAnsweredReadPointerInThePostsAnswer_data()
    {
        QTest::addColumn<bool>("postOut");
        QTest::newRow("a post out") << true;
        QTest::newRow("no post out") << false;
    }

    void removesAnAnsweredReadPointerInThePostsAnswer()
    {
        QFETCH(bool, postOut);
        SendFixture f;
        QVERIFY(f.start());
        const auto pointerRows = [&f] {
            return f.storages.cachedRequests->getRequestsByTag(
                LocalCachedRequestsStorageInterface::ChatLastReadPointer);
        };
        const auto inTransaction = [&f] {
            if (!f.storages.cachedRequests->beginTransaction())
                return true;
            f.storages.cachedRequests->rollbackTransaction();
            return false;
        };
        if (postOut) {
            f.requestText(10);
            QVERIFY(f.answerCertificateRequest(1));
            QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 1));
        }
        f.api->updateChatLastReadPtr(42, 7);
        QCOMPARE(pointerRows().size(), 1);
        emit f.connection->callbackUpdateChatLastReadPtrResult(quint64(pointerRows().first().id), 0);
        QCOMPARE(pointerRows().size(), postOut ? 1 : 0);
        if (!postOut)
            return;

        // Seen from inside the answer's transaction.
        QList<QPair<bool, int>> atAnswer;
        {
            const TextStageHook hook(QStringLiteral("answered"), [&] {
                atAnswer.append({inTransaction(), int(pointerRows().size())});
            });
            f.answerPost(10, MessageServiceRequestResult::Success, 901);
            QTRY_COMPARE(atAnswer.size(), 1);
        }
        QCOMPARE(atAnswer.first(), qMakePair(true, 0));
        QVERIFY(!inTransaction());
        QVERIFY(pointerRows().isEmpty());
        QCOMPARE(f.uploadRows(), 0);
    }

    // A mismatch that cannot be answered with a new header ends the upload with code 4 at once,
    // and the next message goes out.
    void endsAMismatchWithoutUsableCertificates_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("certificatesGiven");
        QTest::addColumn<QList<QByteArray>>("certificates");
        QTest::newRow("none handed over") << true << false << QList<QByteArray>();
        QTest::newRow("an empty list") << true << true << QList<QByteArray>();
        QTest::newRow("none the root issued") << true << true << QList<QByteArray> {certificatePem("device_c")};
        QTest::newRow("unreadable") << true << true << QList<QByteArray> {QByteArray("not a certificate")};
        // A service message has no key for a new header to wrap.
        QTest::newRow("service message") << false << true << QList<QByteArray> {bobDevice(2).certificatePem};
    }

    void endsAMismatchWithoutUsableCertificates()
    {
        QFETCH(bool, text);
        QFETCH(bool, certificatesGiven);
        QFETCH(QList<QByteArray>, certificates);
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        for (const qint64 id : {104, 105}) {
            if (text)
                f.requestText(id);
            else
                f.requestService(id, kServiceType);
        }
        QVERIFY(!text || f.answerCertificateRequest(1));
        QTRY_COMPARE(f.postCount(), 1);
        if (certificatesGiven)
            f.client->setNewCerts(104, certificates);
        f.answerPost(104, MessageServiceRequestResult::CertsMismatch);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(1).toULongLong(), quint64(104));
        QCOMPARE(errors.at(0).at(2).value<Api::Result>(), Api::LogicError);
        QVERIFY(f.reports->callsNamed(QStringLiteral("reportUploadError")).isEmpty());
        QVERIFY(!text || f.answerCertificateRequest(2));
        QTRY_COMPARE(f.postCount(), 2);
        QCOMPARE(f.posts().at(1).second, qint64(105));
    }

    // The first mismatch re-wraps the message's key for the new devices and posts it once more,
    // readable by the device that was missing; a second one ends the upload and is reported.
    void reencryptsOnceAfterAMismatch()
    {
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        f.requestText(106);
        QVERIFY(f.answerCertificateRequest(1, {bobDevice(1).certificatePem}));
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        const QVariantList first = f.client->lastCall(QStringLiteral("sendMessage"));
        MessageDownloadAttributes read;
        QCOMPARE(readPost(first.at(4).toByteArray(), first.at(3).toByteArray(), "device_c", read), ResultParseFailed);

        const QList<QByteArray> newCertificates = bobCertificates();
        // One the root did not issue is dropped and gets no entry.
        f.client->setNewCerts(106, newCertificates + QList<QByteArray> {certificatePem("device_c")});
        f.answerPost(106, MessageServiceRequestResult::CertsMismatch);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        const QVariantList again = f.client->lastCall(QStringLiteral("sendMessage"));
        QCOMPARE(again.at(0).toLongLong(), qint64(106));
        QCOMPARE(again.at(1).value<ApiV2::FileInfo>().certificateListHash,
                 quint64(CachedCertificatesInfo::calcCertificatesHash(newCertificates)));
        for (const char *device : {"device_b", "device_c"}) {
            MessageDownloadAttributes attributes;
            QCOMPARE(readPost(again.at(4).toByteArray(), again.at(3).toByteArray(), device, attributes), ResultSuccess);
            QCOMPARE(attributes.content, textAttributes(106).content);
        }
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 1);
        QCOMPARE(errors.count(), 0);

        const QList<QByteArray> newest {bobDevice(2).certificatePem};
        f.client->setNewCerts(106, newest);
        f.answerPost(106, MessageServiceRequestResult::CertsMismatch);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(2).value<Api::Result>(), Api::LogicError);
        QTRY_COMPARE(f.reports->callsNamed(QStringLiteral("reportUploadError")).size(), 1);
        const QVariantList report = f.reports->callsNamed(QStringLiteral("reportUploadError")).at(0);
        QCOMPARE(report.at(0).toString(),
                 QStringLiteral("Repeated certificate mismatch. Server bug. Further sending attempts do not make "
                                "sense. Certs hashes. Own: Session: ")
                     + QString::number(cityhash::cityHash64(certificatePem("device_a"))) + QStringLiteral("; Upload: ")
                     + hashes(newCertificates) + QStringLiteral("New: ") + hashes(newest));
        QCOMPARE(report.at(1).toByteArray(), QByteArray("Alice"));
        QCOMPARE(report.at(2).toULongLong(), quint64(106));
        QVERIFY(report.at(3).toByteArray().isEmpty());
        QCOMPARE(report.at(4).toLongLong(), qint64(0));
        QCOMPARE(f.uploadRows(), 0);
        QCOMPARE(f.client->callCount(QStringLiteral("sendMessage")), 2);
    }

    // A mismatch answer names the chat's users only: another user's certificate, valid as it may
    // be, gets no entry, nor does one listed twice, which would cancel itself out of the set's
    // hash; the message goes out to the rest.
    void mismatchKeepsTheChatsUsersOnly()
    {
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        f.requestText(107);
        QVERIFY(f.answerCertificateRequest(1, {bobDevice(1).certificatePem}));
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage")));
        const Device mallory = device("mallory", 0xbad1);
        f.client->setNewCerts(107,
                              QList<QByteArray> {bobDevice(1).certificatePem, mallory.certificatePem,
                                                 bobDevice(2).certificatePem, bobDevice(2).certificatePem});
        f.answerPost(107, MessageServiceRequestResult::CertsMismatch);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        const QVariantList again = f.client->lastCall(QStringLiteral("sendMessage"));
        QCOMPARE(again.at(1).value<ApiV2::FileInfo>().certificateListHash,
                 quint64(CachedCertificatesInfo::calcCertificatesHash(bobCertificates())));
        QVERIFY(!certs_test::headerKeyIds(again.at(4).toByteArray()).contains(mallory.subjectKeyId));
        MessageDownloadAttributes attributes;
        QCOMPARE(readPost(again.at(4).toByteArray(), again.at(3).toByteArray(), "device_c", attributes), ResultSuccess);
        QCOMPARE(errors.count(), 0);
    }

    // A message whose encrypted body went away before its post is encrypted afresh after the
    // pause, as a failed attempt: posted readable again, or ended with code 4 at the fifth.
    void encryptsAgainWhenTheBodyIsGone_data()
    {
        QTest::addColumn<int>("failuresBefore");
        QTest::newRow("first attempt") << 0;
        QTest::newRow("fifth attempt") << 4;
    }

    void encryptsAgainWhenTheBodyIsGone()
    {
        QFETCH(int, failuresBefore);
        SendFixture f;
        QVERIFY(f.start());
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        f.requestText(121);
        QVERIFY(f.answerCertificateRequest(1));
        for (int i = 0; i < failuresBefore; ++i) {
            QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), i + 1));
            f.answerPost(121, MessageServiceRequestResult::Failed);
        }
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), failuresBefore + 1));
        QVERIFY(QFile::remove(f.api->uploadsPath() + QStringLiteral("/121/0/1")));
        f.answerPost(121, MessageServiceRequestResult::NetworkProblem);

        if (failuresBefore == 4) {
            QTRY_COMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(2).value<Api::Result>(), Api::LogicError);
            QCOMPARE(f.uploadRows(), 0);
            QTest::qWait(40);
            QCOMPARE(f.postCount(), failuresBefore + 1);
            return;
        }
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        const QVariantList again = f.client->lastCall(QStringLiteral("sendMessage"));
        MessageDownloadAttributes read;
        QCOMPARE(readPost(again.at(4).toByteArray(), again.at(3).toByteArray(), "device_c", read), ResultSuccess);
        QCOMPARE(read.content, textAttributes(121).content);
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 1);
        QCOMPARE(errors.count(), 0);
    }

    // An answered text's blocks go on the crypto thread, after the answer; an edit asked for at
    // once writes its blocks to the same directory, and they must be there when it is posted.
    void anEditAskedAtTheAnswerKeepsItsBlocks()
    {
        SendFixture f;
        QVERIFY(f.start());
        f.requestText(122);
        QVERIFY(f.answerCertificateRequest(1));
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 1));
        MessageUploadAttributes edit = textAttributes(122);
        edit.content = "edited 122";
        edit.editMessageId = 7122;
        f.answerPost(122, MessageServiceRequestResult::Success, 7122);
        f.api->requestSendMessage(edit, destinationTo(bobHash()), false);

        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));
        const QVariantList posted = f.client->lastCall(QStringLiteral("sendMessage"));
        QCOMPARE(posted.at(1).value<ApiV2::FileInfo>().editMessageId, qint64(7122));
        // The edit goes under the text's key set, whose header went with the text.
        const QByteArray header = f.client->callsNamed(QStringLiteral("sendMessage")).first().at(4).toByteArray();
        MessageDownloadAttributes read;
        QCOMPARE(readPost(header, posted.at(3).toByteArray(), "device_c", read), ResultSuccess);
        QCOMPARE(read.content, edit.content);
        // Nothing of the text's removal comes later and takes the edit's blocks.
        QTest::qWait(50);
        QVERIFY(QFile::exists(f.api->uploadsPath() + QStringLiteral("/122/0/1")));

        f.answerPost(122, MessageServiceRequestResult::Success, 7123);
        QTRY_VERIFY(!QFile::exists(f.api->uploadsPath() + QStringLiteral("/122")));
        QCOMPARE(f.uploadRows(), 0);
    }

    // A text encrypted while the one before it waited is posted as soon as that one is answered,
    // before the answered one is reported complete and its row goes: the post's round trip does
    // not wait for the bookkeeping.
    void postsTheNextTextBeforeTheAnsweredOnesBookkeeping()
    {
        SendFixture f;
        QVERIFY(f.start());
        f.requestText(130);
        QVERIFY(f.answerCertificateRequest(1));
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 1));
        f.answerPost(130, MessageServiceRequestResult::Success, 7130);
        QTRY_VERIFY(f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(kBobChat).isValid());
        {
            int encrypted = 0;
            const TextStageHook hook(QStringLiteral("encrypted"), [&] { ++encrypted; });
            f.requestText(131);
            f.requestText(132);
            QTRY_COMPARE(encrypted, 2);
        }
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 2));

        QStringList events;
        const TextStageHook hook(QStringLiteral("posted"), [&] { events.append(QStringLiteral("posted")); });
        connect(
            f.api.get(), &Api::callbackUploadingComplete, this,
            [&](qulonglong id, const QDateTime &) { events.append(QStringLiteral("complete %1").arg(id)); },
            Qt::DirectConnection);
        f.answerPost(131, MessageServiceRequestResult::Success, 7131);
        QVERIFY(f.client->waitForCall(QStringLiteral("sendMessage"), 3));
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events, (QStringList {QStringLiteral("posted"), QStringLiteral("complete 131")}));
        QCOMPARE(f.client->lastCall(QStringLiteral("sendMessage")).at(0).toLongLong(), qint64(132));

        f.answerPost(132, MessageServiceRequestResult::Success, 7132);
        QTRY_COMPARE(f.uploadRows(), 0);
        QCOMPARE(f.postCount(), 3);
    }

    // The chat's key set is stored under its local id once a message under it is posted; the
    // chat's next messages reuse it without asking for certificates and without the header.
    void reusesThePostedKeySetForTheChat()
    {
        SendFixture f;
        QVERIFY(f.start());
        constexpr int kMessages = 100;
        for (int i = 0; i < kMessages; ++i)
            f.requestText(1000 + i);
        QVERIFY(f.answerCertificateRequest(1));
        for (int i = 0; i < kMessages; ++i) {
            QVERIFY2(f.client->waitForCall(QStringLiteral("sendMessage"), i + 1), qPrintable(QString::number(i)));
            const QVariantList post = f.client->callsNamed(QStringLiteral("sendMessage")).at(i);
            QCOMPARE(post.at(0).toLongLong(), qint64(1000 + i));
            QCOMPARE(post.at(4).toByteArray().isEmpty(), i > 0);
            if (i == 0) {
                QVERIFY(!f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(kBobChat).isValid());
                f.answerPost(1000, MessageServiceRequestResult::Success, 2000);
                QTRY_VERIFY(f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(kBobChat).isValid());
                const CachedCertificatesInfo stored
                    = f.storages.cachedCertificates->getCachedCertificatesInfoByChatId(kBobChat);
                QCOMPARE(stored.chatId, kBobChat);
                QCOMPARE(stored.knownCertificates, bobCertificates());
                continue;
            }
            f.answerPost(1000 + i, MessageServiceRequestResult::Success, 2000 + i);
        }
        QCOMPARE(f.connection->callCount(QStringLiteral("sendGetEncryptionCertsV4")), 1);
        QTRY_COMPARE(f.uploadRows(), 0);
    }
};

ZORBEL_TEST(TstSendReceiveSendResults)
#include "tst_send_receive_send_results.moc"
