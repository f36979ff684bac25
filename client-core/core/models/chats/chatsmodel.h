#pragma once

#include "core/api/groupchatserverapi/group_chat_server_api_interface.h"
#include "core/models/chats/chat_change_rights.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/types/chat_first_messages_info.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcChatsModel)

class ChatsServiceMessagesInterface;
class ContactIdHashConverterInterface;
class CoreThread;
class LocalSettingsStorageInterface;
class QTimer;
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

    // What a chat built from a service message runs once its members' contacts are loaded.
    using AfterContactsLoadingCallback = std::function<void()>;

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
    // The visible single chat with that contact, the private chat for the user's own id; none when
    // there is no such chat.
    std::shared_ptr<_Chat> getSingleChatByContactId(qint64 contactId) const;
    // Tells the service-information API that the chat was opened or created; nothing without it.
    void sendChatCreatedToAnalytics(qint64 chatId);
    // Whether a service message from that login hash may make the change in the chat as stored.
    bool senderMayChange(const _Chat &chat, const QByteArray &senderHash, ServiceMessageChange change);

    // ChatsModelInterface.
    qint64 requestOpenSingleChat(qint64 contactId) override;
    void requestOpenSingleChatV2(qint64 contactId, Delegate<CoreApi::OpenSingleChatResult, qint64> delegate) override;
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
    void requestGetGroupChatsList() override;
    void requestChatInfoUpdate(qint64 chatId) override;
    void requestAddMemberToChat(qint64 chatId, const CoreApi::ContactIdWithDescription &member) override;
    void requestRemoveMemberFromChat(qint64 chatId, qint64 contactId) override;
    void requestAddMembersToChatV3(qint64 chatId, const QList<CoreApi::ContactIdWithDescription> &members,
                                   UpdateChatMembersDelegate delegate) override;
    void requestRemoveMembersFromChatV2(qint64 chatId, const QList<qint64> &contactIds,
                                        UpdateChatMembersDelegate delegate) override;
    void requestSetChatAdmin(qint64 chatId, qint64 contactId, bool admin) override;
    void sendChatActivityStatus(qint64 chatId, CoreApi::ChatActivity activity) override;
    void sendChatScreenshotTaken(qint64 chatId) override;
    qint64 requestCreateGroupChatV4(const QList<CoreApi::ContactIdWithDescription> &members, const QString &chatName,
                                    const QByteArray &bigAvatar, const QByteArray &smallAvatar,
                                    const CoreApi::ChatTypeProperties &properties) override;
    void requestDeleteChat(qint64 chatId) override;
    void requestDeleteChatForAll(qint64 chatId) override;
    void requestCloseChat(qint64 chatId) override;
    void requestLeaveChat(qint64 chatId) override;
    void requestUpdateChatName(qint64 chatId, const QString &name) override;
    void requestUpdateChatAvatarV2(qint64 chatId, const QByteArray &bigAvatar, const QByteArray &smallAvatar) override;
    void requestUpdateChatNameAndAvatarV2(qint64 chatId, const QString &name, const QByteArray &bigAvatar,
                                          const QByteArray &smallAvatar) override;
    void requestChatJoinUrl(qint64 chatId) override;
    void requestJoinToChat(qint64 serverChatId, qint64 key, const QString &referrer, bool temporary) override;
    void requestGetOrCreateChatByUrl(const QString &url, const QString &referrer, bool temporary) override;
    void requestJoinTemporaryChat(qint64 chatId) override;
    void requestChatByUrl(const QString &url) override;
    void requestChatCommentsInfoByUrl(const QString &normalizedUrl) override;

    // A chat name as the user typed it, trimmed and without the control and vertical white-space
    // characters a name may not hold. Any thread.
    static QString clearChatName(const QString &name);
    // Where the wait of a join the server has accepted is configured, in milliseconds, in the
    // encrypted settings; a missing or non-positive value keeps kDefaultJoinWaitMs.
    static const QString kTimingsSection;
    static const QString kJoinWaitKey;
    static constexpr int kDefaultJoinWaitMs = 20000;
    // The channels joined once on the server's word: one key per channel link.
    static const QString kAutoJoinChannelsSection;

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
    utility::optional<CoreApi::ChatMemberRole> getMemberRole(qint64 chatId, const QByteArray &loginHash) override;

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

    void acceptGroupChatInvite(std::shared_ptr<_Chat> chat);
    // Loads the contacts of the members nobody knows yet, one at a time and chat after chat, then
    // runs the callback (dropped when that chat's contacts are already loading). cachedId: the
    // information request the chat answers, 0 for none.
    void loadContactsThanCallback(qint64 cachedId, qint64 idOnServer, QList<GroupChatMemberInfo> members,
                                  AfterContactsLoadingCallback callback);
    void loadContactsAndCreateChat(qint64 cachedId, qint64 idOnServer, ChatInfoParams params);

    void onCallbackCreated(qint64 idOnServer, QByteArray creatorHash, QList<QPair<QByteArray, QByteArray>> members,
                           QString chatName, QByteArray chatAvatar, QDateTime date, qint64 properties,
                           QByteArray parentUrl, QByteArray referrer, std::function<void()> onSuccess);
    void onCallbackCreatedV2(qint64 idOnServer, QByteArray creatorHash, ChatInfoParams params,
                             std::function<void()> onSuccess);
    void onCallbackUserAdded(qint64 idOnServer, QByteArray initiatorHash, QByteArray addedHash,
                             QString addedDescription, QDateTime date, std::function<void()> onSuccess,
                             bool forceContact = false);
    // senderHash: who sent the service message; the change needs a right.
    void onCallbackUserRemoved(qint64 idOnServer, QByteArray initiatorHash, QByteArray removedHash, QDateTime date,
                               QByteArray senderHash);
    // senderHash: who sent the service message; the user's own leaving is taken from the user only.
    void onCallbackLeaved(qint64 idOnServer, QByteArray leavedHash, QDateTime date, QByteArray senderHash);
    // senderHash: who sent the service message; a member's or the user's change only.
    void onCallbackNameChanged(qint64 idOnServer, QByteArray initiatorHash, QString name, QDateTime date,
                               QByteArray senderHash);
    void onCallbackAvatarChanged(qint64 idOnServer, QByteArray initiatorHash, QByteArray avatar, QDateTime date,
                                 QByteArray senderHash);
    // initiatorHash: who sent the service message; the change needs a right.
    void onCallbackSetRights(qint64 idOnServer, QByteArray initiatorHash, QByteArray memberHash,
                             CoreApi::ChatMemberRole role, QDateTime date, std::function<void()> onSuccess,
                             QList<QPair<QByteArray, quint8>> membersNotAdminWithRole);
    void onCallbackYouAdded(qint64 idOnServer, QByteArray addedHash, ChatInfoParams params,
                            std::function<void()> onSuccess);
    // senderHash: who sent the service message; both changes need a right.
    void onCallbackExcluded(qint64 idOnServer, QByteArray initiatorHash, QDateTime date, QByteArray senderHash);
    void onCallbackUserJoined(qint64 idOnServer, QByteArray initiatorHash, QDateTime date);
    void onCallbackClosed(qint64 idOnServer, QByteArray initiatorHash, QDateTime date, QByteArray senderHash);
    void onCallbackGroupChatMuteChanged(qint64 chatId, bool muted);
    void onMessageFromUnknownGroupChat(qint64 idOnServer);
    void onCallbackGroupChatAdded(qint64 chatId);
    void onCallbackGroupChatDeletedByServiceMessage(qint64 idOnServer);
    void onCallbackClosedAndDeleted(qint64 idOnServer, QByteArray senderHash);
    void onCallbackChatFirstMessagesUpdatedViaImport(QList<ChatFirstMessagesInfo> info);
    void onCallbackSingleChatMessagesDeletedByServiceMessage(QByteArray contactHash);
    void onCallbackUserJoinedMessengerServiceMessageRecieved(QByteArray joinedUserLoginHash,
                                                             std::function<void()> onSuccess);
    void onCallbackNewDeviceAuthorized(QByteArray botsLoginHash, std::function<void()> onSuccess);
    void onCallbackChannelsToSubscribeReceived(QStringList channelsUrls);
    void onCallbackGroupChatActivityStatusNotify(qlonglong serverGroupId, QByteArray loginHash,
                                                 CoreApi::ChatActivity chatActivity);

signals:
    void callbackUserJoinedMessengerServiceMessageRecieved(qint64 chatId);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    using ContactLoaded = std::function<void(utility::optional<qint64>)>;

    // A chat whose information arrived while some of its members' contacts still load.
    struct ChatForCreate
    {
        qint64 idOnServer = 0;
        GetGroupChatResultParamsV4 params;
    };
    // A chat of a service message waiting for its members' contacts.
    struct DeferredContactLoad
    {
        qint64 idOnServer = 0;
        AfterContactsLoadingCallback callback;
    };
    // A check-and-get answer whose member list named contacts that still load.
    struct CheckAndGetChatInfoIfChangedRequestData
    {
        int pending = 0;
        QSet<qint64> knownMembers;
    };
    // What a rights change has learnt from the contact loads it waited for.
    struct RightsLoads
    {
        QHash<QByteArray, qint64> loaded;
        bool afterFailedLoad = false;
    };

    void connectSenders();
    void loadChats();
    void restoreDeviceBotChatId();
    // The channels the server asks the client to follow, joined once each.
    void doProcessAutoJoinChannelsList();
    // Joins and link requests that wait for a chat; a null chat means it could not be built.
    void checkWaitingForChat(std::shared_ptr<_Chat> chat, qint64 idOnServer);

    // Group information (chatsmodel_group_info.cpp).
    void publishFetchingState();
    bool isOnline() const;
    // The contact of a login hash whose profile is loaded; the user always is.
    utility::optional<qint64> knownContact(const QByteArray &loginHash);
    void createChatV4(qint64 idOnServer, const GetGroupChatResultParamsV4 &params);
    void createChatV5(qint64 idOnServer, const ChatInfoParams &params);
    void processChatMembers(const std::shared_ptr<_Chat> &chat, const QList<GroupChatMemberInfo> &members,
                            QList<ChatsLocalStorageInterface::MemberInfo> &rows);
    void dropPendingInfoRequests(qint64 idOnServer);
    // Runs the waiters of the chat, newest first, and forgets them.
    void runChatCreationWaiters(qint64 idOnServer);
    // The chat cannot be built: whoever waits for it is told.
    void endChatWait(qint64 idOnServer);
    void processRcvdChatAvatarV2(qint64 chatId, const QByteArray &bigAvatar);

    // Refreshing a chat from the server (chatsmodel_group_refresh.cpp).
    void applyChangedMembers(quint64 opaque, const std::shared_ptr<_Chat> &chat,
                             const QList<GroupChatMemberInfo> &members);
    void applyListedMember(const std::shared_ptr<_Chat> &chat, qint64 contactId, CoreApi::ChatMemberRole role,
                           const QString &description, QSet<qint64> &known);
    void onCheckAndGetMemberLoaded(quint64 opaque, qint64 chatId, CoreApi::ChatMemberRole role,
                                   const QString &description, utility::optional<qint64> contactId);
    void removeMembersNotIn(const std::shared_ptr<_Chat> &chat, const QSet<qint64> &known);

    // Contact loads (chatsmodel_contact_loads.cpp).
    // Asks the contacts model for the contact; an answer given before it returns runs once it has,
    // so a chain of loads answered at once never deepens the stack.
    void loadContact(const QByteArray &loginHash, ContactLoaded done);
    void loadNextUnknownMember(qint64 idOnServer, const ContactLoaded &continuation);
    void onChatForCreateContactLoaded(utility::optional<qint64> contactId);
    void onDeferredContactLoaded(utility::optional<qint64> contactId);
    template<typename Entry, typename RunHead>
    void onQueuedContactLoaded(QList<Entry> &queue, const ContactLoaded &continuation,
                               utility::optional<qint64> contactId, RunHead runHead);
    void abandonChatBuilds();

    // Service messages about whole chats (chatsmodel_service_messages.cpp).
    void applyChatCreated(qint64 idOnServer, const QByteArray &creatorHash, const ChatInfoParams &params,
                          const QDateTime &date, std::function<void()> onSuccess, bool fromV2, bool buildFromEvent);
    void applyTemporaryFlag(const std::shared_ptr<_Chat> &chat, bool temporary);
    void readmitUser(const std::shared_ptr<_Chat> &chat, const QByteArray &addedHash, const ChatInfoParams &params);
    void createSystemChat();

    // Membership and rights (chatsmodel_member_changes.cpp, chatsmodel_rights.cpp).
    void applyUserAdded(qint64 idOnServer, const QByteArray &initiatorHash, const QByteArray &addedHash,
                        const QString &addedDescription, const QDateTime &date, std::function<void()> onSuccess,
                        bool forceContact, bool afterLoad);
    void setOwnRoleExcluded(const std::shared_ptr<_Chat> &chat);
    void applySetRights(qint64 idOnServer, const QByteArray &initiatorHash, const QByteArray &memberHash,
                        CoreApi::ChatMemberRole role, const QDateTime &date, std::function<void()> onSuccess,
                        const QList<QPair<QByteArray, quint8>> &membersNotAdminWithRole, const RightsLoads &loads);
    // The contact of the hash for a rights change, or nothing after its load has been started (the
    // event then runs again) or the event dropped.
    utility::optional<qint64> rightsContact(const QByteArray &hash, const RightsLoads &loads,
                                            const std::function<void(RightsLoads)> &rerun);
    void applyOrdinaryRights(const std::shared_ptr<_Chat> &chat, qint64 memberId, qint64 initiatorId,
                             CoreApi::ChatMemberRole role, const QDateTime &date);
    void withdrawListedRights(const std::shared_ptr<_Chat> &chat, qint64 memberId, qint64 initiatorId,
                              CoreApi::ChatMemberRole role, const QDateTime &date);

    // A membership request in flight.
    struct ChatMembersRequestItem
    {
        qint64 chatId = 0;
        // Empty for the one-member requests.
        UpdateChatMembersDelegate delegate;
        QList<CoreApi::ContactIdWithDescription> membersToAdd;
        QList<qint64> membersToRemove;
    };
    // A join the server was asked for; the timer runs once the server has accepted it.
    struct ChatWaitingForJoinInfo
    {
        qint64 serverChatId = 0;
        std::shared_ptr<QTimer> timer;
        qint64 key = 0;
        QString referrer;
        // The channel of an automatic join, else empty.
        QString channelUrl;
        // Answered through callbackJoinTemporaryChatResult.
        bool forTemporaryChat = false;
        // The user becomes a member; a chat only looked at leaves the user's role as it is.
        bool joins = false;
    };
    // A get-or-create by URL; the server id is 0 until the server's answer names the chat.
    struct ChatWaitingForCreateOrJoin
    {
        qint64 serverChatId = 0;
        std::shared_ptr<QTimer> timer;
        QString url;
        QString referrer;
        bool forTemporaryChat = false;
    };

    // Membership (chatsmodel_membership.cpp).
    // Publishes the fetching state, then keeps the request under a new request id.
    quint64 recordMembersRequest(ChatMembersRequestItem item);
    void applyMembersAdded(const ChatMembersRequestItem &item);
    void applyMembersRemoved(const ChatMembersRequestItem &item);
    // The request of that id, taken out of the table; nothing for an unknown id.
    utility::optional<ChatMembersRequestItem> takeMembersRequest(quint64 opaque);

    // Creation and management (chatsmodel_creation.cpp, chatsmodel_management.cpp).
    void createChatInternal(qint64 chatId, QList<QPair<QByteArray, QByteArray>> &memberPairs,
                            const QList<CoreApi::ContactIdWithDescription> &members, const QString &name,
                            const QByteArray &smallAvatar, const QByteArray &bigAvatar,
                            const CoreApi::ChatTypeProperties &properties);
    bool createGroupChatResultOkHandler(qint64 chatId, qint64 idOnServer);
    bool updateGroupChatAvatarResultOkHandler(qint64 chatId);
    bool avatarsFit(const QByteArray &bigAvatar, const QByteArray &smallAvatar);
    void endNameAndAvatarUpdate(qint64 chatId, CoreApi::UpdateChatResult result);
    // Why a rename or avatar change of the chat cannot go out (Ok when it can): Pending while another
    // waits; the name is checked when given, the avatars when given.
    CoreApi::UpdateChatResult chatUpdateRefusal(const std::shared_ptr<_Chat> &chat, const QString *name,
                                                const QByteArray *bigAvatar, const QByteArray *smallAvatar);
    // No rename or avatar change waits any more.
    void clearPendingChatUpdate();
    // The chat goes here at once; the server's deletion, for the user or for everyone, is queued.
    void deleteChatHere(qint64 chatId, bool forAll);
    bool deferDeletionUntilServerId(const _Chat &chat, bool forAll);
    void sendChatDeletion(qint64 idOnServer, qint64 chatId, bool forAll);
    // Ends the requests that keep their successors out while their answer may never come.
    void endBlockingRequestsOffline();

    // Joins and links (chatsmodel_joins.cpp, chatsmodel_links.cpp).
    void requestJoinToChatInternal(qint64 serverChatId, qint64 key, const QString &referrer, bool temporary,
                                   const QString &channelUrl, bool forTemporaryChat = false);
    void requestGetOrCreateChatByUrlInternal(const QString &url, const QString &referrer, bool temporary,
                                             bool forTemporaryChat);
    void joinToChatResult(qint64 chatId, CoreApi::GetChatResult result, bool forTemporaryChat);
    void createOrJoinNewGroupChatResult(qint64 chatId, CoreApi::GetChatResult result, bool forTemporaryChat);
    std::shared_ptr<QTimer> startJoinWait(std::function<void()> onTimeout);
    void onJoinWaitTimedOut(quint64 opaque);
    void onGetOrCreateWaitTimedOut(quint64 opaque);
    void markChannelJoined(const QString &channelUrl);
    // A held chat the server has let the user into again: a member once more, its news fetched.
    void rejoined(const std::shared_ptr<_Chat> &chat);
    void readJoinWait();

    // Single chats (chatsmodel_single_chats.cpp, chatsmodel_single_chat_events.cpp).
    using OpenSingleChatDelegate = Delegate<CoreApi::OpenSingleChatResult, qint64>;
    // Listens for the server's answer to the chat's creation, and for the core going offline,
    // until one of them ends the open.
    void watchSingleChatOpen(qint64 contactId, const std::shared_ptr<_Chat> &chat);
    void onSingleChatOpenAnswered(qint64 contactId, std::shared_ptr<_Chat> chat, qint64 serverChatId,
                                  CoreApi::NewChatResult result, qint64 messageHorizon,
                                  const QByteArray &serviceMessageHorizon);
    // The callers waiting for the contact's chat, whose open ends here: its listener is gone and
    // the fetching state is published again.
    QList<OpenSingleChatDelegate> endSingleChatOpen(qint64 contactId);
    // A single chat made here on a received message asks the server for its id, so a reply can go
    // out in it; the row keeps its local id and takes the server id when it comes.
    void requestServerIdOfSingleChat(qint64 chatId);
    // A chat already in the tables takes the server id its open got; false when it was not stored.
    bool adoptServerId(const std::shared_ptr<_Chat> &chat, qint64 serverChatId);
    // The server's information may name a single chat whose id this device never learnt (the
    // answer to its ask was lost with the connection, or is still on its way): the chat with that
    // contact that has no server id yet is the one named, and takes the id. False when there is none.
    bool adoptReportedSingleChat(const _Chat &reported, qint64 idOnServer, const ChatInfoParams &params);
    // The chat with the one other member of a reported single chat, when it has no server id yet.
    std::shared_ptr<_Chat> singleChatWithoutServerId(const QList<GroupChatMemberInfo> &members);
    // Deinitialization: the waiting callers are dropped unanswered and no answer is listened for.
    void dropSingleChatOpens();
    void createDeviceBotChat(qint64 botContactId);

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
    // Callers waiting for the server to make their single chat, by contact, oldest first; one
    // server request per contact, whose answer is listened for by the contact's context object.
    QHash<qint64, QList<Delegate<CoreApi::OpenSingleChatResult, qint64>>> pendingSingleChatOpens_;
    QHash<qint64, QObject *> singleChatOpenContexts_;
    // Single chats deleted here while the server was still giving them their id, by local id, and
    // whether for both users: the server knows such a chat only by that id, so the deletion goes
    // once it came.
    QHash<qint64, bool> deletionsAwaitingServerId_;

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
    ContactLoaded contactLoadedContinuation_;
    // Chats built from information answers, in arrival order: the head loads its members.
    QList<ChatForCreate> chatsForCreate_;
    // Chats of service messages, in arrival order: the head loads its members.
    QList<DeferredContactLoad> deferredContactLoads_;
    ContactLoaded deferredContactLoadedContinuation_;
    QMultiHash<qint64, qint64> pendingInfoRequests_;

    bool online_ = false;
    bool joinTemporaryByIdPending_ = false;
    bool joinTemporaryByUrlPending_ = false;
    std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi_;
    // Check-and-get requests in flight by request id, with their local chat id, and the member
    // loads of their answers.
    QHash<quint64, qint64> checkAndGetRequests_;
    QHash<quint64, CheckAndGetChatInfoIfChangedRequestData> checkAndGetMemberLoads_;
    // The local id the device-bot chat has or will have; 0 while none is reserved.
    qint64 deviceBotChatId_ = 0;
    // Contact loads answered before requestAddContactAndUpdate returned, run once it has.
    QList<QPair<ContactLoaded, utility::optional<qint64>>> loadsAnsweredAtOnce_;
    bool runningLoadsAnsweredAtOnce_ = false;

    QHash<quint64, ChatMembersRequestItem> chatMembersRequests_;
    // The set-admin request in flight: its chat, its member and whether rights are granted.
    qint64 pendingAdminChatId_ = 0;
    qint64 pendingAdminContactId_ = 0;
    bool pendingAdminFlag_ = false;
    // The chat of the rename or avatar change in flight.
    qint64 pendingUpdateChatId_ = 0;
    // Creations, closes and leaves in flight by local chat id: an answer for another id is no
    // answer of ours.
    QSet<qint64> pendingGroupCreations_;
    QSet<qint64> pendingCloses_;
    QSet<qint64> pendingLeaves_;

    QHash<quint64, ChatWaitingForJoinInfo> waitingJoinToChat_;
    QHash<quint64, ChatWaitingForCreateOrJoin> waitingGetOrCreateByUrl_;
    QSet<qint64> waitingChatByUrl_;
    QHash<quint64, QString> pendingCommentsInfoRequests_;
    QHash<quint64, QString> pendingWhichUrlRequests_;
    QStringList channelsToSubscribe_;
    int joinWaitMs_ = kDefaultJoinWaitMs;
};
