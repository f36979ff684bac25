/*
 * Checks what the accounts model does with values kept between runs: client settings, message
 * horizons, TLS session tickets and the state of an unfinished registration. A test puts values
 * into the fixture's storage, calls initialize() to let the model read them, then plays server
 * callbacks or online changes. Results are read back from the settings, the calls recorded by the
 * connection, the error reports or the global Config. Seeding has to come before initialize(),
 * since that is the start whose reading is tested. The byte layouts are built here apart from the
 * model's own encoder, so a change of format shows up as a failure.
 */
#include "accounts_model_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include "core/models/accounts/account_stored_values.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/utils/config/config.h"

#include <QDataStream>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QtTest>

using CoreApi::AccountStateResult;
using CoreApi::CredentialType;

namespace {

using SettingsMap = QMap<QString, QString>;

const QString kClientSettings = QStringLiteral("ClientSettings");
// Serves both as the settings group and as the key within it.
const QString kCachedHorizons = QStringLiteral("CachedHorizons");

// {"a": "1", "channels": "news,sport", "été": ""} as a version 16 stream, written by a few lines of
// Python from the stream format alone: a 32-bit count, then key and value of each entry, last key
// first, each string as its UTF-16 byte length and big-endian code units.
const QByteArray kGoldenSettings = QByteArray::fromHex(
    "000000030000000600e9007400e90000000000000010006300680061006e006e0065006c007300000014006e006500770073002c00"
    "730070006f00720074000000020061000000020031");

// The same entries as kGoldenSettings, in decoded form. The last value is an empty string and not
// a null one on purpose: QDataStream writes a null QString with the length 0xffffffff and an empty
// one with the length 0, so QString() here would no longer match the golden bytes.
QMap<QString, QString> goldenMap()
{
    return {{QStringLiteral("a"), QStringLiteral("1")},
            {QStringLiteral("channels"), QStringLiteral("news,sport")},
            {QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QStringLiteral("")}};
}

// Builds the stored form of the horizons by hand: a count, then the three fields of each entry in
// this order. For kHorizons that is 2, then 11, 100, "s-100", then 12, 7 and a null string.
QByteArray horizonBytes(const QList<ChatFirstMessagesInfo> &horizons)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(16);
    // The cast fixes the count at four bytes, whatever integer type size() returns.
    stream << qint32(horizons.size());
    for (const ChatFirstMessagesInfo &info : horizons)
        stream << info.id << info.firstMessageId << info.firstServiceMessageId;
    return bytes;
}

// The second entry has no service message id, so the null string is taken through storage and
// sending as well.
const QList<ChatFirstMessagesInfo> kHorizons {{11, 100, QStringLiteral("s-100")}, {12, 7, QString()}};

} // namespace

class TstAccountsModelStored : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Config is reached through static functions and outlives each fixture. Without this
        // reset, the ticket installed by the "valid" row would still be there when the "expired"
        // row expects none.
        Config::setTlsTicketFrontend({}, {});
        Config::setTlsTicketSMApi({}, {});
    }

    void changedClientSettingsAreStoredInTheirStreamForm()
    {
        AccountsModelFixture f;
        QVERIFY(f.initialize());

        // The final argument tells whether the settings changed; with true the map and hash must
        // be stored. The hash has its top bit set, so it exceeds the signed 64-bit range and would
        // expose a store that goes through a signed number.
        emit f.connection->callbackClientSettingsResult(goldenMap(), 0, 0xFEDCBA9876543210ULL, true);

        QTRY_COMPARE(f.settings().getValue(kClientSettings, QStringLiteral("ClientSettingsValue")).toByteArray(),
                     kGoldenSettings);
        // Read once, without polling: the hash has to be in place by the time the new value can be
        // seen.
        const QVariant hash = f.settings().getValue(kClientSettings, QStringLiteral("ClientSettingsHash"));
        QCOMPARE(hash.toULongLong(), 0xFEDCBA9876543210ULL);

        // The next start hands them to the connection before its first login.
        f.reinitialize();
        const QVariantList handed = f.connection->lastCall(QStringLiteral("setCachedClientSettings"));
        QCOMPARE(handed.at(0).value<SettingsMap>(), goldenMap());
        QCOMPARE(handed.at(1).value<quint64>(), 0xFEDCBA9876543210ULL);
    }

    void unchangedClientSettingsAreNotWritten()
    {
        AccountsModelFixture f;
        // Known values are stored before the start, so that a later write would be visible as a
        // difference.
        f.settings().setValue(kClientSettings, QStringLiteral("ClientSettingsValue"), kGoldenSettings, false);
        f.settings().setValue(kClientSettings, QStringLiteral("ClientSettingsHash"), QVariant::fromValue<quint64>(9),
                              false);
        QVERIFY(f.initialize());

        // The map and the hash (10 against the stored 9) both differ from what is stored, while
        // the flag says unchanged. Only the flag may decide; a model that compared contents would
        // overwrite both.
        emit f.connection->callbackClientSettingsResult({{QStringLiteral("other"), QStringLiteral("map")}}, 1, 10,
                                                        false);
        // The tester notice comes after it on the same connection and is handled in order.
        emit f.connection->callbackNowYouTester();
        // Works as a barrier: once the mark has changed, the settings callback before it has been
        // handled too, and the checks below can prove that nothing was written. The cast is needed
        // because QCOMPARE wants both sides of one type.
        QTRY_COMPARE(f.account().getTestMark(), quint8(4));

        QCOMPARE(f.settings().getValue(kClientSettings, QStringLiteral("ClientSettingsValue")).toByteArray(),
                 kGoldenSettings);
        QCOMPARE(f.settings().getValue(kClientSettings, QStringLiteral("ClientSettingsHash")).toULongLong(), 9ULL);
    }

    void badStoredBytesReadAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("damaged") << QByteArray::fromHex("00000002ffff");
        // The cut falls in the last entry, so the entries before it are still whole. The result
        // must be empty all the same, not a partly filled map.
        QTest::newRow("truncated") << kGoldenSettings.left(kGoldenSettings.size() - 3);
        // The count claims 2147483647 entries with only four bytes following, so a decoder that
        // reserved space by the count alone would ask for a huge amount of memory.
        QTest::newRow("huge count") << QByteArray::fromHex("7fffffff00000000");
        QTest::newRow("no bytes") << QByteArray();
    }

    void badStoredBytesReadAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        // The same bytes go to both decoders, though their entry layouts differ; each has to give
        // its empty value for them.
        QCOMPARE(account_stored_values::decodeClientSettings(bytes), SettingsMap());
        QCOMPARE(account_stored_values::decodeCachedHorizons(bytes), QList<ChatFirstMessagesInfo>());

        // Through the model: nothing is handed on, and coming online sends no horizons.
        AccountsModelFixture f;
        f.settings().setValue(kClientSettings, QStringLiteral("ClientSettingsValue"), bytes, false);
        f.settings().setValue(kCachedHorizons, kCachedHorizons, bytes, false);
        QVERIFY(f.initialize());
        // The call is still expected at start, only with an empty map: at(0) needs a recorded
        // argument to read.
        QVERIFY(f.connection->lastCall(QStringLiteral("setCachedClientSettings")).at(0).value<SettingsMap>().isEmpty());
        f.dispatcher->setOnlineState(true);
        // Runs whatever is queued before counting, since a count of zero taken too early would
        // prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(f.connection->callCount(QStringLiteral("sendMoveChatDeviceHorizons")), 0);
    }

    void horizonsAreSentAtEachReturnOnline()
    {
        AccountsModelFixture f;
        // Stored before initialize(), so the horizons come from storage and not from anything the
        // running model learned.
        f.settings().setValue(kCachedHorizons, kCachedHorizons, horizonBytes(kHorizons), false);
        QVERIFY(f.initialize());

        f.dispatcher->setOnlineState(true);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendMoveChatDeviceHorizons")));
        const QVariantList first = f.connection->lastCall(QStringLiteral("sendMoveChatDeviceHorizons"));
        QCOMPARE(first.at(1).value<QList<ChatFirstMessagesInfo>>(), kHorizons);

        // Another bit changes while online: the online bit did not, so nothing goes again.
        f.dispatcher->setSendingMessagesState(true);
        // Going offline and online again makes a second change to the online bit, which is what
        // must cause the second send.
        f.dispatcher->setOnlineState(false);
        f.dispatcher->setOnlineState(true);
        QVERIFY(f.connection->waitForCall(QStringLiteral("sendMoveChatDeviceHorizons"), 2));
        const QList<QVariantList> sent = f.connection->callsNamed(QStringLiteral("sendMoveChatDeviceHorizons"));
        // A send caused by the sending-messages change would appear here as an extra entry.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).at(1).value<QList<ChatFirstMessagesInfo>>(), kHorizons);
        // The first argument differs between the two sends, so the repeat is a request of its own
        // and not the old one replayed.
        QVERIFY(sent.at(1).at(0).value<quint64>() != sent.at(0).at(0).value<quint64>());
    }

    void userInfoGoesToErrorReportsWhenOnline_data()
    {
        QTest::addColumn<qint64>("deviceHash");
        QTest::newRow("device known") << qint64(77);
        QTest::newRow("no device hash") << qint64(0);
    }

    void userInfoGoesToErrorReportsWhenOnline()
    {
        QFETCH(qint64, deviceHash);
        AccountsModelFixture f;
        f.storeAccount(deviceHash);
        f.account().setCurrentCredTypeAndOrigin(int(CredentialType::Username), QStringLiteral("Alice"));
        QVERIFY(f.initialize());
        // Initialising alone reports nothing; the user info waits for the online state.
        QCOMPARE(f.reports->userInfoCount(), 0);

        f.dispatcher->setOnlineState(true);

        // Checked with no wait, so the report has to be made within setOnlineState() itself.
        QCOMPARE(f.reports->userInfoCount(), 1);
        const ErrorsReportsApiInterface::UserInfo info = f.reports->userInfo();
        QCOMPARE(info.login, QStringLiteral("Alice"));
        QCOMPARE(info.devId, deviceHash);
        // The device name depends on the hash: 77 gives "desk", while 0 stands for no known device
        // and must give an empty name.
        QCOMPARE(info.devName, deviceHash ? QStringLiteral("desk") : QString());
        QCOMPARE(info.platform, QSysInfo::prettyProductName());
        QCOMPARE(info.architecture, QSysInfo::buildCpuArchitecture());
    }

    void onlyValidTicketsAreInstalled_data()
    {
        QTest::addColumn<int>("hoursValid");
        QTest::addColumn<bool>("installed");
        QTest::newRow("valid") << 5 << true;
        QTest::newRow("expired") << -5 << false;
    }

    void onlyValidTicketsAreInstalled()
    {
        QFETCH(int, hoursValid);
        QFETCH(bool, installed);
        AccountsModelFixture f;
        // A negative number of hours gives a time already past, so -5 means the tickets ran out
        // five hours ago. Both tickets share this time and must be installed or left out together.
        const QDateTime validTill = AccountsModelFixture::hoursFromNow(hoursValid);
        f.account().storeFrontendSessionTicket("frontend ticket", validTill);
        f.account().storeSMApiSessionTicket("smapi ticket", validTill);

        QVERIFY(f.initialize());

        QCOMPARE(Config::getSslConfigurationFrontend().sessionTicket(),
                 installed ? QByteArray("frontend ticket") : QByteArray());
        QCOMPARE(Config::getSslConfigurationSMApi().sessionTicket(),
                 installed ? QByteArray("smapi ticket") : QByteArray());
    }

    void ticketsAreJudgedByTheModelsClock()
    {
        AccountsModelFixture f;
        const QDateTime validTill = AccountsModelFixture::hoursFromNow(5);
        f.account().storeFrontendSessionTicket("frontend ticket", validTill);
        // The ticket is good for five more hours by the system clock, but the model's clock stands
        // one second past its end. A model that asked the system for the time would install it and
        // fail the check below.
        f.clock->set(validTill.addSecs(1));

        QVERIFY(f.initialize());

        QVERIFY(Config::getSslConfigurationFrontend().sessionTicket().isEmpty());
    }

    void noSecretReachesTheLog()
    {
        AccountsModelFixture f;
        f.storeAccount();
        f.account().storeFrontendSessionTicket("frontend-ticket-bytes", AccountsModelFixture::hoursFromNow(5));
        f.account().storeSMApiSessionTicket("smapi-ticket-bytes", AccountsModelFixture::hoursFromNow(5));
        f.account().startRegisterSession("register-session-id", AccountsModelFixture::hoursFromNow(1),
                                         AccountsModelFixture::hoursFromNow(1), QDateTime());
        f.account().setRegSessionTmpPassword(QStringLiteral("temporary-password"));

        // Capture begins before initialize(), because the stored tickets and the registration
        // session are read during the start.
        LogCapture log(QStringLiteral("c.accnt.*=true"));
        QVERIFY(f.initialize());
        f.dispatcher->setOnlineState(true);
        emit f.connection->callbackNowYouTester();
        QTRY_COMPARE(f.account().getTestMark(), quint8(4));

        // Shows that the capture really received the model's lines. With an empty log the loop
        // below would pass without checking anything.
        QVERIFY(log.lines.join(QLatin1Char('\n')).contains(QLatin1String("AccountRegistrationIncomplete")));
        for (const QString &line : log.lines) {
            // The ticket and password texts are searched for without relying on a whole match of
            // the line, and the ticket entries are only the beginnings of the stored values, so a
            // shortened ticket is found too.
            for (const char *secret : {"frontend-ticket", "smapi-ticket", "register-session-id", "temporary-password"})
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        }
    }

    // Each row describes a stored state and the expected answer. In rows where answered is false,
    // the type and time columns are mere fillers, as the test returns before comparing them.
    void confirmationParams_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("repeatFlag");
        QTest::addColumn<int>("storedType"); // -1: none stored
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("codeSecondsLeft"); // INT_MIN: no code date
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("msecsLeft");
        const QString phone = QStringLiteral("+4915112345678");
        const int email = int(CredentialType::Email);
        const int phoneType = int(CredentialType::Phone);

        QTest::newRow("sign-up, code valid")
            << true << false << false << phoneType << phone << 90 << true << phoneType << qint64(90000);
        // Time left never goes below zero: a code that ended 30 seconds ago gives 0, not -30000.
        QTest::newRow("sign-up, code past")
            << true << false << false << email << QStringLiteral("a@b.c") << -30 << true << email << qint64(0);
        QTest::newRow("sign-up, no code date")
            << true << false << false << email << QStringLiteral("a@b.c") << INT_MIN << true << email << qint64(0);
        // An absent type reads as a login.
        QTest::newRow("no stored type") << true << false << false << -1 << QStringLiteral("alice") << 10 << true
                                        << int(CredentialType::Username) << qint64(10000);
        // A type stored as unknown differs from no type at all: it gives no answer, where the row
        // above falls back to a login.
        QTest::newRow("unknown type") << true << false << false << int(CredentialType::Unknown) << phone << 10 << false
                                      << 0 << qint64(0);
        QTest::newRow("no credential text")
            << true << false << false << phoneType << QString() << 10 << false << 0 << qint64(0);
        QTest::newRow("registered") << true << true << false << phoneType << phone << 10 << false << 0 << qint64(0);
        QTest::newRow("no account") << false << false << false << phoneType << phone << 10 << false << 0 << qint64(0);
        // A repeated authorisation left incomplete has its code pending whatever the account.
        QTest::newRow("registered, repeat flag")
            << true << true << true << phoneType << phone << 10 << true << phoneType << qint64(10000);
        QTest::newRow("no account, repeat flag")
            << false << false << true << phoneType << phone << 10 << true << phoneType << qint64(10000);
    }

    void confirmationParams()
    {
        QFETCH(bool, present);
        QFETCH(bool, registered);
        QFETCH(bool, repeatFlag);
        QFETCH(int, storedType);
        QFETCH(QString, origin);
        QFETCH(int, codeSecondsLeft);
        QFETCH(bool, answered);
        QFETCH(int, type);
        QFETCH(qint64, msecsLeft);
        AccountsModelFixture f;
        if (present)
            f.storeAccount();
        // The key set holds a login certificate, which is what makes the account count as
        // registered.
        if (registered)
            f.storeKeySet("login cert");
        f.account().setRepeatAuthorizationInProcess(repeatFlag);
        // The setter writes a type along with the origin, so for the row without a type the origin
        // alone is written straight into the settings.
        if (storedType >= 0)
            f.account().setCurrentCredTypeAndOrigin(storedType, origin);
        else
            f.storages.settings->setValue(QStringLiteral("Session:UNIQUESESSION"),
                                          QStringLiteral("CurrentCredentialOrigin"), origin, false);
        // One reading of the time feeds both the model's clock and the code's end, so the
        // difference is exact: 10 seconds give 10000 ms however long the test takes to run.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        f.clock->set(now);
        if (codeSecondsLeft != INT_MIN)
            f.account().startRegisterSession("s", QDateTime(), now.addSecs(codeSecondsLeft), QDateTime());
        QVERIFY(f.initialize());

        const std::optional<ConfirmationParams> params = f.model->getConfirmationParamsOpt();

        QCOMPARE(params.has_value(), answered);
        // An empty optional must not be dereferenced, so rows without an answer end here.
        if (!answered)
            return;
        QCOMPARE(int(params->credentialType), type);
        QCOMPARE(params->credentialOrigin, origin);
        QCOMPARE(params->msecsLeft, msecsLeft);
        // The second accessor has to agree with the optional one whenever there is an answer.
        QCOMPARE(f.model->getConfirmationParams()->msecsLeft, msecsLeft);
    }

    void unparsableCertificateGivesNoSubjectKeyId()
    {
        AccountsModelFixture f;
        f.storeAccount();
        // The login certificate has a PEM header but no decodable body, and the encryption
        // certificate is empty, so neither can yield a subject key id.
        f.account().updateAccountKeysAndCertificates("login key", "enc key",
                                                     "-----BEGIN CERTIFICATE-----\nnot base64\n", "", 3);
        QVERIFY(f.initialize());

        const AccountModelData account = f.account().loadAccount();
        // The key pair is kept although its certificate cannot be parsed; only the id derived from
        // the certificate is missing.
        QCOMPARE(account.loginKeyPairs.size(), 1);
        QVERIFY(account.loginKeyPairs.at(0).subjectKeyId.isEmpty());
        QVERIFY(account.encKeyPairs.at(0).subjectKeyId.isEmpty());
        // A certificate text, even one that does not parse, is issued: the account counts as registered.
        QCOMPARE(f.model->getAccountState(), AccountStateResult::NeedSetUserName);
    }
};

ZORBEL_TEST(TstAccountsModelStored)
#include "tst_accounts_model_stored.moc"
