#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {
namespace ApiV2 {

// A message or file in the form stored for one device. The message service gives the unnamed
// fields their meaning; here only their widths and order are fixed. Streamed: the seventeen
// fields in declaration order. A value; any thread.
struct FileForDeviceEx2
{
    FileForDeviceEx2() = default;
    // Fields 1 to 15 and the unstreamed value; port2 starts at 0 and data17 null.
    FileForDeviceEx2(quint64 messageId, quint64 chatId, quint64 time, quint64 value4, const QByteArray &senderHash,
                     qint32 value6, const QByteArray &data7, quint64 value8, quint64 senderMessageId,
                     const QHostAddress &address, quint64 value11, quint32 value12, quint32 value13,
                     const QByteArray &head, quint16 port, qint64 localValue);

    quint64 messageId = 0; // the message's id on the server
    quint64 chatId = 0; // the chat's id on the server
    quint64 time = 0; // send time, microseconds since the epoch
    quint64 value4 = 0;
    QByteArray senderHash;
    qint32 value6 = 0;
    QByteArray data7;
    quint64 value8 = 0;
    quint64 senderMessageId = 0;
    QHostAddress address;
    quint64 value11 = 0;
    quint32 value12 = 0;
    quint32 value13 = 0;
    QByteArray head; // the first 32 bytes of the message's serialized data
    quint16 port = 0;
    quint16 port2 = 0;
    QByteArray data17;
    // Not streamed.
    qint64 localValue = 0;
    QList<QByteArray> localList;

    // The streamed fields only.
    bool sameStreamedFields(const FileForDeviceEx2 &other) const;
};

QDataStream &operator<<(QDataStream &stream, const FileForDeviceEx2 &file);
QDataStream &operator>>(QDataStream &stream, FileForDeviceEx2 &file);

// The message service's download queue item: the device form and the queue's own fields. Its
// byte-array form is the row the queue keeps between runs.
struct FileForDeviceExInternal2 : FileForDeviceEx2
{
    // The mark the row form starts with; readers accept any.
    static constexpr qint8 kFormatMark = 1;

    qint64 rowId = 0; // the row's key; not in the byte-array form
    qint32 queueValue1 = 0;
    qint16 queueValue2 = 0;
    qint32 queueValue3 = 0;
    QString path; // the service's base path, "/" and a number
    qint32 origin = 0; // 1: a chat-message notification, 3: a modified-chats answer

    QByteArray toByteArray() const;
    // Never fails: a damaged row gives what could be read and defaults for the rest.
    static std::shared_ptr<FileForDeviceExInternal2> fromByteArray(qint64 rowId, const QByteArray &bytes);
};

} // namespace ApiV2
} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ApiV2::FileForDeviceEx2)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>)
