/*
 * Runs an update checker against a small HTTP server on this machine and compares what it logs,
 * requests, emits and stores with what is expected. Most tests build a Check, which ties the
 * server, log capture, checker and signal recorder together. They serve a manifest and often a
 * change log, start the check, then wait for an announcement or a log line before comparing the
 * rest. Data functions run before any server exists, so their manifests carry a placeholder origin
 * that is replaced later. The size and date test skips the network and calls the manifest parser
 * directly.
 */
#include "application/updates_checker.h"
#include "identity/app_info.h"
#include "local_http_server.h"
#include "log_capture.h"
#include "test_registry.h"
#include "text_literal.h"
#include "url_openings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTest>

#include <chrono>

namespace updates_checker_test {

using namespace std::chrono_literals;

// The names of the checker's signals in the order it emits them.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    // Connects through the meta-object instead of naming signals, so a signal added to the checker
    // later is recorded too and shows up in the exact list that the first test compares.
    explicit SignalRecorder(UpdatesChecker &checker)
    {
        const QMetaObject *meta = checker.metaObject();
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting at methodOffset() leaves out signals inherited from QObject, such as destroyed,
        // which would otherwise add names the tests do not expect.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(&checker, meta->method(i), this, record);
        }
    }
    QStringList names;

public slots:
    // sender() and senderSignalIndex() are valid only while a slot runs for a signal, so the name
    // has to be looked up here. One slot without parameters can serve signals of differing
    // signatures.
    void record() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

// Where the test server's address goes in a manifest made before the server.
const QByteArray kOrigin = "ORIGIN";
const QString kIgnored = "Ignoring the new version"_s;

// A manifest of this platform's build with download and change-log addresses at kOrigin, given
// members replaced.
QByteArray manifestTemplate(int build, const QJsonObject &replaced = {})
{
    // The build and size are JSON numbers, while the date and hash are strings. A test that needs
    // another type, such as a build given as text, swaps the member through replaced.
    QJsonObject platform {
        {"buildVersion"_s, build},
        {"versionString"_s, "9.1.2"_s},
        {"downloadUrl"_s, "ORIGIN/download"_s},
        {"changelogUrl"_s, "ORIGIN/changelog.txt"_s},
        {"hash"_s, "ab12"_s},
        {"releaseDate"_s, "2026-12-01T10:30:00Z"_s},
        {"size"_s, 123456789},
    };
    // insert() overwrites a member with the same key, so a build passed as 0 has no effect when
    // replaced also holds buildVersion.
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        platform.insert(it.key(), it.value());
    // The windows entry has a build number and nothing else, so the version, addresses and hash a
    // test expects can come only from the linux entry.
    return QJsonDocument(QJsonObject {{"windows"_s, QJsonObject {{"buildVersion"_s, 1}}}, {"linux"_s, platform}})
        .toJson();
}

// A checker pointed at a manifest of the local server, with its log lines.
class Check
{
public:
    Check() : recorder(checker)
    {
        // The override is static state of AppInfo and outlives this object, which is why the
        // destructor resets it. Without that, a later test would start with the address of a
        // server that is gone.
        AppInfo::overrideUpdateCheckUrl(server.url(manifestPath).toString());
        checker.setTransferTimeout(5s);
    }
    ~Check() { AppInfo::resetUpdateCheckUrl(); }

    // The manifest with its addresses on this server.
    QByteArray manifest(int build, const QJsonObject &replaced = {}) const
    {
        return onThisServer(manifestTemplate(build, replaced));
    }
    QByteArray onThisServer(QByteArray body) const { return body.replace(kOrigin, server.url(QString()).toEncoded()); }
    // Matches the beginning of a line, so callers can leave out a tail that varies, such as the
    // parser's own error text.
    bool logged(const QString &start) const
    {
        for (const QString &line : log.lines) {
            if (line.startsWith(start))
                return true;
        }
        return false;
    }
    // The smallest build that counts as newer, taken from the running build so that the tests keep
    // holding when that number goes up.
    int newer() const { return AppInfo::buildVersion() + 1; }

    const QString manifestPath = "/manifest.json"_s;
    LocalHttpServer server;
    LogCapture log {"app.updateschecker.debug=true"_s};
    // Declared before recorder because members are constructed in declaration order and the
    // recorder connects to this object in its constructor. The log capture comes earlier still, so
    // it is already in place when the checker is made.
    UpdatesChecker checker;
    SignalRecorder recorder;
};

} // namespace updates_checker_test

using namespace updates_checker_test;

// The update check against a manifest and change log on 127.0.0.1: which manifests announce a newer
// build and when, what reaches the change-log text, the addresses and redirects kept on the
// manifest's origin, the size limits, the transfer time-out, and the download address opened.
class TstUpdatesChecker : public QObject
{
    Q_OBJECT

private slots:
    void aNewerBuildIsAnnouncedAfterItsChangelog()
    {
        Check check;
        QVERIFY(check.server.listening());
        check.server.serve(check.manifestPath, check.manifest(check.newer()));
        check.server.serve("/changelog.txt"_s, "Faster start-up.\nFixed the tray icon.");
        check.checker.startCheckForUpdates();
        QTRY_VERIFY(check.checker.hasNewVersion());
        // Comparing the whole list checks the order as well as the count: one manifest request,
        // then one change-log request.
        QCOMPARE(check.server.requested, QStringList({check.manifestPath, "/changelog.txt"_s}));
        // The announcement comes before the property signals, and a signal emitted twice would
        // fail the comparison.
        QCOMPARE(check.recorder.names,
                 QStringList({"newVersionAvailable"_s, "hasNewVersionChanged"_s, "buildVersionChanged"_s,
                              "versionStringChanged"_s, "downloadUrlChanged"_s, "changelogUrlChanged"_s,
                              "changelogTextChanged"_s, "releaseDateChanged"_s, "hashStrChanged"_s,
                              "sizeInBytesChanged"_s}));
        QCOMPARE(check.checker.buildVersion(), check.newer());
        QCOMPARE(check.checker.versionString(), "9.1.2"_s);
        QCOMPARE(check.checker.downloadUrl(), check.server.url("/download"_s).toString());
        QCOMPARE(check.checker.changelogUrl(), check.server.url("/changelog.txt"_s).toString());
        QCOMPARE(check.checker.changelogText(), "Faster start-up.\nFixed the tray icon."_s);
        QCOMPARE(check.checker.releaseDate(), QDateTime(QDate(2026, 12, 1), QTime(10, 30), Qt::UTC));
        QCOMPARE(check.checker.hashStr(), "ab12"_s);
        QCOMPARE(check.checker.sizeInBytes(), quint64(123456789));
    }

    // Each ends the check with its log line, no announcement and no change-log request.
    void manifestsThatAnnounceNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        const QString noNews = "OK: No new updates!"_s;
        const int own = AppInfo::buildVersion();
        QTest::newRow("equal build") << manifestTemplate(own) << noNews;
        // The text holds own + 1, which would be newer if it were converted, so this row fails
        // should the reader start to accept numbers given as strings.
        QTest::newRow("build as a string")
            << manifestTemplate(0, {{"buildVersion"_s, QString::number(own + 1)}}) << noNews;
        QTest::newRow("negative build") << manifestTemplate(-5) << noNews;
        // 2^63 is one more than the largest signed 64-bit integer, so it must be rejected before
        // any conversion to such a type.
        QTest::newRow("build of 2^63") << manifestTemplate(0, {{"buildVersion"_s, 9223372036854775808.0}}) << noNews;
        // Cutting off the fraction of own + 1.5 would give own + 1, a newer build, so the row
        // shows that fractions are not truncated.
        QTest::newRow("fractional build") << manifestTemplate(0, {{"buildVersion"_s, own + 1.5}}) << noNews;
        // The two spaces after OS are part of the logged line, and the comparison is literal.
        QTest::newRow("no linux member") << QByteArray(R"({"macos": {"buildVersion": 99999999}})")
                                         << "Warning: OS  \"linux\" was not found"_s;
        QTest::newRow("linux not an object")
            << QByteArray(R"({"linux": 99999999})") << "ERROR: invalid update JSON format"_s;
        QTest::newRow("no buildVersion") << QByteArray(R"({"linux": {"versionString": "9"}})")
                                         << "ERROR: invalid update JSON format"_s;
        QTest::newRow("an array") << QByteArray(R"([{"linux": {"buildVersion": 99999999}}])")
                                  << "Failed to parse update check JSON: the manifest is not an object"_s;
        QTest::newRow("not JSON") << QByteArray("<html>moved</html>") << "Failed to parse update check JSON:"_s;
        QTest::newRow("download on another host")
            << manifestTemplate(own + 1, {{"downloadUrl"_s, "http://127.0.0.2/zorbel.deb"_s}}) << kIgnored;
        QTest::newRow("download on another scheme")
            << manifestTemplate(own + 1, {{"downloadUrl"_s, "file:///usr/bin/zorbel"_s}}) << kIgnored;
        QTest::newRow("relative download") << manifestTemplate(own + 1, {{"downloadUrl"_s, "/download"_s}}) << kIgnored;
        // The download address is left on the server's origin here, so the refusal comes from the
        // change-log address alone.
        QTest::newRow("change log on another host")
            << manifestTemplate(own + 1, {{"changelogUrl"_s, "http://localhost/changelog.txt"_s}}) << kIgnored;
    }
    void manifestsThatAnnounceNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        Check check;
        check.server.serve(check.manifestPath, check.onThisServer(body));
        check.server.serve("/changelog.txt"_s, "never to be read");
        check.checker.startCheckForUpdates();
        // The log line marks the end of the check. Asserting that nothing was announced before it
        // appears would pass simply because the check was still running.
        QTRY_VERIFY2(check.logged(line), qPrintable(check.log.lines.join(u'\n')));
        QCOMPARE(check.server.requested, QStringList {check.manifestPath});
        QVERIFY(check.recorder.names.isEmpty());
        QVERIFY(!check.checker.hasNewVersion());
        QCOMPARE(check.checker.buildVersion(), 0);
    }

    // "size" and "releaseDate" as the JSON reader hands them over: sizes past 2^53 arrive rounded,
    // and what is no unsigned 64-bit number or no ISO date reads as 0 or an invalid date.
    void sizeAndDateReadings_data()
    {
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<quint64>("sizeInBytes");
        QTest::addColumn<bool>("dateValid");
        QTest::newRow("2^53") << QByteArray("9007199254740992") << QByteArray(R"("2026-12-01T00:00:00Z")")
                              << quint64(9007199254740992ULL) << true;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. It lies halfway between two
        // doubles and rounds to the even one, 9007199254740992.
        QTest::newRow("past 2^53, rounded")
            << QByteArray("9007199254740993") << QByteArray(R"("2026-12-01T10:30:00+02:00")")
            << quint64(9007199254740992ULL) << true;
        // The quoted size is 2^64 - 1 and arrives exactly, since text does not pass through a
        // double.
        QTest::newRow("as text") << QByteArray(R"("18446744073709551615")") << QByteArray(R"("yesterday")")
                                 << quint64(18446744073709551615ULL) << false;
        QTest::newRow("negative") << QByteArray("-1") << QByteArray("20261201") << quint64(0) << false;
        QTest::newRow("past 64 bits") << QByteArray("1e300") << QByteArray("null") << quint64(0) << false;
    }
    void sizeAndDateReadings()
    {
        QFETCH(QByteArray, size);
        QFETCH(QByteArray, date);
        QFETCH(quint64, sizeInBytes);
        QFETCH(bool, dateValid);
        QJsonObject manifest;
        QString error;
        // Size and date are spliced in as raw JSON, so a row controls both the value and its type:
        // quoted text, a bare number or null.
        QCOMPARE(update_manifest::parseBody(R"({"linux": {"buildVersion": 99999999, "size": )" + size
                                                + R"(, "releaseDate": )" + date + "}}",
                                            &manifest, &error),
                 update_manifest::Body::Object);
        update_manifest::Entry entry;
        // Build 99999999 is compared with 1 and is newer. The manifest has no download or
        // change-log address, and that does not keep it from being read as a new version.
        QCOMPARE(update_manifest::read(manifest, 1, QUrl("https://updates.example/m.json"_s), &entry),
                 update_manifest::Reading::NewVersion);
        QCOMPARE(entry.sizeInBytes, sizeInBytes);
        QCOMPARE(entry.releaseDate.isValid(), dateValid);
    }

    // A change log that fails or is odd still lets the version be announced, with what could be read.
    void changelogTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << 404 << QByteArray("no such page") << QString();
        QTest::newRow("empty") << 200 << QByteArray() << QString();
        QTest::newRow("not UTF-8") << 200 << QByteArray("\xff\xfe fixes") << "\uFFFD\uFFFD fixes"_s;
        // The length 12 counts five letters, the NUL and six letters. Without it the QByteArray
        // would end at the NUL and the row would test nothing.
        QTest::newRow("cut at a NUL") << 200 << QByteArray("first\0second", 12) << "first"_s;
        QTest::newRow("markup kept as text") << 200 << QByteArray("<b>new</b>") << "<b>new</b>"_s;
        // Status 0 is no HTTP status; it tells the test to leave the request unanswered.
        QTest::newRow("never answers") << 0 << QByteArray() << QString();
    }
    void changelogTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        Check check;
        // Keeps the row that never answers short: the change-log request is given up after 50 ms
        // and the version is then announced with empty text.
        check.checker.setTransferTimeout(50ms);
        check.server.serve(check.manifestPath, check.manifest(check.newer()));
        if (status == 0)
            check.server.neverAnswer("/changelog.txt"_s);
        else
            check.server.serve("/changelog.txt"_s, body, status);
        check.checker.startCheckForUpdates();
        QTRY_VERIFY(check.checker.hasNewVersion());
        QCOMPARE(check.checker.changelogText(), text);
        QCOMPARE(check.recorder.names.first(), "newVersionAvailable"_s);
    }

    // Bodies up to the limits are read; a larger one ends the check before the announcement.
    void bodySizes_data()
    {
        QTest::addColumn<int>("manifestPadding");
        QTest::addColumn<int>("changelogSize");
        QTest::addColumn<bool>("announced");
        QTest::newRow("manifest of 64 KiB") << -1 << 10 << true;
        QTest::newRow("manifest past 64 KiB") << 0 << 10 << false;
        QTest::newRow("manifest of 10 MB") << 10'000'000 << 10 << false;
        QTest::newRow("change log of 1 MiB") << -2 << 1024 * 1024 << true;
        // One byte over 1 MiB, 1048577 in all, while the row before it uses exactly 1048576 and is
        // still accepted, so the limit is inclusive.
        QTest::newRow("change log past 1 MiB") << -2 << 1024 * 1024 + 1 << false;
        QTest::newRow("change log of 10 MB") << -2 << 10'000'000 << false;
    }
    void bodySizes()
    {
        QFETCH(int, manifestPadding);
        QFETCH(int, changelogSize);
        QFETCH(bool, announced);
        Check check;
        QByteArray manifest = check.manifest(check.newer());
        // -1 pads the manifest with blanks to exactly the limit, 0 to one byte past it, -2 not at all.
        const int limit = int(update_manifest::kManifestLimit);
        // Blanks after the closing brace are valid JSON, so the padding changes the size and not
        // the meaning. With a limit of 65536 and a manifest of 400 bytes, -1 appends 65136 blanks
        // and 0 appends 65137.
        if (manifestPadding == -1 || manifestPadding == 0)
            manifest.append(limit - manifest.size() + (manifestPadding == 0 ? 1 : 0), ' ');
        else if (manifestPadding > 0)
            manifest.append(manifestPadding, ' ');
        check.server.serve(check.manifestPath, manifest);
        check.server.serve("/changelog.txt"_s, QByteArray(changelogSize, 'x'));
        check.checker.startCheckForUpdates();
        if (announced) {
            QTRY_VERIFY(check.checker.hasNewVersion());
            QCOMPARE(check.checker.changelogText().size(), changelogSize);
            return;
        }
        // Among the rows that are not announced, 0 and above exceed the manifest limit and -2 the
        // change-log limit, so the sign picks the expected message.
        QTRY_VERIFY2(check.logged(manifestPadding >= 0 ? "The update manifest is larger than"_s
                                                       : "The change log is larger than"_s),
                     qPrintable(check.log.lines.join(u'\n')));
        // An oversized change log stops the announcement altogether, unlike one that is missing or
        // times out, which leaves the text empty.
        QVERIFY(check.recorder.names.isEmpty());
        QVERIFY(!check.checker.hasNewVersion());
    }

    // Redirects are followed on the manifest's origin only; one away is never asked for.
    void redirects()
    {
        Check check;
        LocalHttpServer elsewhere;
        // The other server offers a valid newer manifest, so following the redirect would lead to
        // an announcement and fail the test.
        elsewhere.serve(check.manifestPath, check.manifest(check.newer()));
        check.server.redirect(check.manifestPath, elsewhere.url(check.manifestPath));
        check.checker.startCheckForUpdates();
        QTRY_VERIFY2(check.logged("Failed to check for updates: InsecureRedirectError"_s),
                     qPrintable(check.log.lines.join(u'\n')));
        QVERIFY(elsewhere.requested.isEmpty());
        QVERIFY(!check.checker.hasNewVersion());

        // On the same origin the redirect is followed, and the change log's redirect away fails it.
        check.server.redirect(check.manifestPath, check.server.url("/moved.json"_s));
        // The same checker is started a second time, so this part also relies on a failed check
        // leaving it able to run again.
        check.server.serve("/moved.json"_s, check.manifest(check.newer()));
        check.server.redirect("/changelog.txt"_s, elsewhere.url("/changelog.txt"_s));
        elsewhere.serve("/changelog.txt"_s, "from elsewhere");
        check.checker.startCheckForUpdates();
        QTRY_VERIFY(check.checker.hasNewVersion());
        QCOMPARE(check.checker.changelogText(), QString());
        QVERIFY(elsewhere.requested.isEmpty());
    }

    void aSilentServerEndsTheCheckAtTheTimeOut()
    {
        Check check;
        check.checker.setTransferTimeout(50ms);
        check.server.neverAnswer(check.manifestPath);
        check.checker.startCheckForUpdates();
        // Only the start of the line is compared; the name of the network error that follows is
        // left open.
        QTRY_VERIFY2(check.logged("Failed to check for updates: "_s), qPrintable(check.log.lines.join(u'\n')));
        QVERIFY(!check.checker.hasNewVersion());
    }

    // The build names no manifest, so without the test variable nothing is asked of any server.
    void noAddressNoRequest()
    {
        // Check sets the server's address in its constructor, so the empty override has to come
        // after it.
        Check check;
        // An empty address given at start-up switches the check off.
        AppInfo::overrideUpdateCheckUrl(QString());
        QCOMPARE(AppInfo::updateCheckUrl(), QString());
        check.checker.startCheckForUpdates();
        // Checked without waiting, because the line is expected before startCheckForUpdates()
        // returns.
        QVERIFY(check.logged("No update manifest address is set"_s));
        // Runs the event loop once, giving a request that was started by mistake a chance to go
        // out before the list is checked.
        QTest::qWait(0);
        QVERIFY(check.server.requested.isEmpty());
    }

    void openDownloadUrlOpensTheAnnouncedAddressOnly()
    {
        Check check;
        UrlOpenings openings({"http"_s});
        // Called before any check has run, when there is no announced address, so nothing may be
        // opened.
        check.checker.openDownloadUrl();
        QVERIFY(openings.opened.isEmpty());
        check.server.serve(check.manifestPath, check.manifest(check.newer()));
        check.checker.startCheckForUpdates();
        QTRY_VERIFY(check.checker.hasNewVersion());
        check.checker.openDownloadUrl();
        QCOMPARE(openings.opened, QList<QUrl> {check.server.url("/download"_s)});
    }
};

ZORBEL_TEST(TstUpdatesChecker)

#include "tst_updates_checker.moc"
