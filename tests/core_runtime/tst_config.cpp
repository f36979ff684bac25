/*
 * Checks the environment overrides for the server port and host, the TLS configuration chosen for
 * a host, the session tickets of two endpoints and the trust lists, first by inspecting
 * configuration objects and then through loopback handshakes. Environment variables, logging
 * rules, tickets and root certificates are process-wide, so the helpers and init() restore or
 * clear part of that state; added root certificates stay. The handshake class makes its
 * certificates in initTestCase() by running openssl, and each later test passes a certificate name
 * and a client configuration to handshake() and inspects the Outcome.
 */
#include "core/utils/config/config.h"
#include "core/utils/config/service_settings.h"
#include "test_registry.h"

#include <QProcess>
#include <QSslCipher>
#include <QSslEllipticCurve>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sets or unsets one variable for the lifetime of the object. It has to be a named local that
// outlives the Config call, since a temporary would restore the variable before it is read.
class EnvironmentScope
{
public:
    EnvironmentScope(const char *name, const QByteArray &value, bool set = true)
        : name_(name), saved_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        // qgetenv() returns an empty array for an unset variable as well as for an empty one, so
        // wasSet_ decides between restoring an empty value and removing the variable.
        if (wasSet_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }

private:
    // Holds the caller's pointer and not a copy, so the name must outlive the scope; the tests
    // pass string literals.
    const char *name_;
    QByteArray saved_;
    bool wasSet_;
};

QString builtInHost()
{
    return QString::fromLatin1(zorbel::service_settings::kFrontendHost);
}

QString serviceDomain(int index)
{
    // The index is not checked against the array, so it must name an existing entry; the tests use
    // 0, 1 and 2.
    return QString::fromLatin1(zorbel::service_settings::kServiceDomains[index]);
}

QSslCertificate builtInRoot()
{
    // Unusable PEM text gives a null certificate and no error, and two null certificates compare
    // equal, so one test also checks that this one is not null.
    return QSslCertificate(Config::rootCertificate(), QSsl::Pem);
}

// Answers every connection with a TLS server handshake under the configuration it was given.
class TlsTestServer : public QTcpServer
{
public:
    explicit TlsTestServer(const QSslConfiguration &configuration) : configuration_(configuration) { }

protected:
    // Takes the raw descriptor instead of letting QTcpServer build a plain QTcpSocket. The new
    // socket is not added to the pending connections; as a child of the server it is deleted with
    // it.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        // The descriptor comes first because startServerEncryption() needs a connected socket. The
        // configuration must be in place before the handshake starts, as it carries the
        // certificate and key.
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(configuration_);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration configuration_;
};

} // namespace

class TstConfig : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Tickets live in Config's
    // static state, so an empty ticket with a null time clears what the previous row stored.
    void init()
    {
        Config::setTlsTicketFrontend({}, {});
        Config::setTlsTicketSMApi({}, {});
    }

    void port_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("port");
        QTest::newRow("unset") << false << QByteArray() << 1443;
        QTest::newRow("443") << true << QByteArray("443") << 443;
        // The base follows the C prefix: 0x1bb is 256 + 11 * 16 + 11 = 443, and octal 0673 is 6 *
        // 64 + 7 * 8 + 3 = 443.
        QTest::newRow("443 in hexadecimal") << true << QByteArray("0x1bb") << 443;
        QTest::newRow("443 in octal") << true << QByteArray("0673") << 443;
        QTest::newRow("65534") << true << QByteArray("65534") << 65534;
        QTest::newRow("1") << true << QByteArray("1") << 1;
        // 65535 fits in 16 bits and still falls back to the default, which makes 65534 the highest
        // port accepted. 70000 cut to 16 bits would be 4464, so that row catches a truncating
        // conversion.
        QTest::newRow("65535") << true << QByteArray("65535") << 1443;
        QTest::newRow("70000") << true << QByteArray("70000") << 1443;
        QTest::newRow("0") << true << QByteArray("0") << 1443;
        QTest::newRow("empty") << true << QByteArray() << 1443;
        QTest::newRow("letters") << true << QByteArray("port") << 1443;
        // -65093 + 65536 is 443, so a conversion that wrapped into 16 bits would return a
        // plausible port instead of the default.
        QTest::newRow("negative") << true << QByteArray("-65093") << 1443;
    }

    void port()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(int, port);
        EnvironmentScope scope("ZORBEL_TEST_FORCE_TEST_PORT", value, set);
        QCOMPARE(int(Config::serverEntryPort()), port);
    }

    void hostFallsBackToTheBuiltInOne()
    {
        {
            // The inner block ends this scope before the next one begins, so the second scope
            // saves the variable's original state and not the unset one.
            EnvironmentScope scope("ZORBEL_TEST_FORCE_TEST_SERVERS", {}, false);
            QCOMPARE(Config::serverEntryPoint(), builtInHost());
        }
        EnvironmentScope scope("ZORBEL_TEST_FORCE_TEST_SERVERS", QByteArray());
        // With the category filtered out the count would be 0 whatever was logged in it, so it is
        // switched on first.
        QLoggingCategory::setFilterRules(QStringLiteral("c.other.*=true"));
        // A lambda converts to the plain function pointer that qInstallMessageHandler() takes only
        // if it captures nothing, so the counter is static and has to be reset before use.
        static int messages = 0;
        messages = 0;
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { ++messages; });
        QCOMPARE(Config::serverEntryPoint(), builtInHost());
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(messages, 0);
    }

    void hostOverrideIsUsedAndLogged()
    {
        EnvironmentScope scope("ZORBEL_TEST_FORCE_TEST_SERVERS", QByteArray("10.0.0.5"));
        QLoggingCategory::setFilterRules(QStringLiteral("c.other.*=true"));
        // Has to be registered before the call that logs. The text must match exactly, including
        // the two spaces and the quotes QDebug puts round a QString, and a message that does not
        // arrive fails the test.
        QTest::ignoreMessage(QtDebugMsg, "serverEntryPoint using configured server address:  \"10.0.0.5\"");
        QCOMPARE(Config::serverEntryPoint(), QStringLiteral("10.0.0.5"));
        QLoggingCategory::setFilterRules(QString());
    }

    void internalConfigurationIsTls13WithTwoSuitesAndP256()
    {
        const QSslConfiguration internal = getInternalConfiguration();
        QCOMPARE(internal.protocol(), QSsl::TlsV1_3OrLater);
        QCOMPARE(internal.caCertificates(), QList<QSslCertificate> {builtInRoot()});
        QStringList ciphers;
        for (const QSslCipher &cipher : internal.ciphers())
            ciphers.append(cipher.name());
        // The list comparison is ordered, so the 128-bit suite has to come first.
        QCOMPARE(ciphers,
                 (QStringList {QStringLiteral("TLS_AES_128_GCM_SHA256"), QStringLiteral("TLS_AES_256_GCM_SHA384")}));
        QCOMPARE(internal.ellipticCurves().size(), 1);
        QCOMPARE(internal.ellipticCurves().first().longName(), QStringLiteral("prime256v1"));
        // These options must be off for session tickets to be usable. Qt disables session
        // persistence by default, so that one needs an explicit change.
        QVERIFY(!internal.testSslOption(QSsl::SslOptionDisableSessionTickets));
        QVERIFY(!internal.testSslOption(QSsl::SslOptionDisableSessionPersistence));
        QVERIFY(!internal.testSslOption(QSsl::SslOptionDisableSessionSharing));
        QVERIFY(!builtInRoot().isNull());
    }

    // The rows treat a host as internal when it is the frontend host, a service domain or a name
    // below one, ignoring ASCII case; after a domain one trailing dot is allowed. A longer label
    // that merely ends in the domain's text lacks the separating dot, and doubled or leading dots
    // make an empty label.
    void configurationByHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("internal");
        const QString domain = serviceDomain(0);
        QTest::newRow("frontend host") << builtInHost() << true;
        QTest::newRow("first domain") << domain << true;
        QTest::newRow("third domain") << serviceDomain(2) << true;
        QTest::newRow("host under a domain") << QStringLiteral("a.") + domain << true;
        QTest::newRow("upper case") << serviceDomain(1).toUpper() << true;
        QTest::newRow("upper-case frontend host") << builtInHost().toUpper() << true;
        QTest::newRow("fully qualified") << domain + QStringLiteral(".") << true;
        QTest::newRow("fully qualified host under a domain")
            << QStringLiteral("a.") + domain + QStringLiteral(".") << true;
        QTest::newRow("two trailing dots") << domain + QStringLiteral("..") << false;
        QTest::newRow("domain glued to a longer label") << QStringLiteral("evil") + domain << false;
        QTest::newRow("domain followed by another") << domain + QStringLiteral(".evil.com") << false;
        QTest::newRow("third domain inside a longer name")
            << (QStringLiteral("cdn-") + serviceDomain(2) + QStringLiteral(".example.org")) << false;
        QTest::newRow("empty label before the domain") << QStringLiteral(".") + domain << false;
        QTest::newRow("empty label inside the host") << QStringLiteral("a..") + domain << false;
        QTest::newRow("tail of the domain") << domain.mid(1) << false;
        QTest::newRow("empty host") << QString() << false;
        QTest::newRow("another host") << QStringLiteral("example.org") << false;
        // Only ASCII case is ignored: a letter that Unicode folds onto an ASCII one is another host.
        if (domain.contains(QLatin1Char('s')))
            QTest::newRow("long s for s") << QString(domain).replace(QLatin1Char('s'), QChar(0x017F)) << false;
    }

    void configurationByHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, internal);
        const QSslConfiguration chosen = Config::getSslConfiguration(host);
        // Compares two booleans, so a row with internal false also fails when an outside host gets
        // the built-in root as its sole authority.
        QCOMPARE(chosen.caCertificates() == QList<QSslCertificate> {builtInRoot()}, internal);
        QCOMPARE(chosen.protocol() == QSsl::TlsV1_3OrLater, internal);
        // A URL's host is the decoded one: the same choice as for the host text.
        const QUrl url(QStringLiteral("https://") + host + QStringLiteral("/path"));
        // The right side uses the host QUrl parsed and not the row's text, because QUrl may
        // normalise or reject a name.
        QCOMPARE(Config::getSslConfiguration(url).caCertificates(),
                 Config::getSslConfiguration(url.host(QUrl::FullyDecoded)).caCertificates());
    }

    void ticketsAreOfferedOnlyByTheirEndpointWhileValid_data()
    {
        QTest::addColumn<int>("validForSeconds");
        QTest::addColumn<bool>("nullTime");
        QTest::addColumn<bool>("offered");
        // A minute leaves room for the row to finish before the ticket expires, and minus one
        // second is past from the start. The null-time row ignores the seconds.
        QTest::newRow("a minute ahead") << 60 << false << true;
        QTest::newRow("a second ago") << -1 << false << false;
        QTest::newRow("null time") << 0 << true << false;
    }

    void ticketsAreOfferedOnlyByTheirEndpointWhileValid()
    {
        QFETCH(int, validForSeconds);
        QFETCH(bool, nullTime);
        QFETCH(bool, offered);
        const QDateTime validTill = nullTime ? QDateTime() : QDateTime::currentDateTime().addSecs(validForSeconds);
        const QByteArray ticket("frontend-ticket");
        Config::setTlsTicketFrontend(ticket, validTill);
        QCOMPARE(Config::getSslConfigurationFrontend().sessionTicket(), offered ? ticket : QByteArray());
        // Never the other endpoint's, never left behind in what others get.
        QCOMPARE(Config::getSslConfigurationSMApi().sessionTicket(), QByteArray());
        QCOMPARE(getInternalConfiguration().sessionTicket(), QByteArray());
        QCOMPARE(Config::getSslConfiguration(builtInHost()).sessionTicket(), QByteArray());

        // This ticket is valid in every row, so the last comparison shows that storing it neither
        // replaces the frontend's ticket nor revives an expired one.
        Config::setTlsTicketSMApi(QByteArray("smapi-ticket"), QDateTime::currentDateTime().addSecs(60));
        QCOMPARE(Config::getSslConfigurationSMApi().sessionTicket(), QByteArray("smapi-ticket"));
        QCOMPARE(Config::getSslConfigurationFrontend().sessionTicket(), offered ? ticket : QByteArray());
    }

    void rootCertificatesReplaceTheSystemTrust()
    {
        // Taken from the current state and not from the system store, since an earlier call in
        // this process may have changed the list. Setting an empty list must leave it alone.
        const QList<QSslCertificate> before = getSystemConfiguration().caCertificates();
        Config::setRootSslCertificates({});
        QCOMPARE(getSystemConfiguration().caCertificates(), before);

        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        if (system.size() < 2)
            QSKIP("the system trust store holds fewer than two certificates");
        const QList<QSslCertificate> two = system.mid(0, 2);
        Config::setRootSslCertificates(two);
        QCOMPARE(getSystemConfiguration().caCertificates(),
                 (QList<QSslCertificate> {two.at(0), two.at(1), builtInRoot()}));
        // Trust added by the application must not widen what service hosts are verified against.
        QCOMPARE(getInternalConfiguration().caCertificates(), QList<QSslCertificate> {builtInRoot()});
    }

    void fixedValues()
    {
        QCOMPARE(Config::internalScheme(), QStringLiteral("zorbel"));
        QCOMPARE(Config::internalUrlPrefix(), QStringLiteral("zorbel:"));
        QVERIFY(Config::sslVerificationEnabled());
        QVERIFY(Config::reconnectEnabled());
        QVERIFY(!Config::useInternalSslConfigurationForS3());
    }
};

// Real TLS handshakes on loopback, with certificates made at test time by the openssl command line.
class TstConfigTls : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString &name) const { return dir_.filePath(name); }

    bool openssl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() returns false when the program could not be started as well as after
        // 30 seconds. The exit code has a meaning only once the process has ended, hence the
        // order.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            qWarning("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // A server certificate for the host, signed by the given CA.
    bool makeServerCertificate(const QString &name, const QString &host, const QString &caCert, const QString &caKey)
    {
        QFile extensions(path(name + QStringLiteral(".ext")));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        // By default openssl x509 -req does not carry extensions over from the request, so the
        // host name is supplied through this file at signing, where the client's name check will
        // find it.
        extensions.write(QStringLiteral("subjectAltName=DNS:%1\nbasicConstraints=CA:FALSE\n").arg(host).toUtf8());
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        extensions.close();
        // The first command writes the key and the request, the second signs that request, and &&
        // stops before signing if the first fails. -nodes leaves the key unencrypted, so
        // handshake() can load it without a passphrase.
        return openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-keyout"), path(name + QStringLiteral(".key")),
                        QStringLiteral("-out"), path(name + QStringLiteral(".csr")), QStringLiteral("-subj"),
                        QStringLiteral("/CN=") + host})
            && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        path(name + QStringLiteral(".csr")), QStringLiteral("-CA"), caCert, QStringLiteral("-CAkey"),
                        caKey, QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-sha256"), QStringLiteral("-extfile"), path(name + QStringLiteral(".ext")),
                        QStringLiteral("-out"), path(name + QStringLiteral(".pem"))});
    }

    // The default values mean that no encrypted connection came about, which is also what
    // handshake() returns when the server cannot listen.
    struct Outcome
    {
        bool encrypted = false;
        QString cipher;
        QSslKey ephemeralKey;
        QList<QSslError> errors;
        QString socketError;

        QByteArray describe() const
        {
            QStringList texts {socketError};
            for (const QSslError &error : errors)
                texts.append(error.errorString());
            return texts.join(QStringLiteral("; ")).toUtf8();
        }
    };

    // One handshake: a QSslSocket server on 127.0.0.1 serving the named certificate, willing to use
    // any TLS 1.3 suite and curve, against a client using the configuration given.
    Outcome handshake(const QString &serverName, const QSslConfiguration &clientConfiguration,
                      QSsl::SslProtocol serverProtocol = QSsl::TlsV1_2OrLater)
    {
        QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
        serverConfiguration.setProtocol(serverProtocol);
        QFile certFile(path(serverName + QStringLiteral(".pem")));
        QFile keyFile(path(serverName + QStringLiteral(".key")));
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        serverConfiguration.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        serverConfiguration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
        serverConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);

        TlsTestServer server(serverConfiguration);
        // Port 0 lets the system pick a free port, so the test does not collide with another
        // listener.
        if (!server.listen(QHostAddress::LocalHost, 0))
            return {};

        QSslSocket client;
        client.setSslConfiguration(clientConfiguration);
        Outcome outcome;
        bool finished = false;
        // The errors are recorded but not ignored, so a certificate error still ends the handshake
        // before encrypted() is emitted.
        connect(&client, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [&outcome](const QList<QSslError> &errors) { outcome.errors = errors; });
        connect(&client, &QSslSocket::encrypted, this, [&] {
            outcome.encrypted = true;
            finished = true;
        });
        connect(&client, &QAbstractSocket::disconnected, this, [&finished] { finished = true; });
        connect(&client, &QAbstractSocket::errorOccurred, this, [&finished, &outcome, &client] {
            outcome.socketError = client.errorString();
            finished = true;
        });
        // The connection goes to the loopback address, but the last argument makes the client
        // verify the certificate against the built-in host name.
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort(), builtInHost());
        // Client and server share this thread: the handshake needs its event loop.
        QDeadlineTimer deadline(10000);
        // Ends on success, disconnection, a socket error or after 10 seconds, so a silent peer
        // leaves encrypted false and does not hang the run.
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (outcome.encrypted) {
            outcome.cipher = client.sessionCipher().name();
            outcome.ephemeralKey = client.sslConfiguration().ephemeralServerKey();
        }
        // The client is declared before outcome and finished and so is destroyed after them.
        // Closing the connection here lets its signals fire while the variables captured by the
        // lambdas still exist.
        client.abort();
        return outcome;
    }

private slots:
    void initTestCase()
    {
        const QString caKey = QStringLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE);
        // A skip in initTestCase() skips the other test functions too; they depend on a service
        // certificate signed with this key.
        if (caKey.isEmpty())
            QSKIP("the build uses a real root CA, whose key the tests do not have");
        QVERIFY(dir_.isValid());
        QVERIFY(makeServerCertificate(QStringLiteral("service"), builtInHost(),
                                      QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE), caKey));
        QVERIFY(
            openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:secp384r1"),
                     QStringLiteral("-sha256"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), path(QStringLiteral("other-ca.key")), QStringLiteral("-out"),
                     path(QStringLiteral("other-ca.pem")), QStringLiteral("-subj"), QStringLiteral("/CN=Another Root"),
                     QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")}));
        // Carries the same host name as the service certificate and differs in its issuer, so a
        // refusal comes from the authority and not from a name mismatch.
        QVERIFY(makeServerCertificate(QStringLiteral("stranger"), builtInHost(), path(QStringLiteral("other-ca.pem")),
                                      path(QStringLiteral("other-ca.key"))));
    }

    void internalConfigurationConnectsToTheService()
    {
        const Outcome outcome = handshake(QStringLiteral("service"), Config::getSslConfigurationFrontend());
        QVERIFY2(outcome.encrypted, outcome.describe().constData());
        QVERIFY2(outcome.cipher == QStringLiteral("TLS_AES_128_GCM_SHA256")
                     || outcome.cipher == QStringLiteral("TLS_AES_256_GCM_SHA384"),
                 qPrintable(outcome.cipher));
        QCOMPARE(outcome.ephemeralKey.algorithm(), QSsl::Ec);
        QCOMPARE(outcome.ephemeralKey.length(), 256);
    }

    void serverOfAnotherAuthorityIsRefused()
    {
        const Outcome outcome = handshake(QStringLiteral("stranger"), Config::getSslConfiguration(builtInHost()));
        QVERIFY(!outcome.encrypted);
        // A time-out would also leave encrypted false; a recorded certificate error shows that the
        // handshake got as far as verification.
        QVERIFY(!outcome.errors.isEmpty());
    }

    void tls13OnlySurvivesBeingAppliedToASocket()
    {
        QSslSocket socket;
        socket.setProtocol(QSsl::TlsV1_2);
        socket.setSslConfiguration(Config::getSslConfigurationFrontend());
        QCOMPARE(socket.protocol(), QSsl::TlsV1_3OrLater);

        // The configuration is read back from the socket, and this server speaks TLS 1.2 and
        // nothing newer, so the two sides share no version.
        const Outcome outcome = handshake(QStringLiteral("service"), socket.sslConfiguration(), QSsl::TlsV1_2);
        QVERIFY(!outcome.encrypted);
    }

    void systemTrustDoesNotKnowTheServiceRoot()
    {
        // What any other host gets, as long as the application has added no trust of its own (a
        // test of that, run in the same process, adds the service root to it).
        const Outcome outcome
            = handshake(QStringLiteral("service"), Config::getSslConfiguration(QStringLiteral("example.org")));
        // Skips only when the root is in the system list; a connection accepted without it goes on
        // to fail below.
        if (outcome.encrypted && getSystemConfiguration().caCertificates().contains(builtInRoot()))
            QSKIP("the system trust was extended with the service root earlier in this process");
        QVERIFY(!outcome.encrypted);
    }
};

ZORBEL_TEST(TstConfig)
ZORBEL_TEST(TstConfigTls)
#include "tst_config.moc"
