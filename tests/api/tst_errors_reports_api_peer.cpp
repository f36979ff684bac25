// The error reports over a real connection signed in to the stateful test peer.
#include "core/api/errorsreportsapi/errors_reports_api.h"
#include "core/storages/local_cached_requests_storage.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr auto kPeerReportTag = LocalCachedRequestsStorageInterface::MessagingErrorReport;
constexpr int kErrorsReportsApiPeerWaitMs = SignedInPeerConnection::kWaitMs;
constexpr quint64 kErrorsReportsApiPeerSerial = 0x0A0B0C0D0E0F1061ULL;

} // namespace

// The connection and the API live on the test's thread, as they share one thread in the core.
class TstErrorsReportsApiOverPeer : public SignedInPeerTest
{
    Q_OBJECT

    std::shared_ptr<LocalCachedRequestsStorage> storage_;
    std::shared_ptr<ErrorsReportsApi> api_;

private slots:
    void init()
    {
        QVERIFY(p_.prepare(kErrorsReportsApiPeerSerial));
        storage_ = std::make_shared<LocalCachedRequestsStorage>(nullptr, p_.database->database());
        QVERIFY(storage_->initialize());
        api_ = std::make_shared<ErrorsReportsApi>(nullptr, p_.connection, storage_);
        QVERIFY(api_->initialize());
        QVERIFY(p_.signIn());
    }

    void cleanup()
    {
        if (api_)
            api_->deinitialize();
        api_.reset();
        storage_.reset();
        p_.close();
    }

    // The server's settings allow reports; one made online is accepted, leaves the table, and the
    // server holds the document the client wrote, identity included.
    void reportAcceptedWithItsDocument()
    {
        QSignalSpy allowed(api_.get(), &ErrorsReportsApiInterface::callbackErrorsReportsAllowed);
        const QJsonArray setting
            = {QJsonValue(QJsonArray {QStringLiteral("isErrorReportsAllowed"), QStringLiteral("True")})};
        QVERIFY(!p_.send({{QStringLiteral("op"), QStringLiteral("notify")},
                          {QStringLiteral("notifications"),
                           QJsonArray {QJsonObject {{QStringLiteral("contour_info"),
                                                     QJsonObject {{QStringLiteral("contour"), 0},
                                                                  {QStringLiteral("settings"), setting},
                                                                  {QStringLiteral("hash"), 7}}}}}}})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(allowed.count(), 1, kErrorsReportsApiPeerWaitMs);

        ErrorsReportsApiInterface::UserInfo user;
        user.login = QStringLiteral("me");
        user.devId = 42;
        user.devName = QStringLiteral("desk");
        user.platform = QStringLiteral("Debian");
        user.architecture = QStringLiteral("x86_64");
        api_->setUserInfo(user);

        QSignalSpy sent(api_.get(), &ErrorsReportsApiInterface::callbackErrorReportSended);
        api_->reportDecryptionError(QStringLiteral("no key"), "\x01\xab", 12, "\x02", 77, 99,
                                    QStringLiteral("{\"step\":3}"));
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, kErrorsReportsApiPeerWaitMs);
        const MessagingErrorInfo accepted = sent.first().first().value<MessagingErrorInfo>();
        QCOMPARE(accepted.type, MessagingErrorInfo::DecryptionError);
        QVERIFY(accepted.login.isEmpty());
        QVERIFY(storage_->getRequestsByTag(kPeerReportTag).isEmpty());

        const QJsonArray reports = p_.peer.callsState().value(QStringLiteral("reports")).toArray();
        QCOMPARE(reports.size(), 1);
        const QJsonObject message = reports.first().toObject().value(QStringLiteral("message")).toObject();
        QCOMPARE(message.size(), 18);
        QCOMPARE(message.value(QStringLiteral("errorInfoVersion")).toInt(), 2);
        QCOMPARE(message.value(QStringLiteral("type")).toString(), QStringLiteral("DecryptionError"));
        QCOMPARE(message.value(QStringLiteral("login")).toString(), QStringLiteral("me"));
        QCOMPARE(message.value(QStringLiteral("devId")).toInt(), 42);
        QCOMPARE(message.value(QStringLiteral("senderHash")).toString(), QStringLiteral("01ab"));
        QCOMPARE(message.value(QStringLiteral("gchatId")).toInt(), 77);
        QCOMPARE(message.value(QStringLiteral("fname")).toInt(), 99);
        QCOMPARE(message.value(QStringLiteral("debugDataJson")).toString(), QStringLiteral("{\"step\":3}"));
    }
};

ZORBEL_TEST(TstErrorsReportsApiOverPeer)
#include "tst_errors_reports_api_peer.moc"
