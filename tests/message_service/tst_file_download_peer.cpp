/*
 * Runs file downloads through MessageServiceClient against a test file host and checks the
 * signalled result, the bytes left in the target file and the error reports. serve() puts content_
 * on the host, and getRule() then changes how the host answers a GET, for example in slow chunks
 * or not at all. declared() links the size passed to downloadFile() with the bytes on the host,
 * because the client accepts no more than the declared size plus the padding. The transfer timeout
 * is a static setting of the client, so init() sets it anew for each row and cleanupTestCase()
 * puts the default back.
 */
#include "file_transfer_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

using CoreApi::MessageServiceRequestResult;
using CoreApi::ApiV2::MessageServiceClient;
using zorbel::test::TestMessageService;

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a test that cares
// whether the target is gone must ask QFile::exists().
QByteArray downloadedBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties an existing file first. A short write counts as a failure, so a test
// does not go on with half of its preparation.
bool fileDownloadPeerWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Downloads of a file from the file host by its URL into a local file.
class TstFileDownloadPeer : public QObject
{
    Q_OBJECT

    FileTransferFixture fixture_;
    QTemporaryDir dir_;
    // Filled once in initTestCase() and only read afterwards. Qt calls the _data functions later
    // than that, so they can already use its size.
    QByteArray content_;
    QString target_;

    // Serves content_ as file "f1" of the file host.
    bool serve()
    {
        return !fixture_
                    .fileHost(QStringLiteral("file_put"),
                              {{QStringLiteral("file"), QStringLiteral("f1")},
                               {QStringLiteral("data"), TestMessageService::text(content_)}})
                    .isEmpty();
    }

    // What a sender of content_ declares: the stored block's padding makes up the rest.
    qint64 declared() const { return content_.size() - MessageServiceClient::kContentBlockPadding; }

    // Limits the rule to GET. The rule is a copy, so the caller's object stays unchanged when the
    // method is added.
    bool getRule(QJsonObject rule)
    {
        rule.insert(QStringLiteral("method"), QStringLiteral("GET"));
        return !fixture_.fileHost(QStringLiteral("file_rule"), rule).isEmpty();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(dir_.isValid());
        QVERIFY2(fixture_.start(), qPrintable(fixture_.service.errorText()));
        // Random bytes make the later prefix checks meaningful: misplaced or foreign data will
        // practically never match the start of the content.
        content_ = FileTransferFixture::randomBytes(200000);
    }

    void init()
    {
        QVERIFY(fixture_.reset());
        // Undoes the 1000 ms or 20000 ms that a preceding test may have set.
        MessageServiceClient::setTransferTimeout(3000);
        // Each row gets a file named after its tag: "closed mid-body" becomes
        // "closed_mid-body.part". A test without rows has no tag and uses ".part", a name shared
        // by all such tests.
        target_ = dir_.filePath(QStringLiteral("%1.part")
                                    .arg(QString::fromLatin1(QTest::currentDataTag()))
                                    .replace(QLatin1Char(' '), QLatin1Char('_')));
        // Rows with the same tag, and tests without one, would otherwise start with the file of an
        // earlier test.
        QFile::remove(target_);
    }

    void cleanup() { fixture_.finish(); }

    void cleanupTestCase()
    {
        MessageServiceClient::setTransferTimeout(MessageServiceClient::kDefaultTransferTimeoutMs);
    }

    void downloads_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QJsonObject>("rule"); // a GET rule of the file host, or empty
        QTest::addColumn<MessageServiceRequestResult>("result");
        QTest::addColumn<bool>("whole"); // the target holds the whole file
        QTest::addColumn<qlonglong>("announced"); // a total the progress signals carry
        QTest::addColumn<QString>("report");

        // Must equal the size of content_ set in initTestCase(), because the progress totals are
        // compared with it.
        const qlonglong size = 200000;
        QTest::newRow("http") << "http" << QJsonObject() << MessageServiceRequestResult::Success << true << size
                              << QString();
        QTest::newRow("https, test root")
            << "https" << QJsonObject() << MessageServiceRequestResult::Success << true << size << QString();
        // The end of the body is marked by closing the connection, so the total is unknown and the
        // progress signals carry -1. The download still succeeds.
        QTest::newRow("no Content-Length") << "http"
                                           << QJsonObject {{QStringLiteral("framing"), QStringLiteral("close")},
                                                           {QStringLiteral("chunks"), 2},
                                                           {QStringLiteral("gap_ms"), 300}}
                                           << MessageServiceRequestResult::Success << true << -1LL << QString();
        // The gaps of 300 ms add up to less than one second, well within the 3000 ms set by
        // init().
        QTest::newRow("slow chunks, in time")
            << "http" << QJsonObject {{QStringLiteral("chunks"), 4}, {QStringLiteral("gap_ms"), 300}}
            << MessageServiceRequestResult::Success << true << size << QString();
        // An announced value of 0, here and below, means that the progress signals are not
        // checked.
        QTest::newRow("https, foreign root") << "foreign" << QJsonObject() << MessageServiceRequestResult::Failed
                                             << false << 0LL << "error while downloading file: 6";
        // A network problem leaves no report, here and in the rows for a cut or stalled transfer,
        // while Failed comes with one.
        QTest::newRow("refused") << "refused" << QJsonObject() << MessageServiceRequestResult::NetworkProblem << false
                                 << 0LL << QString();
        // The host announces all 200000 bytes and stops after 70000, so the total is right in the
        // progress signals although the file stays short.
        QTest::newRow("closed mid-body") << "http" << QJsonObject {{QStringLiteral("cut_after"), 70000}}
                                         << MessageServiceRequestResult::NetworkProblem << false << size << QString();
        QTest::newRow("404") << "http" << QJsonObject {{QStringLiteral("status"), 404}}
                             << MessageServiceRequestResult::Failed << false << 0LL
                             << "error while downloading file: 203";
        // Redirects are not followed: what came is not the file.
        QTest::newRow("302") << "http"
                             << QJsonObject {{QStringLiteral("status"), 302},
                                             {QStringLiteral("body"), QStringLiteral("moved")}}
                             << MessageServiceRequestResult::Failed << false << 0LL
                             << "error while downloading file: HTTP 302";
        // The host accepts the request and sends nothing, so only the timeout ends this download.
        // downloads() lowers it to 1000 ms for this row.
        QTest::newRow("stalled") << "http" << QJsonObject {{QStringLiteral("silence"), true}}
                                 << MessageServiceRequestResult::NetworkProblem << false << 0LL << QString();
    }

    void downloads()
    {
        QFETCH(QString, listener);
        QFETCH(QJsonObject, rule);
        QVERIFY(serve());
        if (!rule.isEmpty())
            QVERIFY(getRule(rule));
        // Must come before downloadFile(), and overrides the value from init() for this row alone.
        if (rule.contains(QStringLiteral("silence")))
            MessageServiceClient::setTransferTimeout(1000);

        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        QSignalSpy progress(fixture_.client.get(), &MessageServiceClient::callbackDownloadProgress);
        fixture_.client->downloadFile(9, 2, fixture_.fileUrl(listener, QStringLiteral("f1")), target_, declared());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
        QCOMPARE(results.at(0).at(0).toULongLong(), 9ULL);
        // The second argument is the resize number given to downloadFile(); together with the file
        // id it tells which download has ended.
        QCOMPARE(results.at(0).at(1).value<signed char>(), static_cast<signed char>(2));
        QTEST(results.at(0).at(2).value<MessageServiceRequestResult>(), "result");
        QFETCH(bool, whole);
        // After a failure the target may hold a part of the file or nothing, but no other bytes.
        // In the 302 row this shows that the body "moved" was not written as if it were the file.
        const QByteArray written = downloadedBytes(target_);
        if (whole)
            QCOMPARE(written, content_);
        else
            QVERIFY(written.size() < content_.size() && content_.startsWith(written));
        QFETCH(qlonglong, announced);
        if (announced != 0) {
            // Argument 3 of a progress signal is the total and argument 2 the bytes received so
            // far. One signal with the expected total is enough, since how many are sent depends
            // on timing.
            QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [announced](const QList<QVariant> &step) {
                return step.at(3).toLongLong() == announced;
            }));
        }
        // last() needs at least one signal. The check above has made sure of that, because every
        // row that expects the whole file has a total other than 0.
        if (whole)
            QCOMPARE(progress.last().at(2).toLongLong(), qlonglong(content_.size()));
        QFETCH(QString, report);
        QCOMPARE(fixture_.reportTexts(), report.isEmpty() ? QStringList() : QStringList {report});
    }

    void answerBeyondTheDeclaredSizeIsDropped_data()
    {
        QTest::addColumn<qlonglong>("over"); // bytes the answer has beyond the declared size and padding
        QTest::addColumn<QJsonObject>("rule");
        // Without an announced length the client can notice the excess only by counting what
        // arrives, so these rows test another path than the announced ones.
        const QJsonObject unannounced {{QStringLiteral("framing"), QStringLiteral("close")},
                                       {QStringLiteral("chunks"), 4},
                                       {QStringLiteral("gap_ms"), 50}};
        // Half the content is 100000 bytes, so the declared size is 99968 and the limit 100000,
        // while the host sends 200000.
        QTest::newRow("twice, announced") << qlonglong(content_.size() / 2) << QJsonObject();
        QTest::newRow("twice, unannounced") << qlonglong(content_.size() / 2) << unannounced;
        // The limit is 199999 for an answer of 200000 bytes, the smallest excess there is. The row
        // with 0 puts the limit exactly at the size of the answer, which must pass.
        QTest::newRow("one byte, announced") << 1LL << QJsonObject();
        QTest::newRow("one byte, unannounced") << 1LL << unannounced;
        QTest::newRow("none, unannounced") << 0LL << unannounced;
    }

    // The sender names the size and the host serves the bytes: a longer answer is no file of this
    // message. It fails as the file's own fault (an attempt, not a network problem), and what came
    // is not kept.
    void answerBeyondTheDeclaredSizeIsDropped()
    {
        QFETCH(qlonglong, over);
        QFETCH(QJsonObject, rule);
        QVERIFY(serve());
        if (!rule.isEmpty())
            QVERIFY(getRule(rule));
        // An older file lies at the target, so its absence later shows that the failed download
        // removed it and did not merely avoid creating one.
        QVERIFY(fileDownloadPeerWriteFile(target_, "an earlier attempt"));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        fixture_.client->downloadFile(16, 0, fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")), target_,
                                      declared() - over);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        // An answer exactly as long as allowed replaces the older file and leaves no report.
        if (over == 0) {
            QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
            QCOMPARE(downloadedBytes(target_), content_);
            QVERIFY(fixture_.reportTexts().isEmpty());
            return;
        }
        QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        QVERIFY(!QFile::exists(target_));
        // The number in the report is the limit, padding included, not the size that was passed to
        // downloadFile().
        QCOMPARE(fixture_.reportTexts(),
                 QStringList {
                     QStringLiteral("error while downloading file: longer than %1 bytes").arg(content_.size() - over)});
    }

    void downloadLimit_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("limit");
        // Adding 32 to a value 10 below the maximum would overflow, so the result has to stop at
        // the maximum. A negative size counts as 0, and -5 gives 32 rather than 27.
        const qint64 top = std::numeric_limits<qint64>::max();
        QTest::newRow("empty content") << qint64(0) << qint64(32);
        QTest::newRow("some") << qint64(1000) << qint64(1032);
        QTest::newRow("negative") << qint64(-5) << qint64(32);
        QTest::newRow("top of the range") << top - 10 << top;
    }

    void downloadLimit()
    {
        QFETCH(qint64, declared);
        QTEST(MessageServiceClient::downloadLimit(declared), "limit");
    }

    void downloadReplacesTheTarget()
    {
        QVERIFY(serve());
        // The old file is 5000 bytes longer than the download. If the target were overwritten
        // without being emptied first, a tail of "o" would remain and the comparison would fail.
        QVERIFY(fileDownloadPeerWriteFile(target_, QByteArray(content_.size() + 5000, 'o')));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        fixture_.client->downloadFile(10, 0, fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")), target_,
                                      declared());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Success);
        QCOMPARE(downloadedBytes(target_), content_);
    }

    void stoppedDownloadKeepsItsPart()
    {
        QVERIFY(serve());
        // The timeout has to exceed the 10000 ms between chunks; with the 3000 ms from init() the
        // download would end by itself before it is stopped.
        MessageServiceClient::setTransferTimeout(20000);
        // The first of the four chunks brings about 50000 bytes, and the long pause after it
        // leaves time to stop the download in the middle.
        QVERIFY(getRule({{QStringLiteral("chunks"), 4}, {QStringLiteral("gap_ms"), 10000}}));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        fixture_.client->downloadFile(11, 1, fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")), target_,
                                      declared());
        // The network stack holds back progress notes that come close together; the file shows what came.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target_).size() >= content_.size() / 4, 5000);
        fixture_.client->stopDownload(11, 2); // another resize number: nothing
        fixture_.client->stopDownload(12, 1); // another file: nothing
        // Lets a signal wrongly caused by the two calls above come through before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 0);
        fixture_.client->stopDownload(11, 1);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Cancelled);
        const QByteArray kept = downloadedBytes(target_);
        // A stopped download leaves its part in the file, in contrast to an overlong answer, whose
        // file is removed. The part holds at least the 50000 bytes waited for and less than the
        // full 200000.
        QVERIFY(kept.size() >= content_.size() / 4 && kept.size() < content_.size());
        QVERIFY(content_.startsWith(kept));
        QVERIFY(fixture_.reportTexts().isEmpty());
    }

    void unusableTargetFails_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("requested");
        // The second column tells whether a request reaches the host. A target that cannot be
        // opened must fail before anything is sent.
        QTest::newRow("no such directory") << dir_.filePath(QStringLiteral("missing/file")) << false;
        QTest::newRow("a directory") << dir_.path() << false;
        // Opens, and every write fails: the bytes are lost, so the download must not pass.
        QTest::newRow("no space left") << QStringLiteral("/dev/full") << true;
    }

    void unusableTargetFails()
    {
        QFETCH(QString, target);
        QFETCH(bool, requested);
        // The device exists on some platforms only. The other rows have targets that fail on
        // opening, so they need no such check.
        if (requested && !QFile::exists(target))
            QSKIP("no /dev/full here");
        QVERIFY(serve());
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        fixture_.client->downloadFile(13, 0, fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1")), target,
                                      declared());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        const QStringList reports = fixture_.reportTexts();
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.at(0).startsWith(requested
                                              ? QLatin1String("error while downloading file: cannot write the target")
                                              : QLatin1String("error while downloading file: cannot open the target")),
                 qPrintable(reports.at(0)));
        QCoreApplication::processEvents();
        // The host has seen a request exactly when the target could be opened. Both directions
        // matter: no request for a bad path, and a real transfer behind the write failure.
        QCOMPARE(fixture_.service.pendingEvents(QStringLiteral("file_request")).isEmpty(), !requested);
    }

    void signedUrlStaysOutOfTheLog()
    {
        // Turns on the client's debug lines, where a full URL would be most likely to appear.
        LogCapture log(QStringLiteral("c.smapi.nt.debug=true"));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        QString url = fixture_.fileUrl(QStringLiteral("http"), QStringLiteral("f1?signature=SECRET-SIG"));
        // Puts a user name and password into the URL beside the signature in the query. Both
        // values share one marker word, so a single filter finds either of them.
        url.replace(QLatin1String("http://"), QLatin1String("http://reader:SECRET-PW@"));
        fixture_.client->downloadFile(15, 0, url, target_, declared());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        // Proves that the download was logged at all; without this line the search for the marker
        // would pass on an empty log.
        QVERIFY(log.lines.filter(QStringLiteral("downloadFile finished")).size() == 1);
        QCOMPARE(log.lines.filter(QStringLiteral("SECRET")), QStringList());
        QCOMPARE(fixture_.reportTexts().filter(QStringLiteral("SECRET")), QStringList());
    }

    void onlyNetworkSchemesAreDownloaded_data()
    {
        QTest::addColumn<QString>("url");
        // Points to a file that the test really creates, so the failure comes from the scheme and
        // not from a missing file.
        QTest::newRow("file") << QUrl::fromLocalFile(dir_.filePath(QStringLiteral("secret"))).toString();
        QTest::newRow("data") << QStringLiteral("data:,abc");
        QTest::newRow("qrc") << QStringLiteral("qrc:/x");
        QTest::newRow("no scheme") << QStringLiteral("/files/f1");
    }

    void onlyNetworkSchemesAreDownloaded()
    {
        QFETCH(QString, url);
        QVERIFY(fileDownloadPeerWriteFile(dir_.filePath(QStringLiteral("secret")), "secret"));
        // The old content must survive, which shows that the URL is turned down before the target
        // is opened and emptied.
        QVERIFY(fileDownloadPeerWriteFile(target_, "kept"));
        QSignalSpy results(fixture_.client.get(), &MessageServiceClient::callbackFileDownloadResult);
        fixture_.client->downloadFile(14, 0, url, target_, declared());
        // Checked without running the event loop: the refusal is signalled from inside
        // downloadFile().
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(2).value<MessageServiceRequestResult>(), MessageServiceRequestResult::Failed);
        QCOMPARE(downloadedBytes(target_), QByteArray("kept"));
    }
};

ZORBEL_TEST(TstFileDownloadPeer)
#include "tst_file_download_peer.moc"
