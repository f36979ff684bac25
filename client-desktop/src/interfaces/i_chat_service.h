#pragma once

#include "interfaces/i_client_service.h"
#include "interfaces/new_chat_descriptor.h"
#include "records/draft.h"
#include "records/input_feedback.h"

#include "core/types/api_result.h"
#include "core/types/chat_types.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_api_types.h"
#include "core/types/message_getter_results.h"
#include "core/types/message_send_results.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSize>

// The image of a captcha message; the repositories define it.
struct ImageData;
// A link as the core resolved it; the repositories define it.
struct ResolvedUrlInfo;

// The application's result of opening a single chat; callers take Opened as success and every
// other value as failure.
enum class OpenChatResult {
    Unknown = 0,
    Opened = 1,
    // Only the service gives it: the core's chats area was not there.
    ChatsUnavailable = 2,
    OpenFailed = 3,
    ServerError = 4,
    LocalError = 5,
};

// The service through which presenters and list models ask the core about chats. Each operation
// looks up the chats area when it runs and answers through the caller's delegate; without the area
// an operation answers its neutral value or nothing, as it says. The operations grow in this order
// as the rest of the service lands. GUI thread.
class IChatService : public IClientService
{
    Q_OBJECT

public:
    using IClientService::IClientService;

    using ChatDateTimes = QList<QPair<QDateTime, long long>>;
    using CaptchaDataDelegate = Delegate<const ImageData &>;
    using RemoveMessagesDelegate
        = Delegate<CoreApi::RemoveChatMessagesResult, const QList<CoreApi::MessageRemoveResultStruct> &>;

public slots:
    // The chat's small avatar scaled to the size (a non-positive side stands for the small size);
    // empty bytes when there is none.
    virtual void requestChatAvatar(qint64 chatId, QSize size, Delegate<long long, const QByteArray &> answer) = 0;
    // The date of the chat's last message, or of its creation when it has none.
    virtual void requestChatLastMessageOrCreationDateTime(qint64 chatId, Delegate<long long, const QDateTime &> answer)
        = 0;
    virtual void requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                          Delegate<const ChatDateTimes &> answer)
        = 0;
    virtual void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) = 0;
    // The new chat's local id, at once; the server's answer follows, and a refusal is shown as an
    // alert. 0 without the core.
    virtual void requestCreateGroupChat(const NewChatDescriptor &descriptor, Delegate<long long> answer) = 0;
    virtual void requestCreateChannel(const NewChatDescriptor &descriptor, Delegate<long long> answer) = 0;
    // A refusal is shown as an alert.
    virtual void requestDeleteChat(qint64 chatId) = 0;
    // The comments chat of a message's comments link, fetched without joining it; the chat the core
    // answers (0 when there is none, or no such link).
    virtual void requestJoinChatByMessageId(qint64 chatId, qint64 messageId, Delegate<long long> answer) = 0;
    // The comments chat of a link, joined; the chat the core answers, 0 without the core.
    virtual void requestJoinChatByUrl(const QString &commentsUrl, const QString &referrerUrl,
                                      Delegate<long long> answer)
        = 0;
    // Returns at once; a join is announced by the chat repository's chatJoined, a refusal is silent.
    virtual void requestJoinByChatId(qint64 chatId) = 0;
    virtual void requestClearChatUnreadMessageCount(qint64 chatId) = 0;
    virtual void requestClearChatMessages(qint64 chatId) = 0;
    // The core's answer, one result per id; ChatNotFound with no results without the core.
    virtual void requestRemoveChatMessages(quint64 chatId, QList<qint64> messageIds, RemoveMessagesDelegate answer) = 0;
    // An empty draft clears the chat's stored one.
    virtual void setChatDraft(qint64 chatId, Draft draft) = 0;
    virtual void setChatMuted(qint64 chatId, bool muted) = 0;
    // Not served by the chat service: an empty image at once.
    virtual void requestCaptchaData(qint64 id, CaptchaDataDelegate answer) = 0;
    virtual void requestSetMessageReadStatus(qint64 messageId) = 0;
    // Sends the contact's card into the chat.
    virtual void requestShareContact(qint64 chatId, qint64 contactId) = 0;
    // One answer for all: the first message's failure, else Ok.
    virtual void requestForwardMessages(qint64 chatId, QList<qint64> messageIds,
                                        Delegate<const CoreApi::MessageForwardResult &> answer)
        = 0;
    // The text is trimmed and its entities moved with it; the core adds the links and mentions it
    // finds. Nothing is sent for a text of white space only. The reply markup's callback data is
    // not sent by this client.
    virtual void requestSendChatMessage(qint64 chatId, const QString &text, const QByteArray &textEntities,
                                        const QByteArray &callbackData, qint64 replyMessageId)
        = 0;
    // Trimmed as a sent text is; nothing for message id 0 or a text of white space only.
    virtual void requestEditChatMessage(const QString &text, const QByteArray &textEntities, qint64 messageId) = 0;
    // A recorded voice file of the container, with the caption trimmed; an empty caption is sent
    // too.
    virtual void requestSendVoiceChatMessage(qint64 chatId, const QString &fileName, const QString &text) = 0;
    // What a voice file of the container says of itself: its duration in milliseconds and its level
    // bytes; 0 and no levels for a file that is missing or no voice file, or without the core.
    virtual void requestVoiceMessageDurationAndLevels(const QString &fileName,
                                                      Delegate<long long, const QByteArray &> answer)
        = 0;
    // The chat's members whose name holds the text, in any case (every member for an empty text),
    // with the core's code whatever it is; without the core a failed result with no ids at once.
    virtual void requestSuggestedMentions(qint64 chatId, const QString &partOfName,
                                          Delegate<const CoreApi::Int64ListResult &> answer)
        = 0;
    // The largest attachment in bytes and the most attachments in one send; no answer without the
    // core.
    virtual void requestShareHelperConstants(Delegate<long long, short> answer) = 0;

    // Attachments going out and coming in. The sends take what an import into the container
    // prepared: a file by its container path; with a reply id it goes as a reply, into the chat of
    // the message replied to. The text is sent as it is.
    virtual void requestSendChatMessageWithFile(qint64 chatId, const QString &fileName, const QString &text,
                                                qint64 replyMessageId)
        = 0;
    // The image registered under the key in the file repository, which the send takes out of it;
    // a key not registered sends an image without name or copies, as the core then decides.
    virtual void requestSendChatMessageWithImage(qint64 chatId, const QString &imageKey, const QString &text,
                                                 qint64 replyMessageId)
        = 0;
    // The transfers each act only while the core's content is in the state they need (available
    // for download, downloading, available for upload, uploading) and do nothing otherwise. A resize
    // number of 0 or more fetches that stored copy of an image message instead, when it has not
    // been fetched; the message's cached entry says so.
    virtual void requestStartContentDownloading(qint64 messageId, int resizeNumber) = 0;
    virtual void requestStopContentDownloading(qint64 messageId) = 0;
    virtual void requestStartContentUploading(qint64 messageId) = 0;
    virtual void requestStopContentUploading(qint64 messageId) = 0;
    // The cached file entry of the message takes the progress (0.0 to 1.0) or the state, a
    // MessageEntry::ContentState (the entries sit above this interface), and the message
    // repository announces it: the progress always, the state when it changed. A message not
    // cached, or not a file's, is left alone.
    virtual void setAttachmentMessageContentProgress(qint64 messageId, double progress) = 0;
    virtual void setAttachmentMessageContentState(qint64 messageId, int contentState) = 0;

    // What the link preview of a message opens: the delegate gets (message id, the resolved link),
    // with an empty link when the core found none. A chat or message id 0, or no chats area: no
    // answer.
    virtual void resolveTextPreviewUrl(qint64 chatId, qint64 messageId,
                                       Delegate<long long, const ResolvedUrlInfo &> answer)
        = 0;

signals:
    void callbackMessageDeliveryStatusChanged(qint64 messageId, CoreApi::MessageDeliveryStatusResult status);
    void callbackTotalUnreadMessagesCountChanged(int count);
    void callbackOpenSingleChatResult(qint64 chatId);
    void callbackCreateGroupChatResult(qint64 chatId, CoreApi::NewChatResult result);
    void callbackUpdateChatName(qint64 chatId);
    void callbackUpdateChatAvatar(qint64 chatId);
    void callbackUpdateChatUnread(qint64 chatId);
    void callbackChatMuteChanged(qint64 chatId);
    void callbackMessageAdded(qint64 chatId, qint64 messageId);
    void inputFeedbackReceived(qint64 chatId, InputFeedback feedback);
};

Q_DECLARE_METATYPE(OpenChatResult)
