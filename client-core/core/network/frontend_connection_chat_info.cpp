#include "core/network/answer_fields.h"
#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kCheckAndGetChatInfoIfChanged = 0x0B33;
constexpr quint16 kGetChatInfoByChatId = 0x0B2B;
constexpr quint16 kGetLinkedChatInfoByUrl = 0x0B2D;
constexpr quint16 kGetChatCommentsInfoByUrl = 0x0B2F;
constexpr quint16 kGetChatMembersInfoV2 = 0x0A20;

QString watchDogName(const char *signature)
{
    return QStringLiteral("virtual void FrontendConnection::") + QLatin1String(signature);
}

// A joined body is read with the frames' own encoding.
void useFrameEncoding(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
}

// The answers of both chat information reads: result, group id, then the chat information block.
struct ChatInfoAnswer
{
    quint64 opaque = 0;
    qint64 result = 0;
    qint64 groupId = 0;
    ChatInfoParams params;
};

ChatInfoAnswer readChatInfoAnswer(QDataStream &payload)
{
    ChatInfoAnswer answer;
    AnswerFields(payload) >> answer.opaque >> answer.result >> answer.groupId;
    if (payload.status() == QDataStream::Ok)
        readChatInfoBlock(payload, answer.params);
    return answer;
}

} // namespace

void FrontendConnection::sendCheckAndGetChatInfoIfChanged(quint64 opaqueData, qint64 groupId,
                                                          quint64 knownHashOfMembers, quint64 knownHashOfSmallAvatar,
                                                          quint64 knownHashOfChatName)
{
    qCDebug(lcFrontendConnection) << objectName() << "FrontendConnection::sendCheckAndGetChatInfoIfChanged"
                                  << "opaque:" << opaqueData << "groupId:" << groupId << "hashes:" << knownHashOfMembers
                                  << knownHashOfSmallAvatar << knownHashOfChatName;
    sendWatchedRequest(
        opaqueData, kCheckAndGetChatInfoIfChanged,
        watchDogName("sendCheckAndGetChatInfoIfChanged(quint64, qint64, quint64, quint64, quint64)"), commandTimeout,
        nullptr, &FrontendConnectionInterface::callbackCheckAndGetChatInfoIfChangedResult,
        [&](QDataStream &frame) {
            frame << groupId << knownHashOfMembers << knownHashOfSmallAvatar << knownHashOfChatName;
        },
        uchar(0), CheckAndGetChatInfoIfChangedResultParams());
}

void FrontendConnection::sendGetChatInfoByChatId(quint64 opaqueData, qint64 groupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetChatInfoByChatId" << opaqueData << groupId;
    sendWatchedRequest(
        opaqueData, kGetChatInfoByChatId, watchDogName("sendGetChatInfoByChatId(quint64, qint64)"), commandTimeout,
        nullptr, &FrontendConnectionInterface::callbackGetChatInfoByChatIdResult,
        [&](QDataStream &frame) { frame << groupId; }, qlonglong(0), ChatInfoParams());
}

void FrontendConnection::sendGetLinkedChatInfoByUrl(quint64 opaqueData, const QByteArray &url)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetLinkedChatInfoByUrl" << opaqueData << url;
    sendWatchedRequest(
        opaqueData, kGetLinkedChatInfoByUrl, watchDogName("sendGetLinkedChatInfoByUrl(quint64, const QByteArray &)"),
        commandTimeout, nullptr, &FrontendConnectionInterface::callbackGetLinkedChatInfoByUrlResult,
        [&](QDataStream &frame) { frame << url; }, qlonglong(0), ChatInfoParams());
}

void FrontendConnection::sendGetChatCommentsInfoByUrl(quint64 opaqueData, const QByteArray &url)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetChatCommentsInfoByUrl" << opaqueData << url;
    sendWatchedRequest(
        opaqueData, kGetChatCommentsInfoByUrl,
        watchDogName("sendGetChatCommentsInfoByUrl(quint64, const QByteArray &)"), getChatInfoTimeout,
        &FrontendConnection::doGetChatCommentsInfoResult,
        &FrontendConnectionInterface::callbackGetChatCommentsInfoResult, [&](QDataStream &frame) { frame << url; },
        qlonglong(0), ChatCommentsInfoParams());
}

void FrontendConnection::sendGetChatMembersInfoV2(quint64 opaqueData, qint64 chatId, quint64 knownCertificatesHash)
{
    sendWatchedRequest(
        opaqueData, kGetChatMembersInfoV2, watchDogName("sendGetChatMembersInfoV2(quint64, qint64, quint64)"),
        getChatInfoTimeout, &FrontendConnection::doGetChatMembersInfoV2,
        &FrontendConnectionInterface::callbackGetChatMembersInfoV2Result,
        [&](QDataStream &frame) { frame << chatId << knownCertificatesHash; }, QList<QByteArray>(), false);
}

void FrontendConnection::processCheckAndGetChatInfoIfChangedResult(quint16, QDataStream &payload)
{
    const AnswerHead head = readAnswerHead(payload);
    qint8 presence = 0;
    AnswerFields(payload) >> presence;
    CheckAndGetChatInfoIfChangedResultParams params;
    qint32 memberCount = 0;
    if (payload.status() == QDataStream::Ok)
        readChangedChatInfo(payload, quint8(presence), params, &memberCount);
    qCDebug(lcFrontendConnection) << objectName() << "processCheckAndGetChatInfoIfChangedResult" << head.opaque
                                  << Qt::hex << head.result << "chatName:" << params.chatName
                                  << "image:" << params.avatar.size() << "memberCount:" << memberCount;
    emit callbackCheckAndGetChatInfoIfChangedResult(head.opaque, head.result, uchar(presence), params);
    stopLongCommandWatchDog(head.opaque);
}

void FrontendConnection::processGetChatInfoByChatIdResult(quint16, QDataStream &payload)
{
    const ChatInfoAnswer answer = readChatInfoAnswer(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processGetChatInfoByChatIdResult" << answer.opaque
                                  << answer.groupId << answer.result << "chatName:" << answer.params.chatName
                                  << "image:" << answer.params.avatar.size()
                                  << "contactsCount:" << answer.params.members.size() << "properties" << Qt::hex
                                  << answer.params.properties << "parentUrl" << answer.params.parentUrl << "referrer"
                                  << answer.params.referrer;
    stopLongCommandWatchDog(answer.opaque);
    emit callbackGetChatInfoByChatIdResult(answer.opaque, answer.result, answer.groupId, answer.params);
}

void FrontendConnection::processGetLinkedChatInfoByUrlResult(quint16, QDataStream &payload)
{
    const ChatInfoAnswer answer = readChatInfoAnswer(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processGetLinkedChatInfoByUrlResult" << answer.opaque
                                  << answer.groupId << answer.result << "chatName:" << answer.params.chatName
                                  << "image:" << answer.params.avatar.size()
                                  << "contactsCount:" << answer.params.members.size() << "properties" << Qt::hex
                                  << answer.params.properties << "parentUrl" << answer.params.parentUrl << "referrer"
                                  << answer.params.referrer;
    stopLongCommandWatchDog(answer.opaque);
    emit callbackGetLinkedChatInfoByUrlResult(answer.opaque, answer.result, answer.groupId, answer.params);
}

void FrontendConnection::doGetChatCommentsInfoResult(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    useFrameEncoding(stream);
    qint64 result = 0;
    qint64 groupId = 0;
    ChatCommentsInfoParams params;
    AnswerFields(stream) >> result >> groupId >> params.commentsCount;
    if (stream.status() == QDataStream::Ok)
        readByteArrayPairs(stream, params.lastCommentsVCards);
    qCDebug(lcFrontendConnection).nospace()
        << objectName() << " doGetChatCommentsInfoResult " << opaque << " 0x" << Qt::hex << result << Qt::dec << " "
        << groupId << " " << params.commentsCount << " " << params.lastCommentsVCards.size();
    emit callbackGetChatCommentsInfoResult(opaque, result, groupId, params);
}

void FrontendConnection::doGetChatMembersInfoV2(quint64 opaque, const QByteArray &body)
{
    QDataStream stream(body);
    useFrameEncoding(stream);
    qint64 result = 0;
    bool certsMatch = false;
    QList<QByteArray> certs;
    AnswerFields(stream) >> result >> certsMatch >> certs;
    qCDebug(lcFrontendConnection).nospace() << objectName() << " doGetChatMembersInfoV2 " << opaque << " 0x" << Qt::hex
                                            << result << Qt::dec << " certificates count: " << certs.size();
    emit callbackGetChatMembersInfoV2Result(opaque, result, certs, certsMatch);
}
