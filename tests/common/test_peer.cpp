/*
 * Drives the test peer's script: methods send a JSON command and reduce its answer to a flag, a
 * value or the whole object, or wait for an event the peer reports, picked by message code or
 * connection. start() has to succeed before the others, as it launches the script and learns its
 * port. Accounts and modes are set up by command first; the frames, logins and closings that a
 * client then causes are taken as events. An empty object stands for a refused command or an event
 * that did not come.
 */
#include "test_peer.h"

#include <QJsonArray>

namespace zorbel::test {

namespace {

QString certificateName(TestPeer::Certificate certificate)
{
    switch (certificate) {
    case TestPeer::Certificate::Other:
        return QStringLiteral("other");
    case TestPeer::Certificate::Impostor:
        return QStringLiteral("impostor");
    // Leaves the switch for the shared return; without a default label the compiler can warn when
    // an enumerator is added and not handled.
    case TestPeer::Certificate::Test:
        break;
    }
    return QStringLiteral("test");
}

} // namespace

TestPeer::TestPeer(QObject *parent) : JsonLinesProcess(QStringLiteral("test peer"), parent)
{ }

bool TestPeer::isAvailable()
{
    return QByteArrayLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE).size() > 0;
}

bool TestPeer::start(int timeoutMs, Certificate certificate)
{
    const QJsonObject listening = startScript(
        QStringLiteral("peer.py"), {QStringLiteral("--certificate"), certificateName(certificate)}, timeoutMs);
    // No port in the answer reads as 0, and start() then fails.
    port_ = quint16(listening.value(QStringLiteral("port")).toInt());
    if (port_ == 0 && errorText().isEmpty())
        setErrorText(QStringLiteral("the peer did not report its port (%1)").arg(processErrorText()));
    return port_ != 0;
}

QJsonObject TestPeer::takeFrame(quint16 code, int timeoutMs)
{
    // Same filter as takeBody(), but over "frame" events: the two kinds are taken separately even
    // for the same code.
    return takeEvent(QStringLiteral("frame"), timeoutMs, withCode(code));
}

QJsonObject TestPeer::takeBody(quint16 code, int timeoutMs)
{
    return takeEvent(QStringLiteral("body"), timeoutMs, withCode(code));
}

bool TestPeer::waitClosed(int connection, int timeoutMs)
{
    return !takeEvent(QStringLiteral("closed"), timeoutMs, onConnection(connection)).isEmpty();
}

bool TestPeer::setCertificate(Certificate certificate)
{
    return !command({{QStringLiteral("op"), QStringLiteral("config")},
                     {QStringLiteral("certificate"), certificateName(certificate)}})
                .isEmpty();
}

QByteArray TestPeer::rootCertificatePem(Certificate certificate)
{
    return command({{QStringLiteral("op"), QStringLiteral("roots")}})
        .value(certificateName(certificate))
        .toString()
        .toLatin1();
}

bool TestPeer::registerAccount(quint64 certId, const QByteArray &certificatePem)
{
    // The id goes as decimal text because a JSON number held as a double is exact only up to 2^53:
    // 9007199254740993 would arrive as 9007199254740992.
    return !command({{QStringLiteral("op"), QStringLiteral("account")},
                     {QStringLiteral("cert_id"), QString::number(certId)},
                     {QStringLiteral("certificate_pem"), QString::fromLatin1(certificatePem)}})
                .isEmpty();
}

bool TestPeer::registerPasswordAccount(const QByteArray &loginHash, const QByteArray &password)
{
    // Hash and password may hold any byte, so both travel as hex: the bytes 0 and 255 become
    // "00ff".
    return !command({{QStringLiteral("op"), QStringLiteral("account")},
                     {QStringLiteral("login_hash"), QString::fromLatin1(loginHash.toHex())},
                     {QStringLiteral("password"), QString::fromLatin1(password.toHex())}})
                .isEmpty();
}

bool TestPeer::enableLogin(const QJsonObject &options)
{
    QJsonObject login = options;
    // Set after the caller's options, so that an "op" among them is overwritten.
    login.insert(QStringLiteral("op"), QStringLiteral("login"));
    return !command(login).isEmpty();
}

QJsonObject TestPeer::takeLogin(int connection, int timeoutMs)
{
    // Connection 0 means any connection: an empty filter is passed instead of a comparison with 0.
    return takeEvent(QStringLiteral("login"), timeoutMs, connection == 0 ? EventFilter() : onConnection(connection));
}

bool TestPeer::enableStatefulMode(const QJsonObject &options)
{
    QJsonObject stateful = options;
    stateful.insert(QStringLiteral("op"), QStringLiteral("stateful"));
    return !command(stateful).isEmpty();
}

// Takes the base process, so it works with any service whose script answers "codes", not just this
// peer.
QString verificationCodeOf(JsonLinesProcess &service, const QString &credential)
{
    const QJsonArray codes
        = service.command({{QStringLiteral("op"), QStringLiteral("codes")}}).value(QStringLiteral("codes")).toArray();
    QString code;
    for (const QJsonValue &session : codes) {
        // Only the argument is lowered, so "Me@Host" finds a session listed as "me@host". The loop
        // does not stop at a match: with several sessions for one credential the last listed code
        // wins, and with none the result is empty.
        if (session.toObject().value(QStringLiteral("credential")).toString() == credential.toLower())
            code = session.toObject().value(QStringLiteral("code")).toString();
    }
    return code;
}

QString twoFactorCodeOf(JsonLinesProcess &service, const QString &login, int offset)
{
    return service
        .command({{QStringLiteral("op"), QStringLiteral("totp")},
                  {QStringLiteral("login"), login},
                  {QStringLiteral("offset"), offset}})
        .value(QStringLiteral("code"))
        .toString();
}

QString TestPeer::verificationCode(const QString &credential)
{
    return verificationCodeOf(*this, credential);
}

QString TestPeer::twoFactorCode(const QString &login, int offset)
{
    return twoFactorCodeOf(*this, login, offset);
}

bool TestPeer::takeHandshake(bool *resumed, int timeoutMs)
{
    const QJsonObject handshake = takeEvent(QStringLiteral("encrypted"), timeoutMs);
    // Without a handshake *resumed keeps its old value, so callers must check the result before
    // reading it.
    if (handshake.isEmpty())
        return false;
    *resumed = handshake.value(QStringLiteral("session_reused")).toBool();
    return true;
}

QJsonObject TestPeer::accountsState()
{
    return command({{QStringLiteral("op"), QStringLiteral("accounts_state")}});
}

QString TestPeer::addGroup(const QJsonObject &group)
{
    QJsonObject request = group;
    request.insert(QStringLiteral("op"), QStringLiteral("group"));
    // A refused command has no "group_id", so the caller gets an empty string.
    return command(request).value(QStringLiteral("group_id")).toString();
}

QJsonObject TestPeer::groupsState()
{
    return command({{QStringLiteral("op"), QStringLiteral("groups_state")}});
}

QJsonObject TestPeer::callsState()
{
    return command({{QStringLiteral("op"), QStringLiteral("calls_state")}});
}

int TestPeer::releaseHeldParts(quint16 requestCode)
{
    const QJsonObject done
        = command({{QStringLiteral("op"), QStringLiteral("release")}, {QStringLiteral("code"), int(requestCode)}});
    // Tells a refusal (-1) from a release that the peer accepted but that freed nothing (0).
    return done.isEmpty() ? -1 : done.value(QStringLiteral("parts")).toInt();
}

TestPeer::EventFilter TestPeer::onConnection(int connection)
{
    // The number is captured by value, since the filter is used after this function has returned.
    // An event without "conn" reads as 0.
    return [connection](const QJsonObject &event) { return event.value(QStringLiteral("conn")).toInt() == connection; };
}

TestPeer::EventFilter TestPeer::withCode(quint16 code)
{
    return [code](const QJsonObject &event) { return event.value(QStringLiteral("code")).toInt() == code; };
}

} // namespace zorbel::test

#include "moc_test_peer.cpp"
