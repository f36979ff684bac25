/*
 * Plays the server's part in file uploads and checks what the send and receive service does with
 * each answer. An upload runs from the request through the certificate answer, a prepare that
 * yields the addresses, and a transfer to those addresses, to one post that lists the files. The
 * tests wait for a step by its running count, starting at 1, before they answer it, because an
 * answer only makes sense once its call is out. Data slots pair a list of answers with the
 * expected error codes and call counts. A fixture is built inside each test, so no upload state
 * passes from one to the next.
 */
#include "test_registry.h"
#include "upload_fixture.h"

#include <QDir>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace upload_test;

namespace {

// Stands for a prepare answer of result 0 that names no addresses.
constexpr int kNoAddresses = -1;

QByteArray content(int size, char fill)
{
    return QByteArray(size, fill);
}

// Each file of a message prepared under addresses of its own.
PrepareFileUploadData addressesOf(qint64 senderMessageId, int file)
{
    // The suffix makes every address differ by file, so a mix-up between files shows in the post:
    // file 2 gets the message's usual addresses, each with "-2" at its end.
    PrepareFileUploadData data = addresses(senderMessageId);
    const QByteArray suffix = "-" + QByteArray::number(file);
    data.uploadUrl += suffix;
    data.downloadUrl += suffix;
    data.fileId += suffix;
    return data;
}

// The message's directory under the uploads holds no block directory of its files any more.
bool noBlocksLeft(const UploadFixture &f, qint64 senderMessageId)
{
    const QDir message(f.api->uploadsPath() + QLatin1Char('/') + QString::number(senderMessageId));
    // A directory that does not exist lists as empty too, so this holds both when the message's
    // directory is bare and when it has been removed altogether.
    return message.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

// Reads the file list from the latest sendMessage call, so a post must already have been seen; the
// callers wait for the post count first.
QList<ApiV2::FileInfo> postedFiles(const UploadFixture &f)
{
    return f.client->lastCall(QStringLiteral("sendMessage")).at(2).value<QList<ApiV2::FileInfo>>();
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. A new row therefore needs a value for every column, in the order the
// columns were added.
class TstSendReceiveUpload : public QObject
{
    Q_OBJECT

private slots:
    // The images of one message go up one after the other and are posted once, in one message
    // that lists them all; the progress of a later image counts the bytes of the earlier ones.
    void postsAnImageSetOnceAllAreUp()
    {
        UploadFixture f;
        QVERIFY(f.start());
        const QStringList paths {QStringLiteral("/1.png"), QStringLiteral("/2.png"), QStringLiteral("/3.png")};
        // The images get different sizes and fill bytes (3000 of 'a', 4000 of 'b', 5000 of 'c'),
        // so no two can stand in for each other.
        for (int i = 0; i < paths.size(); ++i)
            QVERIFY(f.writeContainerFile(paths.at(i), content(3000 + i * 1000, char('a' + i))));
        // Declared as the size of the whole message. It is well above the 12000 bytes of image
        // content, which keeps the percentages below 100, beyond which progress is dropped.
        const qint64 total = 100000;
        f.requestImages(kFile, paths, QStringLiteral("set.png"), total);
        QVERIFY(f.answerCertificateRequest(1));

        qint64 uploadedBefore = 0;
        for (int file = 1; file <= 3; ++file) {
            QVERIFY(f.waitPrepare(file));
            // Checked as each prepare arrives: a post here would mean the message went out while
            // some of its images were not up yet.
            QCOMPARE(f.postCount(), 0);
            // The size comes from the prepare call, not from the content written above, so the
            // sums below use the figure the service itself announced. The recorded calls count
            // from 0 while files count from 1.
            const qint64 size
                = f.client->callsNamed(QStringLiteral("sendPrepareFileUploadData")).at(file - 1).at(2).toLongLong();
            // A size of 0 would make the progress below one with total 0, which yields no
            // percentage to compare.
            QVERIFY(size > 0);
            f.answerPrepare(kFile, MessageServiceRequestResult::Success, addressesOf(kFile, file));
            QVERIFY(f.waitTransfer(file));
            f.progress(kFile, size / 2, size);
            // With announced sizes of 3000, 4000 and 5000, the halfway reports would give 1500,
            // 3000 + 2000 and 7000 + 2500 bytes of 100000, so 1, 5 and 9 percent after integer
            // division.
            QCOMPARE(f.percents().last(), int((size / 2 + uploadedBefore) * 100 / total));
            f.answerTransfer(kFile, MessageServiceRequestResult::Success);
            uploadedBefore += size;
        }
        QTRY_COMPARE(f.postCount(), 1);
        QCOMPARE(f.posts().first(), qMakePair(QStringLiteral("sendMessage"), kFile));
        QSet<QByteArray> urls;
        QList<QByteArray> ordered;
        for (const ApiV2::FileInfo &info : postedFiles(f)) {
            urls.insert(info.downloadUrl);
            ordered.append(info.downloadUrl);
            QVERIFY(info.fileSize > 0);
        }
        // The set ignores order, so a failure here means a missing or foreign address, while a
        // failure only in the list below means a wrong order.
        QCOMPARE(urls,
                 (QSet<QByteArray> {addressesOf(kFile, 1).downloadUrl, addressesOf(kFile, 2).downloadUrl,
                                    addressesOf(kFile, 3).downloadUrl}));
        // In the images' order: the receiver pairs each file with its image of the description.
        QCOMPARE(ordered,
                 (QList<QByteArray> {addressesOf(kFile, 1).downloadUrl, addressesOf(kFile, 2).downloadUrl,
                                     addressesOf(kFile, 3).downloadUrl}));
        QCOMPARE(f.prepareCount(), 3);

        f.answerPost(kFile, MessageServiceRequestResult::Success, 900);
        QTRY_COMPARE(f.completed.count(), 1);
        // The row must be gone by the time the completion has been seen, so it is read without
        // waiting; the blocks may go later and are waited for.
        QCOMPARE(f.uploadRows(), 0);
        QTRY_VERIFY(noBlocksLeft(f, kFile));
        // Leaves time for a stray second post to show up before the count is read again.
        QTest::qWait(30);
        QCOMPARE(f.postCount(), 1);
        QVERIFY(f.errors.isEmpty());
    }

    // A transfer broken off by the remote host starts again from its prepare, twice at most; a
    // network problem waits for the retry pause and is not counted; cancelled, refused and
    // unexpected results end the upload.
    void endsOrRetriesByTransferResult_data()
    {
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<bool>("posted");
        const int closed = int(MessageServiceRequestResult::ConnectionClosed);
        const int network = int(MessageServiceRequestResult::NetworkProblem);
        const int success = int(MessageServiceRequestResult::Success);
        QTest::newRow("closed three times")
            << QList<int> {closed, closed, closed} << QList<int> {Api::NetworkError} << false;
        QTest::newRow("closed twice, then uploaded") << QList<int> {closed, closed, success} << QList<int>() << true;
        // Three network problems are one more than the restarts allowed after a closed connection,
        // so this row would end in an error if they were counted.
        QTest::newRow("network problems, then uploaded")
            << QList<int> {network, network, network, success} << QList<int>() << true;
        QTest::newRow("cancelled") << QList<int> {int(MessageServiceRequestResult::Cancelled)}
                                   << QList<int> {Api::Stopped} << false;
        QTest::newRow("failed") << QList<int> {int(MessageServiceRequestResult::Failed)} << QList<int> {Api::LogicError}
                                << false;
        QTest::newRow("a result no transfer gives")
            << QList<int> {int(MessageServiceRequestResult::CertsMismatch)} << QList<int> {Api::LogicError} << false;
    }

    void endsOrRetriesByTransferResult()
    {
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, codes);
        QFETCH(bool, posted);
        UploadFixture f;
        QVERIFY(f.startWithFile());
        // Every result but the last must lead to a new prepare and a new transfer, even after a
        // network problem; a retry that skipped the prepare would fail the wait at the top of the
        // next round.
        for (int i = 0; i < results.size(); ++i) {
            QVERIFY(f.waitPrepare(i + 1));
            f.answerPrepare(kFile, MessageServiceRequestResult::Success);
            QVERIFY(f.waitTransfer(i + 1));
            f.answerTransfer(kFile, MessageServiceRequestResult(results.at(i)));
        }
        if (posted) {
            QTRY_COMPARE(f.postCount(), 1);
            QCOMPARE(postedFiles(f).size(), 1);
            QCOMPARE(postedFiles(f).first().downloadUrl, addresses(kFile).downloadUrl);
        } else {
            QTRY_COMPARE(f.errors.count(), codes.size());
            QCOMPARE(f.uploadRows(), 0);
            QTRY_VERIFY(noBlocksLeft(f, kFile));
        }
        // The pause gives a late error, prepare or post time to appear, so the counts below also
        // prove that nothing follows the end: three closed connections make three prepares, not
        // four.
        QTest::qWait(40);
        QCOMPARE(f.errorCodes(kFile), codes);
        QCOMPARE(f.prepareCount(), results.size());
        QCOMPARE(f.postCount(), posted ? 1 : 0);
    }

    // Network problems and refused tokens wait for the pause uncounted; failures and answers
    // without addresses are counted, and the fifth ends the upload with code 4.
    void retriesOrEndsByPrepareResult_data()
    {
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("renewals");
        const int network = int(MessageServiceRequestResult::NetworkProblem);
        const int refused = int(MessageServiceRequestResult::AuthorizationRequired);
        const int failed = int(MessageServiceRequestResult::Failed);
        const int success = int(MessageServiceRequestResult::Success);
        QTest::newRow("network problem") << QList<int> {network, network, success} << QList<int>() << 0;
        QTest::newRow("token refused: renewed, then prepared again")
            << QList<int> {refused, success} << QList<int>() << 1;
        // Four of these answers count: two failures, one without addresses and the unknown result
        // 9. The network problem does not, so the sixth prepare can still succeed.
        QTest::newRow("four failures, then prepared")
            << QList<int> {failed, kNoAddresses, failed, 9, network, success} << QList<int>() << 0;
        // The network problem and the refused token fall between the failures without resetting or
        // raising the count, so the fifth failure is the seventh answer. The one refusal accounts
        // for the one renewal.
        QTest::newRow("the fifth failure ends it")
            << QList<int> {failed, failed, network, refused, failed, failed, failed} << QList<int> {Api::LogicError}
            << 1;
        QTest::newRow("five answers without addresses end it")
            << QList<int> {kNoAddresses, kNoAddresses, kNoAddresses, kNoAddresses, kNoAddresses}
            << QList<int> {Api::LogicError} << 0;
    }

    void retriesOrEndsByPrepareResult()
    {
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, codes);
        QFETCH(int, renewals);
        UploadFixture f;
        QVERIFY(f.startWithFile());
        for (int i = 0; i < results.size(); ++i) {
            QVERIFY(f.waitPrepare(i + 1));
            // The marker is no service result and must not be cast to one. It becomes a successful
            // answer with only a file id, which has to count as a failure because there is nowhere
            // to upload to.
            if (results.at(i) == kNoAddresses) {
                PrepareFileUploadData empty;
                empty.fileId = "file";
                f.answerPrepare(kFile, MessageServiceRequestResult::Success, empty);
            } else {
                f.answerPrepare(kFile, MessageServiceRequestResult(results.at(i)));
            }
        }
        // The last answer decides the outcome: either a transfer begins, or the upload ends with a
        // single error.
        const bool prepared = results.last() == int(MessageServiceRequestResult::Success);
        if (prepared)
            QVERIFY(f.waitTransfer(1));
        else
            QTRY_COMPARE(f.errors.count(), 1);
        QTest::qWait(40);
        QCOMPARE(f.errorCodes(kFile), codes);
        QCOMPARE(f.prepareCount(), results.size());
        QCOMPARE(f.transferCount(), prepared ? 1 : 0);
        QCOMPARE(f.connection->callCount(QStringLiteral("sendSMAPIRenewToken")), renewals);
        // The transfer is left unanswered here, so a prepared upload still has its row, while an
        // ended one has none.
        QCOMPARE(f.uploadRows(), prepared ? 1 : 0);
        if (prepared) {
            const QVariantList transfer = f.client->lastCall(QStringLiteral("beginFileUpload"));
            QCOMPARE(transfer.at(1).value<PrepareFileUploadData>().uploadUrl, addresses(kFile).uploadUrl);
            QVERIFY(transfer.at(2).value<quintptr>() != 0);
        }
    }

    // Progress is a percentage of the file, or of the whole message for a set of files; what no
    // percentage can be made of is dropped.
    void reportsProgress_data()
    {
        // A percent of -1 marks a row from which no report is expected.
        QTest::addColumn<qint64>("senderMessageId");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("a quarter") << kFile << qint64(50) << qint64(200) << 25;
        QTest::newRow("all") << kFile << qint64(200) << qint64(200) << 100;
        QTest::newRow("total 0") << kFile << qint64(50) << qint64(0) << -1;
        QTest::newRow("negative total") << kFile << qint64(50) << qint64(-200) << -1;
        QTest::newRow("negative bytes") << kFile << qint64(-50) << qint64(200) << -1;
        // 300 of 200 bytes would be 150 percent; it is dropped, not cut down to 100.
        QTest::newRow("over 100") << kFile << qint64(300) << qint64(200) << -1;
        QTest::newRow("an upload not queued") << qint64(41) << qint64(50) << qint64(200) << -1;
    }

    void reportsProgress()
    {
        QFETCH(qint64, senderMessageId);
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        UploadFixture f;
        QVERIFY(f.startWithFile());
        QVERIFY(f.waitPrepare(1));
        f.answerPrepare(kFile, MessageServiceRequestResult::Success);
        QVERIFY(f.waitTransfer(1));
        f.progress(senderMessageId, sent, total);
        // The whole list is compared, so a report too many fails as well as a wrong one.
        QCOMPARE(f.percents(), percent < 0 ? QList<int>() : QList<int> {percent});
        // Whatever the progress said, the transfer goes on to its post.
        f.answerTransfer(kFile, MessageServiceRequestResult::Success);
        QTRY_COMPARE(f.postCount(), 1);
        QVERIFY(f.errors.isEmpty());
    }

    // Answers for uploads that are no longer queued change nothing and leave the queues moving.
    void ignoresAnswersForUploadsNoLongerQueued()
    {
        UploadFixture f;
        QVERIFY(f.start());
        // Nothing has been requested yet, so 41 is unknown to the service. Both a success and a
        // failure are tried at each step, since they take different ways through it.
        f.answerPrepare(41, MessageServiceRequestResult::Success);
        f.answerPrepare(41, MessageServiceRequestResult::Failed);
        f.answerTransfer(41, MessageServiceRequestResult::Success);
        f.answerTransfer(41, MessageServiceRequestResult::ConnectionClosed);
        QVERIFY(f.requestContainerFile(kFile, QStringLiteral("/a.bin"), content(5000, 'x')));
        QVERIFY(f.answerCertificateRequest(1));
        QVERIFY(f.uploadFile(kFile, 1));
        QTRY_COMPARE(f.postCount(), 1);
        // The only transfer is the real file's; a second would mean that the stray prepare answer
        // had started one.
        QCOMPARE(f.transferCount(), 1);
        QVERIFY(f.errors.isEmpty());
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output is included after it; that include must
// keep this file's base name and stay below the class.
ZORBEL_TEST(TstSendReceiveUpload)
#include "tst_send_receive_upload.moc"
