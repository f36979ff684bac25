#include "cached_group_requests.h"
#include "group_chat_result_mapping.h"
#include "group_chat_server_api.h"

using namespace GroupChatResultCodes;
using Tags = LocalCachedRequestsStorageInterface::CachedRequestTags;

// Each request below is a cached row first: the row id is the command's request id, and the row
// goes out again at every sign-in until its answer allows its removal.

void GroupChatServerAPI::requestAcceptGroupChatInvite(qint64 serverGroupId, qint64)
{
    const qint64 rowId = localCachedRequestsStorage_->addNewRequest(Tags::AcceptGroupChatInvite,
                                                                    CachedGroupRequests::groupIdText(serverGroupId));
    sendAcceptInvite(rowId, serverGroupId);
}

void GroupChatServerAPI::sendAcceptInvite(qint64 rowId, qint64 serverGroupId)
{
    invokeOnConnection(&FrontendConnectionInterface::sendAcceptGroupChatInvite, static_cast<quint64>(rowId),
                       serverGroupId);
}

void GroupChatServerAPI::onCallbackAcceptGroupChatInviteResult(qulonglong opaqueData, qlonglong resultCode, qlonglong)
{
    finishRetainedWhileUnanswered(opaqueData, resultCode);
}

void GroupChatServerAPI::requestSetGroupChatMute(qint64 serverGroupId, qint64, bool mute)
{
    const qint64 rowId = localCachedRequestsStorage_->addNewRequest(Tags::SetGroupChatMute,
                                                                    CachedGroupRequests::muteRow(serverGroupId, mute));
    qCDebug(lcGroupChatServerApi) << objectName() << "requestSetGroupChatMute"
                                  << "Caching req for Mute & queue it to server " << rowId << serverGroupId << mute;
    sendMute(rowId, serverGroupId, mute);
}

void GroupChatServerAPI::sendMute(qint64 rowId, qint64 serverGroupId, bool mute)
{
    invokeOnConnection(&FrontendConnectionInterface::sendSetGroupChatMute, static_cast<quint64>(rowId), serverGroupId,
                       mute);
}

void GroupChatServerAPI::onCallbackSetGroupChatMuteResult(qulonglong opaqueData, qlonglong resultCode)
{
    if (!isConnectionOwnCode(static_cast<quint64>(resultCode)))
        qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackSetGroupChatMuteResult" << opaqueData << resultCode;
    finishRetainedWhileUnanswered(opaqueData, resultCode);
}

void GroupChatServerAPI::finishRetainedWhileUnanswered(qulonglong opaqueData, qlonglong resultCode)
{
    // A refusal by the server is final too: sending it again would be refused again.
    if (isConnectionOwnCode(static_cast<quint64>(resultCode)))
        return;
    localCachedRequestsStorage_->removeRequestById(static_cast<qint64>(opaqueData));
}

void GroupChatServerAPI::sendChatScreenshotTaken(const ChatScreenShotInfo &info)
{
    const qint64 rowId = localCachedRequestsStorage_->addNewRequest(Tags::ChatScreenshotTaken,
                                                                    CachedGroupRequests::screenshotRow(info));
    sendScreenshotNotice(rowId, info);
}

void GroupChatServerAPI::sendScreenshotNotice(qint64 rowId, const ChatScreenShotInfo &info)
{
    pendingScreenshotNotices_.insert(rowId, info);
    postToConnection("sendScreenshotTaken", [rowId, info](auto &connection) {
        connection.sendScreenshotTaken(static_cast<quint64>(rowId), info.serverGroupId, info.user);
    });
}

void GroupChatServerAPI::onCallbackScreenshotTakenResult(qulonglong opaqueData, qulonglong resultCode)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackScreenshotTakenResult" << opaqueData << resultCode;
    const auto found = pendingScreenshotNotices_.find(static_cast<qint64>(opaqueData));
    if (found == pendingScreenshotNotices_.end()) {
        qCCritical(lcGroupChatServerApi) << objectName() << "onCallbackScreenshotTakenResult"
                                         << "invalid opaqueData rcvd: " << opaqueData << " result: " << resultCode;
        return;
    }
    const ChatScreenShotInfo info = found.value();
    pendingScreenshotNotices_.erase(found);
    const CoreApi::ChatScreenshonTakenResult result = screenshotResult(resultCode);
    if (result == CoreApi::ChatScreenshonTakenResult::Ok)
        localCachedRequestsStorage_->removeRequestById(static_cast<qint64>(opaqueData));
    emit callbackChatScreenshotTakenResult(info.localChatId, result);
}

void GroupChatServerAPI::requestDeleteChat(qint64 serverGroupId, qint64 localChatId)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "requestDeleteChat"
                                  << "serverGroupId:" << serverGroupId << "localChatId:" << localChatId;
    storeAndSendDeletion(Tags::DeleteChat, serverGroupId, localChatId);
}

void GroupChatServerAPI::requestDeleteChatForAll(qint64 serverGroupId, qint64 localChatId)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "requestDeleteChatForAll"
                                  << "serverGroupId:" << serverGroupId << "localChatId:" << localChatId;
    storeAndSendDeletion(Tags::DeleteChatForAll, serverGroupId, localChatId);
}

void GroupChatServerAPI::storeAndSendDeletion(Tags tag, qint64 serverGroupId, qint64 localChatId)
{
    const qint64 rowId
        = localCachedRequestsStorage_->addNewRequest(tag, CachedGroupRequests::deletionRow(serverGroupId, localChatId));
    pendingChatDeletions_.insert(static_cast<quint64>(rowId), localChatId);
    sendDeletion(tag, rowId, serverGroupId);
}

void GroupChatServerAPI::sendDeletion(Tags tag, qint64 rowId, qint64 serverGroupId)
{
    const auto opaque = static_cast<quint64>(rowId);
    if (tag == Tags::DeleteChatForAll)
        postToConnection("sendDeleteChatForAll", [opaque, serverGroupId](auto &connection) {
            connection.sendDeleteChatForAll(opaque, serverGroupId);
        });
    else
        postToConnection("sendDeleteGroupChat", [opaque, serverGroupId](auto &connection) {
            connection.sendDeleteGroupChat(opaque, serverGroupId);
        });
}

void GroupChatServerAPI::onCallbackDeleteChatResult(qlonglong opaque, qulonglong result)
{
    finishDeletion(opaque, result, false);
}

void GroupChatServerAPI::onCallbackDeleteChatForAllResult(qlonglong opaque, qulonglong result)
{
    finishDeletion(opaque, result, true);
}

void GroupChatServerAPI::finishDeletion(qlonglong opaque, qulonglong result, bool forAll)
{
    qCDebug(lcGroupChatServerApi) << objectName()
                                  << (forAll ? "onCallbackDeleteChatForAllResult" : "onCallbackDeleteChatResult")
                                  << "opaque:" << opaque << "result:" << Qt::hex << result;
    auto report = [this, forAll](qlonglong localChatId, CoreApi::DeleteChatResult deleteResult) {
        if (forAll)
            emit callbackDeleteChatForAllResult(localChatId, deleteResult);
        else
            emit callbackDeleteChatResult(localChatId, deleteResult);
    };
    if (result != 0) {
        report(0, CoreApi::DeleteChatResult::UnknownError);
        return;
    }
    localCachedRequestsStorage_->removeRequestById(opaque);
    report(pendingChatDeletions_.take(static_cast<quint64>(opaque)), CoreApi::DeleteChatResult::Ok);
}

QList<GroupChatServerAPI::RowAndGroup> GroupChatServerAPI::loadAcceptGroupChatInviteQueueFromCache()
{
    QList<RowAndGroup> queue;
    for (const CachedRequest &row : loadRowsOfTag(Tags::AcceptGroupChatInvite))
        queue.append({row.id, CachedGroupRequests::groupIdFromText(row.request)});
    return queue;
}

QList<CachedRequest> GroupChatServerAPI::loadSetGroupChatMuteQueueFromCache()
{
    return loadRowsOfTag(Tags::SetGroupChatMute);
}

void GroupChatServerAPI::sendScheduledAcceptGroupChatInviteRequests()
{
    for (const auto &[rowId, groupId] : loadAcceptGroupChatInviteQueueFromCache())
        sendAcceptInvite(rowId, groupId);
}

void GroupChatServerAPI::sendScheduledSetGroupChatMuteRequests()
{
    // In row order, so the user's last choice reaches the server last.
    for (const CachedRequest &row : loadSetGroupChatMuteQueueFromCache()) {
        const auto mute = CachedGroupRequests::readMuteRow(row.request);
        qCDebug(lcGroupChatServerApi)
            << objectName() << "GroupChatAPI::onCallbackLoginOK. extracted cached req for Mute & queue it to server "
            << row.id << mute.serverGroupId << mute.mute;
        sendMute(row.id, mute.serverGroupId, mute.mute);
    }
}

void GroupChatServerAPI::sendScheduledScreenshotNotices()
{
    for (const CachedRequest &row : loadRowsOfTag(Tags::ChatScreenshotTaken))
        sendScreenshotNotice(row.id, CachedGroupRequests::readScreenshotRow(row.request));
}

void GroupChatServerAPI::sendScheduledDeleteGroupChatRequests()
{
    for (const CachedRequest &row : loadRowsOfTag(Tags::DeleteChat))
        sendDeletion(Tags::DeleteChat, row.id, CachedGroupRequests::readDeletionRow(row.request).serverGroupId);
}

void GroupChatServerAPI::sendScheduledDeleteChatForAllRequests()
{
    for (const CachedRequest &row : loadRowsOfTag(Tags::DeleteChatForAll))
        sendDeletion(Tags::DeleteChatForAll, row.id, CachedGroupRequests::readDeletionRow(row.request).serverGroupId);
}
