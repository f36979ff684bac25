#include "group_chat_server_api.h"

#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"

#include <QThread>

Q_LOGGING_CATEGORY(lcGroupChatServerApi, "c.chats.ap")

using Tags = LocalCachedRequestsStorageInterface::CachedRequestTags;

GroupChatServerAPI::GroupChatServerAPI(const std::shared_ptr<CoreThread> &thread,
                                       std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                                       std::shared_ptr<LocalCachedRequestsStorageInterface> localCachedRequestsStorage)
    : GroupChatServerApiInterface(true)
    , frontendConnection_(std::move(frontendConnection))
    , localCachedRequestsStorage_(std::move(localCachedRequestsStorage))
{
    setObjectName(QStringLiteral("GroupChatServerAPI"));
    if (thread)
        moveToThread(thread.get());

    qRegisterMetaType<CoreApi::CloseChatResult>("CoreApi::CloseChatResult");
    qRegisterMetaType<QList<quint64>>("QList<quint64>");
    qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>("QList<QPair<QByteArray,QByteArray>>");
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
    qRegisterMetaType<Tags>("CachedRequestTags");
    qRegisterMetaType<QList<CachedRequest>>("QList<CachedRequest>");
    qRegisterMetaType<GroupChatInfoResult>("GroupChatInfoResult");
    qRegisterMetaType<CoreApi::NewChatResult>("CoreApi::NewChatResult");
    qRegisterMetaType<CreateOrJoinNewGroupChatResult>("CreateOrJoinNewGroupChatResult");
    qRegisterMetaType<CreateOrJoinNewGroupChatResult>("GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult");
    qRegisterMetaType<GetLinkedChatInfoByUrlResult>("GetLinkedChatInfoByUrlResult");
    qRegisterMetaType<ChatCommentsInfoParams>("ChatCommentsInfoParams");
    qRegisterMetaType<ChatInfoParams>("ChatInfoParams");
    qRegisterMetaType<CoreApi::UpdateChatResult>("CoreApi::UpdateChatResult");
    // The other results and records of the signals both ways, so that they cross threads.
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>("FrontendConnectionInterface::ConnectionState");
    qRegisterMetaType<GetGroupChatResultParamsV4>("GetGroupChatResultParamsV4");
    qRegisterMetaType<CheckAndGetChatInfoIfChangedResultParams>("CheckAndGetChatInfoIfChangedResultParams");
    qRegisterMetaType<CoreApi::LeaveChatResult>("CoreApi::LeaveChatResult");
    qRegisterMetaType<CoreApi::SetAdminResult>("CoreApi::SetAdminResult");
    qRegisterMetaType<CoreApi::UpdateChatMembersResult>("CoreApi::UpdateChatMembersResult");
    qRegisterMetaType<CoreApi::DeleteChatResult>("CoreApi::DeleteChatResult");
    qRegisterMetaType<CoreApi::ChatScreenshonTakenResult>("CoreApi::ChatScreenshonTakenResult");
    qRegisterMetaType<CoreApi::ChatActivity>("CoreApi::ChatActivity");
    qRegisterMetaType<CoreApi::IVUrlInfo>("CoreApi::IVUrlInfo");
    qRegisterMetaType<JoinUrlResult>("GroupChatServerApiInterface::JoinUrlResult");
    qRegisterMetaType<JoinToChatResult>("GroupChatServerApiInterface::JoinToChatResult");
    qRegisterMetaType<WhichUrlResult>("GroupChatServerApiInterface::WhichUrlResult");
    qRegisterMetaType<ChatScreenShotInfo>("ChatScreenShotInfo");
}

GroupChatServerAPI::~GroupChatServerAPI()
{
    qCCritical(lcGroupChatServerApi) << objectName() << "~GroupChatServerAPI";
}

bool GroupChatServerAPI::doInitialize()
{
    if (!dependenciesReady(frontendConnection_, localCachedRequestsStorage_))
        return false;

    using Connection = FrontendConnectionInterface;
    auto *connection = frontendConnection_.get();
    auto link
        = [this, connection](auto signal, auto slot) { connections_.append(connect(connection, signal, this, slot)); };
    link(&Connection::callbackConnectionStateChanged, &GroupChatServerAPI::onConnectionStateChanged);
    link(&Connection::callbackNewSingleChatResult, &GroupChatServerAPI::onCallbackNewSingleChatResult);
    link(&Connection::callbackNewGroupChatV4Result, &GroupChatServerAPI::onCallbackCreateGroupChatV3Result);
    link(&Connection::callbackCloseGroupChatResult, &GroupChatServerAPI::onCallbackCloseGroupChatResult);
    link(&Connection::callbackUpdateGroupChatNameResult, &GroupChatServerAPI::onCallbackUpdateGroupChatNameResult);
    link(&Connection::callbackUpdateGroupChatAvatarV2Result,
         &GroupChatServerAPI::onCallbackUpdateGroupChatAvatarV2Result);
    link(&Connection::callbackAddNewGroupChatUserResult, &GroupChatServerAPI::onCallbackAddNewGroupChatUserResult);
    link(&Connection::callbackExcludeGroupChatUserResult, &GroupChatServerAPI::onCallbackDeleteGroupChatUserResult);
    link(&Connection::callbackGetUserGroupChatsResult, &GroupChatServerAPI::onCallbackGetUserGroupChatsResult);
    link(&Connection::callbackGetGroupChatV4Result, &GroupChatServerAPI::onCallbackGetGroupChatV4Result);
    link(&Connection::callbackCheckAndGetChatInfoIfChangedResult,
         &GroupChatServerAPI::onCallbackCheckAndGetChatInfoIfChangedResult);
    link(&Connection::callbackGetLinkedChatInfoByUrlResult,
         &GroupChatServerAPI::onCallbackGetLinkedChatInfoByUrlResult);
    link(&Connection::callbackGetChatCommentsInfoResult, &GroupChatServerAPI::onCallbackGetChatCommentsInfoResult);
    link(&Connection::callbackGetGroupAvatarV2Result, &GroupChatServerAPI::onCallbackGetGroupChatAvatarV2Result);
    link(&Connection::callbackUnsubscribeGroupChatResult, &GroupChatServerAPI::onCallbackUnsubscribeGroupChatResult);
    link(&Connection::callbackAcceptGroupChatInviteResult, &GroupChatServerAPI::onCallbackAcceptGroupChatInviteResult);
    link(&Connection::callbackSetGroupChatMuteResult, &GroupChatServerAPI::onCallbackSetGroupChatMuteResult);
    link(&Connection::callbackSetGroupChatAdminResult, &GroupChatServerAPI::onCallbackSetGroupChatAdminResult);
    link(&Connection::callbackUpdateGroupChatMembersResult,
         &GroupChatServerAPI::onCallbackUpdateGroupChatMembersResult);
    link(&Connection::callbackGroupChatActivityStatusChanged,
         &GroupChatServerAPI::onCallbackGroupChatActivityStatusChanged);
    link(&Connection::callbackScreenshotTakenResult, &GroupChatServerAPI::onCallbackScreenshotTakenResult);
    link(&Connection::callbackGetShortUrlToChatResult, &GroupChatServerAPI::onCallbackJoinUrlResult);
    link(&Connection::callbackJoinToChatResult, &GroupChatServerAPI::onCallbackJoinToChatResult);
    link(&Connection::callbackCreateOrJoinNewGroupChatResult,
         &GroupChatServerAPI::onCallbackGetOrCreateChatByUrlResult);
    link(&Connection::callbackWhichUrlResult, &GroupChatServerAPI::onCallbackWhichUrlResult);
    link(&Connection::callbackDeleteGroupChatResult, &GroupChatServerAPI::onCallbackDeleteChatResult);
    link(&Connection::callbackDeleteChatForAllResult, &GroupChatServerAPI::onCallbackDeleteChatForAllResult);

    return GroupChatServerApiInterface::doInitialize();
}

void GroupChatServerAPI::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    // Only the full sign-in may send these; the password-only session may not.
    if (state != FrontendConnectionInterface::ConnectionOnline)
        return;
    sendScheduledAcceptGroupChatInviteRequests();
    sendScheduledSetGroupChatMuteRequests();
    sendScheduledScreenshotNotices();
    updateSheduledGroupChatsInfoRequests();
    if (groupChatsListRequestNeeded_)
        requestGetGroupChatsList();
    sendScheduledDeleteGroupChatRequests();
    sendScheduledDeleteChatForAllRequests();
}

bool GroupChatServerAPI::isLogged()
{
    return frontendConnection_->getClientState() == FrontendConnectionInterface::StateOnline;
}

quint64 GroupChatServerAPI::getUniqueOpaque()
{
    return frontendConnection_->getUniqueOpaque();
}

void GroupChatServerAPI::postToConnection(const char *name, std::function<void(FrontendConnectionInterface &)> &&call)
{
    auto connection = frontendConnection_;
    postCall(
        connection.get(), [connection, call = std::move(call)] { call(*connection); }, name);
}

QList<CachedRequest> GroupChatServerAPI::loadRowsOfTag(Tags tag)
{
    auto *storage = localCachedRequestsStorage_.get();
    if (QThread::currentThread() == storage->thread())
        return storage->getRequestsByTag(tag);
    QList<CachedRequest> rows;
    invokeBlockedQueuedConnectionWithoutDeadlock(
        storage, [storage, tag] { return storage->getRequestsByTag(tag); }, &rows);
    return rows;
}

#include "moc_group_chat_server_api.cpp"
