#include "test_message_service.h"
#include "process_wait.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QtDebug>
#include <QTimer>

namespace zorbel::test {

namespace {

const QString kEvent = QStringLiteral("event");
const QString kOp = QStringLiteral("op");

// The service needs the distribution's cryptography module, which another python3 first on the
// PATH may lack.
QString pythonProgram()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

QString listenerName(TestMessageService::Listener listener)
{
    return listener == TestMessageService::Listener::Foreign ? QStringLiteral("foreign") : QStringLiteral("test");
}

} // namespace

TestMessageService::TestMessageService(QObject *parent) : QObject(parent)
{
    connect(&process_, &QProcess::readyReadStandardOutput, this, &TestMessageService::readLines);
    connect(&process_, &QProcess::readyReadStandardError, this, &TestMessageService::forwardErrors);
}

TestMessageService::~TestMessageService()
{
    stop();
}

bool TestMessageService::isAvailable()
{
    return QByteArrayLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE).size() > 0;
}

bool TestMessageService::start(int timeoutMs)
{
    // No byte-code caches in the source tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    process_.start(pythonProgram(),
                   {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/peer/msgservice.py"), QStringLiteral("--ca-cert"),
                    QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE), QStringLiteral("--ca-key"),
                    QStringLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE)});
    const QJsonObject listening = takeEvent(QStringLiteral("listening"), timeoutMs);
    port_ = quint16(listening.value(QStringLiteral("port")).toInt());
    foreignPort_ = quint16(listening.value(QStringLiteral("foreign_port")).toInt());
    if (port_ == 0 && error_.isEmpty())
        error_ = QStringLiteral("the message service did not report its ports (%1)").arg(process_.errorString());
    return port_ != 0 && foreignPort_ != 0;
}

void TestMessageService::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The service ends when its input closes; kill it only when it does not.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

quint16 TestMessageService::port(Listener listener) const
{
    return listener == Listener::Foreign ? foreignPort_ : port_;
}

QByteArray TestMessageService::baseUrl(Listener listener) const
{
    return QByteArrayLiteral("https://127.0.0.1:") + QByteArray::number(port(listener));
}

QJsonObject TestMessageService::command(QJsonObject command, int timeoutMs)
{
    const int id = nextCommandId_++;
    command.insert(QStringLiteral("id"), id);
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    const auto answers = [id](const QJsonObject &event) {
        const QString name = event.value(kEvent).toString();
        return event.value(QStringLiteral("id")).toInt() == id
            && (name == QLatin1String("done") || name == QLatin1String("error"));
    };
    QJsonObject answer;
    waitUntil(
        [&] {
            const int index = indexOf({}, answers);
            if (index >= 0)
                answer = events_.takeAt(index);
            return index >= 0;
        },
        timeoutMs);
    if (answer.value(kEvent).toString() == QLatin1String("done"))
        return answer;
    error_ = answer.isEmpty()
        ? QStringLiteral("no answer to %1").arg(QString::fromUtf8(QJsonDocument(command).toJson()))
        : answer.value(QStringLiteral("message")).toString();
    return {};
}

bool TestMessageService::on(const QJsonObject &rule)
{
    QJsonObject request = rule;
    request.insert(kOp, QStringLiteral("on"));
    return !command(request).isEmpty();
}

bool TestMessageService::reset()
{
    return !command({{kOp, QStringLiteral("reset")}}).isEmpty();
}

QJsonObject TestMessageService::enableMessages(const QJsonObject &options)
{
    QJsonObject request = options;
    request.insert(kOp, QStringLiteral("messages"));
    return command(request);
}

QJsonObject TestMessageService::messagesState()
{
    return command({{kOp, QStringLiteral("messages_state")}});
}

QByteArray TestMessageService::rootCertificatePem(Listener listener)
{
    return bytes(command({{kOp, QStringLiteral("roots")}}).value(listenerName(listener)));
}

QJsonObject TestMessageService::takeEvent(const QString &name, int timeoutMs, const EventFilter &matches)
{
    QJsonObject event;
    waitUntil(
        [&] {
            const int index = indexOf(name, matches);
            if (index >= 0)
                event = events_.takeAt(index);
            return index >= 0;
        },
        timeoutMs);
    return event;
}

QJsonObject TestMessageService::takeRequest(const QString &path, int timeoutMs)
{
    return takeEvent(QStringLiteral("request"), timeoutMs, [path](const QJsonObject &request) {
        return path.isEmpty() || request.value(QStringLiteral("path")).toString() == path;
    });
}

QList<QJsonObject> TestMessageService::pendingEvents(const QString &name, const EventFilter &matches) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &event : events_) {
        if (event.value(kEvent).toString() == name && (!matches || matches(event)))
            found.append(event);
    }
    return found;
}

QJsonObject TestMessageService::record(const QString &type, const QJsonObject &fields)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("fields"), fields}};
}

QList<QPair<QByteArray, QByteArray>> TestMessageService::headers(const QJsonObject &request)
{
    QList<QPair<QByteArray, QByteArray>> found;
    for (const QJsonValue &header : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = header.toArray();
        found.append({bytes(pair.at(0)), bytes(pair.at(1))});
    }
    return found;
}

void TestMessageService::readLines()
{
    partialLine_ += process_.readAllStandardOutput();
    int end;
    while ((end = partialLine_.indexOf('\n')) >= 0) {
        const QByteArray line = partialLine_.left(end);
        partialLine_.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) {
            qWarning() << "test message service wrote a line that is not a JSON object:" << line;
            continue;
        }
        events_.append(document.object());
    }
}

void TestMessageService::forwardErrors()
{
    error_ = QString::fromUtf8(process_.readAllStandardError()).trimmed();
    qWarning().noquote() << "test message service:" << error_;
}

bool TestMessageService::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return waitForProcessOutput(process_, done, timeoutMs);
}

int TestMessageService::indexOf(const QString &name, const EventFilter &matches) const
{
    for (int index = 0; index < events_.size(); ++index) {
        const QJsonObject &event = events_.at(index);
        if ((name.isEmpty() || event.value(kEvent).toString() == name) && (!matches || matches(event)))
            return index;
    }
    return -1;
}

} // namespace zorbel::test
