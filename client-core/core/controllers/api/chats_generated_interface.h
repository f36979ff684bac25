#pragma once

#include "core/components/corecomponent.h"
#include "core/types/api_value_results.h"
#include "core/types/chat_activity.h"
#include "core/types/chat_api_results.h"
#include "core/types/chat_link_api_types.h"
#include "core/types/chat_link_results.h"
#include "core/types/chat_types.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_api_types.h"
#include "core/types/message_getter_results.h"
#include "core/types/message_kinds.h"
#include "core/types/message_send_results.h"
#include "core/types/open_single_chat_result.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace CoreApi {

// The public API for chats and messages: the application's chat service calls it and listens to
// its callback signals.
//
// Lives on the core execution thread. Every operation runs there: the application reaches it with
// postCall or postSyncCall, and a continuation answers on the caller's thread by its own mode. Every
// signal is emitted there, so the application's receivers get them queued.
class ChatsGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using ChatSendMessageResultDelegate = Delegate<CoreApi::SendMessageResult, long long>;

    using CoreComponent::CoreComponent;

    // The most ids one removeChatMessages takes.
    virtual int getRemoveChatMessagesMax() = 0;
    using RemoveChatMessagesResultDelegate
        = Delegate<CoreApi::RemoveChatMessagesResult, const QList<CoreApi::MessageRemoveResultStruct> &>;

    // The text entities of the input field: links, e-mail addresses and phone numbers found in
    // the text, as a compact JSON list; the V2 form keeps the caller's own entities and looks only
    // around them. An entity list that does not parse counts as none.
    virtual QByteArray findTextEntities(const QString &text) = 0;
    virtual QByteArray findTextEntitiesV2(const QString &text, const QByteArray &textEntities) = 0;
    // The most attachments and the largest attachment the application puts into one send; the
    // sends themselves do not check them.
    virtual int getSendChatAttachCountMax() = 0;
    virtual int getSendChatAttachSizeMax() = 0;

    // Links, previews, instant views and comments chats: the continuations of their requests.
    using ProcessUrlResultDelegate = Delegate<CoreApi::ProcessUrlResult, const CoreApi::ProcessUrlInfo &>;
    using ProcessUrlForMessageResultDelegate
        = Delegate<CoreApi::ProcessUrlForMessageResult, const CoreApi::ProcessUrlInfo &>;
    using ChatJoinUrlResultDelegate = Delegate<CoreApi::ChatJoinUrlResult, const QString &>;
    using GetChatByJoinUrlResultDelegate = Delegate<CoreApi::GetChatResult, long long>;
    using GetChatByParentUrlResultDelegate = Delegate<CoreApi::GetChatResult, long long>;
    using JoinChatByChatIdResultDelegate = Delegate<CoreApi::GetChatResult, long long>;
    using MessagePreviewImageResultDelegate = Delegate<CoreApi::PreviewImageResult, const QByteArray &>;
    using IVForUrlResultDelegate = Delegate<CoreApi::IVForUrlResult, const CoreApi::IVUrlInfo &>;
    using IVForMessageResultDelegate = Delegate<CoreApi::IVForMessageResult, const CoreApi::IVUrlInfo &>;
    using IVForCommentsChatResultDelegate = Delegate<CoreApi::IVForCommentsChatResult, const CoreApi::IVUrlInfo &>;
    using ChatByUrlResultDelegate = Delegate<CoreApi::ChatByUrlResult, long long>;
    using ChatByUrlCommentsCountResultDelegate = Delegate<CoreApi::ChatByUrlCommentsCountResult, int>;
    using ChatCommentsInfoByUrlResultDelegate
        = Delegate<CoreApi::ChatCommentsInfoByUrlResult, int, const QList<long long> &>;
    using MessageMiniBubbleInfoResultDelegate
        = Delegate<CoreApi::MessageMiniBubbleInfoResult, const QString &, const QString &, const QByteArray &>;
    // Paging, search, chat management and chat lists: their continuations, anchors and limits.
    using ChatMessagesResultDelegateV4 = Delegate<const CoreApi::MessagesIdsResultV2 &>;
    using ChatSendingMessagesResultDelegate = Delegate<const CoreApi::IntResult &, long long, const QList<long long> &>;
    using ChatFirstUnreadMessageDelegateV2 = Delegate<CoreApi::ChatFirstUnreadMessageResultV2, long long, long long>;
    using SearchChatMessagesDelegate
        = Delegate<const CoreApi::IntResult &, long long, long long, long long, const QList<long long> &>;
    using OpenSingleChatResultDelegate = Delegate<CoreApi::OpenSingleChatResult, long long>;
    using ChatMembersResultDelegate = Delegate<CoreApi::UpdateChatMembersResult>;
    // The message ids of a version-4 page request that stand for the newest and the first unread
    // message.
    static constexpr qint64 REQUEST_CHAT_MESSAGES_LAST_MESSAGEID = 0;
    static constexpr qint64 REQUEST_CHAT_MESSAGES_FIRST_UNREAD_MESSAGEID = -1;
    // The big avatar of a group chat or channel: the small one while the big one is fetched, and
    // callbackUpdateChatAvatar once it is here. For a single chat, Ok and empty while the contact's
    // big avatar is fetched.
    virtual CoreApi::ByteArrayResult getChatBigAvatarV2(qlonglong chatId) = 0;
    virtual CoreApi::BoolResult isChatSmallAvatarEmpty(qlonglong chatId) = 0;
    // Limits the application applies; nothing here checks them.
    virtual int getSmallAvatarMaxSize() = 0;
    virtual int getBigAvatarMaxSize() = 0;
    virtual int getGroupChatsMaxUsers() = 0;
    // 0 for a value that is no chat type.
    virtual int getGroupChatsMaxUsersV2(CoreApi::ChatType type) = 0;

public slots:
    // The kind of a stored message, and the event of a stored service message (the event in its
    // channel form in a channel). The value is read only when the result is Ok.
    virtual CoreApi::MessageMimeTypeResult getMessageMimeTypeEnum(qlonglong messageId) = 0;
    virtual CoreApi::ServiceMessageTypeResult getServiceMessageTypeEnum(qlonglong messageId) = 0;

    // Sends. Only sendChatMessageV3 answers, through its continuation, once the text's commit has
    // returned (after the call, in the order the texts were asked for); the others report a
    // refusal in the log alone. A user excluded from a group chat or channel sends nothing.
    virtual void sendChatMessageWithFile(qlonglong chatId, QString fileName, QString messageText) = 0;
    virtual void sendChatMessage(qlonglong chatId, QString messageText) = 0;
    virtual void sendChatMessageV2(qlonglong chatId, QString messageText, QByteArray textEntities,
                                   qlonglong replyToMessageId)
        = 0;
    virtual void sendChatMessageV3(qint64 chatId, const QString &messageText, const CoreApi::SendOptions &options,
                                   CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate delegate)
        = 0;
    virtual void sendChatVoiceMessage(qlonglong chatId, QString fileName, QString messageText) = 0;
    virtual void sendChatImageMessage(qlonglong chatId, QString fileName, QString messageText) = 0;
    // The reduced copies the caller writes into the container before it sends the image with
    // sendChatImageMessageV3; empty for an unknown chat.
    virtual QList<CoreApi::ResizeInfoForSend> getNeededImageResizes(qlonglong chatId, QString fileName,
                                                                    CoreApi::SendImageFormat format, bool hasAlpha,
                                                                    int width, int height, qlonglong size, qint8 bits)
        = 0;
    virtual CoreApi::ChatImageMessageV3Result sendChatImageMessageV3(qlonglong chatId, QString fileName,
                                                                     QString messageText, qlonglong replyToMessageId,
                                                                     QList<CoreApi::ResizeInfoForSend> resizes)
        = 0;
    virtual void sendChatSticker(qlonglong chatId, QString stickerData) = 0;
    // The card's text is the contact's hash in lower-case hexadecimal.
    virtual void sendChatContactMessage(qlonglong chatId, qlonglong contactId) = 0;
    // Answered by callbackChatScreenshotTakenResult.
    virtual void sendChatScreenshotTaken(qlonglong chatId) = 0;

    // Replies go into the chat of the message they answer.
    virtual void replyWithChatMessageWithFile(qlonglong messageId, QString fileName, QString messageText) = 0;
    virtual void replyWithChatMessage(qlonglong messageId, QString messageText) = 0;
    virtual void replyWithChatVoiceMessage(qlonglong messageId, QString fileName, QString messageText) = 0;
    virtual void replyWithChatImageMessage(qlonglong messageId, QString fileName, QString messageText) = 0;
    virtual void replyWithChatSticker(qlonglong messageId, QString stickerData) = 0;

    virtual CoreApi::MessageForwardResult forwardMessage(qlonglong messageId, qlonglong toChatId) = 0;
    // One answer per pair, every message to the first chat, then to the next.
    virtual QList<CoreApi::MessageForwardResult> forwardMessages(QList<qint64> messageIds, QList<qint64> toChatIds) = 0;
    virtual void editMessage(qlonglong messageId, QString messageText) = 0;
    virtual void editMessageV2(qlonglong messageId, QString messageText, QByteArray textEntities) = 0;

    // Links, previews, instant views and comments chats. Link texts come from outside and are read
    // strictly; every request answers its continuation once. The application's own links use
    // Config::internalScheme(): "opench" joins a chat, "message" is a comments chat's referrer.
    virtual void requestProcessUrl(QString url, ProcessUrlResultDelegate delegate) = 0;
    virtual void requestProcessUrlForMessage(qlonglong messageId, ProcessUrlForMessageResultDelegate delegate) = 0;
    virtual void requestChatJoinUrl(qlonglong chatId, ChatJoinUrlResultDelegate delegate) = 0;
    // Sent once the core is online, or answered Timeout when it does not come online in time; a
    // newer join answers the one it replaces Timeout at once. `join` false fetches without joining.
    virtual void requestGetChatByJoinUrl(QString internalUrl, QString referrerUrl, bool join,
                                         GetChatByJoinUrlResultDelegate delegate)
        = 0;
    virtual void requestGetChatByParentUrl(QString normalizedUrl, QString referrerUrl, bool join,
                                           GetChatByParentUrlResultDelegate delegate)
        = 0;
    virtual void requestJoinChatByChatId(qlonglong chatId, JoinChatByChatIdResultDelegate delegate) = 0;
    virtual CoreApi::MessagePreviewInfoResult getMessagePreviewInfo(qlonglong messageId) = 0;
    // Downloaded once from an http or https address, bounded in size and time, then kept.
    virtual void requestMessagePreviewImage(qlonglong messageId, MessagePreviewImageResultDelegate delegate) = 0;
    virtual void requestIVForUrl(QString url, IVForUrlResultDelegate delegate) = 0;
    virtual void requestIVForMessage(qlonglong messageId, IVForMessageResultDelegate delegate) = 0;
    virtual CoreApi::Int64Result getChatColorId(qlonglong chatId) = 0;
    virtual CoreApi::StringResult getChatIVOriginalUrl(qlonglong chatId) = 0;
    // The page's title from the chat's referrer, else the chat's name.
    virtual CoreApi::StringResult getChatIVTitle(qlonglong chatId) = 0;
    // The referrer to give requestGetChatByParentUrl for the page a message's preview shows.
    virtual CoreApi::StringResult getReferrerToMessage(qlonglong messageId) = 0;
    virtual void requestIVForCommentsChat(qlonglong chatId, IVForCommentsChatResultDelegate delegate) = 0;
    virtual CoreApi::Int64Result getReferrerChatIdForCommentsChat(qlonglong chatId) = 0;
    virtual void requestChatByUrl(QString normalizedUrl, ChatByUrlResultDelegate delegate) = 0;
    virtual void requestChatByUrlCommentsCount(QString normalizedUrl, ChatByUrlCommentsCountResultDelegate delegate)
        = 0;
    virtual void requestChatCommentsInfoByUrl(QString normalizedUrl, ChatCommentsInfoByUrlResultDelegate delegate) = 0;
    virtual void requestMessageMiniBubbleInfo(qlonglong messageId, MessageMiniBubbleInfoResultDelegate delegate) = 0;
    // Paging and search. The page requests answer on the core thread within the model's call that
    // completes the page; a page ends with its messages still being sent, in sending order.
    // Out-of-range arguments and unknown chats are answered InvalidId at once.
    virtual CoreApi::MessagesIdsResult getChatMessagesIds(qlonglong chatId, int position, int count) = 0;
    virtual CoreApi::MessagesIdsResult getChatMessagesIdsFromMessage(qlonglong chatId, qlonglong fromMessageId,
                                                                     int offset, int count)
        = 0;
    virtual void requestChatMessagesFromMessageV4(qlonglong requestId, qlonglong chatId, qlonglong messageId,
                                                  int offset, int count, ChatMessagesResultDelegateV4 delegate)
        = 0;
    virtual void requestChatMessagesFromMessageV5(qlonglong requestId, qlonglong chatId,
                                                  CoreApi::RelativeMessageType relativeMessage, qlonglong messageId,
                                                  int offset, int count, ChatMessagesResultDelegateV4 delegate)
        = 0;
    virtual CoreApi::BoolResult cancelChatMessagesRequest(qlonglong requestId) = 0;
    virtual CoreApi::BoolResult cancelAllChatMessagesRequests() = 0;
    virtual void forceCacheMessagesMode() = 0;
    virtual void forceOnlineMessagesMode() = 0;
    virtual void setRetryGetMessagesOnNetworkError(bool value) = 0;
    virtual qlonglong getRetryGetMessagesTimerValue() = 0;
    virtual void requestChatSendingMessages(qlonglong chatId) = 0;
    virtual void requestChatSendingMessagesV2(qlonglong chatId, ChatSendingMessagesResultDelegate delegate) = 0;
    virtual void requestChatFirstUnreadMessage(qlonglong chatId) = 0;
    virtual CoreApi::OptionalInt64Result getChatFirstUnreadMessage(qlonglong chatId) = 0;
    virtual void requestChatFirstUnreadMessageV2(qlonglong chatId, ChatFirstUnreadMessageDelegateV2 delegate) = 0;
    // Search texts are plain text. V2 searches the text when there is one, else the kind.
    virtual void requestSearchChatMessages(qlonglong chatId, QString searchText, qlonglong fromMsgId, qlonglong limit,
                                           SearchChatMessagesDelegate delegate)
        = 0;
    virtual void requestSearchChatMessagesV2(qlonglong chatId, const CoreApi::SearchFilter &filter, qlonglong fromMsgId,
                                             qlonglong limit, SearchChatMessagesDelegate delegate)
        = 0;
    virtual int getTotalUnreadMessagesCount() = 0;

    // Opening, creating and managing chats. Answers come as callback signals; a creation returns
    // the new chat's local id first and its answer follows from the event loop.
    virtual qlonglong requestOpenSingleChat(qlonglong contactId) = 0;
    virtual void requestOpenSingleChatV2(qlonglong contactId, OpenSingleChatResultDelegate delegate) = 0;
    virtual qlonglong requestCreateGroupChatV2(QList<qint64> members, QString chatName) = 0;
    virtual qlonglong requestCreateGroupChatWithAvatarV2(QList<qint64> members, QString chatName,
                                                         QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar)
        = 0;
    virtual qlonglong requestCreateGroupChatV3(QList<qint64> members, QString chatName,
                                               CoreApi::ChatTypeProperties properties)
        = 0;
    virtual qlonglong requestCreateGroupChatWithAvatarV3(QList<qint64> members, QString chatName,
                                                         QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar,
                                                         CoreApi::ChatTypeProperties properties)
        = 0;
    virtual qlonglong requestCreateGroupChatV4(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                               CoreApi::ChatTypeProperties properties)
        = 0;
    virtual qlonglong requestCreateGroupChatWithAvatarV4(QList<CoreApi::ContactIdWithDescription> members,
                                                         QString chatName, QByteArray groupChatBigAvatar,
                                                         QByteArray groupChatSmallAvatar,
                                                         CoreApi::ChatTypeProperties properties)
        = 0;
    virtual qlonglong requestCreateGroupChatV5(QList<CoreApi::ContactIdWithDescription> members, QString chatName,
                                               CoreApi::ChatProperties properties)
        = 0;
    virtual qlonglong requestCreateGroupChatWithAvatarV5(QList<CoreApi::ContactIdWithDescription> members,
                                                         QString chatName, QByteArray groupChatBigAvatar,
                                                         QByteArray groupChatSmallAvatar,
                                                         CoreApi::ChatProperties properties)
        = 0;
    virtual qlonglong requestCreateChannelWithAvatar(QList<qint64> members, QString chatName,
                                                     QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar)
        = 0;
    virtual qlonglong requestCreateUnencryptedChannel(QList<qint64> members, QString chatName,
                                                      QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar)
        = 0;
    virtual qlonglong requestCreateUnencryptedFreeToJoinGroupChat(QList<qint64> members, QString chatName,
                                                                  QByteArray groupChatBigAvatar,
                                                                  QByteArray groupChatSmallAvatar)
        = 0;
    // A deletion clears the chat's messages once the server has deleted it for everyone.
    virtual void requestDeleteChat(qlonglong chatId) = 0;
    virtual void requestCloseChat(qlonglong chatId) = 0;
    virtual void requestDeleteAndCloseChat(qlonglong chatId) = 0;
    virtual void requestLeaveChat(qlonglong chatId) = 0;
    virtual void requestDeleteAndLeaveChat(qlonglong chatId) = 0;
    virtual void requestUpdateChatName(qlonglong chatId, QString groupChatName) = 0;
    virtual void requestUpdateChatAvatarV2(qlonglong chatId, QByteArray groupChatBigAvatar,
                                           QByteArray groupChatSmallAvatar)
        = 0;
    virtual void requestUpdateChatNameAndAvatarV2(qlonglong chatId, QString groupChatName,
                                                  QByteArray groupChatBigAvatar, QByteArray groupChatSmallAvatar)
        = 0;
    virtual void requestSetChatAdmin(qlonglong chatId, qlonglong contactId, bool set) = 0;
    // The first two forms go member by member, one chain at a time for the whole controller, and
    // answer once for the whole list; an empty list is answered at once.
    virtual void requestAddMembersToChat(qlonglong chatId, QList<qint64> contactIds) = 0;
    virtual void requestAddMembersToChatV2(qlonglong chatId, QList<CoreApi::ContactIdWithDescription> members) = 0;
    virtual void requestAddMembersToChatV3(qlonglong chatId, QList<CoreApi::ContactIdWithDescription> members,
                                           ChatMembersResultDelegate delegate)
        = 0;
    virtual void requestRemoveMembersFromChat(qlonglong chatId, QList<qint64> contactIds) = 0;
    virtual void requestRemoveMembersFromChatV2(qlonglong chatId, QList<qint64> contactIds,
                                                ChatMembersResultDelegate delegate)
        = 0;
    virtual bool updateChatSenderDisplayName(qlonglong chatId, QString senderDisplayName) = 0;
    virtual bool updateChatDraftV2Struct(qlonglong chatId, const CoreApi::ChatDraftV2 &draft) = 0;
    virtual bool clearChatDraft(qlonglong chatId) = 0;
    virtual bool setChatMuted(qlonglong chatId, bool value) = 0;
    virtual bool updateChatMissedCallsCount(qlonglong chatId, int count) = 0;
    virtual bool clearChatUnreadMessageCount(qlonglong chatId) = 0;

    // Chat lists and getters. Filters are plain text, found anywhere, case-insensitively; a list
    // keeps the chat list's order.
    virtual QList<qint64> getChatsList() = 0;
    virtual QList<qint64> getChatsListFiltered(QString filter) = 0;
    virtual QList<qint64> getChatsListFiltered2(QString filter, QString privateChatName) = 0;
    virtual CoreApi::IntResult getChatUnreadMessageCount(qlonglong chatId) = 0;
    virtual CoreApi::IntResult getChatUnreadMentionCount(qlonglong chatId) = 0;
    virtual CoreApi::IntResult getChatMissedCallsCount(qlonglong chatId) = 0;
    virtual CoreApi::ChatTypeResult getChatType(qlonglong chatId) = 0;
    virtual CoreApi::ChatTypeResultV2 getChatTypeV2(qlonglong chatId) = 0;
    virtual CoreApi::DateTimeResult getChatCreationDate(qlonglong chatId) = 0;
    virtual CoreApi::ChatDraftV2Result getChatDraftV2Struct(qlonglong chatId) = 0;
    virtual CoreApi::BoolResult getChatMuted(qlonglong chatId) = 0;
    virtual CoreApi::Int64Result getChatIdOnServer(qlonglong chatId) = 0;
    virtual CoreApi::Int64Result getChatId(qlonglong idOnServer) = 0;
    virtual CoreApi::StringResult getChatReferrerUrl(qlonglong chatId) = 0;
    virtual CoreApi::Int64Result getDeviceBotChatId() = 0;
    virtual CoreApi::Int64Result getChatLastMessageId(qlonglong chatId) = 0;
    virtual bool isChatPrivate(qlonglong chatId) = 0;
    // Ok and true when the other party is hidden and not blocked.
    virtual CoreApi::BoolResult isSingleChatWithUnknownContact(qlonglong chatId) = 0;
    virtual CoreApi::BoolResult getChatJoined(qlonglong chatId) = 0;
    // A single chat's name and avatars are its other party's.
    virtual CoreApi::StringResult getChatName(qlonglong chatId) = 0;
    virtual CoreApi::ByteArrayResult getChatSmallAvatarV2(qlonglong chatId) = 0;
    // Administrators first, then by name and login hash; a single chat also lists the user.
    virtual CoreApi::Int64ListResult getChatMembersList(qlonglong chatId) = 0;
    // A contact who is no member is Excluded.
    virtual CoreApi::ChatMemberRoleResult getChatMemberRoleInChat(qlonglong chatId, qlonglong contactId) = 0;
    virtual CoreApi::ChatMemberInfoResult getChatMemberInfo(qlonglong chatId, qlonglong contactId) = 0;
    // The members whose name holds the text, by name.
    virtual CoreApi::Int64ListResult getChatSuggestedContacts(qlonglong chatId, QString partOfName) = 0;
    virtual void sendChatActivityStatus(qlonglong chatId, CoreApi::ChatActivity status) = 0;
    virtual void requestChatInfoUpdate(qlonglong chatId) = 0;

    // One property of a stored message; the value is read only when the result is Ok. A message
    // that answers no other has the reply id -1.
    virtual CoreApi::MessageTypeResult getMessageType(qlonglong messageId) = 0;
    virtual CoreApi::StringResult getMessageText(qlonglong messageId) = 0;
    virtual CoreApi::ByteArrayResult getMessageTextEntities(qlonglong messageId) = 0;
    // Stickers and contact cards carry their data as the text.
    virtual CoreApi::StringResult getMessageData(qlonglong messageId) = 0;
    virtual CoreApi::DateTimeResult getMessageDateTime(qlonglong messageId) = 0;
    virtual CoreApi::DateTimeResult getMessageDestructionDateTime(qlonglong messageId) = 0;
    virtual CoreApi::StringResult getMessageContentFileName(qlonglong messageId) = 0;
    virtual CoreApi::Int64Result getMessageContentFileSize(qlonglong messageId) = 0;
    virtual CoreApi::ByteArrayResult getMessageMimeType(qlonglong messageId) = 0;
    virtual CoreApi::Int64Result getMessageFileProgress(qlonglong messageId) = 0;
    virtual CoreApi::Int64Result getMessageChatId(qlonglong messageId) = 0;
    virtual CoreApi::Int64Result getMessageContactId(qlonglong messageId) = 0;
    virtual CoreApi::MessageDeliveryStatusResult getMessageDeliveryStatus(qlonglong messageId) = 0;
    virtual CoreApi::MessageContentStateResult getMessageContentState(qlonglong messageId) = 0;
    virtual CoreApi::BoolResult getMessageEditedFlag(qlonglong messageId) = 0;
    virtual CoreApi::DateTimeResult getMessageEditedDateTime(qlonglong messageId) = 0;
    virtual CoreApi::BoolResult getMessageForwardedFlag(qlonglong messageId) = 0;
    virtual CoreApi::Int64Result getMessageReplyId(qlonglong messageId) = 0;
    virtual CoreApi::Int64Result getContactMessageContactId(qlonglong messageId) = 0;
    virtual CoreApi::ByteArrayResult getMessageThumbnail(qlonglong messageId) = 0;
    virtual CoreApi::MessageInfoResult getMessageInfo(qlonglong messageId) = 0;
    virtual CoreApi::ImageMessageResizesResult getImageMessageResizes(qlonglong messageId) = 0;
    virtual CoreApi::MessageNewDeviceInfoResult getMessageNewDeviceInfo(qlonglong messageId) = 0;

    // Transfers. Progress and states arrive through the callback signals.
    virtual CoreApi::StartResizeDownloadingResult startResizeDownloading(long long messageId, signed char resizeNumber)
        = 0;
    // An own message stands for the nearest incoming message before it.
    virtual void setMessageReadStatus(qlonglong messageId, bool readed) = 0;
    virtual void startContentUploading(qlonglong messageId) = 0;
    virtual void stopContentUploading(qlonglong messageId) = 0;
    virtual void startContentDownloading(qlonglong messageId) = 0;
    virtual void stopContentDownloading(qlonglong messageId) = 0;
    virtual void stopResizeDownloading(qlonglong messageId) = 0;
    // The contact backup, as a file message of the user's own chat; answered by
    // callbackSendBackupResult and callbackRestoreBackupResult before the call returns.
    virtual void requestSendBackup() = 0;
    virtual void requestRestoreBackup(qlonglong messageId) = 0;

    // Removal: at most getRemoveChatMessagesMax ids, answered within the call, one result per id
    // in the list's order. Clearing leaves the chat its creation marker.
    virtual void removeChatMessages(qlonglong chatId, QList<qint64> messagesIds,
                                    RemoveChatMessagesResultDelegate delegate)
        = 0;
    virtual bool clearChatMessages(qlonglong chatId) = 0;

signals:
    void callbackGroupChatCreated(qlonglong chatId);
    void callbackSingleChatCreated(qlonglong chatId);
    void callbackOpenSingleChatResult(qlonglong chatId);
    void callbackUpdateChatName(qlonglong chatId);
    void callbackUpdateChatAvatar(qlonglong chatId);
    void callbackUpdateChatNameAndAvatar(qlonglong chatId);
    void callbackUpdateChatUnread(qlonglong chatId);
    void callbackAddMembersToChat(qlonglong chatId);
    void callbackRemoveMembersFromChat(qlonglong chatId);
    void callbackChatMembersUpdated(qlonglong chatId);
    void callbackKickedFromChat(qlonglong chatId);
    void callbackChatClosed(qlonglong chatId);
    void callbackChatClosedAndDeleted(qlonglong chatId);
    void callbackChatMuteChanged(qlonglong chatId);
    void callbackChatDeletedOnOtherDevice(qlonglong chatId);

    void callbackMessageDeliveryStatusChanged(qlonglong messageId);
    void callbackMessageContentStateChanged(qlonglong messageId);
    void callbackMessageContentProgressChanged(qlonglong messageId);
    void callbackMessageAdded(qlonglong messageId);
    void callbackMessageEdited(qlonglong messageId);

    void callbackChatFirstUnreadMessageResult(qlonglong chatId, qlonglong messageId);
    void callbackMessageChanged(qlonglong chatId, qlonglong messageId);
    void callbackMessageReplyContentChanged(qlonglong chatId, qlonglong messageId);
    void callbackMessageDeliveryStatusChanged2(qlonglong chatId, qlonglong messageId);
    void callbackMessageContentStateChanged2(qlonglong chatId, qlonglong messageId);
    void callbackMessageContentProgressChanged2(qlonglong chatId, qlonglong messageId);
    void callbackMessageAdded2(qlonglong chatId, qlonglong messageId);
    void callbackMessageEdited2(qlonglong chatId, qlonglong messageId);
    void callbackLastMessageChanged(qlonglong chatId, qlonglong messageId);
    void callbackChatLastMessageStatusChanged(qlonglong chatId, qlonglong messageId);

    void callbackMemberAddedToChat(qlonglong chatId, qlonglong contactId);
    void callbackMemberJoined(qlonglong chatId, qlonglong contactId);
    void callbackMemberRemovedFromChat(qlonglong chatId, qlonglong contactId);
    void callbackMemberLeftChat(qlonglong chatId, qlonglong contactId);

    void callbackChatSendingMessagesResult(qlonglong chatId, QList<qint64> messagesIds);
    void callbackMessagesDeleted2(qlonglong chatId, QList<qint64> messagesIds);
    void callbackMessagesDeleted(QList<qint64> messagesIds);

    void callbackChatMessagesResult(qlonglong chatId, qlonglong position, int count, QList<qint64> messagesIds);
    void callbackChatMessagesFromMessageResult(qlonglong chatId, qlonglong messageId, int count,
                                               QList<qint64> messagesIds);

    void callbackMessageResizeStateChanged(qlonglong chatId, qlonglong messageId, qint8 resizeNumber);
    void callbackMessageResizeProgressChanged(qlonglong chatId, qlonglong messageId, qint8 resizeNumber);

    void callbackMessageAdded3(qlonglong chatId, qlonglong messageId, bool haveMore);
    void callbackMessageAdded4(qlonglong chatId, qlonglong messageId, qlonglong prevMessageId, bool haveMore);

    void callbackTotalUnreadMessagesCountChanged(int count);
    void callbackOnlineMessagesModeRestored();

    void callbackChatDraftChanged(qlonglong chatId, const CoreApi::ChatDraftV2 &draft);
    void callbackChatActivityStatusChanged(qlonglong chatId, qlonglong contactId, CoreApi::ChatActivity status);
    void callbackResizeDownloadingResult(qlonglong messageId, qint8 resizeNumber,
                                         CoreApi::ResizeDownloadingResult result);
    void callbackChatScreenshotTakenResult(qlonglong chatId, CoreApi::ChatScreenshonTakenResult result);

    void callbackCreateGroupChatResult(qlonglong chatId, CoreApi::NewChatResult result);
    void callbackCreateGroupChatV2Result(qlonglong chatId, CoreApi::NewChatResult result);
    void callbackCreateGroupChatV3Result(qlonglong chatId, CoreApi::NewChatResult result);
    void callbackDeleteChatResult(qlonglong chatId, CoreApi::DeleteChatResult result);
    void callbackCloseChatResult(qlonglong chatId, CoreApi::CloseChatResult result);
    void callbackDeleteAndCloseChatResult(qlonglong chatId, CoreApi::CloseChatResult result);
    void callbackLeaveChatResult(qlonglong chatId, CoreApi::LeaveChatResult result);
    void callbackDeleteAndLeaveChatResult(qlonglong chatId, CoreApi::LeaveChatResult result);
    void callbackUpdateChatNameResult(qlonglong chatId, CoreApi::UpdateChatResult result);
    void callbackUpdateChatAvatarResult(qlonglong chatId, CoreApi::UpdateChatResult result);
    void callbackUpdateChatAvatarV2Result(qlonglong chatId, CoreApi::UpdateChatResult result);
    void callbackUpdateChatNameAndAvatarV2Result(qlonglong chatId, CoreApi::UpdateChatResult result);
    void callbackSetChatAdminResult(qlonglong chatId, CoreApi::SetAdminResult result);

    void callbackSetChatAdmin(qlonglong chatId, qlonglong contactId, CoreApi::ChatMemberRole newRole);
    void callbackMyChatRoleChanged(qlonglong chatId, CoreApi::ChatMemberRole newRole);

    void callbackSendBackupProgress(qint8 percent);
    void callbackRestoreBackupProgress(qint8 percent);
    void callbackSendBackupResult(CoreApi::SendBackupResult result);
    void callbackRestoreBackupResult(CoreApi::RestoreBackupResult result);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate)
Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::ChatMessagesResultDelegateV4)
Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::SearchChatMessagesDelegate)
Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::ChatFirstUnreadMessageDelegateV2)
Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate)
Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::ChatMembersResultDelegate)
Q_DECLARE_METATYPE(CoreApi::ChatsGeneratedInterface::RemoveChatMessagesResultDelegate)
