#include "errors_reports_api_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace errors_reports_test;

namespace {

const char *const kAllowed = "isErrorReportsAllowed";
const char *const kImportEnabled = "isContactsImportReportsEnabled";

using Settings = QMap<QString, QString>;

Settings settings(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Settings map;
    for (const auto &entry : entries)
        map.insert(QString::fromLatin1(entry.first), QString::fromLatin1(entry.second));
    return map;
}

enum Report {
    LocalStorageSql,
    FieldsValidation,
    CertsTextOnly,
    CertsFull,
    Download,
    Upload,
    Encryption,
    Decryption,
    ImportRequest,
    ImportResult,
    ImportError,
};

// Through the interface, as the reporting components hold it.
void make(ErrorsReportsApiInterface &api, int report)
{
    switch (report) {
    case LocalStorageSql:
        api.reportLocalStorageSqlError("s", 11, 12, "r", 13, QStringLiteral("sql"));
        break;
    case FieldsValidation:
        api.reportFieldsValidationError("s", 11, 12, "r", 13, QStringLiteral("fields"));
        break;
    case CertsTextOnly:
        api.reportGetEncryptionCertsError(QStringLiteral("certs"));
        break;
    case CertsFull:
        api.reportGetEncryptionCertsError(QStringLiteral("certs"), "s", "r", 13);
        break;
    case Download:
        api.reportDownloadError(QStringLiteral("down"), "s", 12, "r", 13, 14, 15);
        break;
    case Upload:
        api.reportUploadError(QStringLiteral("up"), "s", 12, "r", 13);
        break;
    case Encryption:
        api.reportEncryptionError(QStringLiteral("enc"), "s", 12, "r", 13, QStringLiteral("{\"k\":1}"));
        break;
    case Decryption:
        api.reportDecryptionError(QStringLiteral("dec"), "s", 12, "r", 13, 14, QStringLiteral("{\"k\":2}"));
        break;
    case ImportRequest:
        api.reportContactsImportRequest(QStringLiteral("S1"), 1, 2, 3);
        break;
    case ImportResult:
        api.reportContactsImportResult(QStringLiteral("S1"), 4, 5, 6);
        break;
    case ImportError:
        api.reportContactsImportError(QStringLiteral("S1"), QStringLiteral("boom"));
        break;
    }
}

MessagingErrorInfo record(MessagingErrorInfo::ErrorType type, const char *text)
{
    MessagingErrorInfo info;
    info.type = type;
    info.errorText = QString::fromLatin1(text);
    return info;
}

MessagingErrorInfo messageRecord(MessagingErrorInfo::ErrorType type, const char *text, quint64 senderMessageId)
{
    MessagingErrorInfo info = record(type, text);
    info.senderHash = "s";
    info.recieverHash = "r";
    info.gchatId = 13;
    info.senderMessageId = senderMessageId;
    return info;
}

MessagingErrorInfo with(MessagingErrorInfo info, quint64 senderDevHash, quint64 fname, qint32 blockIndex,
                        const char *debugData = "")
{
    info.senderDevHash = senderDevHash;
    info.fname = fname;
    info.blockIndex = blockIndex;
    info.debugDataJson = QString::fromLatin1(debugData);
    return info;
}

// The time is the only field the test cannot know beforehand.
bool sameButTime(MessagingErrorInfo actual, const MessagingErrorInfo &expected)
{
    actual.dateTime = expected.dateTime;
    return actual == expected;
}

} // namespace

class TstErrorsReportsApi : public QObject
{
    Q_OBJECT

private slots:
    void settingsGate_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<bool>("reportsAllowed");
        QTest::addColumn<bool>("importReportsAllowed");
        QTest::newRow("true") << settings({{kAllowed, "true"}}) << true << false;
        QTest::newRow("TRUE") << settings({{kAllowed, "TRUE"}}) << true << false;
        QTest::newRow("yes") << settings({{kAllowed, "yes"}}) << false << false;
        QTest::newRow("1") << settings({{kAllowed, "1"}}) << false << false;
        QTest::newRow("absent") << settings({{"other", "true"}}) << false << false;
        QTest::newRow("both, any case") << settings({{kAllowed, "true"}, {kImportEnabled, "True"}}) << true << true;
        QTest::newRow("import without reports") << settings({{kImportEnabled, "true"}}) << false << false;
    }

    void settingsGate()
    {
        QFETCH(Settings, settings);
        QFETCH(bool, reportsAllowed);
        QFETCH(bool, importReportsAllowed);
        ErrorsReportsFixture f;
        f.allow(settings);
        QCOMPARE(f.allowedSpy->count(), reportsAllowed ? 1 : 0);

        f.api->reportUploadError(QStringLiteral("up"), "s", 1, "r", 2);
        f.api->reportContactsImportError(QStringLiteral("S1"), QStringLiteral("boom"));
        QList<MessagingErrorInfo::ErrorType> stored;
        for (const CachedRequest &row : f.rows())
            stored << fromRow(row.request).type;
        QList<MessagingErrorInfo::ErrorType> expected;
        if (reportsAllowed)
            expected << MessagingErrorInfo::UploadError;
        if (importReportsAllowed)
            expected << MessagingErrorInfo::ContactsImportError;
        QCOMPARE(stored, expected);
    }

    // A flag once given stays for the run; a de-initialization withdraws the reports' one.
    void laterSettingsDoNotWithdraw()
    {
        ErrorsReportsFixture f;
        f.allow(settings({{kAllowed, "true"}, {kImportEnabled, "true"}}));
        f.allow(settings({{kAllowed, "false"}}));
        f.allow({});
        f.api->reportContactsImportError(QStringLiteral("S1"), QStringLiteral("boom"));
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.allowedSpy->count(), 1);

        f.restart();
        f.api->reportUploadError(QStringLiteral("up"), "s", 1, "r", 2);
        QCOMPARE(f.rows().size(), 1);
    }

    void recordsOfTheReports_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<MessagingErrorInfo>("expected");
        using E = MessagingErrorInfo;
        QTest::newRow("local storage") << int(LocalStorageSql)
                                       << with(messageRecord(E::LocalStorageSqlError, "sql", 12), 11, 0, 0);
        QTest::newRow("fields") << int(FieldsValidation)
                                << with(messageRecord(E::FieldsValidationError, "fields", 12), 11, 0, 0);
        QTest::newRow("certs, text only") << int(CertsTextOnly) << record(E::GetEncryptionCertsError, "certs");
        QTest::newRow("certs") << int(CertsFull) << messageRecord(E::GetEncryptionCertsError, "certs", 0);
        QTest::newRow("download") << int(Download) << with(messageRecord(E::DownloadError, "down", 12), 0, 14, 15);
        QTest::newRow("upload") << int(Upload) << messageRecord(E::UploadError, "up", 12);
        QTest::newRow("encryption") << int(Encryption)
                                    << with(messageRecord(E::EncryptionError, "enc", 12), 0, 0, 0, "{\"k\":1}");
        QTest::newRow("decryption") << int(Decryption)
                                    << with(messageRecord(E::DecryptionError, "dec", 12), 0, 14, 0, "{\"k\":2}");
        QTest::newRow("import request") << int(ImportRequest)
                                        << record(E::ContactsImportRequest,
                                                  "session id: S1, visible contacts count: 1, contacts for import "
                                                  "count: 2, normalized phones count: 3");
        QTest::newRow("import result") << int(ImportResult)
                                       << record(E::ContactsImportResult,
                                                 "session id: S1, visible contacts count: 4, imported contacts "
                                                 "count 5, potential contacts count: 6");
        QTest::newRow("import error") << int(ImportError)
                                      << record(E::ContactsImportError, "session id: S1, error: boom");
    }

    // Online: stored with the identity, sent under the row's id, accepted with the caller's record.
    void recordsOfTheReports()
    {
        QFETCH(int, report);
        QFETCH(MessagingErrorInfo, expected);
        ErrorsReportsFixture f;
        f.allow(settings({{kAllowed, "true"}, {kImportEnabled, "true"}}));
        f.api->setUserInfo(someUser());
        f.goOnline();

        const QDateTime before = QDateTime::currentDateTime();
        make(*f.api, report);
        const QList<CachedRequest> rows = f.rows();
        QCOMPARE(rows.size(), 1);
        const MessagingErrorInfo stored = fromRow(rows.first().request);
        QVERIFY(sameButTime(stored, withIdentity(expected, someUser())));
        QVERIFY(stored.dateTime >= before.addSecs(-1) && stored.dateTime <= QDateTime::currentDateTime());

        const auto sends = f.sends();
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().first, quint64(rows.first().id));
        QVERIFY(sameButTime(sends.first().second, withIdentity(expected, someUser())));

        f.answer(sends.first().first, 0);
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(f.sentSpy->count(), 1);
        QVERIFY(sameButTime(f.sentSpy->first().first().value<MessagingErrorInfo>(), expected));
    }

    void droppedWhileNotAllowed()
    {
        ErrorsReportsFixture f;
        f.goOnline();
        f.api->reportUploadError(QStringLiteral("up"), "s", 1, "r", 2);
        QVERIFY(f.rows().isEmpty());
        QVERIFY(f.sends().isEmpty());
    }

    // Made offline it waits with the identity of its time; the sign-in sends it, and its
    // acceptance removes it without a signal.
    void offlineReportGoesOutAtSignIn()
    {
        ErrorsReportsFixture f;
        f.allowReports();
        f.api->reportUploadError(QStringLiteral("up"), "s", 1, "r", 2);
        QVERIFY(f.sends().isEmpty());
        QCOMPARE(f.rows().size(), 1);
        QVERIFY(fromRow(f.rows().first().request).login.isEmpty());

        f.goOnline(); // no identity yet: nothing goes
        QVERIFY(f.sends().isEmpty());
        f.goOffline();
        f.api->setUserInfo(someUser());
        f.goOnline();
        const auto sends = f.sends();
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().first, quint64(f.rows().first().id));
        QVERIFY(sends.first().second.login.isEmpty());

        f.answer(sends.first().first, 0);
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(f.sentSpy->count(), 0);
    }

    // Refused, it stays and goes again at each sign-in; the second acceptance removes nothing more.
    void refusalKeepsTheReport()
    {
        ErrorsReportsFixture f;
        f.allowReports();
        f.api->setUserInfo(someUser());
        f.goOnline();
        f.api->reportUploadError(QStringLiteral("up"), "s", 1, "r", 2);
        const quint64 rowId = quint64(f.rows().first().id);
        f.answer(rowId, 0x4000000200000014ULL);
        f.answer(rowId, 0x4000001000000004ULL);
        QCOMPARE(f.rows().size(), 1);
        QCOMPARE(f.sentSpy->count(), 0);

        f.goOffline();
        f.goOnline();
        f.goOffline();
        f.goOnline();
        QCOMPARE(f.sends().size(), 3);
        f.answer(rowId, 0);
        f.answer(rowId, 0);
        QVERIFY(f.rows().isEmpty());
        QCOMPARE(f.sentSpy->count(), 1);
    }

    void setUserInfoSendsOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed") << true;
        QTest::newRow("not allowed in this run") << false;
    }

    // Rows left by an earlier run go out when the identity comes online, but only once the server
    // has allowed reports in this run.
    void setUserInfoSendsOnlyWhenAllowed()
    {
        QFETCH(bool, allowed);
        ErrorsReportsFixture f;
        MessagingErrorInfo earlier = record(MessagingErrorInfo::UploadError, "earlier");
        const qint64 rowId = f.storage->addNewRequest(kReportTag, rowPayload(earlier));
        if (allowed)
            f.allowReports();
        f.goOnline();
        f.api->setUserInfo(someUser());
        const auto sends = f.sends();
        QCOMPARE(sends.size(), allowed ? 1 : 0);
        if (allowed) {
            QCOMPARE(sends.first().first, quint64(rowId));
            QCOMPARE(sends.first().second, earlier);
        }
    }

    // A row cut short or of an unknown version never goes out and is dropped; a version-1 row goes
    // out without identity.
    void storedRowsAreReadWithCare()
    {
        ErrorsReportsFixture f;
        MessagingErrorInfo good = record(MessagingErrorInfo::DownloadError, "good");
        good.login = QStringLiteral("kept");
        const QByteArray full = rowPayload(good);
        QByteArray versionOne;
        {
            QDataStream stream(&versionOne, QIODevice::WriteOnly);
            stream.setVersion(16);
            stream << qint32(1) << qint32(MessagingErrorInfo::UploadError) << quint64(7) << qint32(0) << quint64(0)
                   << qint64(0) << good.dateTime << QStringLiteral("old") << QByteArray("s") << QByteArray("r")
                   << QString() << quint64(0) << quint64(9);
        }
        QByteArray versionThree = full;
        versionThree[3] = 3;
        const qint64 cut = f.storage->addNewRequest(kReportTag, full.left(full.size() - 3));
        const qint64 unknown = f.storage->addNewRequest(kReportTag, versionThree);
        const qint64 old = f.storage->addNewRequest(kReportTag, versionOne);
        const qint64 whole = f.storage->addNewRequest(kReportTag, full);
        QVERIFY(cut && unknown && old && whole);

        f.allowReports();
        f.api->setUserInfo(someUser());
        f.goOnline();
        const auto sends = f.sends();
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.at(0).first, quint64(old));
        QCOMPARE(sends.at(0).second.errorText, QStringLiteral("old"));
        QCOMPARE(sends.at(0).second.senderMessageId, quint64(9));
        QVERIFY(sends.at(0).second.login.isEmpty());
        QCOMPARE(sends.at(1).first, quint64(whole));
        QCOMPARE(sends.at(1).second, good);
        QCOMPARE(f.rows().size(), 2);
    }

    // Without a row the report still goes, under an id of the connection's; its acceptance must
    // not remove a row of another sender that happens to carry that id.
    void unstoredReportTouchesNoRow()
    {
        ErrorsReportsFixture f;
        f.connection->resetOpaque();
        const qint64 clashing = qint64(FakeFrontendConnection::kFirstOpaqueBase + 1);
        QVERIFY(f.database.run(QStringLiteral("INSERT INTO CachedRequests (id, tag, request) VALUES (?, 9, 'x')"),
                               {clashing}));
        QVERIFY(f.database.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CachedRequests WHEN NEW.tag = "
                                              "17 BEGIN SELECT RAISE(ABORT, 'full'); END")));
        f.allowReports();
        f.goOnline();
        f.api->reportUploadError(QStringLiteral("up"), "s", 1, "r", 2);
        const auto sends = f.sends();
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().first, quint64(clashing));

        f.answer(sends.first().first, 0);
        QCOMPARE(f.sentSpy->count(), 1);
        QVERIFY(f.storage->isRequestExist(clashing));
    }
};

ZORBEL_TEST(TstErrorsReportsApi)
#include "tst_errors_reports_api.moc"
