#pragma once

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/chats_join_wait.h"
#include "core/controllers/chats_waiting_answers.h"
#include "core/controllers/lazy_call_holder.h"
#include "core/models/messages/usermessagesmodel_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_calls_storage_interface.h"
#include "core/types/contact_types.h"
#include "core/utils/optional.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QSet>

#include <functional>
#include <memory>

class CallHistoryInterface;
class ChatInfoInterface;
class ChatsModelInterface;
class ContactIdHashConverterInterface;
class ContactsModelInterface;
class CoreThread;
class CryptoContainerInterface;
class QNetworkAccessManager;
class QTimer;
class StoragePackerInterface;
class StorageRestorerInterface;

namespace CoreApi {

class AccountModelInternalInterface;
class PlatformInterface;

Q_DECLARE_LOGGING_CATEGORY(lcChatsController)

// The chats and messages API over the chats, messages, contacts and call models: it checks the
// caller's arguments, hands each request to a model and turns the models' events into the
// interface's callback signals. It keeps no chats or messages of its own.
//
// Core execution thread, like every model it calls: operations, handlers and forwarded signals all
// run there. Queued calls that reach it while it is not initialized are dropped.
class ChatsController : public ChatsGeneratedInterface, public LazyCallHolder
{
    Q_OBJECT
public:
    // Makes no connection and calls no model: the models may not be initialized yet.
    ChatsController(const std::shared_ptr<CoreThread> &thread, const std::shared_ptr<PlatformInterface> &platform,
                    const std::shared_ptr<AccountModelInternalInterface> &accountModel,
                    std::shared_ptr<ContactsModelInterface> contactsModel,
                    std::shared_ptr<ContactIdHashConverterInterface> contactIdConverter,
                    std::shared_ptr<ChatsModelInterface> chatsModel,
                    std::shared_ptr<UserMessagesModelInterface> messagesModel,
                    std::shared_ptr<CryptoContainerInterface> cryptoContainer,
                    std::shared_ptr<CallHistoryInterface> callModel,
                    std::shared_ptr<StoragePackerInterface> storagePacker,
                    std::shared_ptr<StorageRestorerInterface> storageRestorer,
                    const std::shared_ptr<StateDispatcherInterface> &stateDispatcher);
    ~ChatsController() override;

    // Any thread: the kind tables, built once for the process.
    static QByteArray getMessageMimeType(MessageMimeType mimeType);
    static MessageMimeType getMessageMimeType(const QByteArray &mimeType);
    static ServiceMessageType getServiceMessageType(const QByteArray &mimeType, bool isChannel);

    // The messages model's answer as the getters report it.
    static APIResult messagesResultToApiResult(UserMessagesModelInterface::MessagesResult result);

    // The other party of a single chat; nothing for any other chat.
    using SingleChatMate = std::function<utility::optional<qint64>(qint64 chatId)>;
    // The contacts whose avatars the initialization loads: the other parties of the first ten
    // single chats of the list, in list order.
    static QList<qint64> contactsToWarmUp(const QList<qint64> &chatIds, const SingleChatMate &mateOf);

    // Links and previews: the limits on outside input. Non-positive values keep the defaults.
    struct LinkLimits
    {
        int joinWaitMs = ChatsJoinWait::kDefaultWaitMs;
        int previewImageTimeoutMs = 10000;
        qint64 previewImageMaxBytes = 5 * 1024 * 1024;
    };
    // Core execution thread.
    void setLinkLimits(const LinkLimits &limits);
    LinkLimits linkLimits() const { return linkLimits_; }

    int getRemoveChatMessagesMax() override;
    QByteArray findTextEntities(const QString &text) override;
    QByteArray findTextEntitiesV2(const QString &text, const QByteArray &textEntities) override;
    int getSendChatAttachCountMax() override;
    int getSendChatAttachSizeMax() override;

    // Paging, chat management and chat lists: the plain getters and the page's reordering.
    ByteArrayResult getChatBigAvatarV2(qlonglong chatId) override;
    BoolResult isChatSmallAvatarEmpty(qlonglong chatId) override;
    int getSmallAvatarMaxSize() override;
    int getBigAvatarMaxSize() override;
    int getGroupChatsMaxUsers() override;
    int getGroupChatsMaxUsersV2(CoreApi::ChatType type) override;
    // The page's ids with those still being sent moved to its end, in the order of `sending`.
    static QList<qint64> sendingLast(const QList<qint64> &page, const QList<qint64> &sending);
    // The clock that names backups; the local time unless a test sets another. Core execution
    // thread.
    using Clock = std::function<QDateTime()>;
    void setBackupClock(Clock clock);
    // The initiator-generated call id that a missed-call notice's text names: its top-level
    // "id" string; empty for any other text.
    static QString missedCallIdOf(const QString &noticeText);

    // The member list's order: administrators first, then by name and login hash.
    struct MemberSortKey
    {
        bool notAdmin = true;
        QString name;
        QByteArray hash;
        bool operator<(const MemberSortKey &other) const;
    };

public slots:
    MessageMimeTypeResult getMessageMimeTypeEnum(qlonglong messageId) override;
    ServiceMessageTypeResult getServiceMessageTypeEnum(qlonglong messageId) override;

    void sendChatMessageWithFile(qlonglong chatId, QString fileName, QString messageText) override;
    void sendChatMessage(qlonglong chatId, QString messageText) override;
    void sendChatMessageV2(qlonglong chatId, QString messageText, QByteArray textEntities,
                           qlonglong replyToMessageId) override;
    void sendChatMessageV3(qint64 chatId, const QString &messageText, const CoreApi::SendOptions &options,
                           CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate delegate) override;
    void sendChatVoiceMessage(qlonglong chatId, QString fileName, QString messageText) override;
    void sendChatImageMessage(qlonglong chatId, QString fileName, QString messageText) override;
    QList<CoreApi::ResizeInfoForSend> getNeededImageResizes(qlonglong chatId, QString fileName,
                                                            CoreApi::SendImageFormat format, bool hasAlpha, int width,
                                                            int height, qlonglong size, qint8 bits) override;
    CoreApi::ChatImageMessageV3Result sendChatImageMessageV3(qlonglong chatId, QString fileName, QString messageText,
                                                             qlonglong replyToMessageId,
                                                             QList<CoreApi::ResizeInfoForSend> resizes) override;
    void sendChatSticker(qlonglong chatId, QString stickerData) override;
    void sendChatContactMessage(qlonglong chatId, qlonglong contactId) override;
    void sendChatScreenshotTaken(qlonglong chatId) override;

    void replyWithChatMessageWithFile(qlonglong messageId, QString fileName, QString messageText) override;
    void replyWithChatMessage(qlonglong messageId, QString messageText) override;
    void replyWithChatVoiceMessage(qlonglong messageId, QString fileName, QString messageText) override;
    void replyWithChatImageMessage(qlonglong messageId, QString fileName, QString messageText) override;
    void replyWithChatSticker(qlonglong messageId, QString stickerData) override;

    CoreApi::MessageForwardResult forwardMessage(qlonglong messageId, qlonglong toChatId) override;
    QList<CoreApi::MessageForwardResult> forwardMessages(QList<qint64> messageIds, QList<qint64> toChatIds) override;
    void editMessage(qlonglong messageId, QString messageText) override;
    void editMessageV2(qlonglong messageId, QString messageText, QByteArray textEntities) override;

    // Links, previews, instant views and comments chats.
    void requestProcessUrl(QString url, ProcessUrlResultDelegate delegate) override;
    void requestProcessUrlForMessage(qlonglong messageId, ProcessUrlForMessageResultDelegate delegate) override;
    void requestChatJoinUrl(qlonglong chatId, ChatJoinUrlResultDelegate delegate) override;
    void requestGetChatByJoinUrl(QString internalUrl, QString referrerUrl, bool join,
                                 GetChatByJoinUrlResultDelegate delegate) override;
    void requestGetChatByParentUrl(QString normalizedUrl, QString referrerUrl, bool join,
                                   GetChatByParentUrlResultDelegate delegate) override;
    void requestJoinChatByChatId(qlonglong chatId, JoinChatByChatIdResultDelegate delegate) override;
    CoreApi::MessagePreviewInfoResult getMessagePreviewInfo(qlonglong messageId) override;
    void requestMessagePreviewImage(qlonglong messageId, MessagePreviewImageResultDelegate delegate) override;
    void requestIVForUrl(QString url, IVForUrlResultDelegate delegate) override;
    void requestIVForMessage(qlonglong messageId, IVForMessageResultDelegate delegate) override;
    CoreApi::Int64Result getChatColorId(qlonglong chatId) override;
    CoreApi::StringResult getChatIVOriginalUrl(qlonglong chatId) override;
    CoreApi::StringResult getChatIVTitle(qlonglong chatId) override;
    CoreApi::StringResult getReferrerToMessage(qlonglong messageId) override;
    void requestIVForCommentsChat(qlonglong chatId, IVForCommentsChatResultDelegate delegate) override;
    CoreApi::Int64Result getReferrerChatIdForCommentsChat(qlonglong chatId) override;
    void requestChatByUrl(QString normalizedUrl, ChatByUrlResultDelegate delegate) override;
    void requestChatByUrlCommentsCount(QString normalizedUrl, ChatByUrlCommentsCountResultDelegate delegate) override;
    void requestChatCommentsInfoByUrl(QString normalizedUrl, ChatCommentsInfoByUrlResultDelegate delegate) override;
    void requestMessageMiniBubbleInfo(qlonglong messageId, MessageMiniBubbleInfoResultDelegate delegate) override;
    // Paging, search, chat management and chat lists.
    MessagesIdsResult getChatMessagesIds(qlonglong chatId, int position, int count) override;
    MessagesIdsResult getChatMessagesIdsFromMessage(qlonglong chatId, qlonglong fromMessageId, int offset,
                                                    int count) override;
    void requestChatMessagesFromMessageV4(qlonglong requestId, qlonglong chatId, qlonglong messageId, int offset,
                                          int count, ChatMessagesResultDelegateV4 delegate) override;
    void requestChatMessagesFromMessageV5(qlonglong requestId, qlonglong chatId,
                                          CoreApi::RelativeMessageType relativeMessage, qlonglong messageId, int offset,
                                          int count, ChatMessagesResultDelegateV4 delegate) override;
    BoolResult cancelChatMessagesRequest(qlonglong requestId) override;
    BoolResult cancelAllChatMessagesRequests() override;
    void forceCacheMessagesMode() override;
    void forceOnlineMessagesMode() override;
    void setRetryGetMessagesOnNetworkError(bool value) override;
    qlonglong getRetryGetMessagesTimerValue() override;
    void requestChatSendingMessages(qlonglong chatId) override;
    void requestChatSendingMessagesV2(qlonglong chatId, ChatSendingMessagesResultDelegate delegate) override;
    void requestChatFirstUnreadMessage(qlonglong chatId) override;
    OptionalInt64Result getChatFirstUnreadMessage(qlonglong chatId) override;
    void requestChatFirstUnreadMessageV2(qlonglong chatId, ChatFirstUnreadMessageDelegateV2 delegate) override;
    void requestSearchChatMessages(qlonglong chatId, QString searchText, qlonglong fromMsgId, qlonglong limit,
                                   SearchChatMessagesDelegate delegate) override;
    void requestSearchChatMessagesV2(qlonglong chatId, const CoreApi::SearchFilter &filter, qlonglong fromMsgId,
                                     qlonglong limit, SearchChatMessagesDelegate delegate) override;
    int getTotalUnreadMessagesCount() override;

    qlonglong requestOpenSingleChat(qlonglong contactId) override;
    void requestOpenSingleChatV2(qlonglong contactId, OpenSingleChatResultDelegate delegate) override;
    qlonglong requestCreateGroupChatV2(QList<qint64> members, QString chatName) override;
    qlonglong requestCreateGroupChatWithAvatarV2(QList<qint64> members, QString chatName, QByteArray groupChatBigAvatar,
                                                 QByteArray groupChatSmallAvatar) override;
    qlonglong requestCreateGroupChatV3(QList<qint64> members, QString chatName,
                                       CoreApi::ChatTypeProperties properties) override;
    qlonglong requestCreateGroupChatWithAvatarV3(QList<qint64> members, QString chatName, QByteArray groupChatBigAvatar,
                                                 QByteArray groupChatSmallAvatar,
                                                 CoreApi::ChatTypeProperties properties) override;
    qlonglong requestCreateGroupChatV4(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                       CoreApi::ChatTypeProperties properties) override;
    qlonglong requestCreateGroupChatWithAvatarV4(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                                 QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar,
                                                 CoreApi::ChatTypeProperties properties) override;
    qlonglong requestCreateGroupChatV5(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                       CoreApi::ChatProperties properties) override;
    qlonglong requestCreateGroupChatWithAvatarV5(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                                 QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar,
                                                 CoreApi::ChatProperties properties) override;
    qlonglong requestCreateChannelWithAvatar(QList<qint64> members, QString chatName, QByteArray groupChatBigAvatar,
                                             QByteArray groupChatSmallAvatar) override;
    qlonglong requestCreateUnencryptedChannel(QList<qint64> members, QString chatName, QByteArray groupChatBigAvatar,
                                              QByteArray groupChatSmallAvatar) override;
    qlonglong requestCreateUnencryptedFreeToJoinGroupChat(QList<qint64> members, QString chatName,
                                                          QByteArray groupChatBigAvatar,
                                                          QByteArray groupChatSmallAvatar) override;
    void requestDeleteChat(qlonglong chatId) override;
    void requestCloseChat(qlonglong chatId) override;
    void requestDeleteAndCloseChat(qlonglong chatId) override;
    void requestLeaveChat(qlonglong chatId) override;
    void requestDeleteAndLeaveChat(qlonglong chatId) override;
    void requestUpdateChatName(qlonglong chatId, QString groupChatName) override;
    void requestUpdateChatAvatarV2(qlonglong chatId, QByteArray groupChatBigAvatar,
                                   QByteArray groupChatSmallAvatar) override;
    void requestUpdateChatNameAndAvatarV2(qlonglong chatId, QString groupChatName, QByteArray groupChatBigAvatar,
                                          QByteArray groupChatSmallAvatar) override;
    void requestSetChatAdmin(qlonglong chatId, qlonglong contactId, bool set) override;
    void requestAddMembersToChat(qlonglong chatId, QList<qint64> contactIds) override;
    void requestAddMembersToChatV2(qlonglong chatId, QList<CoreApi::ContactIdWithDescription> members) override;
    void requestAddMembersToChatV3(qlonglong chatId, QList<CoreApi::ContactIdWithDescription> members,
                                   ChatMembersResultDelegate delegate) override;
    void requestRemoveMembersFromChat(qlonglong chatId, QList<qint64> contactIds) override;
    void requestRemoveMembersFromChatV2(qlonglong chatId, QList<qint64> contactIds,
                                        ChatMembersResultDelegate delegate) override;
    bool updateChatSenderDisplayName(qlonglong chatId, QString senderDisplayName) override;
    bool updateChatDraftV2Struct(qlonglong chatId, const CoreApi::ChatDraftV2 &draft) override;
    bool clearChatDraft(qlonglong chatId) override;
    bool setChatMuted(qlonglong chatId, bool value) override;
    bool updateChatMissedCallsCount(qlonglong chatId, int count) override;
    bool clearChatUnreadMessageCount(qlonglong chatId) override;

    QList<qint64> getChatsList() override;
    QList<qint64> getChatsListFiltered(QString filter) override;
    QList<qint64> getChatsListFiltered2(QString filter, QString privateChatName) override;
    IntResult getChatUnreadMessageCount(qlonglong chatId) override;
    IntResult getChatUnreadMentionCount(qlonglong chatId) override;
    IntResult getChatMissedCallsCount(qlonglong chatId) override;
    ChatTypeResult getChatType(qlonglong chatId) override;
    ChatTypeResultV2 getChatTypeV2(qlonglong chatId) override;
    DateTimeResult getChatCreationDate(qlonglong chatId) override;
    ChatDraftV2Result getChatDraftV2Struct(qlonglong chatId) override;
    BoolResult getChatMuted(qlonglong chatId) override;
    Int64Result getChatIdOnServer(qlonglong chatId) override;
    Int64Result getChatId(qlonglong idOnServer) override;
    StringResult getChatReferrerUrl(qlonglong chatId) override;
    Int64Result getDeviceBotChatId() override;
    Int64Result getChatLastMessageId(qlonglong chatId) override;
    bool isChatPrivate(qlonglong chatId) override;
    BoolResult isSingleChatWithUnknownContact(qlonglong chatId) override;
    BoolResult getChatJoined(qlonglong chatId) override;
    StringResult getChatName(qlonglong chatId) override;
    ByteArrayResult getChatSmallAvatarV2(qlonglong chatId) override;
    Int64ListResult getChatMembersList(qlonglong chatId) override;
    ChatMemberRoleResult getChatMemberRoleInChat(qlonglong chatId, qlonglong contactId) override;
    ChatMemberInfoResult getChatMemberInfo(qlonglong chatId, qlonglong contactId) override;
    Int64ListResult getChatSuggestedContacts(qlonglong chatId, QString partOfName) override;
    void sendChatActivityStatus(qlonglong chatId, CoreApi::ChatActivity status) override;
    void requestChatInfoUpdate(qlonglong chatId) override;

    // Message getters, transfers and the contact backup.
    MessageTypeResult getMessageType(qlonglong messageId) override;
    StringResult getMessageText(qlonglong messageId) override;
    ByteArrayResult getMessageTextEntities(qlonglong messageId) override;
    StringResult getMessageData(qlonglong messageId) override;
    DateTimeResult getMessageDateTime(qlonglong messageId) override;
    DateTimeResult getMessageDestructionDateTime(qlonglong messageId) override;
    StringResult getMessageContentFileName(qlonglong messageId) override;
    Int64Result getMessageContentFileSize(qlonglong messageId) override;
    ByteArrayResult getMessageMimeType(qlonglong messageId) override;
    Int64Result getMessageFileProgress(qlonglong messageId) override;
    Int64Result getMessageChatId(qlonglong messageId) override;
    Int64Result getMessageContactId(qlonglong messageId) override;
    MessageDeliveryStatusResult getMessageDeliveryStatus(qlonglong messageId) override;
    MessageContentStateResult getMessageContentState(qlonglong messageId) override;
    BoolResult getMessageEditedFlag(qlonglong messageId) override;
    DateTimeResult getMessageEditedDateTime(qlonglong messageId) override;
    BoolResult getMessageForwardedFlag(qlonglong messageId) override;
    Int64Result getMessageReplyId(qlonglong messageId) override;
    Int64Result getContactMessageContactId(qlonglong messageId) override;
    ByteArrayResult getMessageThumbnail(qlonglong messageId) override;
    MessageInfoResult getMessageInfo(qlonglong messageId) override;
    ImageMessageResizesResult getImageMessageResizes(qlonglong messageId) override;
    MessageNewDeviceInfoResult getMessageNewDeviceInfo(qlonglong messageId) override;
    StartResizeDownloadingResult startResizeDownloading(long long messageId, signed char resizeNumber) override;
    void setMessageReadStatus(qlonglong messageId, bool readed) override;
    void startContentUploading(qlonglong messageId) override;
    void stopContentUploading(qlonglong messageId) override;
    void startContentDownloading(qlonglong messageId) override;
    void stopContentDownloading(qlonglong messageId) override;
    void stopResizeDownloading(qlonglong messageId) override;
    void requestSendBackup() override;
    void requestRestoreBackup(qlonglong messageId) override;

    // Removal.
    void removeChatMessages(qlonglong chatId, QList<qint64> messagesIds,
                            RemoveChatMessagesResultDelegate delegate) override;
    bool clearChatMessages(qlonglong chatId) override;

    // The state dispatcher's changes, queued.
    void onCoreStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

    // Asks the chats model for the total of unread messages and announces it when it changed.
    void updateTotalUnreadCount();
    // Counts an incoming or service message into the chat's unread counters, or out of them.
    void checkMessageUnread(qlonglong chatId, qlonglong messageId, bool increase);

private slots:
    // The chats model's events and answers.
    void onCallbackOpenSingleChatResult(qint64 chatId, CoreApi::NewChatResult result);
    void onCallbackCreateGroupChatV3Result(qint64 chatId, CoreApi::NewChatResult result);
    void onCallbackChatBigAvatarLoaded(qint64 chatId);
    void onCallbackChatDeletedResult(qint64 chatId, CoreApi::DeleteChatResult result);
    void onCallbackChatDeletedForAllResult(qint64 chatId, CoreApi::DeleteChatResult result);
    void onCallbackChatClosedResult(qint64 chatId, CoreApi::CloseChatResult result);
    void onCallbackLeaveChatResult(qint64 chatId, CoreApi::LeaveChatResult result);
    void onCallbackUpdateChatNameResult(qint64 chatId, CoreApi::UpdateChatResult result);
    void onCallbackUpdateChatAvatarV2Result(qint64 chatId, CoreApi::UpdateChatResult result);
    void onCallbackUpdateChatNameAndAvatarV2Result(qint64 chatId, CoreApi::UpdateChatResult result);
    void onCallbackAddMemberToChatResult(qint64 chatId, CoreApi::UpdateChatResult result);
    void onCallbackRemoveMemberFromChatResult(qint64 chatId, CoreApi::UpdateChatResult result);
    void onCallbackSetChatAdminResult(qint64 chatId, CoreApi::SetAdminResult result);
    void onCallbackChatActivityStatusChanged(qint64 chatId, qint64 contactId, CoreApi::ChatActivity status);
    void onCallbackGroupChatCreated(qint64 chatId, qint64 creatorId, const QDateTime &date);
    void onCallbackGroupChatAdded(qint64 chatId);
    void onCallbackChatClosed(qint64 chatId, qint64 initiatorId, const QDateTime &date);
    void onCallbackChatClosedAndDeleted(qint64 chatId);
    void onCallbackKickedFromChat(qint64 chatId, qint64 initiatorId, const QDateTime &date);
    void onCallbackChatMembersUpdated(qint64 chatId);
    void onCallbackChatNameUpdated(qint64 chatId, qint64 initiatorId, const QDateTime &date);
    void onCallbackChatAvatarUpdated(qint64 chatId, qint64 initiatorId, const QDateTime &date);
    void onChatUnreadChanged(qint64 chatId);
    void onCallbackMemberToChatAdded(qint64 chatId, qint64 contactId, qint64 initiatorId, const QDateTime &date,
                                     utility::optional<bool> addFakeServiceMessage);
    void onCallbackMemberFromChatRemoved(qint64 chatId, qint64 contactId, qint64 initiatorId, const QDateTime &date,
                                         utility::optional<bool> addFakeServiceMessage);
    void onCallbackMemberFromChatLeaved(qint64 chatId, qint64 contactId, const QDateTime &date);
    void onCallbackMemberJoined(qint64 chatId, qint64 contactId, const QDateTime &date);
    void onCallbackSetChatAdmin(qint64 chatId, qint64 contactId, qint64 initiatorId, CoreApi::ChatMemberRole role,
                                const QDateTime &date);
    void onCallbackChatCreated(qint64 chatId, const QDateTime &date);
    void onChatMuteChanged(qint64 chatId);
    void onCallbackChatScreenshotTakenResult(qint64 chatId, CoreApi::ChatScreenshonTakenResult result);
    void onCallbackChatDeletedOnOtherDevice(qint64 chatId);
    void onCallbackUserJoinedMessengerServiceMessageRecieved(qint64 chatId);

    // The messages model's events.
    void onCallbackChatMessagesResult(qint64 chatId, qint64 position, qint32 count, const QList<qint64> &messagesIds);
    void onCallbackMessageDeliveryStatusChanged(qint64 chatId, qint64 messageId);
    void onCallbackMessageContentStateChanged(qint64 chatId, qint64 messageId);
    void onCallbackMessageContentProgressChanged(qint64 chatId, qint64 messageId);
    void onCallbackResizeDownloadingResult(qint64 messageId, qint8 resizeNumber,
                                           UserMessagesModelInterface::MessagesResult result);
    // Run inside the model's emission, so that a received message's count is written in the
    // transaction that stores the message; the announcement stays queued.
    void countAddedMessageIn(qint64 chatId, qint64 messageId);
    void onCallbackMessageAdded(qint64 chatId, qint64 messageId);
    void onCallbackMessagesDeleted(qint64 chatId, const QList<qint64> &messagesIds, qint32 unreadCount);
    void onCallbackMessageEdited(qint64 chatId, qint64 messageId);
    void onCallbackChatScreenshotTaken(qint64 groupId, QByteArray takerLoginHash, QByteArray chatMateLoginHash,
                                       QDateTime date);

    // The contacts model's events.
    void onCallbackUserActivityReceived(qint64 contactId, CoreApi::ChatActivity activity);
    void onCallbackContactChanged(qint64 contactId, CoreApi::ContactChangedField field);

private:
    void connectForwardedSignals();
    void connectChatsModel();
    void connectMessagesModel();
    void connectOtherDependencies();
    // Loads the avatars of the first single chats' other parties into the contacts model's cache.
    void warmUpContactAvatars();

    // The chat exists; and the user is not excluded from it when it is a group chat or channel.
    bool chatExists(qint64 chatId);
    bool userExcludedFrom(qint64 chatId);
    // Both checks of a send without a continuation; false, with the operation's warning, when the
    // send is to be dropped.
    bool mayPostInto(qint64 chatId, const char *operation);
    // The content record of a file, voice or image message at that container path.
    ContentFileInfo fileContent(const QString &fileName);
    ContentFileInfo voiceContent(const QString &fileName);
    ContentFileInfo imageContent(const QString &fileName);
    // Sends a message with content, logging the model's refusal under the operation's name; true
    // when the model took it.
    bool sendContent(const char *operation, qint64 chatId, const QString &text, const ContentFileInfo &content,
                     qint64 replyToMessageId);
    // Sends a sticker or a card: its data travels as the text.
    void sendDataAsText(const char *operation, qint64 chatId, const QString &text, const QString &mimeType,
                        qint64 replyToMessageId);
    // The chat of the message a reply answers, with the operation's line when it is unknown.
    utility::optional<qint64> replyTargetChat(const char *operation, qint64 messageId, bool warning);

    // The call-history entry of the call that a missed-call notice names; nothing for any other
    // message, or when the history has no such call.
    utility::optional<CacheCallInfo> missedCallOf(qint64 messageId);
    // A draft that answers one of the messages turns into a plain draft with the same text.
    void dropDraftReplyTo(qint64 chatId, const std::function<bool(qint64 messageId)> &removed);
    // The service line that marks a chat's creation, dated then.
    void addCreationMarker(qint64 chatId, const QDateTime &date);
    // Marks the chat's held service messages read and forgets them.
    void releaseHeldServiceMessages(qint64 chatId);
    bool isGroupOrChannel(qint64 chatId);
    // The backup's file, written and closed -> its name in the container; empty when it failed, the
    // failure emitted.
    QString packBackup();
    // The restore's outcome short of the restorer's own.
    RestoreBackupResult restoreBackupFrom(qint64 messageId);

    // The command texts handled on this device; true when the text was one.
    static bool isDeviceCommand(const QString &text);
    bool specialMessageProcessing(long long chatId, const QString &text);
    void sendSessionLogs(qint64 chatId);

    // Texts asked for in one event-loop turn, or while the texts before them are being stored,
    // share one commit: a sync or four a commit is most of what a text costs the disk. Each is
    // answered only once its commit has returned, in the order asked.
    struct QueuedText
    {
        qint64 chatId = 0;
        QString text;
        SendOptions options;
        ChatSendMessageResultDelegate delegate;
    };
    struct TextAnswer
    {
        SendMessageResult result = SendMessageResult::NotSent;
        qint64 messageId = 0;
    };
    void storeQueuedTexts();
    TextAnswer storeText(const QueuedText &text);
    QList<QueuedText> queuedTexts_;

    // Links, previews, instant views and comments chats.
    void connectLinkAnswers();
    void clearLinkAnswers();
    void runWaitingJoin();
    // The instant view that `ask` requests from the messages model: `reply` gets the model's answer
    // to that request's opaque, or NotAsked at once when nothing was asked.
    void awaitInstantView(const std::function<quint64()> &ask,
                          std::function<void(IVForMessageResult, const IVUrlInfo &)> reply);
    void requestCommentsInfo(const QString &normalizedUrl,
                             std::function<void(ChatCommentsInfoByUrlResult, int, const QList<long long> &)> reply);

    std::shared_ptr<PlatformInterface> platform_;
    std::shared_ptr<AccountModelInternalInterface> accountModel_;
    std::shared_ptr<ContactsModelInterface> contactsModel_;
    std::shared_ptr<ContactIdHashConverterInterface> contactIdConverter_;
    std::shared_ptr<ChatsModelInterface> chatsModel_;
    // The chats model's ChatInfoInterface, taken from chatsModel_ when the controller is made, as the
    // messages model is given it: null when there is no chats model or it implements no such
    // interface, and then each use of it does without.
    std::shared_ptr<ChatInfoInterface> chatInfo_;
    std::shared_ptr<UserMessagesModelInterface> messagesModel_;
    std::shared_ptr<CryptoContainerInterface> cryptoContainer_;
    std::shared_ptr<CallHistoryInterface> callModel_;
    std::shared_ptr<StoragePackerInterface> storagePacker_;
    std::shared_ptr<StorageRestorerInterface> storageRestorer_;
    std::shared_ptr<StateDispatcherInterface> stateDispatcher_;

    Clock backupClock_;
    int totalUnreadCount_ = 0;
    bool importingAccountData_ = false;
    // The add-or-remove-members request in progress: 0 none, 1 adding, 2 removing.
    int memberChangeState_ = 0;
    QList<ContactIdWithDescription> memberChangeList_;
    QSet<qint64> chatsAwaitingDeleteAndClose_;
    QSet<qint64> chatsAwaitingLeave_;
    QSet<qint64> chatsAwaitingDeleteAndLeave_;
    // Per chat, the service messages held back while account data is imported.
    QHash<long long, QList<long long>> heldServiceMessages_;
    // The message shown before an added one, for its announcement (chatscontroller_events.cpp).
    qint64 messageBeforeAdded(qint64 chatId, qint64 messageId);
    void forgetAdded(qint64 chatId, qint64 messageId);
    // Added messages counted and not announced yet, by chat, and what is before those already read.
    QHash<qint64, QList<qint64>> unannouncedAdded_;
    QHash<qint64, qint64> previousOfAdded_;
    // A child object: it goes with the controller.
    DelegateProxy<const IntResult &, long long, const QList<long long> &> *sendingMessagesProxy_ = nullptr;
    QNetworkAccessManager *networkAccessManager_ = nullptr;

    // Links, previews, instant views and comments chats: requests waiting for a model's answer.
    struct ChatAnswer
    {
        GetChatResult result = GetChatResult::Error;
        qint64 chatId = 0;
    };
    struct JoinUrlAnswer
    {
        ChatJoinUrlResult result = ChatJoinUrlResult::RequestError;
        QString url;
    };
    struct ChatByUrlAnswer
    {
        ChatByUrlResult result = ChatByUrlResult::Error;
        qint64 chatId = 0;
    };
    struct CommentsAnswer
    {
        ChatCommentsInfoByUrlResult result = ChatCommentsInfoByUrlResult::Error;
        int count = 0;
        QList<long long> commentators;
    };
    struct IVAnswer
    {
        IVForMessageResult result = IVForMessageResult::Failed;
        IVUrlInfo info;
    };
    LinkLimits linkLimits_;
    ChatsJoinWait *joinWait_ = nullptr;
    WaitingAnswers<qint64, ChatAnswer> joinAnswers_;
    WaitingAnswers<qint64, ChatAnswer> parentUrlAnswers_;
    WaitingAnswers<qint64, ChatAnswer> temporaryJoinAnswers_;
    WaitingAnswers<qint64, JoinUrlAnswer> joinUrlAnswers_;
    WaitingAnswers<qint64, ChatByUrlAnswer> chatByUrlAnswers_;
    WaitingAnswers<QString, CommentsAnswer> commentsAnswers_;
    WaitingAnswers<quint64, IVAnswer> ivAnswers_;
    // While the messages model is asked for an instant view: what it emits meanwhile is not an
    // answer to any request made before.
    bool askingForInstantView_ = false;
    std::function<void()> pendingJoinAction_;
    QTimer *joinWaitTimer_ = nullptr;

    // Paging, chat management and chat lists.
    // The step between the messages model's page and the caller's continuation.
    UserMessagesModelInterface::MessagesIdsDelegate pageAnswer(qint64 chatId, ChatMessagesResultDelegateV4 caller,
                                                               bool trace);
    qint64 createGroupChat(const QList<ContactIdWithDescription> &members, const QString &name,
                           const QByteArray &bigAvatar, const QByteArray &smallAvatar,
                           const ChatTypeProperties &properties);
    // Starts a member-by-member chain: state 1 adds, 2 removes.
    void startMemberChain(qint64 chatId, int state, const QList<ContactIdWithDescription> &members);
    void sendMemberChainHead();
    // The chain's answer for one member; `adding` names the answer's kind.
    void onMemberChainAnswer(qint64 chatId, UpdateChatResult result, bool adding);
    // A name or avatar change's answer: the change's signal when it was made, then the answer's.
    void answerChatUpdate(const char *handler, qint64 chatId, UpdateChatResult result,
                          void (ChatsGeneratedInterface::*changed)(qlonglong),
                          void (ChatsGeneratedInterface::*answered)(qlonglong, UpdateChatResult));
    // A single or private chat's other party.
    utility::optional<qint64> getSingleChatContactId(qint64 chatId);
    // The name or an avatar of a chat, from the chat or, for a single chat, from its other party.
    enum class ChatFace { Name, SmallAvatar, BigAvatar };
    template<typename Value> ApiValueResult<Value> chatFace(qint64 chatId, ChatFace face);
    bool chatMatchesFilter(qint64 chatId, const QString &filter, const QString &privateChatName);
    // The chat the running chain works on: answers for any other chat leave it alone.
    qint64 memberChangeChat_ = 0;
    // The chats whose messages go once the deletion for everyone is answered Ok.
    QSet<qint64> chatsAwaitingMessagesClear_;
};

} // namespace CoreApi
