#include "group_chat_result_mapping.h"
#include "group_chat_server_api.h"

using namespace GroupChatResultCodes;

namespace {

// Up to the first zero byte, as the server pads some links; a null link stays null.
QString linkText(const QByteArray &bytes)
{
    if (bytes.isNull())
        return QString();
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

} // namespace

void GroupChatServerAPI::requestCreateOrJoinNewSingleChat(qlonglong localChatId, const QByteArray &otherLoginHash,
                                                          qlonglong chatPropertiesBits)
{
    postToConnection("sendNewSingleChat", [localChatId, otherLoginHash, chatPropertiesBits](auto &connection) {
        connection.sendNewSingleChat(static_cast<quint64>(localChatId), otherLoginHash, chatPropertiesBits);
    });
}

void GroupChatServerAPI::onCallbackNewSingleChatResult(qulonglong opaqueData, qulonglong resultCode, qlonglong chatId,
                                                       qlonglong messageHorizon,
                                                       const QByteArray &serviceMessageHorizon)
{
    emit callbackNewSingleChatResult(static_cast<qlonglong>(opaqueData), chatId, singleChatResult(resultCode),
                                     messageHorizon, serviceMessageHorizon);
}

void GroupChatServerAPI::requestCreateGroupChatV4(
    quint64 localChatId, const QString &groupChatName, const QByteArray &groupChatBigAvatar,
    const QByteArray &groupChatSmallAvatar,
    const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription, qlonglong chatPropertiesBits,
    const QString &creatorDescription)
{
    invokeOnConnection(&FrontendConnectionInterface::sendNewGroupChatV4, localChatId, groupChatName.toUtf8(),
                       groupChatBigAvatar, groupChatSmallAvatar, groupChatMembersHashAndDescription, chatPropertiesBits,
                       creatorDescription.toUtf8());
}

void GroupChatServerAPI::onCallbackCreateGroupChatV3Result(qulonglong opaqueData, qulonglong resultCode,
                                                           qlonglong groupId)
{
    emit callbackCreateGroupChatV3Result(static_cast<qlonglong>(opaqueData), groupId, groupCreationResult(resultCode));
}

void GroupChatServerAPI::requestCreateOrJoinNewGroupChat(quint64 opaqueData, const QString &parentUrl,
                                                         const QString &referrer, qlonglong chatPropertiesBits,
                                                         bool temporary)
{
    CreateOrJoinNewGroupChatData data;
    data.parentUrl = parentUrl.toUtf8();
    data.referrer = referrer.toUtf8();
    data.chatPropertiesBits = chatPropertiesBits;
    data.temporary = temporary;
    postToConnection("sendCreateOrJoinNewGroupChat", [opaqueData, data](auto &connection) {
        connection.sendCreateOrJoinNewGroupChat(opaqueData, data);
    });
}

void GroupChatServerAPI::onCallbackGetOrCreateChatByUrlResult(qulonglong opaqueData, qulonglong result,
                                                              qlonglong groupId)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetOrCreateChatByUrlResult"
                                  << "result:" << result;
    emit callbackCreateOrJoinNewGroupChatResult(opaqueData, createOrJoinResult(result), groupId);
}

void GroupChatServerAPI::requestGetLinkedChatInfoByUrl(const QString &url, quint64 opaqueData)
{
    postToConnection("sendGetLinkedChatInfoByUrl", [opaqueData, url = url.toUtf8()](auto &connection) {
        connection.sendGetLinkedChatInfoByUrl(opaqueData, url);
    });
}

void GroupChatServerAPI::onCallbackGetLinkedChatInfoByUrlResult(qulonglong opaqueData, qulonglong resultCode,
                                                                qlonglong groupId, const ChatInfoParams &params)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetLinkedChatInfoByUrlResult"
                                  << "resultCode:" << Qt::hex << resultCode << Qt::dec << "opaque:" << opaqueData
                                  << "chatId:" << groupId;
    emit callbackGetLinkedChatInfoByUrlResult(linkedChatResult(resultCode), groupId, params);
}

void GroupChatServerAPI::requestGetChatCommentsInfoByUrl(const QString &url, quint64 opaqueData)
{
    postToConnection("sendGetChatCommentsInfoByUrl", [opaqueData, url = url.toUtf8()](auto &connection) {
        connection.sendGetChatCommentsInfoByUrl(opaqueData, url);
    });
}

void GroupChatServerAPI::onCallbackGetChatCommentsInfoResult(qulonglong opaqueData, qulonglong resultCode,
                                                             qlonglong groupId, const ChatCommentsInfoParams &params)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetChatCommentsInfoResult"
                                  << "resultCode:" << Qt::hex << resultCode << Qt::dec << "opaque:" << opaqueData
                                  << "chatId:" << groupId << "nComents:" << params.commentsCount
                                  << "lastCommentsVCards.count" << params.lastCommentsVCards.size();
    emit callbackGetChatCommentsInfoByUrlResult(commentsChatResult(resultCode), opaqueData, groupId, params);
}

void GroupChatServerAPI::requestJoinUrl(quint64 opaqueData, qlonglong chatId)
{
    postToConnection("sendGetShortUrlToChat",
                     [opaqueData, chatId](auto &connection) { connection.sendGetShortUrlToChat(opaqueData, chatId); });
}

void GroupChatServerAPI::onCallbackJoinUrlResult(qulonglong, qulonglong result, qlonglong chatServerId,
                                                 const QByteArray &url)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackJoinUrlResult" << Qt::hex << result;
    const JoinUrlResult mapped = joinUrlResult(result);
    emit callbackJoinUrlResult(chatServerId, mapped, mapped == JoinUrlResult::Ok ? linkText(url) : QString());
}

void GroupChatServerAPI::requestJoinToChat(quint64 opaqueData, qlonglong chatId, qlonglong key, const QString &referrer,
                                           bool temporary)
{
    postToConnection("sendJoinToChat",
                     [opaqueData, chatId, key, referrer = referrer.toUtf8(), temporary](auto &connection) {
                         connection.sendJoinToChat(opaqueData, chatId, key, referrer, temporary);
                     });
}

void GroupChatServerAPI::onCallbackJoinToChatResult(qulonglong opaqueData, qulonglong result)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackJoinToChatResult" << result;
    emit callbackJoinToChatResult(opaqueData, joinToChatResult(result));
}

void GroupChatServerAPI::requestWhichUrl(quint64 opaqueData, const QByteArray &url)
{
    postToConnection("sendWhichUrl",
                     [opaqueData, url](auto &connection) { connection.sendWhichUrl(opaqueData, url, QByteArray()); });
}

void GroupChatServerAPI::onCallbackWhichUrlResult(qulonglong opaqueData, qulonglong result, int type,
                                                  const QByteArray &internalUrl)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackWhichUrlResult"
                                  << "result:" << Qt::hex << result << Qt::dec << internalUrl;
    const WhichUrlResult mapped = whichUrlResult(result);
    CoreApi::IVUrlInfo info;
    if (mapped == WhichUrlResult::Ok) {
        info.originalUrl = QStringLiteral("");
        info.url = linkText(internalUrl);
        info.type = type;
    }
    emit callbackWhichUrlResult(opaqueData, mapped, info);
}

void GroupChatServerAPI::requestGetModifiedChatsInfoV3(const QDateTime &time)
{
    const quint64 opaque = getUniqueOpaque();
    postToConnection("getModifiedChatsInfoV4",
                     [opaque, time](auto &connection) { connection.getModifiedChatsInfoV4(opaque, time); });
}
