#include "core/models/accounts/account_stored_values.h"

#include <QDataStream>

namespace account_stored_values {
namespace {

constexpr int kStreamVersion = 16;
// The least a QString takes in a stream: its 32-bit length.
constexpr qint64 kMinStringBytes = 4;

// Qt's own readers reserve room for the count before they read an item, so a forged count costs
// memory before the stream can fail; the count is checked against the bytes left first.
bool countFits(QDataStream &stream, quint32 count, qint64 minItemBytes)
{
    const QIODevice *device = stream.device();
    return stream.status() == QDataStream::Ok && qint64(count) * minItemBytes <= device->bytesAvailable();
}

} // namespace

QByteArray encodeClientSettings(const QMap<QString, QString> &settings)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    // Written out by hand, last key first, as the stored form has it: this Qt's own map writer puts
    // the first key first. The reader takes either order.
    stream << quint32(settings.size());
    for (auto it = settings.constEnd(); it != settings.constBegin();) {
        --it;
        stream << it.key() << it.value();
    }
    return bytes;
}

QMap<QString, QString> decodeClientSettings(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    quint32 count = 0;
    stream >> count;
    if (!countFits(stream, count, 2 * kMinStringBytes))
        return {};
    QMap<QString, QString> settings;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QString value;
        stream >> key >> value;
        if (stream.status() != QDataStream::Ok)
            return {};
        settings.insert(key, value);
    }
    return settings;
}

QList<ChatFirstMessagesInfo> decodeCachedHorizons(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    quint32 count = 0;
    stream >> count;
    if (!countFits(stream, count, 2 * sizeof(qint64) + kMinStringBytes))
        return {};
    QList<ChatFirstMessagesInfo> horizons;
    horizons.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        ChatFirstMessagesInfo info;
        stream >> info.id >> info.firstMessageId >> info.firstServiceMessageId;
        if (stream.status() != QDataStream::Ok)
            return {};
        horizons.append(info);
    }
    return horizons;
}

} // namespace account_stored_values
