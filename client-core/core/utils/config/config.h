#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcCoreConfig)

// The core's fixed, process-wide configuration. Any thread: every operation is indivisible with
// respect to the others, and configurations are handed out as copies, so a connection keeps what
// it was given while later changes reach only later connections.
class Config
{
public:
    Config() = delete;

    // The internal configuration for the service's own hosts, the system one for every other host.
    // A host is the service's when it is one of the service's domains or a host under one, matched
    // on whole labels with ASCII case ignored; one trailing dot is allowed. Any thread.
    static QSslConfiguration getSslConfiguration(const QUrl &url);
    static QSslConfiguration getSslConfiguration(const QString &host);
    // Whether the host is the service's, by the rule above. Any thread.
    static bool isServiceHost(const QString &host);

    // The internal configuration carrying only that endpoint's ticket, and only while it is valid.
    static QSslConfiguration getSslConfigurationFrontend();
    static QSslConfiguration getSslConfigurationSMApi();

    static void setTlsTicketFrontend(const QByteArray &ticket, const QDateTime &validTill);
    static void setTlsTicketSMApi(const QByteArray &ticket, const QDateTime &validTill);

    // The frontend server, unless ZORBEL_TEST_FORCE_TEST_SERVERS and ZORBEL_TEST_FORCE_TEST_PORT
    // name another; read anew on every call.
    static QString serverEntryPoint();
    static quint16 serverEntryPort();
    // The address a call offers its peer for a direct path: ZORBEL_TEST_CALL_LOCAL_ADDRESS when
    // it is set and reads as an address, otherwise the first IPv4 address of the machine's
    // interfaces that is not the loopback; null when there is none. Read anew on every call.
    static QHostAddress callLocalAddress();

    static bool sslVerificationEnabled() { return true; }
    static bool reconnectEnabled() { return true; }
    static bool useInternalSslConfigurationForS3() { return false; }

    static QString internalScheme();
    static QString internalUrlPrefix();
    static QByteArray rootCertificate();

    // Replaces what the system configuration trusts by these certificates and the built-in root;
    // an empty list changes nothing.
    static void setRootSslCertificates(QList<QSslCertificate> certificates);

    static constexpr quint16 kDefaultServerPort = 1443;
};

// Fresh copies, for the connection code and the tests.
QSslConfiguration constructInternalConfiguration();
QSslConfiguration getInternalConfiguration();
QSslConfiguration getSystemConfiguration();
