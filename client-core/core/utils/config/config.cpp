/*
 * Chooses the TLS configuration for a connection and supplies the server address, port and similar
 * process-wide values. A host name is normalised and compared with the service domains; a match
 * gets the internal configuration, which trusts only the built-in root, and other hosts get the
 * system one. Both configurations are built on first use and kept, with the two endpoint tickets,
 * in one state object behind a single lock. Callers receive copies, and a ticket is added only to
 * the copy, never to the kept configuration.
 */
#include "core/utils/config/config.h"

#include "core/utils/config/service_settings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QSslCipher>
#include <QSslEllipticCurve>

#include <optional>

Q_LOGGING_CATEGORY(lcCoreConfig, "c.other.  ")

namespace {

// A session ticket with its expiry. Before the first store validTill is an invalid date, so
// isValidNow answers false and no ticket is used.
struct Ticket
{
    QByteArray ticket;
    QDateTime validTill;

    bool isValidNow() const { return validTill.isValid() && QDateTime::currentDateTime() < validTill; }
};

// One lock makes every ticket and configuration operation indivisible.
struct ConfigState
{
    // Not recursive: code holding it must use the Locked helpers, since calling
    // getInternalConfiguration or getSystemConfiguration there would deadlock.
    QMutex lock;
    std::optional<QSslConfiguration> internal;
    std::optional<QSslConfiguration> system;
    Ticket frontend;
    Ticket smApi;
};

ConfigState &state()
{
    // Made on the first call; the language guarantees that threads arriving together still get one
    // fully constructed instance.
    static ConfigState instance;
    return instance;
}

QSslCertificate builtInRootCertificate()
{
    return QSslCertificate(Config::rootCertificate(), QSsl::Pem);
}

// Both are called with the lock held.
const QSslConfiguration &internalLocked(ConfigState &s)
{
    // The reference returned points into the shared state, so callers must copy from it before
    // they release the lock.
    if (!s.internal)
        s.internal = constructInternalConfiguration();
    return *s.internal;
}

const QSslConfiguration &systemLocked(ConfigState &s)
{
    // Qt's default is captured once, unless setRootSslCertificates has already filled this slot;
    // later changes to Qt's default are not picked up.
    if (!s.system)
        s.system = QSslConfiguration::defaultConfiguration();
    return *s.system;
}

// The member pointer selects the endpoint, so both endpoints share this code without one ever
// receiving the other's ticket.
QSslConfiguration withTicket(Ticket ConfigState::*endpoint)
{
    ConfigState &s = state();
    QMutexLocker locker(&s.lock);
    // A copy on purpose: setting the ticket on the kept object would leak it into every later
    // internal connection.
    QSslConfiguration configuration = internalLocked(s);
    const Ticket &ticket = s.*endpoint;
    if (ticket.isValidNow())
        configuration.setSessionTicket(ticket.ticket);
    return configuration;
}

void storeTicket(Ticket ConfigState::*endpoint, const QByteArray &ticket, const QDateTime &validTill)
{
    ConfigState &s = state();
    // Ticket and expiry change under one lock, so a reader cannot pair a new ticket with the old
    // expiry.
    QMutexLocker locker(&s.lock);
    (s.*endpoint).ticket = ticket;
    (s.*endpoint).validTill = validTill;
}

} // namespace

QSslConfiguration constructInternalConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Part of the configuration itself, so that applying it to a socket keeps TLS 1.3 only.
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    // This replaces the whole list, so certificates trusted by the operating system do not count
    // for these connections.
    configuration.setCaCertificates({builtInRootCertificate()});
    // These options are named for what they disable, so false turns each feature on. Qt keeps
    // persistence off by default, and without it a socket's configuration yields no session ticket
    // to store.
    configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, false);
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    configuration.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
    configuration.setCiphers(
        {QSslCipher(QStringLiteral("TLS_AES_128_GCM_SHA256")), QSslCipher(QStringLiteral("TLS_AES_256_GCM_SHA384"))});
    configuration.setEllipticCurves({QSslEllipticCurve::fromLongName(QStringLiteral("prime256v1"))});
    return configuration;
}

QSslConfiguration getInternalConfiguration()
{
    ConfigState &s = state();
    QMutexLocker locker(&s.lock);
    return internalLocked(s);
}

QSslConfiguration getSystemConfiguration()
{
    ConfigState &s = state();
    QMutexLocker locker(&s.lock);
    return systemLocked(s);
}

QSslConfiguration Config::getSslConfiguration(const QUrl &url)
{
    // A URL without a host gives an empty name, which matches no domain and so gets the system
    // configuration.
    return getSslConfiguration(url.host(QUrl::FullyDecoded));
}

namespace {

// Host names compare without regard to ASCII case only: Unicode folding would let other letters
// stand in for the service's own (U+017F folds to "s").
QString asciiLower(QString name)
{
    for (QChar &c : name) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return name;
}

// The name without the one trailing dot that a fully qualified name may carry.
QString canonicalHostName(const QString &name)
{
    QString canonical = asciiLower(name);
    // Only one dot goes, so a name ending in two still ends in a dot and fails to match.
    if (canonical.endsWith(QLatin1Char('.')))
        canonical.chop(1);
    return canonical;
}

// The domain itself or a host under it, on whole labels: "evil" + domain and domain + ".evil.com"
// are other hosts, and so is a name with an empty label before the domain.
bool isInDomain(const QString &host, const QString &domain)
{
    // Every string ends with the empty string, so an empty domain has to be refused explicitly.
    if (domain.isEmpty() || !host.endsWith(domain))
        return false;
    if (host.size() == domain.size())
        return true;
    // Index of the character just before the domain. For domain "b.c", "a.b.c" gives 5 - 3 - 1 =
    // 1, a dot after "a", and matches; "xb.c" gives 0, which holds "x", and ".b.c" has a dot at 0
    // with no label before it, so both fail.
    const int dot = host.size() - domain.size() - 1;
    return host.at(dot) == QLatin1Char('.') && dot > 0 && host.at(dot - 1) != QLatin1Char('.');
}

} // namespace

bool Config::isServiceHost(const QString &host)
{
    const QString name = canonicalHostName(host);
    for (const char *domain : zorbel::service_settings::kServiceDomains) {
        if (isInDomain(name, canonicalHostName(QLatin1String(domain))))
            return true;
    }
    return false;
}

QSslConfiguration Config::getSslConfiguration(const QString &host)
{
    return isServiceHost(host) ? getInternalConfiguration() : getSystemConfiguration();
}

QSslConfiguration Config::getSslConfigurationFrontend()
{
    return withTicket(&ConfigState::frontend);
}

QSslConfiguration Config::getSslConfigurationSMApi()
{
    return withTicket(&ConfigState::smApi);
}

void Config::setTlsTicketFrontend(const QByteArray &ticket, const QDateTime &validTill)
{
    storeTicket(&ConfigState::frontend, ticket, validTill);
}

void Config::setTlsTicketSMApi(const QByteArray &ticket, const QDateTime &validTill)
{
    storeTicket(&ConfigState::smApi, ticket, validTill);
}

QString Config::serverEntryPoint()
{
    QString address;
    if (!qEnvironmentVariableIsEmpty("ZORBEL_TEST_FORCE_TEST_SERVERS")) {
        address = QString::fromUtf8(qgetenv("ZORBEL_TEST_FORCE_TEST_SERVERS"));
        qCDebug(lcCoreConfig) << "serverEntryPoint"
                              << "using configured server address: " << address;
    }
    if (address.isEmpty())
        address = QString::fromUtf8(zorbel::service_settings::kFrontendHost);
    return address;
}

quint16 Config::serverEntryPort()
{
    // Decimal, 0x hexadecimal or 0 octal; unreadable counts as 0. Negative values are refused
    // rather than wrapped into some other port.
    const int value = qEnvironmentVariableIntValue("ZORBEL_TEST_FORCE_TEST_PORT");
    // Checked while still an int: narrowed first, 65537 would turn into port 1. An unset variable
    // reads as 0 and takes the default.
    if (value >= 1 && value <= 65534)
        return quint16(value);
    return kDefaultServerPort;
}

QHostAddress Config::callLocalAddress()
{
    if (!qEnvironmentVariableIsEmpty("ZORBEL_TEST_CALL_LOCAL_ADDRESS")) {
        // This constructor only parses an address and resolves no names; text it cannot parse
        // gives a null address, and the search through the interfaces follows.
        const QHostAddress configured(QString::fromUtf8(qgetenv("ZORBEL_TEST_CALL_LOCAL_ADDRESS")));
        if (!configured.isNull())
            return configured;
    }
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress(QHostAddress::LocalHost))
            return address;
    }
    return {};
}

QString Config::internalScheme()
{
    return QStringLiteral("zorbel");
}

QString Config::internalUrlPrefix()
{
    static const QString prefix = internalScheme() + QLatin1Char(':');
    return prefix;
}

QByteArray Config::rootCertificate()
{
    static const QByteArray pem(zorbel::service_settings::kRootCaPem);
    return pem;
}

void Config::setRootSslCertificates(QList<QSslCertificate> certificates)
{
    if (certificates.isEmpty())
        return;
    certificates.append(builtInRootCertificate());
    ConfigState &s = state();
    QMutexLocker locker(&s.lock);
    // Starts again from Qt's default, so a second call replaces the certificates of the first
    // instead of adding to them.
    QSslConfiguration replacement = QSslConfiguration::defaultConfiguration();
    replacement.setCaCertificates(certificates);
    s.system = replacement;
}
