#pragma once

#include "core/api/groupchatserverapi/group_chat_server_api_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/types/chat_first_messages_info.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcChatsModel)

class ChatsLocalStorageInterface;
class ChatsServiceMessagesInterface;
class ContactIdHashConverterInterface;
class CoreThread;
class LocalSettingsStorageInterface;
class ServiceInfoApiInterface;

namespace CoreApi {
class StateDispatcherInterface;
}

// Every chat of the signed-in account, one shared record per chat reachable through four indexes
// (by local id, by server id, and single chats by the other member's contact id and login hash).
// The chats storage is the lasting copy: it is read once at initialization, and every change is
// written to it before the record changes. The model answers the chats controller through
// ChatsModelInterface and the messages model through ChatInfoInterface.
//
// Constructed on any thread; everything else runs on the model's thread (the core execution
// thread), which it shares with the group-chat server API and the contacts and messages models:
// their calls run at once and the tables need no lock.
class ChatsModel : public ChatsModelInterface, public ChatInfoInterface
{
    Q_OBJECT
public:
    // The name, server id 0 and hidden mark of the local chat that takes the service messages of
    // server chat 0.
    static const QString kSystemChatName;

    // The settings storage and the service-information API may be missing.
    ChatsModel(const std::shared_ptr<CoreThread> &thread,
               const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
               const std::shared_ptr<GroupChatServerApiInterface> &groupChatServerApi,
               const std::shared_ptr<ChatsServiceMessagesInterface> &chatsServiceMessages,
               const std::shared_ptr<ChatsLocalStorageInterface> &chatsLocalStorage,
               const std::shared_ptr<ContactIdHashConverterInterface> &contactIdHashConverter,
               const std::shared_ptr<LocalSettingsStorageInterface> &localSettingsStorage,
               const std::shared_ptr<ServiceInfoApiInterface> &serviceInfoApi);
    ~ChatsModel() override;

    std::shared_ptr<_Chat> getChatById(qint64 id) const;
    std::shared_ptr<_Chat> getChatByIdOnServer(qint64 idOnServer) const;
    // Enters a chat in the indexes, replacing a chat under the same key; no storage write, no signal.
    void appendChat(std::shared_ptr<_Chat> chat);
    // Takes a chat out of the indexes and emits chatRemovedInternal; no storage write.
    void removeChat(qint64 chatId);
    // Whether a group request is waiting for the server.
    bool isFetchingGroupData() const;

    // ChatsModelInterface.
    qint64 requestOpenSingleChat(qint64 contactId) override;
    ChatsModelResult getChatMembersList(qint64 chatId, QList<qint64> &members) override;
    ChatsModelResult getSingleChatMemberId(qint64 chatId, qint64 &contactId) override;
    ChatsModelResult getSingleChatId(qint64 contactId, qint64 &chatId) override;
    ChatsModelResult getChatMemberRoleInChat(qint64 chatId, qint64 contactId, CoreApi::ChatMemberRole &role) override;
    ChatsModelResult getChatMemberInfo(qint64 chatId, qint64 contactId, CoreApi::ChatMemberInfo &info) override;
    bool setChatMissedCalls(qint64 chatId, int count) override;
    bool setChatSenderDisplayName(qint64 chatId, const QString &name) override;
    bool setChatDraftV2(qint64 chatId, const CoreApi::ChatDraftV2 &draft) override;
    bool setChatMuted(qint64 chatId, bool muted) override;
    void getChatsList(QList<qint64> &chatIds) override;
    void getChatsListOrdered(QList<qint64> &chatIds) override;
    ChatsModelResult getChatName(qint64 chatId, QString &name) override;
    ChatsModelResult getChatAvatar(qint64 chatId, QByteArray &avatar) override;
    ChatsModelResult getChatBigAvatarV2(qint64 chatId, QByteArray &avatar) override;
    ChatsModelResult getChatSmallAvatarV2(qint64 chatId, QByteArray &avatar) override;
    ChatsModelResult getChatDraftV2(qint64 chatId, CoreApi::ChatDraftV2 &draft) override;
    ChatsModelResult getChatMuted(qint64 chatId, bool &muted) override;
    ChatsModelResult getChatIdOnServer(qint64 chatId, qint64 &idOnServer) override;
    ChatsModelResult getChatId(qint64 chatIdOnServer, qint64 &chatId) override;
    ChatsModelResult getDeviceBotChatId(qint64 &chatId) override;
    ChatsModelResult getChatUnreadMessageCount(qint64 chatId, int &count) override;
    ChatsModelResult getChatUnreadMentionCount(qint64 chatId, int &count) override;
    ChatsModelResult getChatMissedCallsCount(qint64 chatId, int &count) override;
    ChatsModelResult getChatType(qint64 chatId, CoreApi::ChatType &type,
                                 CoreApi::ChatTypeProperties &properties) override;
    ChatsModelResult getChatCreationDate(qint64 chatId, QDateTime &date) override;
    ChatsModelResult getChatReferrer(qint64 chatId, QString &referrer) override;
    ChatsModelResult getChatTemporary(qint64 chatId, bool &temporary) override;
    bool isChatExist(qint64 chatId) override;
    int getTotalUnreadMessagesCount() override;
    ChatsModelResult sendChatCallService(qint64 chatId, QString data, bool flag, qint64 &messageId) override;
    ChatsModelResult sendConferenceCallStarted(qint64 chatId, qint64 &messageId) override;
    int getSmallAvatarMaxSize() override;
    int getBigAvatarMaxSize() override;

    // ChatInfoInterface.
    bool isChatPrivate(qint64 chatId) override;
    bool isChatSingle(qint64 chatId) override;
    bool isChatHidden(qint64 chatId) override;
    bool isChatUnencrypted(qint64 chatId) override;
    bool isUnencryptedChannelFreeToJoin(qint64 chatId) override;
    bool isChatLocal(qint64 chatId) override;
    qint64 getGroupChatId(qint64 chatIdOnServer) override;
    qint64 getChatIdOnServer(qint64 chatId) override;
    qint64 getSingleChatId(const QByteArray &loginHash, bool &created) override;
    qint64 getSingleChatIdIfExists(const QByteArray &loginHash) override;
    QList<QByteArray> getMembersHashes(qint64 chatId) override;
    QString getSenderDisplayName(qint64 chatId) override;
    QString getChatName(qint64 chatId) override;
    QList<QPair<quint32, QByteArray>> getKnownCertificates(qint64 chatId) override;
    void updateKnownCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates) override;
    void setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp) override;
    void setChatFirstMessages(const ChatFirstMessagesInfoInt &info) override;
    ChatFirstMessagesInfoInt getChatFirstMessages(qint64 chatId) override;
    void setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId) override;
    QString getChatLastServiceMessageId(qint64 chatId) override;
    QDateTime getMaxChatsModifiedTimestamp() override;
    bool setChatLastReadMessage(qint64 chatId, qint64 serverMessageId) override;
    qint64 getChatLastReadMessage(qint64 chatId) override;
    // Refused for hidden chats. Mentions -1 leave the mentions alone; no unread message leaves no
    // mention either. False when a write failed: that counter keeps its stored value.
    bool setChatUnreadMessages(qint64 chatId, int unread, int mentions, QList<qint64> mentionIds) override;
    // Counts never go below 0; the result is setChatUnreadMessages's.
    bool changeChatUnreadMessages(qint64 chatId, int deltaUnread, int deltaMentions) override;
    // Also for hidden chats.
    bool changeChatUnreadMentions(qint64 chatId, int delta) override;
    qint64 getChatFirstUnreadMentionServerMessageId(qint64 chatId) override;
    bool addMentionedMessageToUnreadList(qint64 chatId, qint64 serverMessageId) override;
    bool removeMentionedMessageFromUnreadList(qint64 chatId, qint64 serverMessageId) override;

public slots:
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState) override;
    void onGroupsScheduled() override;

    // The server's answers and the service messages, applied by the group, membership, service
    // message, single-chat, management and link areas.
    void onCallbackCreateGroupChatV3Result(qlonglong localChatId, qlonglong serverGroupId,
                                           CoreApi::NewChatResult result);
    void onCallbackGetGroupChatInfoV4Result(GroupChatServerApiInterface::GroupChatInfoResult result, qlonglong cachedId,
                                            qlonglong idOnServer, GetGroupChatResultParamsV4 params);
    void onCallbackCheckAndGetChatInfoIfChangedResult(GroupChatServerApiInterface::GroupChatInfoResult result,
                                                      qulonglong opaque, uchar fieldsPresence,
                                                      CheckAndGetChatInfoIfChangedResultParams params);
    void onCallbackGetLinkedChatInfoByUrlResult(GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult result,
                                                qlonglong serverChatId, ChatInfoParams params);
    void onCallbackGetGroupChatBigAvatarV2Result(GroupChatServerApiInterface::GroupChatInfoResult result,
                                                 qlonglong chatId, qlonglong idOnServer, QByteArray bigAvatar);
    void onCallbackCloseGroupChatResult(qlonglong localChatId, CoreApi::CloseChatResult result);
    void onCallbackLeaveGroupChatResult(qlonglong localChatId, CoreApi::LeaveChatResult result);
    void onCallbackUpdateGroupChatNameResult(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void onCallbackUpdateGroupChatAvatarV2Result(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void onCallbackAddNewGroupChatUserResult(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void onCallbackDeleteGroupChatUserResult(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void onCallbackSetChatAdminResult(qlonglong localChatId, CoreApi::SetAdminResult result);
    void onCallbackUpdateGroupChatMembersResult(qulonglong opaque, CoreApi::UpdateChatMembersResult result);
    void onCallbackGetUserGroupChatsResult(QList<quint64> serverGroupIds, qulonglong resultCode);
    void onChatScreenshonTakenResult(qlonglong localChatId, CoreApi::ChatScreenshonTakenResult result);
    void onCallbackJoinUrlResult(qlonglong serverChatId, GroupChatServerApiInterface::JoinUrlResult result,
                                 QString url);
    void onCallbackJoinToChatResult(qulonglong opaque, GroupChatServerApiInterface::JoinToChatResult result);
    void onCallbackGetOrCreateChatByUrlResult(qulonglong opaque,
                                              GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult result,
                                              qlonglong groupId);
    void onCallbackGetChatCommentsInfoByUrlResult(GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult result,
                                                  qulonglong opaque, qlonglong serverChatId,
                                                  ChatCommentsInfoParams params);
    void onCallbackWhichUrlResult(qulonglong opaque, GroupChatServerApiInterface::WhichUrlResult result,
                                  CoreApi::IVUrlInfo info);

    void onCallbackCreated(qint64 idOnServer, QByteArray creatorHash, QList<QPair<QByteArray, QByteArray>> members,
                           QString chatName, QByteArray chatAvatar, QDateTime date, qint64 properties,
                           QByteArray parentUrl, QByteArray referrer, std::function<void()> onSuccess);
    void onCallbackCreatedV2(qint64 idOnServer, QByteArray creatorHash, ChatInfoParams params,
                             std::function<void()> onSuccess);
    void onCallbackUserAdded(qint64 idOnServer, QByteArray initiatorHash, QByteArray addedHash,
                             QString addedDescription, QDateTime date, std::function<void()> onSuccess,
                             bool forceContact);
    void onCallbackUserRemoved(qint64 idOnServer, QByteArray initiatorHash, QByteArray removedHash, QDateTime date);
    void onCallbackLeaved(qint64 idOnServer, QByteArray leavedHash, QDateTime date);
    void onCallbackNameChanged(qint64 idOnServer, QByteArray initiatorHash, QString name, QDateTime date);
    void onCallbackAvatarChanged(qint64 idOnServer, QByteArray initiatorHash, QByteArray avatar, QDateTime date);
    void onCallbackSetRights(qint64 idOnServer, QByteArray initiatorHash, QByteArray memberHash,
                             CoreApi::ChatMemberRole role, QDateTime date, std::function<void()> onSuccess,
                             QList<QPair<QByteArray, quint8>> membersNotAdminWithRole);
    void onCallbackYouAdded(qint64 idOnServer, QByteArray addedHash, ChatInfoParams params,
                            std::function<void()> onSuccess);
    void onCallbackExcluded(qint64 idOnServer, QByteArray initiatorHash, QDateTime date);
    void onCallbackUserJoined(qint64 idOnServer, QByteArray initiatorHash, QDateTime date);
    void onCallbackClosed(qint64 idOnServer, QByteArray initiatorHash, QDateTime date);
    void onCallbackGroupChatMuteChanged(qint64 chatId, bool muted);
    void onMessageFromUnknownGroupChat(qint64 idOnServer);
    void onCallbackGroupChatAdded(qint64 chatId);
    void onCallbackGroupChatDeletedByServiceMessage(qint64 idOnServer);
    void onCallbackClosedAndDeleted(qint64 idOnServer);
    void onCallbackChatFirstMessagesUpdatedViaImport(QList<ChatFirstMessagesInfo> info);
    void onCallbackSingleChatMessagesDeletedByServiceMessage(QByteArray contactHash);
    void onCallbackUserJoinedMessengerServiceMessageRecieved(QByteArray joinedUserLoginHash,
                                                             std::function<void()> onSuccess);
    void onCallbackNewDeviceAuthorized(QByteArray botsLoginHash, std::function<void()> onSuccess);
    void onCallbackChannelsToSubscribeReceived(QStringList channelsUrls);

signals:
    void callbackUserJoinedMessengerServiceMessageRecieved(qint64 chatId);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    void connectSenders();
    void loadChats();
    void restoreDeviceBotChatId();
    // The channels the server asks the client to follow, joined once each.
    void doProcessAutoJoinChannelsList();

    std::shared_ptr<GroupChatServerApiInterface> groupChatServerApi_;
    std::shared_ptr<ChatsServiceMessagesInterface> chatsServiceMessages_;
    std::shared_ptr<ChatsLocalStorageInterface> chatsLocalStorage_;
    std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter_;
    std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;

    QHash<qint64, std::shared_ptr<_Chat>> chats_;
    // Chats whose server id was not 0 when they were appended, and the system chat under 0.
    QHash<qint64, std::shared_ptr<_Chat>> chatsByServerId_;
    // Visible single chats by the other member, the private chat by the user's own id and hash.
    QHash<qint64, std::shared_ptr<_Chat>> singleChatsByContactId_;
    QHash<QByteArray, std::shared_ptr<_Chat>> singleChatsByHash_;

    // One request of each kind may wait for the server at a time.
    bool renamePending_ = false;
    bool avatarUpdatePending_ = false;
    bool nameAndAvatarUpdatePending_ = false;
    bool setAdminPending_ = false;
    bool groupCreationPending_ = false;
    bool closePending_ = false;
    bool leavePending_ = false;
    QString pendingChatName_;
    QByteArray pendingBigAvatar_;
    QByteArray pendingSmallAvatar_;

    // Chats being built from the server's information: members still to be resolved, work waiting
    // for the chat, and the information requests in flight, each by server id.
    QMultiHash<qint64, QByteArray> unknownMemberHashes_;
    QMultiHash<qint64, std::function<void()>> chatCreationWaiters_;
    std::function<void(utility::optional<qint64>)> contactLoadedContinuation_;
    std::function<void(utility::optional<qint64>)> deferredContactLoadedContinuation_;
    QMultiHash<qint64, qint64> pendingInfoRequests_;

    bool online_ = false;
    bool joinTemporaryByIdPending_ = false;
    bool joinTemporaryByUrlPending_ = false;
    std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi_;
    // The local id the device-bot chat has or will have; 0 while none is reserved.
    qint64 deviceBotChatId_ = 0;
};
