/*
 * Sends the message service's script JSON commands and takes the requests it recorded as events.
 * start() comes first, since it launches the script and stores the two ports that baseUrl() builds
 * its addresses from. Where a command can only succeed or fail, an empty answer counts as refusal.
 * Byte strings in the answers are turned back from Latin-1 text.
 */
#include "test_message_service.h"

#include <QJsonArray>

namespace zorbel::test {

namespace {

const QString kOp = QStringLiteral("op");

QString listenerName(TestMessageService::Listener listener)
{
    return listener == TestMessageService::Listener::Foreign ? QStringLiteral("foreign") : QStringLiteral("test");
}

} // namespace

TestMessageService::TestMessageService(QObject *parent)
    : JsonLinesProcess(QStringLiteral("test message service"), parent)
{ }

bool TestMessageService::isAvailable()
{
    // Only the length of the configured path is tested, not whether the file exists.
    return QByteArrayLiteral(ZORBEL_TEST_ROOT_CA_KEY_FILE).size() > 0;
}

bool TestMessageService::start(int timeoutMs)
{
    const QJsonObject listening = startScript(QStringLiteral("msgservice.py"), {}, timeoutMs);
    // A missing or non-numeric port reads as 0, which stands for "not reported" below.
    port_ = quint16(listening.value(QStringLiteral("port")).toInt());
    foreignPort_ = quint16(listening.value(QStringLiteral("foreign_port")).toInt());
    // An error already set while starting is kept.
    if (port_ == 0 && errorText().isEmpty())
        setErrorText(QStringLiteral("the message service did not report its ports (%1)").arg(processErrorText()));
    return port_ != 0 && foreignPort_ != 0;
}

quint16 TestMessageService::port(Listener listener) const
{
    return listener == Listener::Foreign ? foreignPort_ : port_;
}

QByteArray TestMessageService::baseUrl(Listener listener) const
{
    return QByteArrayLiteral("https://127.0.0.1:") + QByteArray::number(port(listener));
}

bool TestMessageService::on(const QJsonObject &rule)
{
    QJsonObject request = rule;
    // Inserted last, so an "op" in the caller's rule cannot turn this into another command.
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

QJsonObject TestMessageService::takeRequest(const QString &path, int timeoutMs)
{
    return takeEvent(QStringLiteral("request"), timeoutMs, [path](const QJsonObject &request) {
        // The match is exact: "/a" does not take a request for "/a/b".
        return path.isEmpty() || request.value(QStringLiteral("path")).toString() == path;
    });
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
        // A list keeps the order and repeated names: a header sent twice gives two entries, which
        // a map would merge.
        found.append({bytes(pair.at(0)), bytes(pair.at(1))});
    }
    return found;
}

} // namespace zorbel::test

#include "moc_test_message_service.cpp"
