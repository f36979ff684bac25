#pragma once

#include "core/components/corecomponent.h"
#include "core/types/api_value_results.h"
#include "core/types/chat_activity.h"
#include "core/types/chat_link_api_types.h"
#include "core/types/chat_link_results.h"
#include "core/types/chat_types.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_api_types.h"
#include "core/types/message_kinds.h"
#include "core/types/message_send_results.h"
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

public slots:
    // The kind of a stored message, and the event of a stored service message (the event in its
    // channel form in a channel). The value is read only when the result is Ok.
    virtual CoreApi::MessageMimeTypeResult getMessageMimeTypeEnum(qlonglong messageId) = 0;
    virtual CoreApi::ServiceMessageTypeResult getServiceMessageTypeEnum(qlonglong messageId) = 0;

    // Sends. Only sendChatMessageV3 answers, through its continuation, within the call; the others
    // report a refusal in the log alone. A user excluded from a group chat or channel sends nothing.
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
    virtual QList<CoreApi::MessageForwardResult> forwardMessages(QList<qint64> messageIds, QList<qint64> toChatIds)
        = 0;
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
    virtual void requestChatCommentsInfoByUrl(QString normalizedUrl, ChatCommentsInfoByUrlResultDelegate delegate)
        = 0;
    virtual void requestMessageMiniBubbleInfo(qlonglong messageId, MessageMiniBubbleInfoResultDelegate delegate) = 0;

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
