#include "test_registry.h"
#include "upload_fixture.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>
#include <utility>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace upload_test;

namespace {

constexpr qint64 kText = 60;

int postsOf(const UploadFixture &f, qint64 senderMessageId)
{
    int count = 0;
    for (const auto &post : f.posts())
        count += post.second == senderMessageId ? 1 : 0;
    return count;
}

// A text to bob, posted once it has a key set of its own or the file's.
bool postText(UploadFixture &f, qint64 senderMessageId)
{
    const int asked = f.connection->callCount(kCertificateRequest);
    const int posted = postsOf(f, senderMessageId);
    const auto wentOn = [&] { return postsOf(f, senderMessageId) > posted; };
    f.requestText(senderMessageId);
    return f.answerCertificatesIfAsked(asked, wentOn) && waitUntil(wentOn);
}

// The retry pause of exactly kPauseMs, which no other timer of the service has.
constexpr int kPauseMs = 37;

void setPause(UploadFixture &f)
{
    f.settings->setValue(QString::fromLatin1(MessageSendReceiveTimings::kRetryBaseKey), kPauseMs);
    // A random part below 1 ms is none.
    f.settings->setValue(QString::fromLatin1(MessageSendReceiveTimings::kRetryJitterKey), 1);
}

// Runs `atEnd` once on the service's thread as its retry pause runs out, before the service
// takes that end or anything else queued to it: the test orders the pause's end against the
// encryptor's work.
class PauseEndHook : public QObject
{
public:
    explicit PauseEndHook(std::function<void()> atEnd) : atEnd_(std::move(atEnd))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PauseEndHook() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool ended() const { return ended_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *timer = qobject_cast<QTimer *>(watched);
        if (event->type() == QEvent::Timer && timer && timer->isSingleShot() && timer->interval() == kPauseMs
            && !ended_) {
            ended_ = true;
            atEnd_();
        }
        return false;
    }

private:
    std::function<void()> atEnd_;
    bool ended_ = false;
};

// Where the encryptor is with a text when the retry pause holding it back runs out.
enum class EncryptorAtPauseEnd {
    // As the threads run.
    Unordered,
    // Still encrypting it.
    Encrypting,
    // Done with it, its result on the way to the service.
    ResultQueued,
};

} // namespace

Q_DECLARE_METATYPE(EncryptorAtPauseEnd)

class TstSendReceiveUploadPause : public QObject
{
    Q_OBJECT

private slots:
    // A stop before the file is up ends the upload at once; a stop of a running transfer cancels
    // it, and the cancelled result, or whatever result comes first, reports the stop once.
    void stopsAnUpload_data()
    {
        QTest::addColumn<bool>("transferring");
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("transferResult");
        QTest::newRow("while encrypting") << false << 1 << -1;
        QTest::newRow("while transferring") << true << 1 << int(MessageServiceRequestResult::Cancelled);
        QTest::newRow("while transferring, asked twice") << true << 2 << int(MessageServiceRequestResult::Cancelled);
        QTest::newRow("while transferring, the transfer ended first")
            << true << 1 << int(MessageServiceRequestResult::Success);
    }

    void stopsAnUpload()
    {
        QFETCH(bool, transferring);
        QFETCH(int, stops);
        QFETCH(int, transferResult);
        UploadFixture f;
        QVERIFY(f.start());
        QVERIFY(f.requestContainerFile(kFile, QStringLiteral("/a.bin"), QByteArray(5000, 'x')));
        QVERIFY(f.connection->waitForCall(kCertificateRequest));
        if (transferring) {
            QVERIFY(f.answerCertificateRequest(1));
            QVERIFY(f.waitPrepare(1));
            f.answerPrepare(kFile, MessageServiceRequestResult::Success);
            QVERIFY(f.waitTransfer(1));
        }
        for (int i = 0; i < stops; ++i)
            f.api->requestStopUploadOperation(quint64(kFile));

        if (transferring) {
            QVERIFY(f.client->waitForCall(QStringLiteral("stopFileUpload")));
            QVERIFY(f.errors.isEmpty());
            f.answerTransfer(kFile, MessageServiceRequestResult(transferResult));
        } else {
            QCOMPARE(f.errorCodes(kFile), QList<int> {Api::Stopped});
            QVERIFY(f.answerCertificateRequest(1));
        }
        QTRY_COMPARE(f.errors.count(), 1);
        QTest::qWait(40);
        QCOMPARE(f.errorCodes(kFile), QList<int> {Api::Stopped});
        QCOMPARE(f.client->callCount(QStringLiteral("stopFileUpload")), transferring ? 1 : 0);
        QCOMPARE(f.prepareCount(), transferring ? 1 : 0);
        QCOMPARE(f.postCount(), 0);
        QCOMPARE(f.uploadRows(), 0);

        // The queue goes on with the next file.
        const int asked = f.connection->callCount(kCertificateRequest);
        const int prepares = f.prepareCount();
        QVERIFY(f.requestContainerFile(kFile + 1, QStringLiteral("/b.bin"), QByteArray(100, 'y')));
        QVERIFY(f.answerCertificatesIfAsked(asked, [&] { return f.prepareCount() > prepares; }));
        QVERIFY(f.uploadFile(kFile + 1, prepares + 1));
        QTRY_COMPARE(postsOf(f, kFile + 1), 1);
    }

    // The pause ends only online: a timer that runs out offline starts again, and the upload is
    // prepared again once the service is back online.
    void holdsTheRetryWhileOffline()
    {
        UploadFixture f;
        QVERIFY(f.startWithFile());
        QVERIFY(f.waitPrepare(1));
        f.dispatcher->setOnlineState(false);
        QTRY_VERIFY(!f.api->isOnline());
        f.answerPrepare(kFile, MessageServiceRequestResult::NetworkProblem);
        // Several pauses of at most 30 ms.
        QTest::qWait(150);
        QCOMPARE(f.prepareCount(), 1);
        f.dispatcher->setOnlineState(true);
        QVERIFY(f.waitPrepare(2));
        f.answerPrepare(kFile, MessageServiceRequestResult::Success);
        QVERIFY(f.waitTransfer(1));
        QVERIFY(f.errors.isEmpty());
    }

    // A pause made by another upload's failure leaves a running transfer where it is: the file is
    // prepared and uploaded once and posted only after its transfer's result. A prepare answer
    // that comes during the pause is not used, and the file is prepared again after it.
    void keepsAFileTransferThroughAPause_data()
    {
        QTest::addColumn<bool>("transferRunning");
        QTest::newRow("transfer running") << true;
        QTest::newRow("prepare answered during the pause") << false;
    }

    void keepsAFileTransferThroughAPause()
    {
        QFETCH(bool, transferRunning);
        UploadFixture f;
        QVERIFY(f.startWithFile());
        QVERIFY(f.waitPrepare(1));
        if (transferRunning) {
            f.answerPrepare(kFile, MessageServiceRequestResult::Success);
            QVERIFY(f.waitTransfer(1));
        }

        QVERIFY(postText(f, kText));
        f.answerPost(kText, MessageServiceRequestResult::NetworkProblem);
        if (!transferRunning)
            f.answerPrepare(kFile, MessageServiceRequestResult::Success);
        QTRY_COMPARE(postsOf(f, kText), 2);
        QTest::qWait(40);
        QCOMPARE(postsOf(f, kFile), 0);

        if (transferRunning) {
            QCOMPARE(f.prepareCount(), 1);
        } else {
            QCOMPARE(f.transferCount(), 0);
            QVERIFY(f.waitPrepare(2));
            f.answerPrepare(kFile, MessageServiceRequestResult::Success);
            QVERIFY(f.waitTransfer(1));
        }
        f.answerTransfer(kFile, MessageServiceRequestResult::Success);
        QTRY_COMPARE(postsOf(f, kFile), 1);
        f.answerPost(kText, MessageServiceRequestResult::Success, 901);
        f.answerPost(kFile, MessageServiceRequestResult::Success, 902);
        QTRY_COMPARE(f.completed.count(), 2);
        QTest::qWait(40);
        QCOMPARE(f.transferCount(), 1);
        QCOMPARE(postsOf(f, kFile), 1);
        QCOMPARE(postsOf(f, kText), 2);
        QVERIFY(f.errors.isEmpty());
        QCOMPARE(f.uploadRows(), 0);
        // Nothing is left of either message under the uploads directory.
        QVERIFY(QDir(f.api->uploadsPath()).isEmpty());
    }

    // A pause made by another upload's failure while a text's post is out leaves the text in
    // flight: the service may have it already, so only the post's answer, or the transport's
    // failure reported as one, decides whether it goes again. The pause's end fetches the queues
    // (the file is prepared again) without posting the text a second time.
    void keepsAnUnansweredPostThroughAPause_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("posts");
        QTest::newRow("posted") << int(MessageServiceRequestResult::Success) << 1;
        QTest::newRow("transport failed") << int(MessageServiceRequestResult::NetworkProblem) << 2;
    }

    void keepsAnUnansweredPostThroughAPause()
    {
        QFETCH(int, answer);
        QFETCH(int, posts);
        UploadFixture f;
        QVERIFY(f.startWithFile());
        QVERIFY(f.waitPrepare(1));
        QVERIFY(postText(f, kText));

        f.answerPrepare(kFile, MessageServiceRequestResult::NetworkProblem);
        // The pause has ended and both queues were fetched, the message queue first; the calls
        // reach the client in the order they were made.
        QVERIFY(f.waitPrepare(2));
        QCOMPARE(postsOf(f, kText), 1);

        f.answerPost(kText, MessageServiceRequestResult(answer), 901);
        if (posts > 1) {
            QTRY_COMPARE(postsOf(f, kText), posts);
            f.answerPost(kText, MessageServiceRequestResult::Success, 901);
        }
        QTRY_COMPARE(f.completed.count(), 1);
        QCOMPARE(postsOf(f, kText), posts);
        QVERIFY(f.errors.isEmpty());
    }

    // A pause made by another upload's failure while the file waits for the encryptor leaves it
    // with the encryptor: fetched again after the pause it would ask for its certificates or be
    // encrypted a second time.
    void keepsAFileBeingEncryptedThroughAPause()
    {
        UploadFixture f;
        QVERIFY(f.start());
        CryptoThreadHold hold(f);

        QVERIFY(f.requestContainerFile(kFile, QStringLiteral("/a.bin"), QByteArray(5000, 'x')));
        QVERIFY(f.answerCertificateRequest(1));
        f.requestService(kText, "com.zorbel.service.test");
        QTRY_COMPARE(postsOf(f, kText), 1);
        f.answerPost(kText, MessageServiceRequestResult::NetworkProblem);
        // The pause (at most 30 ms here) runs out while the encryptor is still held.
        QTRY_COMPARE(postsOf(f, kText), 2);
        hold.release();

        QVERIFY(f.waitPrepare(1));
        QTest::qWait(60);
        QCOMPARE(f.connection->callCount(kCertificateRequest), 1);
        QCOMPARE(f.prepareCount(), 1);
        QVERIFY(f.errors.isEmpty());
    }

    // A certificate mismatch answered while a pause holds the text back: the text is encrypted
    // for the new set on its next fetch and posted once more, not re-encrypted and posted beside
    // the fetch. The encryptor may take it before the pause ends; a fetch at the pause's end
    // waits for the encryptor's result, even once the encryptor has marked the text encrypted.
    void postsAMismatchedTextOnceAfterAPause_data()
    {
        QTest::addColumn<EncryptorAtPauseEnd>("encryptor");
        QTest::newRow("as the threads run") << EncryptorAtPauseEnd::Unordered;
        QTest::newRow("pause ends while encrypting") << EncryptorAtPauseEnd::Encrypting;
        QTest::newRow("pause ends before the result is taken") << EncryptorAtPauseEnd::ResultQueued;
    }

    void postsAMismatchedTextOnceAfterAPause()
    {
        QFETCH(EncryptorAtPauseEnd, encryptor);
        UploadFixture f;
        if (encryptor != EncryptorAtPauseEnd::Unordered)
            setPause(f);
        QVERIFY(f.startWithFile());
        QVERIFY(f.waitPrepare(1));
        QVERIFY(postText(f, kText));
        std::optional<CryptoThreadHold> hold;
        if (encryptor != EncryptorAtPauseEnd::Unordered)
            hold.emplace(f);
        PauseEndHook pauseEnd([&] {
            if (encryptor != EncryptorAtPauseEnd::ResultQueued)
                return;
            hold->release();
            f.waitForCryptoThread();
        });
        f.answerPrepare(kFile, MessageServiceRequestResult::NetworkProblem);
        f.client->setNewCerts(kText, send_test::bobCertificates() << send_test::bobDevice(3).certificatePem);
        f.answerPost(kText, MessageServiceRequestResult::CertsMismatch);
        if (encryptor == EncryptorAtPauseEnd::Encrypting) {
            QTRY_VERIFY(pauseEnd.ended());
            hold->release();
        }

        QTRY_COMPARE(postsOf(f, kText), 2);
        QTest::qWait(80);
        QCOMPARE(postsOf(f, kText), 2);
        f.answerPost(kText, MessageServiceRequestResult::Success, 901);
        QTRY_COMPARE(f.completed.count(), 1);
        QVERIFY(f.errors.isEmpty());
    }

    // A stop while the encryptor holds the file ends it at once with code 6: no transfer runs
    // that could answer it.
    void stopsAFileTheEncryptorHolds()
    {
        UploadFixture f;
        QVERIFY(f.start());
        CryptoThreadHold hold(f);
        QVERIFY(f.requestContainerFile(kFile, QStringLiteral("/a.bin"), QByteArray(5000, 'x')));
        QVERIFY(f.answerCertificateRequest(1));

        f.api->requestStopUploadOperation(kFile);
        QCOMPARE(f.errorCodes(kFile), QList<int> {int(Api::Stopped)});
        QCOMPARE(f.client->callCount(QStringLiteral("stopFileUpload")), 0);
        hold.release();
        QTest::qWait(60);
        QCOMPARE(f.prepareCount(), 0);
        QCOMPARE(f.errors.count(), 1);
        QCOMPARE(f.uploadRows(), 0);
    }

    // After a restart the images of a message are encrypted, uploaded and posted afresh, and the
    // message goes out once with all of them, under its sender message id.
    void postsARestartedImageSetOnce_data()
    {
        QTest::addColumn<bool>("postedBefore");
        QTest::newRow("one image up") << false;
        QTest::newRow("posted, answer lost") << true;
    }

    void postsARestartedImageSetOnce()
    {
        QFETCH(bool, postedBefore);
        UploadFixture f;
        QVERIFY(f.start());
        const QStringList paths {QStringLiteral("/1.png"), QStringLiteral("/2.png"), QStringLiteral("/3.png")};
        for (const QString &path : paths)
            QVERIFY(f.writeContainerFile(path, QByteArray(2000, path.at(1).toLatin1())));
        f.requestImages(kFile, paths, QStringLiteral("set.png"), 6000);
        QVERIFY(f.answerCertificateRequest(1));
        const int uploadedBefore = postedBefore ? 3 : 1;
        for (int file = 1; file <= uploadedBefore; ++file)
            QVERIFY(f.uploadFile(kFile, file));
        if (postedBefore)
            QTRY_COMPARE(f.postCount(), 1);
        // The next image is encrypted and being prepared: nothing runs on the crypto thread when
        // the service goes down.
        else
            QVERIFY(f.waitPrepare(uploadedBefore + 1));
        const int preparedBefore = f.prepareCount();
        QCOMPARE(f.uploadRows(), 3);

        f.remake();
        QSignalSpy errors(f.api.get(), &Api::callbackErrorOccurred);
        QSignalSpy completed(f.api.get(), &Api::callbackUploadingComplete);
        const int asked = f.connection->callCount(kCertificateRequest);
        const int postsBefore = f.postCount();
        QVERIFY(f.start());
        QVERIFY(f.answerCertificatesIfAsked(asked, [&] { return f.prepareCount() > preparedBefore; }));
        QSignalSpy progress(f.api.get(), &Api::callbackUploaderProgressChanged);
        for (int file = 1; file <= 3; ++file) {
            QVERIFY(f.waitPrepare(preparedBefore + file));
            f.answerPrepare(kFile, MessageServiceRequestResult::Success);
            QVERIFY(f.waitTransfer(uploadedBefore + file));
            f.progress(kFile, 0, 1000);
            f.answerTransfer(kFile, MessageServiceRequestResult::Success);
        }
        QTRY_COMPARE(f.postCount(), postsBefore + 1);
        QCOMPARE(f.posts().last(), qMakePair(QStringLiteral("sendMessage"), kFile));
        const auto files = f.client->lastCall(QStringLiteral("sendMessage")).at(2).value<QList<ApiV2::FileInfo>>();
        QCOMPARE(files.size(), 3);
        // The files go up afresh, so the message's progress counts only what went up since; the
        // images are of one size.
        QList<int> percents;
        for (const QList<QVariant> &signal : qAsConst(progress))
            percents.append(signal.at(1).value<uchar>());
        const qint64 size = files.first().fileSize;
        QCOMPARE(percents, (QList<int> {0, int(size * 100 / 6000), int(2 * size * 100 / 6000)}));
        f.answerPost(kFile, MessageServiceRequestResult::Success, 903);
        QTRY_COMPARE(completed.count(), 1);
        QTest::qWait(40);
        QCOMPARE(f.postCount(), postsBefore + 1);
        QCOMPARE(f.prepareCount(), preparedBefore + 3);
        QCOMPARE(f.uploadRows(), 0);
        QVERIFY(errors.isEmpty());
    }
};

ZORBEL_TEST(TstSendReceiveUploadPause)
#include "tst_send_receive_upload_pause.moc"
