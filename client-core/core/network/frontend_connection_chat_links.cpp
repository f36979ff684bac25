#include "core/network/answer_fields.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kWhichUrl = 0x0B53;
constexpr quint16 kGetChatInfoByChatUrl = 0x0B57;
constexpr quint16 kGetShortUrlToChat = 0x0B2C;
constexpr quint16 kJoinToChat = 0x0B2A;
constexpr quint16 kNewSingleChat = 0x0B2E;
constexpr quint16 kDeleteGroupChat = 0x0C0A;
// In the 0x08 range, apart from the rest of its family.
constexpr quint16 kDeleteChatForAll = 0x0861;

QString chatLinksWatchDogName(const char *signature)
{
    return QStringLiteral("virtual void FrontendConnection::") + QLatin1String(signature);
}

} // namespace

void FrontendConnection::sendWhichUrl(quint64 opaqueData, const QByteArray &url, const QByteArray &normalizedUrl)
{
    // A fixed, short wait: the caller holds a link's display for the answer.
    sendWatchedRequest(
        opaqueData, kWhichUrl, chatLinksWatchDogName("sendWhichUrl(quint64, const QByteArray &, const QByteArray &)"),
        IVTimeout, nullptr, &FrontendConnectionInterface::callbackWhichUrlResult,
        [&](QDataStream &frame) { frame << url << normalizedUrl; }, int(0), QByteArray());
}

void FrontendConnection::sendGetChatInfoByChatUrl(quint64 opaqueData, const QByteArray &url)
{
    sendWatchedRequest(
        opaqueData, kGetChatInfoByChatUrl,
        chatLinksWatchDogName("sendGetChatInfoByChatUrl(quint64, const QByteArray &)"), MiniBubbleTimeout, nullptr,
        &FrontendConnectionInterface::callbackGetChatInfoByChatUrlResult, [&](QDataStream &frame) { frame << url; },
        QByteArray(), QByteArray(), QByteArray());
}

void FrontendConnection::sendGetShortUrlToChat(quint64 opaqueData, qint64 chatId)
{
    sendWatchedRequest(
        opaqueData, kGetShortUrlToChat, chatLinksWatchDogName("sendGetShortUrlToChat(quint64, qint64)"), commandTimeout,
        nullptr, &FrontendConnectionInterface::callbackGetShortUrlToChatResult,
        [&](QDataStream &frame) { frame << chatId; }, qlonglong(0), QByteArray());
}

void FrontendConnection::sendJoinToChat(quint64 opaqueData, qint64 chatId, qint64 key, const QByteArray &referrer,
                                        bool temporary)
{
    sendWatchedRequest(opaqueData, kJoinToChat,
                       chatLinksWatchDogName("sendJoinToChat(quint64, qint64, qint64, const QByteArray &, bool)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackJoinToChatResult,
                       [&](QDataStream &frame) { frame << chatId << key << referrer << temporary; });
}

void FrontendConnection::sendNewSingleChat(quint64 opaqueData, const QByteArray &otherLoginHash,
                                           qint64 chatPropertiesBits)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendNewSingleChat" << opaqueData << otherLoginHash.toHex()
                                  << "chatProperties: (hex)" << Qt::hex << chatPropertiesBits;
    sendWatchedRequest(
        opaqueData, kNewSingleChat, chatLinksWatchDogName("sendNewSingleChat(quint64, const QByteArray &, qint64)"),
        commandTimeout, nullptr, &FrontendConnectionInterface::callbackNewSingleChatResult,
        [&](QDataStream &frame) { frame << otherLoginHash << chatPropertiesBits; }, qlonglong(0), qlonglong(0),
        QByteArray());
}

void FrontendConnection::sendDeleteGroupChat(quint64 opaqueData, qint64 groupId)
{
    sendWatchedRequest(opaqueData, kDeleteGroupChat, chatLinksWatchDogName("sendDeleteGroupChat(quint64, qint64)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackDeleteGroupChatResult,
                       [&](QDataStream &frame) { frame << groupId; });
}

void FrontendConnection::sendDeleteChatForAll(quint64 opaqueData, qint64 groupId)
{
    sendWatchedRequest(opaqueData, kDeleteChatForAll, chatLinksWatchDogName("sendDeleteChatForAll(quint64, qint64)"),
                       commandTimeout, nullptr, &FrontendConnectionInterface::callbackDeleteChatForAllResult,
                       [&](QDataStream &frame) { frame << groupId; });
}

void FrontendConnection::processWhichUrlResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint32 type = 0;
    QByteArray url;
    AnswerFields(payload) >> type >> url;
    stopLongCommandWatchDog(head.opaque);
    emit callbackWhichUrlResult(head.opaque, head.result, type, url);
}

void FrontendConnection::processGetChatInfoByChatUrlResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint64 skippedBefore = 0;
    QByteArray url;
    QByteArray title;
    QByteArray avatar;
    qint64 skippedAfter = 0;
    QDateTime skippedDate;
    AnswerFields(payload) >> skippedBefore >> url >> title >> avatar >> skippedAfter >> skippedDate;
    stopLongCommandWatchDog(head.opaque);
    emit callbackGetChatInfoByChatUrlResult(head.opaque, head.result, url, title, avatar);
}

void FrontendConnection::processGetShortUrlToChat(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint64 chatServerId = 0;
    QByteArray url;
    AnswerFields(payload) >> chatServerId >> url;
    stopLongCommandWatchDog(head.opaque);
    emit callbackGetShortUrlToChatResult(head.opaque, head.result, chatServerId, url);
}

void FrontendConnection::processJoinToChat(quint16, QDataStream &payload)
{
    processResultAnswer(payload, nullptr, &FrontendConnectionInterface::callbackJoinToChatResult);
}

void FrontendConnection::processCreateOrJoinNewSingleChat(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint64 chatId = 0;
    qint64 messageHorizon = 0;
    QByteArray serviceMessageHorizon;
    AnswerFields(payload) >> chatId >> messageHorizon >> serviceMessageHorizon;
    qCDebug(lcFrontendConnection) << objectName() << "processCreateOrJoinNewSingleChat" << head.opaque << head.result
                                  << chatId;
    stopLongCommandWatchDog(head.opaque);
    emit callbackNewSingleChatResult(head.opaque, head.result, chatId, messageHorizon, serviceMessageHorizon);
}

void FrontendConnection::processDeleteGroupChatResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processDeleteGroupChatResult" << head.result << head.opaque;
    stopLongCommandWatchDog(head.opaque);
    emit callbackDeleteGroupChatResult(head.opaque, head.result);
}

void FrontendConnection::processDeleteChatForAllResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processDeleteChatForAllResult"
                                  << "opaque:" << head.opaque << "result:" << Qt::hex << head.result;
    stopLongCommandWatchDog(head.opaque);
    emit callbackDeleteChatForAllResult(head.opaque, head.result);
}

void FrontendConnection::processNewChatUrl(quint16, QDataStream &payload)
{
    qint64 chatId = 0;
    QByteArray url;
    AnswerFields(payload) >> chatId >> url;
    qCDebug(lcFrontendConnection) << objectName() << "processNewChatUrl chatId, url:" << chatId << url;
}
