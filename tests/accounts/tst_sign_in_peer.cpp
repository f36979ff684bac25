#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/accounts/accounts_model.h"
#include "core/network/frontend_connection.h"
#include "core/state_dispatcher.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/storages/local_settings_storage.h"
#include "fake_platform.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

namespace {

constexpr int kSignInPeerWaitMs = 20000;
const QString kSignInPeerPassword = QStringLiteral("peer password");

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// "OK" when `openssl verify` accepts the certificate against the build's test root, else its words.
QString opensslVerify(const QByteArray &certificatePem)
{
    QTemporaryFile file;
    if (!file.open() || file.write(certificatePem) != certificatePem.size() || !file.flush())
        return QStringLiteral("could not write the certificate");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("verify"), QStringLiteral("-CAfile"), QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE),
                   file.fileName()});
    if (!openssl.waitForFinished(10000))
        return QStringLiteral("openssl did not finish");
    const QString output = QString::fromUtf8(openssl.readAll()).trimmed();
    return openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0 ? QStringLiteral("OK") : output;
}

// One start of the client on a profile directory: the container (made on the first start, opened
// on later ones), the storages the account model reads, a real connection to the peer, and the
// model. All of it on the test's thread.
class Device
{
public:
    explicit Device(const QString &directory)
        : container_(std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path(directory)))
    {
        if (QFile::exists(path(directory)))
            container_->openContainer(path(directory), QStringLiteral("pw"));
        else
            container_->createContainer(path(directory), QStringLiteral("pw"), 4 << 20);
        QSqlDatabase database = container_->getSqlDatabase();
        settings = std::make_shared<LocalSettingsStorage>(nullptr, database);
        storage = std::make_shared<LocalAccountStorage>(nullptr, database, settings);
        cachedCertificates_ = std::make_shared<CoreApi::LocalCachedCertificatesStorage>(nullptr, database);
        chats_ = std::make_shared<ChatsLocalStorage>(nullptr, database);
        platform_ = std::make_shared<FakePlatform>(directory);
        dispatcher_ = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        connection = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        FrontendConnection::Timings timings;
        timings.foregroundReconnectMs = 3600000;
        timings.backgroundReconnectMs = 3600000;
        connection->setTimings(timings);
        connection->setDisconnectWaitMs(2000);
        model = std::make_shared<AccountsModel>(nullptr, platform_, storage, settings, connection, cachedCertificates_,
                                                chats_, dispatcher_, nullptr);
        model->setDisconnectTimeout(5000);
        ready_ = database.isOpen() && storage->initialize() && settings->initialize()
            && cachedCertificates_->initialize() && chats_->initialize() && connection->initialize()
            && model->initialize();
    }

    ~Device()
    {
        model->deinitialize();
        connection->disconnectAndStopTrying();
        connection->deinitialize();
        model.reset();
        connection.reset();
        chats_.reset();
        cachedCertificates_.reset();
        storage.reset();
        settings.reset();
        container_->closeDB();
    }

    bool isReady() const { return ready_; }

    static QString path(const QString &directory) { return directory + QStringLiteral("/container.bin"); }

    std::shared_ptr<LocalSettingsStorage> settings;
    std::shared_ptr<LocalAccountStorage> storage;
    std::shared_ptr<FrontendConnection> connection;
    std::shared_ptr<AccountsModel> model;

private:
    std::shared_ptr<CoreApi::CryptoContainer> container_;
    std::shared_ptr<CoreApi::LocalCachedCertificatesStorage> cachedCertificates_;
    std::shared_ptr<ChatsLocalStorage> chats_;
    std::shared_ptr<FakePlatform> platform_;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher_;
    bool ready_ = false;
};

QList<CoreApi::SignInResult> results(const QSignalSpy &spy)
{
    QList<CoreApi::SignInResult> list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.at(0).value<CoreApi::SignInResult>();
    return list;
}

} // namespace

// The device's first sign-in by password against the stateful test peer over TLS, its key set
// certified by the test root, the certificate sign-in at every later start, and the renewal of a
// certificate about to expire.
class TstSignInPeer : public QObject
{
    Q_OBJECT

    TestPeerSession session_;
    QTemporaryDir profile_;
    const CoreApi::DeviceIdent device_ {0x5e11, QStringLiteral("Peer desk"), QByteArrayLiteral("peer-unique")};

    void prepareAccount(int certificateDays)
    {
        QVERIFY(session_.reset());
        QVERIFY(session_.peer.enableStatefulMode({{QStringLiteral("cert_days"), certificateDays}}));
        QVERIFY(session_.peer.registerPasswordAccount(sha256("bob"), sha256(kSignInPeerPassword.toUtf8())));
    }

    void signInByPassword(Device &device, int expectedOks)
    {
        QSignalSpy signedIn(device.model.get(), &AccountsModelInterface::callbackSignInResult);
        device.model->requestSignIn(7, QStringLiteral("Bob"), kSignInPeerPassword, device_);
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), expectedOks, kSignInPeerWaitMs);
        for (const CoreApi::SignInResult result : results(signedIn))
            QCOMPARE(result, CoreApi::SignInResult::Ok);
        QCOMPARE(device.model->getAccountState(), CoreApi::AccountStateResult::Ready);
        QCOMPARE(device.connection->getConnectionState(), FrontendConnectionInterface::ConnectionOnline);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(session_.start());
    }

    void cleanupTestCase() { session_.stop(); }

    void firstSignInByPasswordThenByCertificateAtEveryStart()
    {
        prepareAccount(365);
        QByteArray certificate;
        {
            Device device(profile_.path());
            QVERIFY(device.isReady());
            QCOMPARE(device.model->getAccountState(), CoreApi::AccountStateResult::NoAccountPresent);
            signInByPassword(device, 2);
            const QList<KeyPair> pairs = device.storage->loadAccount().loginKeyPairs;
            QCOMPARE(pairs.size(), 1);
            QCOMPARE(pairs.first().state, CoreApi::CertificateState::Current);
            certificate = pairs.first().certificate;
            QCOMPARE(opensslVerify(certificate), QStringLiteral("OK"));
            QCOMPARE(opensslVerify(device.storage->loadAccount().encKeyPairs.first().certificate),
                     QStringLiteral("OK"));
        }

        Device restarted(profile_.path());
        QVERIFY(restarted.isReady());
        QCOMPARE(restarted.model->getAccountState(), CoreApi::AccountStateResult::Ready);
        QSignalSpy signedIn(restarted.model.get(), &AccountsModelInterface::callbackSignInResult);
        restarted.model->processAutologin();
        QTRY_COMPARE_WITH_TIMEOUT(signedIn.size(), 1, kSignInPeerWaitMs);
        QCOMPARE(results(signedIn), QList<CoreApi::SignInResult>({CoreApi::SignInResult::Ok}));
        QCOMPARE(restarted.connection->getConnectionState(), FrontendConnectionInterface::ConnectionOnline);
        QCOMPARE(restarted.model->certificate(), certificate);
        QCOMPARE(restarted.storage->loadAccount().loginKeyPairs.size(), 1);
    }

    // Issued for 5 days, the first set is renewed at once; the new set, as short, is confirmed by
    // the sign-in that follows and not renewed again.
    void certificateAboutToExpireIsRenewed()
    {
        prepareAccount(5);
        QTemporaryDir profile;
        Device device(profile.path());
        QVERIFY(device.isReady());
        QSignalSpy renewedSignIn(device.model.get(), &AccountsModelInterface::callbackSignInResult);
        signInByPassword(device, 2);
        QTRY_COMPARE_WITH_TIMEOUT(renewedSignIn.size(), 3, kSignInPeerWaitMs);
        QCOMPARE(results(renewedSignIn).last(), CoreApi::SignInResult::Ok);
        const QList<KeyPair> pairs = device.storage->loadAccount().loginKeyPairs;
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs.at(0).state, CoreApi::CertificateState::Current);
        QCOMPARE(pairs.at(1).state, CoreApi::CertificateState::Expired);
        QVERIFY(pairs.at(0).certificate != pairs.at(1).certificate);
        QCOMPARE(device.model->certificate(), pairs.at(0).certificate);
        QCOMPARE(opensslVerify(pairs.at(0).certificate), QStringLiteral("OK"));
        QCOMPARE(device.connection->getConnectionState(), FrontendConnectionInterface::ConnectionOnline);
    }
};

ZORBEL_TEST(TstSignInPeer)
#include "tst_sign_in_peer.moc"
