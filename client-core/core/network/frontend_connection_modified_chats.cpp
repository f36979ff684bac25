#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_connection.h"
#include "serialization/qdatastream_serializer.h"
#include "serialization/serialized_data.h"

#include <QDebug>

namespace {

constexpr quint16 kGetModifiedChatsInfoV4 = 0x0863;
constexpr quint64 kModifiedChatsInfoV4Key = 0x8863;
constexpr quint64 kModifiedChatsInfoV6Key = 0x8868;
// The chunked message notification is joined under the code of the whole one.
constexpr quint64 kMessageNotificationKey = 0x085B;

// A record list inside a byte array: absent unless the list marker and a readable group
// follow. A record that does not decode ends the list; the ones before it stay.
template<typename Record> std::optional<QList<Record>> decodeOptionalList(const QByteArray &bytes)
{
    std::optional<QList<Record>> list;
    if (bytes.isEmpty())
        return list;
    Messenger::QDataStreamDeserializer reader;
    if (!reader.initialize(bytes.constData(), bytes.size()))
        return list;
    Messenger::deserializeValue(&reader, "list", &list);
    return list;
}

// A joined body is read like a frame's payload.
void prepareBodyStream(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
}

} // namespace

void FrontendConnection::getModifiedChatsInfoV4(quint64 opaqueData, const QDateTime &time)
{
    qCDebug(lcFrontendConnection) << objectName() << "getModifiedChatsInfoV4" << time.toString(Qt::ISODateWithMs);
    const auto signal = &FrontendConnectionInterface::callbackGetModifiedChatsInfoV4Result;
    const std::optional<QList<Messenger::ChatUserInfoData>> none;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::getModifiedChatsInfoV4(quint64, const QDateTime &)"),
            getVcardTimeout, static_cast<BodyHandler>(&FrontendConnection::doGetModifiedChatsInfoV4Result), signal,
            none))
        return;
    CommandStream frame(kGetModifiedChatsInfoV4, 0);
    frame << opaqueData << time << qint32(1);
    writeWatchedFrame(opaqueData, frame, signal, none);
}

void FrontendConnection::processGetModifiedChatsInfoV4Result(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << "processGetModifiedChatsInfoV4Result";
    quint64 opaque = 0;
    QByteArray body;
    // The chunks do not restart the request's watchdog: the whole answer keeps its time-out.
    if (parsePartialPacket(kModifiedChatsInfoV4Key, payload, &opaque, &body))
        doGetModifiedChatsInfoV4Result(opaque, body);
}

void FrontendConnection::doGetModifiedChatsInfoV4Result(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    prepareBodyStream(stream);
    quint64 result = 0;
    QByteArray chats;
    stream >> result;
    FrameStream::readBytes(stream, chats);
    const auto chatsData = decodeOptionalList<Messenger::ChatUserInfoData>(chats);
    stopLongCommandWatchDog(opaque);
    emit callbackGetModifiedChatsInfoV4Result(opaque, result, chatsData);
}

void FrontendConnection::processGetModifiedChatsInfoV6Result(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << "processGetModifiedChatsInfoV6Result";
    quint64 opaque = 0;
    QByteArray body;
    if (parsePartialPacket(kModifiedChatsInfoV6Key, payload, &opaque, &body))
        doGetModifiedChatsInfoV6Result(opaque, body);
}

void FrontendConnection::doGetModifiedChatsInfoV6Result(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    prepareBodyStream(stream);
    quint64 result = 0;
    QList<ModifiedChatsInfoV6Item> chats;
    stream >> result >> chats;
    // The embedded request has no watchdog; this only ends one that a caller set for the id.
    stopLongCommandWatchDog(opaque);
    emit callbackGetModifiedChatsInfoV6Result(opaque, result, chats);
}

void FrontendConnection::processMessageNotification(quint16, QDataStream &payload)
{
    qint64 chatId = 0;
    GetChatMessagesRawResult::MessageData message;
    QByteArray files;
    payload >> chatId >> message.messageId >> message.sentTimestamp;
    FrameStream::readBytes(payload, message.serializedMessageData);
    FrameStream::readBytes(payload, message.senderHash);
    payload >> message.senderMessageId >> message.secretChatMessage;
    FrameStream::readBytes(payload, message.serviceMessageId);
    FrameStream::readBytes(payload, files);
    const auto fileRecords = decodeOptionalList<Messenger::FileData_v1>(files);
    qCDebug(lcFrontendConnection) << objectName() << "processMessageNotification"
                                  << "chatid:" << chatId << "messageId:" << message.messageId
                                  << "serviceMessageId:" << message.serviceMessageId;
    if (fileRecords) {
        for (const Messenger::FileData_v1 &file : *fileRecords)
            message.files.append({file.url, file.size});
    }
    emit callbackChatMessageNotification(chatId, message);
}

void FrontendConnection::processMessageNotificationV2(quint16 code, QDataStream &payload)
{
    quint64 opaque = 0;
    QByteArray body;
    // The chunks' opaque only groups them; it reaches no listener.
    if (!parsePartialPacket(kMessageNotificationKey, payload, &opaque, &body))
        return;
    qCDebug(lcFrontendConnection) << objectName() << "processMessageNotificationV2";
    QDataStream stream(body);
    prepareBodyStream(stream);
    processMessageNotification(code, stream);
}

void FrontendConnection::processChatReadPtrNotification(quint16, QDataStream &payload)
{
    ReadPointerData pointer;
    payload >> pointer;
    qCDebug(lcFrontendConnection) << objectName() << "processChatReadPtrNotification"
                                  << "chatIdOnServer:" << pointer.chatIdOnServer
                                  << "lastReadMessageId:" << pointer.lastReadMessageId
                                  << "messageDateTime:" << pointer.messageDateTime.toString(Qt::ISODateWithMs);
    emit callbackChatReadPtrNotification(pointer);
}
