#pragma once

#include "json_lines_process.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace zorbel::test {

// Drives tests/peer/msgservice.py, the scriptable message service (the script language is
// described at the top of msgservice.py). Byte strings cross as Latin-1 text (one character a
// byte) and 64-bit record integers as decimal text, so neither loses anything in a QJsonValue.
// Test thread only; replies of the same thread keep arriving while a test waits for the service.
class TestMessageService : public JsonLinesProcess
{
    Q_OBJECT

public:
    // The listener whose certificate comes from the build's test root, or the one whose
    // certificate comes from a root of the service's own that nobody trusts.
    enum class Listener { Test, Foreign };

    explicit TestMessageService(QObject *parent = nullptr);

    // False when the build trusts a real CA: the service has no key to issue its certificate with.
    static bool isAvailable();

    // Starts the service and waits for its ports; false (see errorText) when it does not come up.
    bool start(int timeoutMs = 15000);
    quint16 port(Listener listener = Listener::Test) const;
    // "https://127.0.0.1:PORT", the host entry a client is given; paths are appended to it.
    QByteArray baseUrl(Listener listener = Listener::Test) const;

    // Adds a rule ("on" op: "path" or "prefix", "status", "content_type", "body" or "record",
    // "chunks", "gap_ms", "framing", "silence", "drop", ...); false when refused.
    bool on(const QJsonObject &rule);
    // Drops every rule and the message state.
    bool reset();
    // Switches the stateful service on ("messages" op: "first_id", "clock_ms", "mismatch", ...)
    // -> its state, empty when refused.
    QJsonObject enableMessages(const QJsonObject &options = {});
    QJsonObject messagesState();
    // The PEM certificate of the root behind that listener, empty when the service did not answer.
    QByteArray rootCertificatePem(Listener listener = Listener::Test);

    // The next recorded request, of any path or of that raw path.
    QJsonObject takeRequest(const QString &path = {}, int timeoutMs = kDefaultTimeoutMs);

    // A rule's "record": that record type with those fields (absent ones take their defaults).
    static QJsonObject record(const QString &type, const QJsonObject &fields);
    // A byte string as the script carries it, and back. Every byte counts, a NUL as much as any
    // other: the QByteArray overload of fromLatin1 would stop at the first one.
    static QString text(const QByteArray &bytes) { return QString::fromLatin1(bytes.constData(), bytes.size()); }
    static QByteArray bytes(const QJsonValue &text) { return text.toString().toLatin1(); }
    // The headers of a recorded request, names and values as they came, in order.
    static QList<QPair<QByteArray, QByteArray>> headers(const QJsonObject &request);
    // The body of a recorded request.
    static QByteArray body(const QJsonObject &request) { return bytes(request.value(QStringLiteral("body"))); }

private:
    quint16 port_ = 0;
    quint16 foreignPort_ = 0;
};

} // namespace zorbel::test

// Skips the calling test function when the message service cannot run in this build.
#define ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE()                                                                     \
    do {                                                                                                               \
        if (!::zorbel::test::TestMessageService::isAvailable())                                                        \
            QSKIP("the build trusts a configured root CA whose key the test message service does not have");           \
    } while (false)
