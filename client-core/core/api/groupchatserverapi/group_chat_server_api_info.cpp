#include "cached_group_requests.h"
#include "group_chat_result_mapping.h"
#include "group_chat_server_api.h"

#include "core/network/connection_helper.h"

#include <QSet>

using namespace GroupChatResultCodes;
using Tags = LocalCachedRequestsStorageInterface::CachedRequestTags;

void GroupChatServerAPI::requestGetGroupChatInfoV4(qlonglong serverGroupId, qlonglong opaqueData)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "requestGetGroupChatInfoV4" << serverGroupId
                                  << "opaque:" << opaqueData;
    const auto opaque = static_cast<quint64>(opaqueData);
    // A second command under the same id would be refused by the connection and its refusal would
    // look like the answer of the first.
    if (groupInfoRequestsInFlight_.contains(opaque))
        return;
    invokeOnConnection(&FrontendConnectionInterface::sendGetGroupChatV4, opaque, serverGroupId);
    groupInfoRequestsInFlight_.insert(opaque, {opaqueData, serverGroupId});
}

void GroupChatServerAPI::onCallbackGetGroupChatV4Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                                        const GetGroupChatResultParamsV4 &params)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetGroupChatV4Result"
                                  << "resultCode:" << Qt::hex << resultCode << Qt::dec << "opaque:" << opaqueData;
    if (resultCode == ClientResultCode::kOpaqueAlreadyWaiting)
        return; // the first command's answer completes the request
    if (isConnectionFailure(resultCode)) {
        // The row stays; clearing the in-flight mark lets the next scheduling or sign-in of this
        // run fetch the group again instead of skipping it for good.
        groupInfoRequestsInFlight_.remove(opaqueData);
        if (resultCode == ClientResultCode::kTimedOut)
            emit callbackGroupsScheduled();
        return;
    }
    const GroupChatInfoResult result = groupChatInfoResult(resultCode);
    const bool cached = localCachedRequestsStorage_->isRequestExist(static_cast<qint64>(opaqueData));
    groupInfoRequestsInFlight_.remove(opaqueData);
    qlonglong cachedId = 0;
    if (cached) {
        qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetGroupChatV4Result"
                                      << "request:" << true << "opaque:" << opaqueData;
        cachedId = static_cast<qlonglong>(opaqueData);
    }
    // The caller stores the group before it is asked for the next one.
    emit callbackGetGroupChatInfoV4Result(result, cachedId, groupId, params);
    emit callbackGroupsScheduled();
}

void GroupChatServerAPI::requestCheckAndGetChatInfoIfChanged(quint64 opaqueData, qlonglong groupId,
                                                             quint64 knownHashOfMembers, quint64 knownHashOfSmallAvatar,
                                                             quint64 knownHashOfChatName)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "requestCheckAndGetChatInfoIfChanged" << groupId
                                  << "opaque:" << opaqueData;
    invokeOnConnection(&FrontendConnectionInterface::sendCheckAndGetChatInfoIfChanged, opaqueData, groupId,
                       knownHashOfMembers, knownHashOfSmallAvatar, knownHashOfChatName);
}

void GroupChatServerAPI::onCallbackCheckAndGetChatInfoIfChangedResult(
    qulonglong opaqueData, qulonglong resultCode, uchar fieldsPresence,
    const CheckAndGetChatInfoIfChangedResultParams &params)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackCheckAndGetChatInfoIfChangedResult"
                                  << "resultCode:" << Qt::hex << resultCode << Qt::dec << "opaque:" << opaqueData;
    if (resultCode == ClientResultCode::kTimedOut) {
        emit callbackGroupsScheduled();
        return;
    }
    if (resultCode == ClientResultCode::kOpaqueAlreadyWaiting || isConnectionFailure(resultCode))
        return;
    emit callbackCheckAndGetChatInfoIfChangedResult(groupChatInfoResult(resultCode), opaqueData, fieldsPresence,
                                                    params);
}

void GroupChatServerAPI::requestGetGroupChatsList()
{
    // The answer does not depend on the request id.
    invokeOnConnection(&FrontendConnectionInterface::sendGetUserGroupChats, quint64(0));
}

void GroupChatServerAPI::onCallbackGetUserGroupChatsResult(qulonglong opaqueData, qulonglong resultCode,
                                                           const QList<quint64> &chatIds)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetUserGroupChatsResult"
                                  << "resultCode:" << Qt::hex << resultCode << Qt::dec << "opaque:" << opaqueData
                                  << "chats:" << chatIds;
    emit callbackGetUserGroupChatsResult(chatIds, resultCode);
}

void GroupChatServerAPI::scheduleGroupChatInfoRequests(const QList<qint64> &serverGroupIds)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "scheduleGroupChatInfoRequests" << serverGroupIds;
    storeGetGroupInfoToCacheAndReturnId(serverGroupIds);
    groupChatsListRequestNeeded_ = false;
    updateSheduledGroupChatsInfoRequests();
}

QList<qint64> GroupChatServerAPI::storeGetGroupInfoToCacheAndReturnId(const QList<qint64> &serverGroupIds)
{
    QList<qint64> rowIds;
    localCachedRequestsStorage_->beginTransaction();
    for (const qint64 groupId : serverGroupIds)
        rowIds.append(localCachedRequestsStorage_->addNewRequest(Tags::GetGroupChatInfo,
                                                                 CachedGroupRequests::groupIdText(groupId)));
    localCachedRequestsStorage_->commitTransaction();
    return rowIds;
}

QList<GroupChatServerAPI::RowAndGroup> GroupChatServerAPI::loadGetGroupInfoQueueFromCache()
{
    QList<RowAndGroup> queue;
    for (const CachedRequest &row : loadRowsOfTag(Tags::GetGroupChatInfo))
        queue.append({row.id, CachedGroupRequests::groupIdFromText(row.request)});
    return queue;
}

void GroupChatServerAPI::updateSheduledGroupChatsInfoRequests()
{
    scheduledGroupInfoRequests_.clear();
    const QList<RowAndGroup> queue = loadGetGroupInfoQueueFromCache();
    qCDebug(lcGroupChatServerApi) << objectName() << "updateSheduledGroupChatsInfoRequests"
                                  << "in_db:" << queue.size();
    QSet<qint64> seen;
    for (const RowAndGroup &entry : queue) {
        // The oldest row of a group is the one kept.
        if (seen.contains(entry.second)) {
            localCachedRequestsStorage_->removeRequestById(entry.first);
            continue;
        }
        seen.insert(entry.second);
        scheduledGroupInfoRequests_.insert(static_cast<quint64>(entry.first), entry);
    }
    emit callbackGroupsScheduled();
}

void GroupChatServerAPI::sendPendingGroupChatInfoRequests(const QList<qint64> &knownGroupIds)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "sendPendingGroupChatInfoRequests" << scheduledGroupInfoRequests_;
    const QSet<qint64> known(knownGroupIds.cbegin(), knownGroupIds.cend());
    for (auto entry = scheduledGroupInfoRequests_.begin(); entry != scheduledGroupInfoRequests_.end();) {
        const auto [rowId, groupId] = entry.value();
        if (known.contains(groupId)) {
            localCachedRequestsStorage_->removeRequestById(rowId);
            entry = scheduledGroupInfoRequests_.erase(entry);
            continue;
        }
        requestGetGroupChatInfoV4(groupId, rowId);
        return;
    }
}

void GroupChatServerAPI::removeGroupchatInfoRequestByCachedId(qint64 cachedId)
{
    localCachedRequestsStorage_->removeRequestById(cachedId);
}
