/*
 * Declares a chats model whose state the test fills directly through public fields, while the code
 * under test reaches it through the interface overrides. Requests that open chats or send call
 * messages are logged and draw ids from counters; the queries read `chats` and leave no log entry.
 * The remaining overrides are fixed answers that never look at that state, so declaring a chat
 * does not change what they return.
 */
#pragma once

// The chats model as the calls controller asks it: chats the test declares with their type,
// members and name, and the single chats of contacts. Unknown chats answer ChatNotFound; every
// other operation answers nothing, false or ChatNotFound.
//
//   auto chats = std::make_shared<FakeChatsModel>();     not initialized: call initialize()
//   chats->addChat(5, CoreApi::Single, {7})               a single chat with contact 7
//   chats->addChat(6, CoreApi::Group, {7, 8})             a group chat
//   chats->singleChats.insert(7, 5)                       the single chat requestOpenSingleChat(7)
//                                                         and requestOpenSingleChatV2(7) answer
//                                                         (a contact without one gets nextChatId)
//   chats->openMode = OpenMode::Later                     V2 answers wait: answerOpens() answers
//                                                         them in order
//   chats->openResult                                     the result V2 answers with
//   chats->log                                            each request with its arguments
// The test's thread, which the controller shares.

#include "call_log.h"
#include "core/models/chats/chatsmodel_interface.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>

class FakeChatsModel : public ChatsModelInterface
{
    Q_OBJECT
public:
    // Decides when requestOpenSingleChatV2 calls its delegate: inside the request itself, or when
    // the test calls answerOpens. requestOpenSingleChat returns its id directly and ignores the
    // mode.
    enum class OpenMode { AtOnce, Later };

    // One declared chat. addChat sets the type and members; the name stays empty until the test
    // writes it through `chats`.
    struct Chat
    {
        CoreApi::ChatType type = CoreApi::Single;
        QList<qint64> members;
        QString name;
    };

    FakeChatsModel() : ChatsModelInterface(false) { }

    // For a single chat with one member this also makes it the chat that open requests for that
    // contact return, replacing an earlier one. With no members or several, the contact index is
    // left alone.
    void addChat(qint64 id, CoreApi::ChatType type, const QList<qint64> &members);
    // Answers the waiting requestOpenSingleChatV2 requests, oldest first.
    void answerOpens();
    // Counts V2 requests still without an answer; it drops to 0 as soon as answerOpens starts,
    // before the first delegate runs.
    int waitingOpens() const { return int(waitingOpens_.size()); }

    CallLog log;
    // Keyed by local chat id. Tests may edit entries in place, for example to set a name, and the
    // next query sees the change.
    QMap<qint64, Chat> chats;
    // Contact id to chat id. An entry put here by hand is returned as it is, without a check that
    // `chats` holds that chat, so the queries answer ChatNotFound or NoSingleChatMember until it
    // is declared as well.
    QHash<qint64, qint64> singleChats;
    // Taken and counted up only when a contact without a single chat is opened. Ids given to
    // addChat should stay clear of this range, since opening a chat under a used id replaces the
    // declared one.
    qint64 nextChatId = 2000;
    OpenMode openMode = OpenMode::AtOnce;
    // Applies to V2 only. With a value other than Ok the delegate gets chat id 0, although the
    // chat has been declared by then.
    CoreApi::OpenSingleChatResult openResult = CoreApi::OpenSingleChatResult::Ok;

    qint64 requestOpenSingleChat(qint64 contactId) override;
    // In Later mode the delegate is kept by value in the queue and called once, from answerOpens.
    void requestOpenSingleChatV2(qint64 contactId, Delegate<CoreApi::OpenSingleChatResult, qint64> delegate) override;
    ChatsModelResult getChatMembersList(qint64 chatId, QList<qint64> &members) override;
    // Succeeds only for a declared single chat that has a member, and then gives the first one.
    ChatsModelResult getSingleChatMemberId(qint64 chatId, qint64 &contactId) override;
    // Fills in the type only; properties keep the values the caller passed in.
    ChatsModelResult getChatType(qint64 chatId, CoreApi::ChatType &type,
                                 CoreApi::ChatTypeProperties &properties) override;
    ChatsModelResult getChatName(qint64 chatId, QString &name) override;
    // Needs a declared chat to succeed. The message id is written only on Ok and comes from the
    // counter that sendConferenceCallStarted shares: the first success gets 9000, the next 9001,
    // whichever of the two is called.
    ChatsModelResult sendChatCallService(qint64 chatId, QString data, bool flag, qint64 &messageId) override;
    ChatsModelResult sendConferenceCallStarted(qint64 chatId, qint64 &messageId) override;

    // Not asked by the calls controller.
    ChatsModelResult getSingleChatId(qint64, qint64 &) override { return ChatsModelResult::ChatNotFound; }
    // From here on the out parameters are never written, so a caller sees its own initial values
    // next to ChatNotFound.
    ChatsModelResult getChatMemberRoleInChat(qint64, qint64, CoreApi::ChatMemberRole &) override
    {
        return ChatsModelResult::ChatNotFound;
    }
    ChatsModelResult getChatMemberInfo(qint64, qint64, CoreApi::ChatMemberInfo &) override
    {
        return ChatsModelResult::ChatNotFound;
    }
    // The setters store nothing; false is returned whatever the chat.
    bool setChatMissedCalls(qint64, int) override { return false; }
    bool setChatSenderDisplayName(qint64, const QString &) override { return false; }
    bool setChatDraftV2(qint64, const CoreApi::ChatDraftV2 &) override { return false; }
    bool setChatMuted(qint64, bool) override { return false; }
    // Leaves the list untouched, even when chats are declared.
    void getChatsList(QList<qint64> &) override { }
    void getChatsListOrdered(QList<qint64> &) override { }
    ChatsModelResult getChatAvatar(qint64, QByteArray &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatBigAvatarV2(qint64, QByteArray &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatSmallAvatarV2(qint64, QByteArray &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatDraftV2(qint64, CoreApi::ChatDraftV2 &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatMuted(qint64, bool &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatIdOnServer(qint64, qint64 &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatId(qint64, qint64 &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getDeviceBotChatId(qint64 &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatUnreadMessageCount(qint64, int &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatUnreadMentionCount(qint64, int &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatMissedCallsCount(qint64, int &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatCreationDate(qint64, QDateTime &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatReferrer(qint64, QString &) override { return ChatsModelResult::ChatNotFound; }
    ChatsModelResult getChatTemporary(qint64, bool &) override { return ChatsModelResult::ChatNotFound; }
    // False for declared chats as well: code that checks existence first will not reach the
    // queries that do know them.
    bool isChatExist(qint64) override { return false; }
    int getTotalUnreadMessagesCount() override { return 0; }
    int getSmallAvatarMaxSize() override { return 0; }
    int getBigAvatarMaxSize() override { return 0; }
    void requestGetGroupChatsList() override { }
    void requestChatInfoUpdate(qint64) override { }
    void requestAddMemberToChat(qint64, const CoreApi::ContactIdWithDescription &) override { }
    void requestRemoveMemberFromChat(qint64, qint64) override { }
    // The delegate is dropped without being called, so code waiting for it gets no answer; the
    // same holds for requestRemoveMembersFromChatV2.
    void requestAddMembersToChatV3(qint64, const QList<CoreApi::ContactIdWithDescription> &,
                                   UpdateChatMembersDelegate) override
    { }
    void requestRemoveMembersFromChatV2(qint64, const QList<qint64> &, UpdateChatMembersDelegate) override { }
    void requestSetChatAdmin(qint64, qint64, bool) override { }
    void sendChatActivityStatus(qint64, CoreApi::ChatActivity) override { }
    void sendChatScreenshotTaken(qint64) override { }
    // Returns 0 and declares no chat.
    qint64 requestCreateGroupChatV4(const QList<CoreApi::ContactIdWithDescription> &, const QString &,
                                    const QByteArray &, const QByteArray &,
                                    const CoreApi::ChatTypeProperties &) override
    {
        return 0;
    }
    void requestDeleteChat(qint64) override { }
    void requestDeleteChatForAll(qint64) override { }
    void requestCloseChat(qint64) override { }
    void requestLeaveChat(qint64) override { }
    void requestUpdateChatName(qint64, const QString &) override { }
    void requestUpdateChatAvatarV2(qint64, const QByteArray &, const QByteArray &) override { }
    void requestUpdateChatNameAndAvatarV2(qint64, const QString &, const QByteArray &, const QByteArray &) override { }
    void requestChatJoinUrl(qint64) override { }
    void requestJoinToChat(qint64, qint64, const QString &, bool) override { }
    void requestGetOrCreateChatByUrl(const QString &, const QString &, bool) override { }
    void requestJoinTemporaryChat(qint64) override { }
    void requestChatByUrl(const QString &) override { }
    void requestChatCommentsInfoByUrl(const QString &) override { }
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface>) override { }
    void onGroupsScheduled() override { }

private:
    // Finds the contact's single chat or declares one; both open requests share it, so they agree
    // on the id.
    qint64 singleChatOf(qint64 contactId);

    // Chat id and delegate of each waiting V2 request, in order of arrival. The id is fixed at
    // request time, the result when answered.
    QList<QPair<qint64, Delegate<CoreApi::OpenSingleChatResult, qint64>>> waitingOpens_;
    qint64 nextMessageId_ = 9000;
};
