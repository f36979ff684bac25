#pragma once

// The service, the headless clients and the two-client fixture live with the shared test helpers,
// so tests of other areas run them too.
#include "headless_processes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace zorbel::test {

// A 64-bit number of a client's or the service's line: JSON carries it as a double.
inline qint64 int64(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1String(key)).toDouble());
}

// The chat of the client's list whose field key holds value (its "id" or its "server_id") -> the
// chat's line, empty when the list holds none.
inline QJsonObject listedChat(E2eClient &client, const char *key, qint64 value)
{
    for (const QJsonValue &chat : client.command(op("chats")).value(QStringLiteral("chats")).toArray()) {
        if (int64(chat.toObject(), key) == value)
            return chat.toObject();
    }
    return {};
}

// The message of that id in the client's chat -> its line, empty when it is not there.
inline QJsonObject listedMessage(E2eClient &client, qint64 chat, qint64 id)
{
    for (const QJsonValue &message : client.list(chat)) {
        if (int64(message.toObject(), "id") == id)
            return message.toObject();
    }
    return {};
}

// The application's own link to a chat that the service's join page hands it: the chat's server id
// and the key are the last two parts of the service's link -> empty when it has no two parts.
inline QString internalJoinLink(const QString &serviceLink)
{
    const QStringList parts = serviceLink.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return QString();
    return QStringLiteral("zorbel://opench?chid=%1&key=%2").arg(parts.at(parts.size() - 2), parts.last());
}

// Writes a client's "logs.ini" into its log directory: three log files kept, and each core area
// named switched on, so a secret that reached a log line would be found there.
inline bool writeLogSettings(const QString &directory, std::initializer_list<const char *> areas)
{
    if (!QDir().mkpath(directory))
        return false;
    QFile file(directory + QStringLiteral("/logs.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray settings = "[General]\nlogsCount=3\n";
    for (const char *area : areas)
        settings += QByteArray("category_") + area + "=1\n";
    return file.write(settings) == settings.size();
}

} // namespace zorbel::test
