#pragma once

#include "core/components/corecomponent.h"
#include "core/state_dispatcher_interface.h"
#include "core/types/chat_activity.h"
#include "core/types/chat_link_results.h"
#include "core/types/chat_types.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_types.h"
#include "core/types/open_single_chat_result.h"
#include "core/utils/delegate.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// The chats model as the chats controller sees it: every chat of the signed-in account with its
// members, counters, draft and flags, the questions asked about them and the small per-chat
// changes, each written to the chats storage before the chat in memory changes.
//
// Core execution thread: every operation runs there, called directly, and every signal is emitted
// there. Queries answer through their out-parameter and return ChatsModelResult (Ok, else
// ChatNotFound with the out-parameter untouched) or a bool.
class ChatsModelInterface : public CoreComponent
{
    Q_OBJECT
public:
    using UpdateChatMembersDelegate = Delegate<CoreApi::UpdateChatMembersResult>;

    using CoreComponent::CoreComponent;

public slots:
    // Finds the single chat with that contact or makes it on this device; its local id.
    virtual qint64 requestOpenSingleChat(qint64 contactId) = 0;
    // Finds the single chat with that contact or has the server make it, so that it has a server
    // id; the delegate is answered once. Requests for a contact whose chat the server is making
    // share its answer.
    virtual void requestOpenSingleChatV2(qint64 contactId, Delegate<CoreApi::OpenSingleChatResult, qint64> delegate)
        = 0;
    // Appends the members' contact ids. A chat with flag 2 hides the user from a user who is no
    // admin.
    virtual ChatsModelResult getChatMembersList(qint64 chatId, QList<qint64> &members) = 0;
    // The other member of a single chat, the user for the private chat; NoSingleChatMember also
    // for an unknown chat.
    virtual ChatsModelResult getSingleChatMemberId(qint64 chatId, qint64 &contactId) = 0;
    virtual ChatsModelResult getSingleChatId(qint64 contactId, qint64 &chatId) = 0;
    // MemberNotFound when the chat is known but the contact is not among its members.
    virtual ChatsModelResult getChatMemberRoleInChat(qint64 chatId, qint64 contactId, CoreApi::ChatMemberRole &role)
        = 0;
    virtual ChatsModelResult getChatMemberInfo(qint64 chatId, qint64 contactId, CoreApi::ChatMemberInfo &info) = 0;

    // False for an unknown chat or a failed write; the chat then keeps what is stored.
    virtual bool setChatMissedCalls(qint64 chatId, int count) = 0;
    virtual bool setChatSenderDisplayName(qint64 chatId, const QString &name) = 0;
    // A draft of type 0 is kept with message id 0.
    virtual bool setChatDraftV2(qint64 chatId, const CoreApi::ChatDraftV2 &draft) = 0;
    // Also tells the server and the user's other devices.
    virtual bool setChatMuted(qint64 chatId, bool muted) = 0;

    // Appends the chats that are shown (neither hidden nor temporary), in no order.
    virtual void getChatsList(QList<qint64> &chatIds) = 0;
    // Appends the chats with messages, newest message first, then the server's chats without any.
    virtual void getChatsListOrdered(QList<qint64> &chatIds) = 0;
    virtual ChatsModelResult getChatName(qint64 chatId, QString &name) = 0;
    virtual ChatsModelResult getChatAvatar(qint64 chatId, QByteArray &avatar) = 0;
    // The small avatar while the big one is not loaded; every such call asks the server for it.
    virtual ChatsModelResult getChatBigAvatarV2(qint64 chatId, QByteArray &avatar) = 0;
    virtual ChatsModelResult getChatSmallAvatarV2(qint64 chatId, QByteArray &avatar) = 0;
    virtual ChatsModelResult getChatDraftV2(qint64 chatId, CoreApi::ChatDraftV2 &draft) = 0;
    // Always false for the private chat.
    virtual ChatsModelResult getChatMuted(qint64 chatId, bool &muted) = 0;
    virtual ChatsModelResult getChatIdOnServer(qint64 chatId, qint64 &idOnServer) = 0;
    virtual ChatsModelResult getChatId(qint64 chatIdOnServer, qint64 &chatId) = 0;
    // ChatNotFound while no id is reserved for the device-bot chat.
    virtual ChatsModelResult getDeviceBotChatId(qint64 &chatId) = 0;
    virtual ChatsModelResult getChatUnreadMessageCount(qint64 chatId, int &count) = 0;
    virtual ChatsModelResult getChatUnreadMentionCount(qint64 chatId, int &count) = 0;
    virtual ChatsModelResult getChatMissedCallsCount(qint64 chatId, int &count) = 0;
    virtual ChatsModelResult getChatType(qint64 chatId, CoreApi::ChatType &type,
                                         CoreApi::ChatTypeProperties &properties)
        = 0;
    virtual ChatsModelResult getChatCreationDate(qint64 chatId, QDateTime &date) = 0;
    virtual ChatsModelResult getChatReferrer(qint64 chatId, QString &referrer) = 0;
    virtual ChatsModelResult getChatTemporary(qint64 chatId, bool &temporary) = 0;
    virtual bool isChatExist(qint64 chatId) = 0;
    // Over the chats that are neither muted nor hidden.
    virtual int getTotalUnreadMessagesCount() = 0;
    // The missed-call or conference service message the messages model adds; its id.
    virtual ChatsModelResult sendChatCallService(qint64 chatId, QString data, bool flag, qint64 &messageId) = 0;
    virtual ChatsModelResult sendConferenceCallStarted(qint64 chatId, qint64 &messageId) = 0;
    virtual int getSmallAvatarMaxSize() = 0;
    virtual int getBigAvatarMaxSize() = 0;
    // Asks the server for the user's group chats; those not known yet are then asked for.
    virtual void requestGetGroupChatsList() = 0;
    // Asks the server for what differs in a group chat or channel from what this device holds.
    virtual void requestChatInfoUpdate(qint64 chatId) = 0;

    // Members and administrators of a group chat or channel. Each request is answered once: the
    // one-member forms by their result signal, the list forms through the delegate (and by one
    // result signal per member the server took). Added members start as PendingUser.
    virtual void requestAddMemberToChat(qint64 chatId, const CoreApi::ContactIdWithDescription &member) = 0;
    virtual void requestRemoveMemberFromChat(qint64 chatId, qint64 contactId) = 0;
    virtual void requestAddMembersToChatV3(qint64 chatId, const QList<CoreApi::ContactIdWithDescription> &members,
                                           UpdateChatMembersDelegate delegate)
        = 0;
    virtual void requestRemoveMembersFromChatV2(qint64 chatId, const QList<qint64> &contactIds,
                                                UpdateChatMembersDelegate delegate)
        = 0;
    // One at a time for the whole model; a second one meanwhile is answered Pending.
    virtual void requestSetChatAdmin(qint64 chatId, qint64 contactId, bool admin) = 0;
    // Group chats only; no answer.
    virtual void sendChatActivityStatus(qint64 chatId, CoreApi::ChatActivity activity) = 0;
    // Silent in chats with flag 3 (channels).
    virtual void sendChatScreenshotTaken(qint64 chatId) = 0;

    // Creation and management. The new chat's local id; the chat is in the model at once and is
    // stored once the server has made it.
    virtual qint64 requestCreateGroupChatV4(const QList<CoreApi::ContactIdWithDescription> &members,
                                            const QString &chatName, const QByteArray &bigAvatar,
                                            const QByteArray &smallAvatar,
                                            const CoreApi::ChatTypeProperties &properties)
        = 0;
    // Deleted here at once; the server's deletion is queued until it has answered.
    virtual void requestDeleteChat(qint64 chatId) = 0;
    virtual void requestDeleteChatForAll(qint64 chatId) = 0;
    virtual void requestCloseChat(qint64 chatId) = 0;
    virtual void requestLeaveChat(qint64 chatId) = 0;
    // One rename or avatar change at a time for the whole model; one meanwhile is answered Pending.
    virtual void requestUpdateChatName(qint64 chatId, const QString &name) = 0;
    virtual void requestUpdateChatAvatarV2(qint64 chatId, const QByteArray &bigAvatar, const QByteArray &smallAvatar)
        = 0;
    // The rename first, the avatar once the rename has succeeded; one answer for both.
    virtual void requestUpdateChatNameAndAvatarV2(qint64 chatId, const QString &name, const QByteArray &bigAvatar,
                                                  const QByteArray &smallAvatar)
        = 0;

    // Chats reached by link or URL. A join the server accepts is answered once the chat has been
    // built here, or after the configured wait (20000 ms unless set otherwise).
    virtual void requestChatJoinUrl(qint64 chatId) = 0;
    virtual void requestJoinToChat(qint64 serverChatId, qint64 key, const QString &referrer, bool temporary) = 0;
    virtual void requestGetOrCreateChatByUrl(const QString &url, const QString &referrer, bool temporary) = 0;
    // Joins for real a chat that was only looked at; answered by callbackJoinTemporaryChatResult.
    virtual void requestJoinTemporaryChat(qint64 chatId) = 0;
    virtual void requestChatByUrl(const QString &url) = 0;
    virtual void requestChatCommentsInfoByUrl(const QString &normalizedUrl) = 0;

    virtual void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState) = 0;
    virtual void onGroupsScheduled() = 0;

signals:
    void callbackOpenSingleChatResult(qint64 chatId, CoreApi::NewChatResult result);
    void callbackCreateGroupChatV3Result(qint64 chatId, CoreApi::NewChatResult result);
    void callbackGroupChatAdded(qint64 chatId);
    void callbackGroupChatCreated(qint64 chatId, qint64 creatorId, QDateTime date);
    void callbackChatClosed(qint64 chatId, qint64 initiatorId, QDateTime date);
    void callbackChatClosedAndDeleted(qint64 chatId);
    void callbackKickedFromChat(qint64 chatId, qint64 initiatorId, QDateTime date);
    void callbackLeaveChatResult(qint64 chatId, CoreApi::LeaveChatResult result);
    void callbackChatDeletedResult(qint64 chatId, CoreApi::DeleteChatResult result);
    void callbackChatDeletedForAllResult(qint64 chatId, CoreApi::DeleteChatResult result);
    void callbackChatClosedResult(qint64 chatId, CoreApi::CloseChatResult result);
    void callbackChatActivityStatusChanged(qint64 chatId, qint64 contactId, CoreApi::ChatActivity status);
    void callbackUpdateChatNameResult(qint64 chatId, CoreApi::UpdateChatResult result);
    void callbackUpdateChatAvatarV2Result(qint64 chatId, CoreApi::UpdateChatResult result);
    void callbackUpdateChatNameAndAvatarV2Result(qint64 chatId, CoreApi::UpdateChatResult result);
    void callbackAddMemberToChatResult(qint64 chatId, CoreApi::UpdateChatResult result);
    void callbackRemoveMemberFromChatResult(qint64 chatId, CoreApi::UpdateChatResult result);
    void callbackSetChatAdminResult(qint64 chatId, CoreApi::SetAdminResult result);
    void callbackSetChatAdmin(qint64 chatId, qint64 contactId, qint64 initiatorId, CoreApi::ChatMemberRole role,
                              QDateTime date);
    void callbackChatMembersUpdated(qint64 chatId);
    void callbackChatNameUpdated(qint64 chatId, qint64 initiatorId, QDateTime date);
    void callbackChatAvatarUpdated(qint64 chatId, qint64 initiatorId, QDateTime date);
    void callbackChatBigAvatarLoaded(qint64 chatId);
    void callbackChatUnreadChanged(qint64 chatId);
    void callbackMemberToChatAdded(qint64 chatId, qint64 contactId, qint64 initiatorId, QDateTime date,
                                   utility::optional<bool> addFakeServiceMessage);
    void callbackMemberFromChatRemoved(qint64 chatId, qint64 contactId, qint64 initiatorId, QDateTime date,
                                       utility::optional<bool> addFakeServiceMessage);
    void callbackMemberFromChatLeaved(qint64 chatId, qint64 contactId, QDateTime date);
    // The messages model's missed-call service message, passed on as it came.
    void callbackChatCallService(qint64 chatId, QString data, QDateTime date, CoreApi::MessageType type,
                                 std::function<void(std::function<void(qint64)>)> addMessageCallback);
    void callbackChatCreated(qint64 chatId, QDateTime date);
    void callbackMemberJoined(qint64 chatId, qint64 contactId, QDateTime date);
    void callbackChatMuteChanged(qint64 chatId);
    void callbackChatDraftChanged(qint64 chatId, const CoreApi::ChatDraftV2 &draft);
    void callbackChatScreenshotTakenResult(qint64 chatId, CoreApi::ChatScreenshonTakenResult result);
    void callbackMyChatRoleChanged(qint64 chatId, CoreApi::ChatMemberRole role);
    // A chat left the model's tables; serverId is the one it had, 0 for none.
    void chatRemovedInternal(qint64 chatId, qint64 serverId);
    void callbackChatDeletedOnOtherDevice(qint64 chatId);
    void callbackJoinUrlResult(qint64 chatId, CoreApi::ChatJoinUrlResult result, QString url);
    void callbackJoinToChatResult(qint64 chatId, CoreApi::GetChatResult result);
    void callbackCreateOrJoinNewGroupChatResult(qint64 chatId, CoreApi::GetChatResult result);
    void callbackJoinTemporaryChatResult(qint64 chatId, CoreApi::GetChatResult result);
    void callbackChatByUrlResult(qint64 chatId, CoreApi::ChatByUrlResult result);
    void callbackChatCommentsInfoByUrl(QString normalizedUrl, CoreApi::ChatCommentsInfoByUrlResult result,
                                       int commentsCount, QList<QPair<QByteArray, QByteArray>> lastCommentsVCards);
};
