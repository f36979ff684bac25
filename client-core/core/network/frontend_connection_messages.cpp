#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kUpdateChatLastReadPtr = 0x0856;
constexpr quint16 kGetChatUnreadMessageCount = 0x0857;
constexpr quint16 kMoveChatDeviceHorizons = 0x0869;
constexpr quint16 kSetChatsLastReadServiceMessageForDevice = 0x086B;
constexpr quint16 kSendNonSecretChatMessage = 0x0A15;
constexpr quint16 kGetPreviewForUrl = 0x0B52;
constexpr quint16 kSMAPIRenewToken = 0x0B55;
constexpr quint16 kDeleteMessages = 0x0C09;

constexpr qint64 kChatIdBytes = 8;

} // namespace

void FrontendConnection::updateChatLastReadPtr(quint64 opaqueData, quint64 chatId, qint64 lastReadMessageId)
{
    qCDebug(lcFrontendConnection) << objectName() << "updateChatLastReadPtr"
                                  << "chatId:" << chatId << "lastReadMessageId:" << lastReadMessageId;
    const auto signal = &FrontendConnectionInterface::callbackUpdateChatLastReadPtrResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::updateChatLastReadPtr(quint64, quint64, qint64)"),
            commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kUpdateChatLastReadPtr, 0);
    frame << opaqueData << chatId << lastReadMessageId;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::getChatUnreadMessageCount(quint64 opaqueData, quint64 chatId)
{
    qCDebug(lcFrontendConnection) << objectName() << "getChatUnreadMessageCount"
                                  << "chatId:" << chatId;
    const auto signal = &FrontendConnectionInterface::callbackGetChatUnreadMessageCountResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::getChatUnreadMessageCount(quint64, quint64)"),
            commandTimeout, nullptr, signal, qlonglong(0)))
        return;
    CommandStream frame(kGetChatUnreadMessageCount, 0);
    frame << opaqueData << chatId;
    writeWatchedFrame(opaqueData, frame, signal, qlonglong(0));
}

void FrontendConnection::sendSetChatsLastReadServiceMessageForDevice(
    quint64 opaqueData, const QList<QPair<qint64, QByteArray>> &serviceMessageLastReadPointers)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSetChatsLastReadServiceMessageForDevice"
                                  << "opaque:" << opaqueData << "readPtrs:" << serviceMessageLastReadPointers;
    const auto signal = &FrontendConnectionInterface::callbacketSetChatsLastReadServiceMessageForDevice;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::sendSetChatsLastReadServiceMessageForDevice("
                           "quint64, const QList<QPair<qint64, QByteArray> > &)"),
            commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kSetChatsLastReadServiceMessageForDevice, 0);
    frame << opaqueData << quint32(serviceMessageLastReadPointers.size());
    for (const auto &pointer : serviceMessageLastReadPointers)
        frame << pointer.first << pointer.second;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendMoveChatDeviceHorizons(quint64 opaqueData,
                                                    const QList<ChatFirstMessagesInfo> &chatFirstMessagesInfos)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendMoveChatDeviceHorizons"
                                  << "opaque:" << opaqueData;
    const auto signal = &FrontendConnectionInterface::callbackMoveChatDeviceHorizonsResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendMoveChatDeviceHorizons("
                                                        "quint64, const QList<ChatFirstMessagesInfo> &)"),
                                         commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kMoveChatDeviceHorizons, 0);
    frame << opaqueData << quint32(chatFirstMessagesInfos.size());
    for (const ChatFirstMessagesInfo &info : chatFirstMessagesInfos)
        frame << info;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendNonSecretChatMessage(quint64 opaqueData, const NonSecretChatMessage &message)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNonSecretChatMessage"
                                  << "value1:" << message.value1 << "value2:" << message.value2;
    const auto signal = &FrontendConnectionInterface::callbackSendNonSecretChatMessageResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendNonSecretChatMessage("
                                                        "quint64, const NonSecretChatMessage &)"),
                                         commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kSendNonSecretChatMessage, 0);
    frame << opaqueData << message;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::sendGetPreviewForUrl(quint64 opaqueData, const QByteArray &url, quint32 timeout)
{
    const auto signal = &FrontendConnectionInterface::callbackGetPreviewForUrlResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData,
            QStringLiteral("virtual void FrontendConnection::sendGetPreviewForUrl(quint64, const QByteArray &, "
                           "quint32)"),
            commandTimeout, nullptr, signal, QByteArray()))
        return;
    qCDebug(lcFrontendConnection) << objectName() << "sendGetPreviewForUrl" << url;
    CommandStream frame(kGetPreviewForUrl, 0);
    frame << opaqueData << url << qint32(timeout);
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendSMAPIRenewToken(quint64 opaqueData)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendSMAPIRenewToken";
    const auto signal = &FrontendConnectionInterface::callbackSMAPIRenewTokenResult;
    if (!startDefaultLongCommandWatchDog(
            &opaqueData, QStringLiteral("virtual void FrontendConnection::sendSMAPIRenewToken(quint64)"),
            commandTimeout, nullptr, signal, QByteArray()))
        return;
    CommandStream frame(kSMAPIRenewToken, 0);
    frame << opaqueData;
    writeWatchedFrame(opaqueData, frame, signal, QByteArray());
}

void FrontendConnection::sendDeleteMessages(quint64 opaqueData, const QList<DeletedMessage> &messages,
                                            bool deleteEverywhere)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendDeleteMessages"
                                  << "count:" << messages.size() << "deleteEverywhere:" << deleteEverywhere;
    const auto signal = &FrontendConnectionInterface::callbackDeleteMessagesResult;
    if (!startDefaultLongCommandWatchDog(&opaqueData,
                                         QStringLiteral("virtual void FrontendConnection::sendDeleteMessages("
                                                        "quint64, const QList<DeletedMessage> &, bool)"),
                                         commandTimeout, nullptr, signal))
        return;
    CommandStream frame(kDeleteMessages, 0);
    frame << opaqueData << deleteEverywhere << quint32(messages.size());
    for (const DeletedMessage &message : messages)
        frame << message;
    writeWatchedFrame(opaqueData, frame, signal);
}

void FrontendConnection::processUpdateChatLastReadPtrResult(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << "processUpdateChatLastReadPtrResult";
    const AnswerHead head = readAnswerHead(payload);
    stopLongCommandWatchDog(head.opaque);
    emit callbackUpdateChatLastReadPtrResult(head.opaque, head.result);
}

void FrontendConnection::processGetChatUnreadMessageCountResult(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << "processGetChatUnreadMessageCountResult";
    const AnswerHead head = readAnswerHead(payload);
    stopLongCommandWatchDog(head.opaque);
    qint64 count = 0;
    payload >> count;
    emit callbackGetChatUnreadMessageCountResult(head.opaque, head.result, count);
}

void FrontendConnection::processGetChatsWithUnreadServiceMessageForDeviceResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    // The request rode in the login frame without a watchdog, so a watchdog that waits for the
    // same id belongs to another request and stays.
    QList<qint64> chatIds;
    FrameStream::readList(payload, chatIds, kChatIdBytes);
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " processGetChatsWithUnreadServiceMessageForDeviceResult result: 0x" << Qt::hex
        << head.result << Qt::dec << " chats: " << chatIds;
    emit callbackGetChatsWithUnreadServiceMessageForDeviceResult(head.opaque, head.result, chatIds);
}

void FrontendConnection::processSetChatsLastReadServiceMessageForDeviceResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " processSetChatsLastReadServiceMessageForDeviceResult result: 0x" << Qt::hex << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbacketSetChatsLastReadServiceMessageForDevice(head.opaque, head.result);
}

void FrontendConnection::processMoveChatDeviceHorizonsResilt(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " processMoveChatDeviceHorizonsResilt 0x" << Qt::hex << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackMoveChatDeviceHorizonsResult(head.opaque, head.result);
}

void FrontendConnection::processSendNonSecretChatMessageResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processSendNonSecretChatMessageResult"
                                  << "opaque:" << head.opaque << "result:" << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackSendNonSecretChatMessageResult(head.opaque, head.result);
}

void FrontendConnection::processGetPreviewForUrlResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    // The preview has no length field: it is whatever follows the result.
    const QByteArray preview = payload.status() == QDataStream::Ok ? payload.device()->readAll() : QByteArray();
    stopLongCommandWatchDog(head.opaque);
    emit callbackGetPreviewForUrlResult(head.opaque, head.result, preview);
}

void FrontendConnection::processSMAPIRenewTokenResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    QByteArray token;
    FrameStream::readBytes(payload, token);
    stopLongCommandWatchDog(head.opaque);
    emit callbackSMAPIRenewTokenResult(head.opaque, head.result, token);
}

void FrontendConnection::processDeleteMessagesResult(quint16, QDataStream &payload)
{
    processResultAnswer(payload, nullptr, &FrontendConnectionInterface::callbackDeleteMessagesResult);
}
