#include "container_database_fixture.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_settings_storage.h"
#include "test_registry.h"

#include <QtTest>

#include <memory>

namespace {

// A self-signed P-256 certificate whose subject key identifier is 5A0B1C2D3E4F6071.
const QByteArray kCertificate = QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n"
                                                  "MIIBeTCCAR+gAwIBAgIUFxHoreanoKrDrA8NTAT/dQXDaBMwCgYIKoZIzj0EAwIw\n"
                                                  "FzEVMBMGA1UEAwwMYWNjb3VudC10ZXN0MCAXDTI2MTIxNzAzNTMxN1oYDzIxMjYx\n"
                                                  "MTIzMDM1MzE3WjAXMRUwEwYDVQQDDAxhY2NvdW50LXRlc3QwWTATBgcqhkjOPQIB\n"
                                                  "BggqhkjOPQMBBwNCAASOAsL8l8cPAezEbUC61dme5WhVrTKUbyJ/ZLQXAlbaIfnQ\n"
                                                  "lZE9yLzL7QckE74C9lTO4/G/MmfIclEyfr0MiWi7o0cwRTAfBgNVHSMEGDAWgBQW\n"
                                                  "sd98+ofeVQ5szSuyhvXGHYEOzzAPBgNVHRMBAf8EBTADAQH/MBEGA1UdDgQKBAha\n"
                                                  "CxwtPk9gcTAKBggqhkjOPQQDAgNIADBFAiBoSAXWaddKDWPFPiHFQgTDgUvwpJRi\n"
                                                  "QBWm9K4PzHQwJAIhAJRPABh406Yreem2R695/c1wlrAbeTzztcRLe5JY3uwE\n"
                                                  "-----END CERTIFICATE-----\n");
const QByteArray kSubjectKeyId = QByteArray::fromHex("5a0b1c2d3e4f6071");

// Stands for key text: the storage keeps keys as they are given.
QByteArray privateKey(const QByteArray &name)
{
    return QByteArray("-----BEGIN PRIVATE KEY-----\nsecret-") + name + "\n-----END PRIVATE KEY-----\n";
}

// Collects the log lines written while it lives.
class LogCollector
{
public:
    LogCollector()
    {
        lines_ = &collected_;
        QLoggingCategory::setFilterRules(QStringLiteral("c.accnt.st=true\nc.other.st=true"));
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines_->append(message); });
    }
    ~LogCollector()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }

    const QStringList &lines() const { return collected_; }
    bool anyContains(const QString &text) const
    {
        return std::any_of(collected_.begin(), collected_.end(),
                           [&](const QString &line) { return line.contains(text); });
    }

private:
    static QStringList *lines_;
    QStringList collected_;
    QtMessageHandler previous_ = nullptr;
};

QStringList *LogCollector::lines_ = nullptr;

QString printed(CoreApi::CertificateState state)
{
    QString text;
    QDebug(&text) << state;
    return text;
}

} // namespace

class TstLocalAccountStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ContainerDatabaseFixture> fixture_;
    std::shared_ptr<LocalSettingsStorage> settings_;
    std::unique_ptr<LocalAccountStorage> storage_;
    QDateTime now_;

    const CoreApi::DeviceIdent device_ {0x1234567890abcdefLL, QStringLiteral("Desk ünicode"), QByteArray("unique-id")};

    qint64 keyRows() { return fixture_->rows(QStringLiteral("AccountKeys")); }

private slots:
    void init()
    {
        fixture_ = std::make_unique<ContainerDatabaseFixture>();
        QVERIFY(fixture_->isOpen());
        settings_ = std::make_shared<LocalSettingsStorage>(nullptr, fixture_->database());
        storage_ = std::make_unique<LocalAccountStorage>(nullptr, fixture_->database(), settings_);
        now_ = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
        storage_->setClock([this] { return now_; });
        // The core brings the account storage up before the settings storage.
        QVERIFY(storage_->initialize());
        QVERIFY(settings_->initialize());
    }

    void cleanup()
    {
        storage_.reset();
        settings_.reset();
        fixture_.reset();
    }

    void tablesAndVersionAreMade()
    {
        for (const QString &table :
             {QStringLiteral("Accounts"), QStringLiteral("AccountCredentials"), QStringLiteral("AccountKeys")})
            QCOMPARE(fixture_->rows(table), 0);
        QCOMPARE(fixture_
                     ->scalar(QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = ?"),
                              {QStringLiteral("LocalAccountStorage")})
                     .toInt(),
                 3);
    }

    void noAccountLoadsAsEmpty()
    {
        const AccountModelData account = storage_->loadAccount();
        QCOMPARE(account.id, qint64(0));
        QCOMPARE(account.contactId, qint64(0));
        QCOMPARE(account.credentialType, CoreApi::CredentialType::Unknown);
        QVERIFY(account.credentialOrigin.isEmpty());
        QVERIFY(account.loginKeyPairs.isEmpty());
        QVERIFY(account.encKeyPairs.isEmpty());
        QCOMPARE(account.testMark, quint8(0));
    }

    void upsertStoresTheAccountAndItsCredential()
    {
        QVERIFY(storage_->setTestMark(200));
        AccountModelData account
            = storage_->upsertAccount(77, QStringLiteral("first"), device_, CoreApi::CredentialType::Phone);
        QCOMPARE(account.id, qint64(1));
        QCOMPARE(account.credentialType, CoreApi::CredentialType::Phone);

        const CoreApi::DeviceIdent other {5, QStringLiteral("Laptop"), QByteArray("other")};
        account = storage_->upsertAccount(78, QStringLiteral("Login"), other, CoreApi::CredentialType::Username);
        QCOMPARE(fixture_->rows(QStringLiteral("Accounts")), 1);
        QCOMPARE(fixture_->rows(QStringLiteral("AccountCredentials")), 1);
        const AccountModelData loaded = storage_->loadAccount();
        for (const AccountModelData &record : {account, loaded}) {
            QCOMPARE(record.id, qint64(1));
            QCOMPARE(record.contactId, qint64(78));
            QCOMPARE(record.deviceHash, other.deviceHash);
            QCOMPARE(record.deviceName, other.deviceName);
            QCOMPARE(record.deviceUniqueHash, other.deviceUniqueHash);
            QCOMPARE(record.credentialType, CoreApi::CredentialType::Username);
            QCOMPARE(record.credentialOrigin, QStringLiteral("Login"));
            QCOMPARE(record.testMark, quint8(200));
        }
    }

    void aFailedUpsertLeavesTheStoredAccount()
    {
        storage_->upsertAccount(77, QStringLiteral("first"), device_, CoreApi::CredentialType::Phone);
        // The credential write fails after the account row was written.
        QVERIFY(fixture_->run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AccountCredentials "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        const AccountModelData account = storage_->upsertAccount(
            99, QStringLiteral("second"), {9, QStringLiteral("x"), QByteArray("y")}, CoreApi::CredentialType::Email);
        QCOMPARE(account.contactId, qint64(77));
        QCOMPARE(account.deviceHash, device_.deviceHash);
        QCOMPARE(account.credentialOrigin, QStringLiteral("first"));
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT contactId FROM Accounts")).toLongLong(), qint64(77));
    }

    void aNewKeySetComesFirstAndExpiresTheOthers()
    {
        QVERIFY(storage_->updateAccountKeysAndCertificates(privateKey("login1"), privateKey("enc1"), kCertificate,
                                                           QByteArray(), 10));
        QVERIFY(storage_->updateAccountKeysAndCertsState(10, CoreApi::CertificateState::Current));
        QVERIFY(storage_->updateAccountKeysAndCertificates(privateKey("login2"), privateKey("enc2"), kCertificate,
                                                           kCertificate, -1));
        QVERIFY(storage_->updateAccountKeysAndCertificates(privateKey("login3"), privateKey("enc3"), QByteArray(),
                                                           kCertificate, 30));

        const AccountModelData account = storage_->loadAccount();
        QCOMPARE(account.loginKeyPairs.size(), 3);
        QCOMPARE(account.encKeyPairs.size(), 3);
        const QList<CoreApi::CertificateState> states {
            CoreApi::CertificateState::New, CoreApi::CertificateState::Expired, CoreApi::CertificateState::Expired};
        const QList<QByteArray> names {"3", "1", "2"}; // New first, then the expired sets as stored
        for (int i = 0; i < 3; ++i) {
            const KeyPair &login = account.loginKeyPairs.at(i);
            const KeyPair &enc = account.encKeyPairs.at(i);
            QCOMPARE(login.state, states.at(i));
            QCOMPARE(enc.state, states.at(i));
            QCOMPARE(login.reqId, enc.reqId);
            QCOMPARE(login.privateKey, privateKey("login" + names.at(i)));
            QCOMPARE(enc.privateKey, privateKey("enc" + names.at(i)));
        }
        QCOMPARE(account.loginKeyPairs.at(0).reqId, qint64(30));
        QCOMPARE(account.loginKeyPairs.at(1).reqId, qint64(10));
        const qint64 generated = account.loginKeyPairs.at(2).reqId;
        QVERIFY2(generated <= 0 && generated != -1, qPrintable(QString::number(generated)));
        // Subject key ids come from the certificates; a missing certificate gives none.
        QVERIFY(account.loginKeyPairs.at(0).subjectKeyId.isEmpty());
        QCOMPARE(account.encKeyPairs.at(0).subjectKeyId, kSubjectKeyId);
        QCOMPARE(account.loginKeyPairs.at(1).subjectKeyId, kSubjectKeyId);
        QVERIFY(account.encKeyPairs.at(1).subjectKeyId.isEmpty());
    }

    void aTakenRequestIdChangesNothing()
    {
        QVERIFY(storage_->updateAccountKeysAndCertificates(privateKey("login1"), privateKey("enc1"), kCertificate,
                                                           kCertificate, 10));
        LogCollector log;
        QVERIFY(!storage_->updateAccountKeysAndCertificates(privateKey("login2"), privateKey("enc2"), kCertificate,
                                                            kCertificate, 10));
        QCOMPARE(keyRows(), 1);
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT state FROM AccountKeys")).toInt(), 0);
        QVERIFY(log.anyContains(
            QStringLiteral("LocalAccountStorage::updateAccountKeysAndCertificates error in queryUpdAccKeys_")));
        QVERIFY(!log.anyContains(QStringLiteral("secret-")));
        QVERIFY(!fixture_->database().rollback()); // nothing left open on the connection
    }

    void stateUpdatesReachOnlyTheirSet()
    {
        QVERIFY(storage_->updateAccountKeysAndCertificates(privateKey("l1"), privateKey("e1"), kCertificate,
                                                           kCertificate, 10));
        QVERIFY(storage_->updateAccountKeysAndCertificates(privateKey("l2"), privateKey("e2"), kCertificate,
                                                           kCertificate, 20));
        QVERIFY(storage_->updateAccountKeysAndCertsState(20, CoreApi::CertificateState::Current));
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT state FROM AccountKeys WHERE reqId = 20")).toInt(), 1);
        QCOMPARE(fixture_->scalar(QStringLiteral("SELECT state FROM AccountKeys WHERE reqId = 10")).toInt(), 2);
        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE AccountKeys")));
        QVERIFY(!storage_->updateAccountKeysAndCertsState(20, CoreApi::CertificateState::Expired));
    }

    void importedKeysAreExpiredUnderNegativeIds()
    {
        QVERIFY(storage_->insertImportedAccountKeyAndCertificate(privateKey("imported1"), kCertificate));
        QVERIFY(storage_->insertImportedAccountKeyAndCertificate(privateKey("imported2"), QByteArray()));
        const AccountModelData account = storage_->loadAccount();
        QCOMPARE(account.loginKeyPairs.size(), 2);
        for (const KeyPair &pair : account.loginKeyPairs) {
            QCOMPARE(pair.state, CoreApi::CertificateState::Expired);
            QVERIFY(pair.reqId <= 0);
        }
        QVERIFY(account.loginKeyPairs.at(0).reqId != account.loginKeyPairs.at(1).reqId);
        QCOMPARE(account.loginKeyPairs.at(0).privateKey, privateKey("imported1"));
        QCOMPARE(account.loginKeyPairs.at(0).subjectKeyId, kSubjectKeyId);
        QVERIFY(account.loginKeyPairs.at(1).subjectKeyId.isEmpty());
        QVERIFY(account.encKeyPairs.at(0).privateKey.isEmpty());

        QVERIFY(fixture_->run(QStringLiteral("DROP TABLE AccountKeys")));
        LogCollector log;
        QVERIFY(!storage_->insertImportedAccountKeyAndCertificate(privateKey("imported3"), kCertificate));
        QVERIFY(log.anyContains(
            QStringLiteral("LocalAccountStorage::insertImportedAccountKeyAndCertificate error in queryUpdAccKeys_")));
        QVERIFY(!log.anyContains(QStringLiteral("secret-")));
    }

    void sessionValuesRoundTripAndArePermanent()
    {
        QCOMPARE(storage_->currentCredType(), 0);
        QVERIFY(storage_->currentCredOrigin().isEmpty());
        QCOMPARE(storage_->getSalt(), qint64(0));
        QVERIFY(!storage_->isAccountNamePublished());
        QVERIFY(!storage_->getRepeatAuthorizationInProcess());
        QVERIFY(!storage_->getRegSessionCheckLoginTime().isValid());

        QVERIFY(storage_->setCurrentCredTypeAndOrigin(2, QStringLiteral("me@example.org")));
        QVERIFY(storage_->setTestMark(255));
        QVERIFY(storage_->setSalt(std::numeric_limits<qint64>::min()));
        QVERIFY(storage_->setAccountNamePublished());
        QVERIFY(storage_->setRepeatAuthorizationInProcess(true));
        QVERIFY(storage_->setRegSessionCheckLoginTime());
        QVERIFY(storage_->setRegSessionTmpPassword(QStringLiteral("tmp-pass")));

        QCOMPARE(storage_->currentCredType(), 2);
        QCOMPARE(storage_->currentCredOrigin(), QStringLiteral("me@example.org"));
        QCOMPARE(storage_->getTestMark(), quint8(255));
        QCOMPARE(storage_->getSalt(), std::numeric_limits<qint64>::min());
        QVERIFY(storage_->isAccountNamePublished());
        QVERIFY(storage_->getRepeatAuthorizationInProcess());
        QCOMPARE(storage_->getRegSessionCheckLoginTime(), now_);
        QCOMPARE(storage_->regSessionTmpPassword(), QStringLiteral("tmp-pass"));
        QCOMPARE(settings_->getValue(QStringLiteral("Session:UNIQUESESSION"), QStringLiteral("CurrentCredential")),
                 QVariant(2));
        QCOMPARE(fixture_
                     ->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE section = ? AND isTemp = 0"),
                              {QStringLiteral("Session:UNIQUESESSION")})
                     .toInt(),
                 8);
        QCOMPARE(fixture_->rows(QStringLiteral("settings")), 8);
    }

    void ticketsRoundTripInTheirOwnSlots()
    {
        QVERIFY(storage_->getFrontendSessionTicket().isEmpty());
        QVERIFY(!storage_->getFrontendSessionTicketValidTill().isValid());
        QVERIFY(storage_->getSMApiSessionTicket().isEmpty());
        QVERIFY(!storage_->getSMApiSessionTicketValidTill().isValid());

        const QDateTime frontendTill = now_.addSecs(7200);
        const QDateTime smapiTill = now_.addSecs(600);
        QVERIFY(storage_->storeFrontendSessionTicket(QByteArray("front\0ticket", 12), frontendTill));
        QVERIFY(storage_->storeSMApiSessionTicket(QByteArray("smapi-ticket"), smapiTill));
        QCOMPARE(storage_->getFrontendSessionTicket(), QByteArray("front\0ticket", 12));
        QCOMPARE(storage_->getFrontendSessionTicketValidTill(), frontendTill);
        QCOMPARE(storage_->getSMApiSessionTicket(), QByteArray("smapi-ticket"));
        QCOMPARE(storage_->getSMApiSessionTicketValidTill(), smapiTill);
    }

    void aTicketIsStoredWithItsTimeOrNotAtAll()
    {
        QVERIFY(storage_->storeFrontendSessionTicket(QByteArray("old-ticket"), now_));
        QVERIFY(fixture_->run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON settings "
                                             "WHEN NEW.key = 'TlsSessionTicketFrontendValidTill' "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        LogCollector log;
        QVERIFY(!storage_->storeFrontendSessionTicket(QByteArray("new-ticket"), now_.addDays(1)));
        QCOMPARE(storage_->getFrontendSessionTicket(), QByteArray("old-ticket"));
        QCOMPARE(storage_->getFrontendSessionTicketValidTill(), now_);
        QVERIFY(!log.anyContains(QStringLiteral("-ticket")));
    }

    void aRegisterSessionEndsWithItsEndDate()
    {
        QVERIFY(!storage_->hasRegisterSession());
        const QDateTime end = now_.addSecs(600);
        const QDateTime codeTill = now_.addSecs(300);
        const QDateTime changeFrom = now_.addSecs(37);
        QVERIFY(storage_->startRegisterSession(QByteArray("session-1"), end, codeTill, changeFrom));
        QVERIFY(storage_->setRegSessionTmpPassword(QStringLiteral("tmp")));
        QCOMPARE(storage_->regSessionId(), QByteArray("session-1"));
        QCOMPARE(storage_->getCodeValidTill(), codeTill);
        QCOMPARE(storage_->getCodeChangePossibleFrom(), changeFrom);
        QVERIFY(storage_->setCodeChangePossibleFrom(changeFrom.addSecs(60)));
        QCOMPARE(storage_->getCodeChangePossibleFrom(), changeFrom.addSecs(60));

        now_ = end; // the end itself is not past
        QVERIFY(storage_->hasRegisterSession());
        QCOMPARE(storage_->regSessionTmpPassword(), QStringLiteral("tmp"));

        now_ = end.addMSecs(1);
        QVERIFY(!storage_->hasRegisterSession());
        QVERIFY(storage_->regSessionId().isEmpty());
        QVERIFY(storage_->regSessionTmpPassword().isEmpty());
        QCOMPARE(storage_->getCodeValidTill(), codeTill);
        QCOMPARE(storage_->getCodeChangePossibleFrom(), changeFrom.addSecs(60));
        QVERIFY(!storage_->hasRegisterSession());
    }

    void clearingASessionKeepsThePasswordUnlessAsked()
    {
        QVERIFY(storage_->startRegisterSession(QByteArray("s"), now_.addDays(1), now_, now_));
        QVERIFY(storage_->setRegSessionTmpPassword(QStringLiteral("tmp")));
        QVERIFY(storage_->clearRegisterSession(false));
        QVERIFY(!storage_->hasRegisterSession());
        QVERIFY(storage_->regSessionId().isEmpty());
        QCOMPARE(storage_->regSessionTmpPassword(), QStringLiteral("tmp"));
        QVERIFY(storage_->clearRegisterSession(true));
        QVERIFY(storage_->regSessionTmpPassword().isEmpty());
    }

    void dropAllKeyValuesForgetsOnlyTheSession()
    {
        storage_->upsertAccount(77, QStringLiteral("me"), device_, CoreApi::CredentialType::Username);
        QVERIFY(storage_->setCurrentCredTypeAndOrigin(0, QStringLiteral("me")));
        QVERIFY(storage_->storeSMApiSessionTicket(QByteArray("t"), now_));
        QVERIFY(settings_->setValue(QStringLiteral("DeviceModel"), QStringLiteral("DeviceId"), 5, false));
        QVERIFY(storage_->dropAllKeyValues());
        QVERIFY(storage_->currentCredOrigin().isEmpty());
        QVERIFY(storage_->getSMApiSessionTicket().isEmpty());
        QCOMPARE(settings_->getValue(QStringLiteral("DeviceModel"), QStringLiteral("DeviceId")), QVariant(5));
        QCOMPARE(storage_->loadAccount().contactId, qint64(77));
    }

    void certificateStatesPrintByName_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("New");
        QTest::newRow("1") << 1 << QStringLiteral("Current");
        QTest::newRow("2") << 2 << QStringLiteral("Expired");
        QTest::newRow("3") << 3 << QStringLiteral("::CoreApi::CertificateState(<Invalid>)");
        QTest::newRow("-1") << -1 << QStringLiteral("::CoreApi::CertificateState(<Invalid>)");
    }

    void certificateStatesPrintByName()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(printed(CoreApi::CertificateState(state)).trimmed(), text);
    }
};

ZORBEL_TEST(TstLocalAccountStorage)
#include "tst_local_account_storage.moc"
