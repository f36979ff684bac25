#pragma once

#include "interfaces/i_chat_list_providers.h"
#include "records/chat.h"
#include "records/draft.h"
#include "repositories/chat_dto.h"
#include "repositories/core_side.h"
#include "repositories/lifetime_token.h"
#include "repositories/record_cache.h"
#include "repositories/resolved_url_info.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/chats_generated_interface.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <atomic>
#include <functional>
#include <memory>

// The GUI side's store of chat records: hands out a cached record at once (a ghost on a miss) and
// fills it from the core on load, reading the core on its own thread and applying the answer here,
// both through its CoreSide. At most 1000 records stay cached, the least recently looked up leaving
// first; a record that leaves the cache stays valid for whoever holds it. GUI thread, except the
// _nonGUI functions (the core's thread) and toResolvedUrlInfo (any thread).
class ChatRepository : public QObject
{
    Q_OBJECT

public:
    explicit ChatRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent = nullptr);
    ~ChatRepository() override;

    // The device bot's chat id for the whole process (the records compare with it); written on the
    // core's thread, 0 until the core has told it.
    static std::atomic<qint64> &deviceBotChatId_;

    // Null for id 0.
    QSharedPointer<Chat> getChatById(qint64 chatId);
    // Null when not cached; creates nothing.
    QSharedPointer<Chat> findChat(long long chatId) const;
    // Takes the record; one cached under its id is replaced.
    bool addChat(Chat *chat);
    void clearCache();

    // Fetches a ghost record once; records loading, loaded or in error are left alone.
    void load(QSharedPointer<Chat> chat);
    // The full chat list with each chat's dates, for a provider that is still a ghost.
    void load(IChatListMetaInfoProvider *provider) const;
    // The chats that answer the provider's current filter text.
    void load(IFilteredChatListProvider *provider) const;

    // Asks the core for the device bot's chat id; an answer with a failure code keeps the old one.
    void getDeviceBotChatId();

    // Stores the chat's draft in the core; the stored draft comes back as a draft event. A failure
    // is only logged.
    void requestUpdateDraftStruct(long long chatId, const Draft &draft);
    // Answers with chatListLoaded.
    void requestChatList();
    // Answers with totalUnreadMessageCountChanged, here on the GUI thread.
    void requestTotalUnreadMessageCount();

    // Changes of a chat whose answers come as the core's chat events. They check nothing: what the
    // core refuses it answers as a failed result. Two equal requests reach the core twice.
    void requestDeleteChat(long long chatId);
    void requestCloseGroup(long long chatId);
    void requestLeaveGroup(long long chatId);
    void requestDeleteAndLeaveGroup(long long chatId);
    void requestDeleteAndCloseGroup(long long chatId);
    // Reads the chat from the server again; what changed arrives as events.
    void requestChatInfoUpdate(long long chatId);
    void requestAddMembersToChat(long long chatId, const QList<long long> &contactIds);
    void requestRemoveMembersFromChat(long long chatId, const QList<long long> &contactIds);
    void requestSetChatAdmin(long long chatId, long long contactId, bool set);
    void requestUpdateGroupName(long long chatId, const QString &name);
    // The encoded images as the chat presenter prepared them (120 and 512 pixels square), small
    // first; they go to the core unchanged.
    void requestUpdateGroupAvatar(long long chatId, const QByteArray &smallAvatar, const QByteArray &bigAvatar);
    void requestUpdateGroupNameAndAvatar(long long chatId, const QString &name, const QByteArray &smallAvatar,
                                         const QByteArray &bigAvatar);
    // Answers with clearChatMessagesResult, false also when the core went away before it could
    // clear.
    void requestClearChatMessages(long long chatId);
    void handleClearChatMessages(unsigned long long chatId, bool result);
    // Answers with chatJoinUrl, whatever the result.
    void requestChatJoinUrl(long long chatId);
    // Answers with chatIVInfoLoaded when the core found the page; a failure is only logged.
    void requestChatIVInfo(long long chatId);
    // Links (chat_repository_links.cpp). The link service sits above the repositories: what its
    // answers reach of it, the root hands over as handlers; without them an answer does nothing.
    struct LinkHandlers
    {
        std::function<void(CoreApi::ProcessUrlResult, const CoreApi::ProcessUrlInfo &)> processed;
        std::function<void(qint64 chatId)> openChat;
        // A join link whose chat the core could not find or show, with its answer.
        std::function<void(CoreApi::GetChatResult result)> joinFailed;
        // The referrer text of the cached message entry, empty when it is not cached.
        std::function<QString(qint64 messageId)> referrerOf;
    };
    void setLinkHandlers(LinkHandlers handlers) { linkHandlers_ = std::move(handlers); }
    // The core processes the link and the processed handler acts on its answer. An empty link is
    // a fault of the caller: a warning, nothing asked.
    void requestProcessUrl(const QString &url);
    // Finds the chat of a join link (without joining it) and opens it, or hands the core's refusal
    // to the joinFailed handler; the referrer is that of the cached message that carried the link,
    // empty without one.
    void requestChatJoin(const QString &url, long long messageId);
    // The core's form of a draft: a reply wins over an edit; a draft of neither refers to nothing.
    static CoreApi::ChatDraftV2 toChatDraft(const Draft &draft);

    // Without the chats area (null) the answer is the unknown-id one.
    static ChatDTO fetchChatData_nonGUI(qint64 chatId, CoreApi::ChatsGeneratedInterface *chats);
    // The core's device-bot chat id into deviceBotChatId_ when the core knows one. Core thread.
    static void storeDeviceBotChatId_nonGUI(CoreApi::ChatsGeneratedInterface *chats);
    static ChatMetaInfoDTO fetchChatDateTime_nonGUI(long long chatId, CoreApi::ChatsGeneratedInterface &chats);
    static ResolvedUrlInfo toResolvedUrlInfo(const CoreApi::IVUrlInfo &info);

    // Applies a snapshot to the cached record of its id, then announces the load.
    void handleChatData(const ChatDTO &data);

public slots:
    // The core's chat events on the emitting core thread: each reads what it changes and posts the
    // change to this object, so it is applied here on the GUI thread while the repository exists.
    // A slot that runs another one first posts after it, which orders the signals on this side.
    void onCallbackNewChatResult_nonGUI(qlonglong chatId, CoreApi::NewChatResult result);
    void onCallbackChatMembersChanged_nonGUI(qlonglong chatId);
    void onCallbackMemberJoined_nonGUI(qlonglong chatId, qlonglong contactId);
    void onCallbackSetChatAdmin_nonGUI(qlonglong chatId, qlonglong contactId, CoreApi::ChatMemberRole newRole);
    void onCallbackCloseChatResult_nonGUI(qlonglong chatId, CoreApi::CloseChatResult result);
    void onCallbackLeaveChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result);
    void onCallbackKickFromChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result);
    void onCallbackDeleteAndCloseChatResult_nonGUI(qlonglong chatId, CoreApi::CloseChatResult result);
    void onCallbackDeleteAndLeaveChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result);
    void onCallbackSetChatAdminResult_nonGUI(qlonglong chatId, CoreApi::SetAdminResult result);
    void onCallbackUpdateChatNameResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result);
    void onCallbackUpdateChatAvatarResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result);
    void onCallbackUpdateChatNameAndAvatarResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result);
    void onCallbackChatMuteChanged_nonGUI(qlonglong chatId);
    void onCallbackUpdateChatUnread_nonGUI(qlonglong chatId);

    // The GUI thread's events.
    void onCallbackDeleteChatResult(qlonglong chatId, CoreApi::DeleteChatResult result);
    void onCallbackChatDeletedOnOtherDevice(qlonglong chatId);
    void onCallbackChatClosedAndDeleted(qlonglong chatId);
    // Applied to a loaded record only; a ghost fills its draft when it loads.
    void onChatDraftChanged(qlonglong chatId, CoreApi::ChatDraftV2 draft);
    // A user excluded from a chat can no longer send there, so the chat's draft goes.
    void onMyChatRoleChanged(qlonglong chatId, CoreApi::ChatMemberRole newRole);
    // The core has (re)started: its device bot may have another chat now.
    void onCoreStarted();

signals:
    void chatListLoaded(QList<qint64> chatIds);
    void chatDataLoaded(qlonglong chatId);
    void chatMembersChanged(qlonglong chatId);
    void chatNameChanged(qlonglong chatId);
    void chatAvatarUrlChanged(qlonglong chatId);
    void chatMutedChanged(qlonglong chatId);
    void chatUnreadMessageCountChanged(qlonglong chatId);
    void chatDraftChanged(qlonglong chatId);
    void chatMembersAdded(qlonglong chatId);
    void chatDeletedOnOtherDevice(qlonglong chatId);
    void chatClosedAndDeletedNotify(QSharedPointer<Chat> chat);
    void newChatResult(QSharedPointer<Chat> chat, CoreApi::NewChatResult result);
    void deleteChatResult(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result);
    void closeGroupResult(QSharedPointer<Chat> chat, CoreApi::CloseChatResult result);
    void leaveGroupResult(QSharedPointer<Chat> chat, CoreApi::LeaveChatResult result);
    void setChatAdminResult(QSharedPointer<Chat> chat, CoreApi::SetAdminResult result);
    void clearChatMessagesResult(QSharedPointer<Chat> chat, bool result);
    void chatJoinUrl(qlonglong chatId, CoreApi::ChatJoinUrlResult result, QString url);
    void chatIVInfoLoaded(qlonglong chatId, ResolvedUrlInfo urlInfo);
    void chatUpdateError(qlonglong chatId);
    void chatJoined(qlonglong chatId, bool joined);
    void totalUnreadMessageCountChanged(int count);

private:
    // The core's answer for a join link: the chat opens, or the handler hears why not.
    void onChatOfJoinLink(CoreApi::GetChatResult result, qint64 chatId);
    // Connects the chats area's events; the area is released again before it returns.
    void makeConnections();
    // A load's answer for the record it was asked for. A newer answer may have filled that record
    // already (it went back to ghost and was loaded again): then this one is stale and dropped.
    void applyChatData(const QSharedPointer<Chat> &chat, const ChatDTO &data);
    void applyChatName(qlonglong chatId, const CoreApi::StringResult &name);
    void applyChatAvatar(qlonglong chatId, const CoreApi::BoolResult &avatarEmpty);

    LinkHandlers linkHandlers_;
    RecordCache<Chat> chatCache_;
    // Held by the slots of the core's events and by every answer posted here; ended first thing in
    // the destructor.
    LifetimeToken lifetime_;
    const CoreSide<ChatRepository> core_;
};
