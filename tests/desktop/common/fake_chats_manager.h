#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/chats_generated_interface.h"

#include <QDateTime>
#include <QHash>

#include <mutex>

// The core's chats area as the chat repository and the chat service use it: each getter answers
// from a small table of chats that the test fills, with the core's unknown-id answer for a chat not
// in it; the operations the desktop calls are recorded and answer as told. Every other operation
// answers empty. Lives on the kit's worker thread; the table methods are for any thread.
class FakeChatsManager : public CoreApi::ChatsGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    // One chat's answers; a field left as made answers the unknown-id code.
    struct ChatRow
    {
        CoreApi::ChatTypeResultV2 type;
        CoreApi::StringResult name;
        CoreApi::StringResult ivTitle;
        CoreApi::BoolResult avatarEmpty;
        CoreApi::IntResult unreadMessageCount;
        CoreApi::IntResult unreadMentionCount;
        CoreApi::BoolResult muted;
        CoreApi::BoolResult joined;
        CoreApi::ChatDraftV2Result draft;
        CoreApi::Int64ListResult members;
        QHash<qint64, CoreApi::ChatMemberInfoResult> memberInfos;
        CoreApi::DateTimeResult creationDateTime;
        CoreApi::Int64Result lastMessageId;
        CoreApi::ByteArrayResult smallAvatar;
        CoreApi::ByteArrayResult bigAvatar;
    };

    FakeChatsManager() : CoreApi::ChatsGeneratedInterface(false), FakeCoreObject(this) { }

    // Any thread. The chats in the order getChatsList answers them.
    void setChat(qint64 chatId, const ChatRow &row);
    void setDeviceBotChatId(const CoreApi::Int64Result &answer);
    // The date-time getMessageDateTime answers for a message; unknown ids answer InvalidId.
    void setMessageDateTime(qint64 messageId, const QDateTime &dateTime);

    CoreApi::ChatTypeResultV2 getChatTypeV2(qlonglong chatId) override;
    CoreApi::StringResult getChatIVTitle(qlonglong chatId) override;
    CoreApi::StringResult getChatName(qlonglong chatId) override;
    CoreApi::BoolResult isChatSmallAvatarEmpty(qlonglong chatId) override;
    CoreApi::IntResult getChatUnreadMessageCount(qlonglong chatId) override;
    CoreApi::IntResult getChatUnreadMentionCount(qlonglong chatId) override;
    CoreApi::BoolResult getChatMuted(qlonglong chatId) override;
    CoreApi::BoolResult getChatJoined(qlonglong chatId) override;
    CoreApi::ChatDraftV2Result getChatDraftV2Struct(qlonglong chatId) override;
    CoreApi::Int64ListResult getChatMembersList(qlonglong chatId) override;
    CoreApi::ChatMemberInfoResult getChatMemberInfo(qlonglong chatId, qlonglong contactId) override;
    CoreApi::DateTimeResult getChatCreationDate(qlonglong chatId) override;
    CoreApi::Int64Result getChatLastMessageId(qlonglong chatId) override;
    QList<qint64> getChatsList() override;
    // The chats whose name holds the text in any case, and the private chat by the name given.
    QList<qint64> getChatsListFiltered2(QString filter, QString privateChatName) override;
    CoreApi::Int64Result getDeviceBotChatId() override;
    CoreApi::DateTimeResult getMessageDateTime(qlonglong messageId) override;
    CoreApi::ByteArrayResult getChatSmallAvatarV2(qlonglong chatId) override;
    CoreApi::ByteArrayResult getChatBigAvatarV2(qlonglong chatId) override;
    // Answers what the test told, else the core's unknown-contact failure (1) and chat 0.
    void requestOpenSingleChatV2(qlonglong contactId, OpenSingleChatResultDelegate delegate) override;
    // Recorded with the chat id and the draft; stores it (true) unless the test said otherwise.
    bool updateChatDraftV2Struct(qlonglong chatId, const CoreApi::ChatDraftV2 &draft) override;
    void setStoresDrafts(bool stores);
    int getTotalUnreadMessagesCount() override;
    void setTotalUnreadMessagesCount(int count);
    // Recorded with their arguments. The entity search answers the given entities unchanged.
    QByteArray findTextEntitiesV2(const QString &text, const QByteArray &textEntities) override;
    void sendChatMessageV2(qlonglong chatId, QString messageText, QByteArray textEntities,
                           qlonglong replyMessageId) override;
    void editMessageV2(qlonglong messageId, QString messageText, QByteArray textEntities) override;
    void setMessageReadStatus(qlonglong messageId, bool read) override;
    bool clearChatUnreadMessageCount(qlonglong chatId) override;
    // Recorded; each answers the first value told for its name (tell), else 0 or the unknown-id
    // failure with no ids.
    int getSendChatAttachCountMax() override;
    int getSendChatAttachSizeMax() override;
    CoreApi::Int64ListResult getChatSuggestedContacts(qlonglong chatId, QString partOfName) override;

    // The chat actions, recorded with their arguments. A creation answers the local id told for
    // it (tell(name, {id})), else 0; the clear answers what was told, else true; the removal's
    // continuation gets what was told, else Ok and no results; the forwards answer one result per
    // message and chat, each the int told in order (tell(name, {0, 2, ...})), else Ok.
    qlonglong requestCreateGroupChatWithAvatarV2(QList<qint64> members, QString chatName, QByteArray bigAvatar,
                                                 QByteArray smallAvatar) override;
    qlonglong requestCreateUnencryptedFreeToJoinGroupChat(QList<qint64> members, QString chatName, QByteArray bigAvatar,
                                                          QByteArray smallAvatar) override;
    qlonglong requestCreateChannelWithAvatar(QList<qint64> members, QString chatName, QByteArray bigAvatar,
                                             QByteArray smallAvatar) override;
    qlonglong requestCreateUnencryptedChannel(QList<qint64> members, QString chatName, QByteArray bigAvatar,
                                              QByteArray smallAvatar) override;
    void requestDeleteChat(qlonglong chatId) override;
    void requestCloseChat(qlonglong chatId) override;
    void requestDeleteAndCloseChat(qlonglong chatId) override;
    void requestLeaveChat(qlonglong chatId) override;
    void requestDeleteAndLeaveChat(qlonglong chatId) override;
    void requestChatInfoUpdate(qlonglong chatId) override;
    void requestUpdateChatName(qlonglong chatId, QString groupChatName) override;
    void requestUpdateChatAvatarV2(qlonglong chatId, QByteArray groupChatBigAvatar,
                                   QByteArray groupChatSmallAvatar) override;
    void requestUpdateChatNameAndAvatarV2(qlonglong chatId, QString groupChatName, QByteArray groupChatBigAvatar,
                                          QByteArray groupChatSmallAvatar) override;
    void requestSetChatAdmin(qlonglong chatId, qlonglong contactId, bool set) override;
    void requestAddMembersToChat(qlonglong chatId, QList<qint64> contactIds) override;
    void requestRemoveMembersFromChat(qlonglong chatId, QList<qint64> contactIds) override;
    bool clearChatMessages(qlonglong chatId) override;
    void removeChatMessages(qlonglong chatId, QList<qint64> messagesIds,
                            RemoveChatMessagesResultDelegate delegate) override;
    bool setChatMuted(qlonglong chatId, bool value) override;
    void sendChatContactMessage(qlonglong chatId, qlonglong contactId) override;
    QList<CoreApi::MessageForwardResult> forwardMessages(QList<qint64> messageIds, QList<qint64> toChatIds) override;
    // The joins and the links, recorded with their arguments and whether they came on the fake's
    // thread (last); each continuation answers what was told, else its not-found answer.
    void requestGetChatByParentUrl(QString normalizedUrl, QString referrerUrl, bool join,
                                   GetChatByParentUrlResultDelegate delegate) override;
    void requestJoinChatByChatId(qlonglong chatId, JoinChatByChatIdResultDelegate delegate) override;
    void requestChatJoinUrl(qlonglong chatId, ChatJoinUrlResultDelegate delegate) override;
    void requestIVForCommentsChat(qlonglong chatId, IVForCommentsChatResultDelegate delegate) override;
    // The processing answers Ok with the link as asked for and to act on, kind 0; the join by link
    // NotFound and chat 0; the message's instant view Failed.
    void requestProcessUrl(QString url, ProcessUrlResultDelegate delegate) override;
    void requestGetChatByJoinUrl(QString internalUrl, QString referrerUrl, bool join,
                                 GetChatByJoinUrlResultDelegate delegate) override;
    void requestIVForMessage(qlonglong messageId, IVForMessageResultDelegate delegate) override;

    // Attachments (fake_chats_manager_attachments.cpp), each recorded with its arguments. The
    // content state answers what was told (tell(name, {QVariant::fromValue(result)})), else the
    // unknown-id failure; the image plan answers what setNeededImageResizes said, else none, and is
    // recorded with the chat, name, format, alpha, width, height, size and depth; the image send is
    // recorded with the resizes' paths in place of the resizes and answers Ok.
    CoreApi::MessageContentStateResult getMessageContentState(qlonglong messageId) override;
    // Any thread.
    void setNeededImageResizes(const QList<CoreApi::ResizeInfoForSend> &resizes);
    QList<CoreApi::ResizeInfoForSend> getNeededImageResizes(qlonglong chatId, QString fileName,
                                                            CoreApi::SendImageFormat format, bool hasAlpha, int width,
                                                            int height, qlonglong size, qint8 bits) override;
    CoreApi::ChatImageMessageV3Result sendChatImageMessageV3(qlonglong chatId, QString fileName, QString messageText,
                                                             qlonglong replyToMessageId,
                                                             QList<CoreApi::ResizeInfoForSend> resizes) override;
    void sendChatMessageWithFile(qlonglong chatId, QString fileName, QString messageText) override;
    void replyWithChatMessageWithFile(qlonglong messageId, QString fileName, QString messageText) override;
    CoreApi::StartResizeDownloadingResult startResizeDownloading(long long messageId,
                                                                 signed char resizeNumber) override;
    void startContentUploading(qlonglong messageId) override;
    void stopContentUploading(qlonglong messageId) override;
    void startContentDownloading(qlonglong messageId) override;
    void stopContentDownloading(qlonglong messageId) override;

    // Not asked by the desktop's chat repository.
    QByteArray findTextEntities(const QString &) override { return {}; }
    int getSmallAvatarMaxSize() override { return {}; }
    int getBigAvatarMaxSize() override { return {}; }
    int getGroupChatsMaxUsers() override { return {}; }
    int getGroupChatsMaxUsersV2(CoreApi::ChatType) override { return {}; }
    CoreApi::MessageMimeTypeResult getMessageMimeTypeEnum(qlonglong) override { return {}; }
    CoreApi::ServiceMessageTypeResult getServiceMessageTypeEnum(qlonglong) override { return {}; }
    int getRemoveChatMessagesMax() override { return {}; }
    CoreApi::MessageTypeResult getMessageType(qlonglong) override { return {}; }
    CoreApi::StringResult getMessageText(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getMessageTextEntities(qlonglong) override { return {}; }
    CoreApi::StringResult getMessageData(qlonglong) override { return {}; }
    CoreApi::DateTimeResult getMessageDestructionDateTime(qlonglong) override { return {}; }
    CoreApi::StringResult getMessageContentFileName(qlonglong) override { return {}; }
    CoreApi::Int64Result getMessageContentFileSize(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getMessageMimeType(qlonglong) override { return {}; }
    CoreApi::Int64Result getMessageFileProgress(qlonglong) override { return {}; }
    CoreApi::Int64Result getMessageChatId(qlonglong) override { return {}; }
    CoreApi::Int64Result getMessageContactId(qlonglong) override { return {}; }
    CoreApi::MessageDeliveryStatusResult getMessageDeliveryStatus(qlonglong) override { return {}; }
    CoreApi::BoolResult getMessageEditedFlag(qlonglong) override { return {}; }
    CoreApi::DateTimeResult getMessageEditedDateTime(qlonglong) override { return {}; }
    CoreApi::BoolResult getMessageForwardedFlag(qlonglong) override { return {}; }
    CoreApi::Int64Result getMessageReplyId(qlonglong) override { return {}; }
    CoreApi::Int64Result getContactMessageContactId(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getMessageThumbnail(qlonglong) override { return {}; }
    CoreApi::MessageInfoResult getMessageInfo(qlonglong) override { return {}; }
    CoreApi::ImageMessageResizesResult getImageMessageResizes(qlonglong) override { return {}; }
    CoreApi::MessageNewDeviceInfoResult getMessageNewDeviceInfo(qlonglong) override { return {}; }
    void stopResizeDownloading(qlonglong) override { }
    void requestSendBackup() override { }
    void requestRestoreBackup(qlonglong) override { }
    void sendChatMessage(qlonglong, QString) override { }
    void sendChatMessageV3(qint64, const QString &, const CoreApi::SendOptions &,
                           CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate) override
    { }
    void sendChatVoiceMessage(qlonglong chatId, QString fileName, QString text) override
    {
        record(QStringLiteral("sendChatVoiceMessage"), {chatId, fileName, text});
    }
    void sendChatImageMessage(qlonglong, QString, QString) override { }
    void sendChatSticker(qlonglong, QString) override { }
    void sendChatScreenshotTaken(qlonglong) override { }
    void replyWithChatMessage(qlonglong, QString) override { }
    void replyWithChatVoiceMessage(qlonglong, QString, QString) override { }
    void replyWithChatImageMessage(qlonglong, QString, QString) override { }
    void replyWithChatSticker(qlonglong, QString) override { }
    CoreApi::MessageForwardResult forwardMessage(qlonglong, qlonglong) override { return {}; }
    void editMessage(qlonglong, QString) override { }
    void requestProcessUrlForMessage(qlonglong, ProcessUrlForMessageResultDelegate) override { }
    CoreApi::MessagePreviewInfoResult getMessagePreviewInfo(qlonglong) override { return {}; }
    void requestMessagePreviewImage(qlonglong, MessagePreviewImageResultDelegate) override { }
    void requestIVForUrl(QString, IVForUrlResultDelegate) override { }
    CoreApi::Int64Result getChatColorId(qlonglong) override { return {}; }
    CoreApi::StringResult getChatIVOriginalUrl(qlonglong) override { return {}; }
    CoreApi::StringResult getReferrerToMessage(qlonglong) override { return {}; }
    CoreApi::Int64Result getReferrerChatIdForCommentsChat(qlonglong) override { return {}; }
    void requestChatByUrl(QString, ChatByUrlResultDelegate) override { }
    void requestChatByUrlCommentsCount(QString, ChatByUrlCommentsCountResultDelegate) override { }
    void requestChatCommentsInfoByUrl(QString, ChatCommentsInfoByUrlResultDelegate) override { }
    void requestMessageMiniBubbleInfo(qlonglong, MessageMiniBubbleInfoResultDelegate) override { }
    CoreApi::MessagesIdsResult getChatMessagesIds(qlonglong, int, int) override { return {}; }
    CoreApi::MessagesIdsResult getChatMessagesIdsFromMessage(qlonglong, qlonglong, int, int) override { return {}; }
    void requestChatMessagesFromMessageV4(qlonglong, qlonglong, qlonglong, int, int,
                                          ChatMessagesResultDelegateV4) override
    { }
    void requestChatMessagesFromMessageV5(qlonglong, qlonglong, CoreApi::RelativeMessageType, qlonglong, int, int,
                                          ChatMessagesResultDelegateV4) override
    { }
    CoreApi::BoolResult cancelChatMessagesRequest(qlonglong) override { return {}; }
    CoreApi::BoolResult cancelAllChatMessagesRequests() override { return {}; }
    void forceCacheMessagesMode() override { }
    void forceOnlineMessagesMode() override { }
    void setRetryGetMessagesOnNetworkError(bool) override { }
    qlonglong getRetryGetMessagesTimerValue() override { return {}; }
    void requestChatSendingMessages(qlonglong) override { }
    void requestChatSendingMessagesV2(qlonglong, ChatSendingMessagesResultDelegate) override { }
    void requestChatFirstUnreadMessage(qlonglong) override { }
    CoreApi::OptionalInt64Result getChatFirstUnreadMessage(qlonglong) override { return {}; }
    void requestChatFirstUnreadMessageV2(qlonglong, ChatFirstUnreadMessageDelegateV2) override { }
    void requestSearchChatMessages(qlonglong, QString, qlonglong, qlonglong, SearchChatMessagesDelegate) override { }
    void requestSearchChatMessagesV2(qlonglong, const CoreApi::SearchFilter &, qlonglong, qlonglong,
                                     SearchChatMessagesDelegate) override
    { }
    qlonglong requestOpenSingleChat(qlonglong) override { return {}; }
    qlonglong requestCreateGroupChatV2(QList<qint64>, QString) override { return {}; }
    qlonglong requestCreateGroupChatV3(QList<qint64>, QString, CoreApi::ChatTypeProperties) override { return {}; }
    qlonglong requestCreateGroupChatWithAvatarV3(QList<qint64>, QString, QByteArray, QByteArray,
                                                 CoreApi::ChatTypeProperties) override
    {
        return {};
    }
    qlonglong requestCreateGroupChatV4(QList<CoreApi::ContactIdWithDescription>, QString,
                                       CoreApi::ChatTypeProperties) override
    {
        return {};
    }
    qlonglong requestCreateGroupChatWithAvatarV4(QList<CoreApi::ContactIdWithDescription>, QString, QByteArray,
                                                 QByteArray, CoreApi::ChatTypeProperties) override
    {
        return {};
    }
    qlonglong requestCreateGroupChatV5(QList<CoreApi::ContactIdWithDescription>, QString,
                                       CoreApi::ChatProperties) override
    {
        return {};
    }
    qlonglong requestCreateGroupChatWithAvatarV5(QList<CoreApi::ContactIdWithDescription>, QString, QByteArray,
                                                 QByteArray, CoreApi::ChatProperties) override
    {
        return {};
    }
    void requestAddMembersToChatV2(qlonglong, QList<CoreApi::ContactIdWithDescription>) override { }
    void requestAddMembersToChatV3(qlonglong, QList<CoreApi::ContactIdWithDescription>,
                                   ChatMembersResultDelegate) override
    { }
    void requestRemoveMembersFromChatV2(qlonglong, QList<qint64>, ChatMembersResultDelegate) override { }
    bool updateChatSenderDisplayName(qlonglong, QString) override { return {}; }
    bool clearChatDraft(qlonglong) override { return {}; }
    bool updateChatMissedCallsCount(qlonglong, int) override { return {}; }
    QList<qint64> getChatsListFiltered(QString) override { return {}; }
    CoreApi::IntResult getChatMissedCallsCount(qlonglong) override { return {}; }
    CoreApi::ChatTypeResult getChatType(qlonglong) override { return {}; }
    CoreApi::Int64Result getChatIdOnServer(qlonglong) override { return {}; }
    CoreApi::Int64Result getChatId(qlonglong) override { return {}; }
    CoreApi::StringResult getChatReferrerUrl(qlonglong) override { return {}; }
    bool isChatPrivate(qlonglong) override { return {}; }
    CoreApi::BoolResult isSingleChatWithUnknownContact(qlonglong) override { return {}; }
    CoreApi::ChatMemberRoleResult getChatMemberRoleInChat(qlonglong, qlonglong) override { return {}; }
    void sendChatActivityStatus(qlonglong, CoreApi::ChatActivity) override { }

private:
    ChatRow row(qint64 chatId) const;
    // Records a call whose answer is its return value: the values told, else the defaults. Such a
    // call is not to be held.
    QVariantList recordReturning(const QString &name, const QVariantList &arguments, const QVariantList &defaults);
    qlonglong created(const QString &operation, const QList<qint64> &members, const QString &chatName,
                      const QByteArray &bigAvatar, const QByteArray &smallAvatar);
    bool onOwnThread() const;

    mutable std::mutex tableLock_;
    QList<qint64> order_;
    QHash<qint64, ChatRow> chats_;
    CoreApi::Int64Result deviceBotChatId_;
    QHash<qint64, QDateTime> messageDateTimes_;
    bool storesDrafts_ = true;
    int totalUnreadMessagesCount_ = 0;
    QList<CoreApi::ResizeInfoForSend> neededResizes_;
};
