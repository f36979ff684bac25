#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>

#include <functional>

namespace zorbel::test {

// Drives tests/peer/msgservice.py, the scriptable message service, as a child process: one JSON
// object a line each way (the script language is described at the top of msgservice.py).
// Byte strings cross as Latin-1 text (one character a byte) and 64-bit record integers as decimal
// text, so neither loses anything in a QJsonValue.
// Test thread only. Every wait runs a local event loop with a bound, so replies of the same thread
// keep arriving while a test waits for the service.
class TestMessageService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 5000;

    // The listener whose certificate comes from the build's test root, or the one whose
    // certificate comes from a root of the service's own that nobody trusts.
    enum class Listener { Test, Foreign };

    explicit TestMessageService(QObject *parent = nullptr);
    ~TestMessageService() override;

    // False when the build trusts a real CA: the service has no key to issue its certificate with.
    static bool isAvailable();

    // Starts the service and waits for its ports; false (see errorText) when it does not come up.
    bool start(int timeoutMs = 15000);
    void stop();
    quint16 port(Listener listener = Listener::Test) const;
    // "https://127.0.0.1:PORT", the host entry a client is given; paths are appended to it.
    QByteArray baseUrl(Listener listener = Listener::Test) const;
    QString errorText() const { return error_; }

    // Sends one command with a fresh "id" and waits for its answer: the "done" object, or an empty
    // object when the service refused it or did not answer (errorText says which).
    QJsonObject command(QJsonObject command, int timeoutMs = kDefaultTimeoutMs);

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

    // Takes the oldest event of this name (and, when given, matching) that no call took yet,
    // waiting up to timeoutMs for it; an empty object when none came.
    using EventFilter = std::function<bool(const QJsonObject &)>;
    QJsonObject takeEvent(const QString &name, int timeoutMs = kDefaultTimeoutMs, const EventFilter &matches = {});
    // The next recorded request, of any path or of that raw path.
    QJsonObject takeRequest(const QString &path = {}, int timeoutMs = kDefaultTimeoutMs);
    QList<QJsonObject> pendingEvents(const QString &name, const EventFilter &matches = {}) const;
    void discardEvents() { events_.clear(); }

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
    void readLines();
    void forwardErrors();
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    int indexOf(const QString &name, const EventFilter &matches) const;

    QProcess process_;
    QByteArray partialLine_;
    QList<QJsonObject> events_;
    quint16 port_ = 0;
    quint16 foreignPort_ = 0;
    int nextCommandId_ = 1;
    QString error_;
};

} // namespace zorbel::test

// Skips the calling test function when the message service cannot run in this build.
#define ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE()                                                                     \
    do {                                                                                                               \
        if (!::zorbel::test::TestMessageService::isAvailable())                                                        \
            QSKIP("the build trusts a configured root CA whose key the test message service does not have");           \
    } while (false)
