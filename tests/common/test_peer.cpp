#include "test_peer.h"
#include "process_wait.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>
#include <QTimer>

namespace zorbel::test {

namespace {

const QString kEvent = QStringLiteral("event");

QString certificateName(TestPeer::Certificate certificate)
{
    switch (certificate) {
    case TestPeer::Certificate::Other:
        return QStringLiteral("other");
    case TestPeer::Certificate::Impostor:
        return QStringLiteral("impostor");
    case TestPeer::Certificate::Test:
        break;
    }
    return QStringLiteral("test");
}

// The peer needs the distribution's cryptography module, which another python3 first on the PATH
// may lack.
QString pythonProgram()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

} // namespace

TestPeer::TestPeer(QObject *parent) : QObject(parent)
{
    connect(&process_, &QProcess::readyReadStandardOutput, this, &TestPeer::readLines);
    connect(&process_, &QProcess::readyReadStandardError, this, &TestPeer::forwardErrors);
}

TestPeer::~TestPeer()
{
    stop();
}

bool TestPeer::isAvailable()
{
    return QByteArrayLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE).size() > 0;
}

bool TestPeer::start(int timeoutMs, Certificate certificate)
{
    const QStringList arguments {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/peer/peer.py"),
                                 QStringLiteral("--ca-cert"),
                                 QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE),
                                 QStringLiteral("--ca-key"),
                                 QStringLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE),
                                 QStringLiteral("--certificate"),
                                 certificateName(certificate)};
    process_.start(pythonProgram(), arguments);
    const QJsonObject listening = takeEvent(QStringLiteral("listening"), timeoutMs);
    port_ = quint16(listening.value(QStringLiteral("port")).toInt());
    if (port_ == 0 && error_.isEmpty())
        error_ = QStringLiteral("the peer did not report its port (%1)").arg(process_.errorString());
    return port_ != 0;
}

void TestPeer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The peer ends when its input closes; kill it only when it does not.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QJsonObject TestPeer::command(QJsonObject command, int timeoutMs)
{
    const int id = nextCommandId_++;
    command.insert(QStringLiteral("id"), id);
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    const auto hasId = [id](const QJsonObject &event) { return event.value(QStringLiteral("id")).toInt() == id; };
    QJsonObject answer;
    waitUntil(
        [&] {
            const int done = indexOf(QStringLiteral("done"), hasId);
            const int failed = indexOf(QStringLiteral("error"), hasId);
            if (done < 0 && failed < 0)
                return false;
            answer = events_.takeAt(done >= 0 ? done : failed);
            return true;
        },
        timeoutMs);
    if (answer.value(kEvent).toString() == QLatin1String("done"))
        return answer;
    error_ = answer.isEmpty()
        ? QStringLiteral("no answer to %1").arg(QString::fromUtf8(QJsonDocument(command).toJson()))
        : answer.value(QStringLiteral("message")).toString();
    return {};
}

QJsonObject TestPeer::takeEvent(const QString &name, int timeoutMs, const EventFilter &matches)
{
    QJsonObject event;
    waitUntil(
        [&] {
            const int index = indexOf(name, matches);
            if (index < 0)
                return false;
            event = events_.takeAt(index);
            return true;
        },
        timeoutMs);
    return event;
}

QJsonObject TestPeer::takeFrame(quint16 code, int timeoutMs)
{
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
    return !command({{QStringLiteral("op"), QStringLiteral("account")},
                     {QStringLiteral("cert_id"), QString::number(certId)},
                     {QStringLiteral("certificate_pem"), QString::fromLatin1(certificatePem)}})
                .isEmpty();
}

bool TestPeer::registerPasswordAccount(const QByteArray &loginHash, const QByteArray &password)
{
    return !command({{QStringLiteral("op"), QStringLiteral("account")},
                     {QStringLiteral("login_hash"), QString::fromLatin1(loginHash.toHex())},
                     {QStringLiteral("password"), QString::fromLatin1(password.toHex())}})
                .isEmpty();
}

bool TestPeer::enableLogin(const QJsonObject &options)
{
    QJsonObject login = options;
    login.insert(QStringLiteral("op"), QStringLiteral("login"));
    return !command(login).isEmpty();
}

QJsonObject TestPeer::takeLogin(int connection, int timeoutMs)
{
    return takeEvent(QStringLiteral("login"), timeoutMs, connection == 0 ? EventFilter() : onConnection(connection));
}

bool TestPeer::enableStatefulMode(const QJsonObject &options)
{
    QJsonObject stateful = options;
    stateful.insert(QStringLiteral("op"), QStringLiteral("stateful"));
    return !command(stateful).isEmpty();
}

QString TestPeer::verificationCode(const QString &credential)
{
    const QJsonArray codes
        = command({{QStringLiteral("op"), QStringLiteral("codes")}}).value(QStringLiteral("codes")).toArray();
    QString code;
    for (const QJsonValue &session : codes) {
        if (session.toObject().value(QStringLiteral("credential")).toString() == credential.toLower())
            code = session.toObject().value(QStringLiteral("code")).toString();
    }
    return code;
}

QString TestPeer::twoFactorCode(const QString &login, int offset)
{
    return command({{QStringLiteral("op"), QStringLiteral("totp")},
                    {QStringLiteral("login"), login},
                    {QStringLiteral("offset"), offset}})
        .value(QStringLiteral("code"))
        .toString();
}

bool TestPeer::takeHandshake(bool *resumed, int timeoutMs)
{
    const QJsonObject handshake = takeEvent(QStringLiteral("encrypted"), timeoutMs);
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
    return done.isEmpty() ? -1 : done.value(QStringLiteral("parts")).toInt();
}

QList<QJsonObject> TestPeer::pendingEvents(const QString &name, const EventFilter &matches) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &event : events_) {
        if (event.value(kEvent).toString() == name && (!matches || matches(event)))
            found.append(event);
    }
    return found;
}

TestPeer::EventFilter TestPeer::onConnection(int connection)
{
    return [connection](const QJsonObject &event) { return event.value(QStringLiteral("conn")).toInt() == connection; };
}

TestPeer::EventFilter TestPeer::withCode(quint16 code)
{
    return [code](const QJsonObject &event) { return event.value(QStringLiteral("code")).toInt() == code; };
}

void TestPeer::readLines()
{
    partialLine_ += process_.readAllStandardOutput();
    int end;
    while ((end = partialLine_.indexOf('\n')) >= 0) {
        const QByteArray line = partialLine_.left(end);
        partialLine_.remove(0, end + 1);
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (!document.isObject()) {
            qWarning() << "test peer wrote a line that is not a JSON object:" << line;
            continue;
        }
        events_.append(document.object());
    }
}

void TestPeer::forwardErrors()
{
    const QByteArray text = process_.readAllStandardError();
    error_ = QString::fromUtf8(text).trimmed();
    qWarning().noquote() << "test peer:" << error_;
}

bool TestPeer::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return waitForProcessOutput(process_, done, timeoutMs);
}

int TestPeer::indexOf(const QString &name, const EventFilter &matches) const
{
    for (int index = 0; index < events_.size(); ++index) {
        const QJsonObject &event = events_.at(index);
        if (event.value(kEvent).toString() == name && (!matches || matches(event)))
            return index;
    }
    return -1;
}

} // namespace zorbel::test
