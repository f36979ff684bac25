#pragma once

#include "core/models/messages/chats_service_messages_interface.h"
#include "core/storages/local_messages_storage_interface.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_api_types.h"
#include "core/types/message_types.h"
#include "core/utils/delegate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The image an image message is made from, as the caller decoded it.
struct ContentImageInfo
{
    QString fileName;
    CoreApi::SendImageFormat format = CoreApi::SendImageFormat::Unknown;
    bool hasAlpha = false;
    qint32 width = 0;
    qint32 height = 0;
    qint64 size = 0;
    qint8 bits = 0;
};

// The messages of every chat, as the chats controller and the chats model use them. Every
// operation runs on the model's thread (the core execution thread) and the caller waits for its
// answer; the signals are emitted there. chatId and messageId are local ids.
class UserMessagesModelInterface : public ChatsServiceMessagesInterface
{
    Q_OBJECT
public:
    // The answer of the per-message accessors.
    enum MessagesResult : int {
        Done = 0,
        NoMessage = 1,
        ReplyNotFound = 4,
        WrongKind = 5,
        NoPreviewImage = 6,
    };

    // The answer of the send and forward calls. The numbers are the ones these calls have always
    // answered.
    enum class SendResult : int {
        Sent = 0,
        // The message to forward is not in the model.
        NoMessage = 1,
        // Nothing went out: the chat is unknown or the message could not be stored.
        NotStored = 3,
        // An image without resizes, or with one the container cannot open.
        NoUsableResizes = 7,
        // A forwarded image whose source went meanwhile: stored, and marked failed.
        ForwardedMessageGone = 9,
    };
    Q_ENUM(SendResult)

    // A visible service line to store in a chat.
    struct SeviceMessageData
    {
        qint64 chatId = 0;
        QString payload;
        QString mimeType;
        qint64 contactId = 0; // 0: the user
        QByteArray senderHash; // empty: the user
        qint64 senderMessageId = 0; // 0: the new local id
        qint64 serverMessageId = 0;
        QDateTime dateTime; // invalid: now, on the server's clock
        CoreApi::MessageType type = CoreApi::MessageType::Service;
        bool received = true; // false: also sent
        bool withPush = false;
        bool announce = false;
        QString serviceMessageId;
    };

    using MessagesIdsDelegate = Delegate<const CoreApi::MessagesIdsResultV2 &>;
    using FirstUnreadDelegate = Delegate<CoreApi::ChatFirstUnreadMessageResultV2, long long, long long>;
    using MiniBubbleDelegate
        = Delegate<CoreApi::MessageMiniBubbleInfoResult, const QString &, const QString &, const QByteArray &>;

    using ChatsServiceMessagesInterface::ChatsServiceMessagesInterface;

    // Sending and storing.
    virtual qint64 addChatServiceMessage(const SeviceMessageData &data) = 0;
    // Texts sent between the two share one commit, which endSendBatch makes: each is answered Sent
    // as it is stored, but kept, and announced, only when endSendBatch answers true; on false none
    // of them is kept or cached. beginSendBatch answers false when no batch could open (one is
    // open already, or the storage refused), and the sends then commit each on their own.
    virtual bool beginSendBatch() = 0;
    virtual bool endSendBatch() = 0;
    // The new id goes to *messageId when it is given.
    virtual SendResult sendChatMessage(qint64 chatId, const QString &text, const QString &mimeType,
                                       const CoreApi::SendOptions &options, qint64 *messageId)
        = 0;
    virtual SendResult sendChatMessageWithContent(qint64 chatId, const QString &text, const ContentFileInfo &content,
                                                  qint64 forwardedMessageId, qint64 replyToMessageId)
        = 0;
    virtual SendResult sendChatImageMessage(qint64 chatId, const QString &text, QString fileName,
                                            const QList<CoreApi::ResizeInfoForSend> &resizes, qint64 forwardedMessageId,
                                            qint64 replyToMessageId)
        = 0;
    virtual void getNeededImageResizes(qint64 chatId, const ContentImageInfo &image,
                                       QList<CoreApi::ResizeInfoForSend> &resizes)
        = 0;
    virtual SendResult forwardMessage(qint64 messageId, qint64 chatId) = 0;
    virtual SendResult forwardFile(const QString &path, qint64 chatId) = 0;

    // Pages.
    virtual QList<qint64> getChatMessages(qint64 chatId, int position, int count) = 0;
    virtual void requestChatMessagesFromMessageV4(qint64 requestId, qint64 chatId, qint64 fromMessageId, int offset,
                                                  int count, MessagesIdsDelegate delegate)
        = 0;
    virtual void requestChatMessagesFromLastV2(qint64 requestId, qint64 chatId, int position, int count,
                                               MessagesIdsDelegate delegate)
        = 0;
    virtual void requestChatMessagesFromFirstUnread(qint64 requestId, qint64 chatId, int offset, int count,
                                                    MessagesIdsDelegate delegate)
        = 0;
    virtual void requestChatMessagesFromFirstUnreadMention(qint64 requestId, qint64 chatId, int offset, int count,
                                                           MessagesIdsDelegate delegate)
        = 0;
    virtual void cancelChatMessagesRequest(qint64 requestId) = 0;
    virtual void cancelAllChatMessagesRequests() = 0;
    virtual void setMessagesCacheMode(bool enabled) = 0;
    virtual void setRetryGetMessagesOnNetworkError(bool retry) = 0;
    virtual int getRetryGetMessagesTimerValue() = 0;
    virtual QList<qint64> getChatMessagesFromMessage(qint64 chatId, qint64 fromMessageId, int offset, int count,
                                                     int &position)
        = 0;
    // For each message of the chat that the model knows, the id of the shown message just before
    // it, 0 when there is none: getChatMessagesFromMessage(chatId, id, -1, 1) for them all at once.
    // Empty when the storage cannot say.
    virtual QHash<qint64, qint64> previousMessageIds(qint64 chatId, const QList<qint64> &messageIds) = 0;
    virtual void requestChatSendingMessages(qint64 chatId) = 0;
    virtual void getChatSendingMessages(qint64 chatId, QList<qint64> &messagesIds) = 0;
    virtual void requestChatFirstUnreadMessage(qint64 chatId) = 0;
    virtual void requestChatFirstUnreadMessageV2(qint64 chatId, FirstUnreadDelegate delegate) = 0;
    virtual qint64 getChatFirstUnreadMessage(qint64 chatId) = 0;

    // One message's fields.
    virtual MessagesResult getMessageType(qint64 messageId, CoreApi::MessageType &type) = 0;
    virtual MessagesResult getMessageText(qint64 messageId, QString &text) = 0;
    virtual MessagesResult getMessageTextEntities(qint64 messageId, QByteArray &entities) = 0;
    virtual MessagesResult getMessageDateTime(qint64 messageId, QDateTime &dateTime) = 0;
    virtual MessagesResult getMessageDestructionDateTime(qint64 messageId, QDateTime &dateTime) = 0;
    virtual MessagesResult getMessageContentFileName(qint64 messageId, QString &fileName) = 0;
    virtual MessagesResult getMessageContentFileSize(qint64 messageId, unsigned long long &size) = 0;
    virtual MessagesResult getMessageMimeType(qint64 messageId, QByteArray &mimeType) = 0;
    virtual MessagesResult getMessageFileProgress(qint64 messageId, int &progress) = 0;
    virtual MessagesResult getMessageChatId(qint64 messageId, qint64 &chatId) = 0;
    virtual MessagesResult getMessageContactId(qint64 messageId, qint64 &contactId) = 0;
    virtual MessagesResult getMessageDeliveryStatus(qint64 messageId, CoreApi::MessageDeliveryStatus &status) = 0;
    virtual MessagesResult getMessageContentState(qint64 messageId, CoreApi::MessageContentState &state) = 0;
    virtual MessagesResult getMessageEditedFlag(qint64 messageId, bool &edited) = 0;
    virtual MessagesResult getMessageEditedDateTime(qint64 messageId, QDateTime &dateTime) = 0;
    virtual MessagesResult getMessageForwardedFlag(qint64 messageId, bool &forwarded) = 0;
    virtual MessagesResult getMessageReplyId(qint64 messageId, qint64 &replyId) = 0;
    virtual MessagesResult getContactMessageContactId(qint64 messageId, qint64 &contactId) = 0;
    virtual MessagesResult getMessageThumbnail(qint64 messageId, QByteArray &thumbnail) = 0;
    virtual MessagesResult getMessageInfo(qint64 messageId, CoreApi::MessageInfo &info, QByteArray &mimeType) = 0;
    virtual MessagesResult getImageMessageResizes(qint64 messageId, QList<CoreApi::ResizeInfo> &resizes) = 0;
    virtual MessagesResult getMessageNewDeviceInfo(qint64 messageId, CoreApi::MessageNewDeviceInfo &info) = 0;
    virtual MessagesResult getMessagePreviewInfo(qint64 messageId, CoreApi::MessagePreviewInfo &preview) = 0;
    virtual MessagesResult getMessagePreviewImage(qint64 messageId, QByteArray &image, QString &imageUrl) = 0;
    virtual MessagesResult setMessagePreviewImage(qint64 messageId, const QByteArray &image) = 0;
    virtual MessagesResult getMessageSenderId(qint64 messageId, qint64 &senderMessageId) = 0;
    virtual MessagesResult getMessageMentionedFlag(qint64 messageId, bool &mentioned) = 0;
    virtual MessagesResult getMessageServerId(qint64 messageId, qint64 &serverMessageId) = 0;

    // Links. An instant view is answered by callbackIVResult carrying the opaque the request
    // returned (0: nothing was asked; a message without a link preview is answered at once, under
    // its own id, with NotAsked).
    virtual quint64 requestUrlIV(const QString &url) = 0;
    virtual quint64 requestUrlIV(const QByteArray &url, const QByteArray &originalUrl) = 0;
    virtual quint64 requestMessageIV(qint64 messageId) = 0;
    virtual void requestMessageMiniBubbleInfo(qint64 messageId, MiniBubbleDelegate delegate) = 0;

    // Removing, editing and states.
    virtual void clearChatMessages(qint64 chatId, bool notify) = 0;
    virtual void removeChatMessages(qint64 chatId, const QList<qint64> &messagesIds) = 0;
    virtual void markMessagesRemoved(qint64 chatId, const QList<qint64> &messagesIds) = 0;
    virtual int editMessage(qint64 messageId, const QString &text, const QByteArray &textEntities) = 0;
    virtual int setMessageReadStatus(qint64 messageId, bool read) = 0;
    virtual void startContentUploading(qint64 messageId) = 0;
    virtual void stopContentUploading(qint64 messageId) = 0;
    virtual void startContentDownloading(qint64 messageId, int resizeNumber) = 0;
    virtual int startResizeDownloading(qint64 messageId, int resizeNumber) = 0;
    virtual void stopContentDownloading(qint64 messageId) = 0;
    virtual bool readChatUnreadMessages(qint64 chatId) = 0;
    virtual bool getLastMessageId(qint64 chatId, qint64 &messageId) = 0;
    virtual bool getIncomingMessageIdBeforeThisMessageId(qint64 &messageId) = 0;
    // Whether a pack of received messages is being collected or stored.
    virtual bool isPackInProgress() = 0;
    virtual bool searchChatMessages(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                                    QList<qint64> &messagesIds)
        = 0;
    virtual bool getChatMessagesWithMimeType(qint64 chatId, const QByteArray &mimeType, qint64 fromMessageId,
                                             qint64 limit, QList<qint64> &messagesIds)
        = 0;
    // Forgets the chat's cached messages; the second argument is not used.
    virtual void removeChatMesagesFromCache(qint64 chatId, qint64 unused) = 0;
    // Turns the pushes the platform stored into placeholders of their messages, then empties the
    // push storage.
    virtual void processPushMessages() = 0;

signals:
    void callbackChatMessagesResult(qlonglong chatId, int position, int count, QList<qint64> messagesIds);
    void callbackChatMessagesFromMessageResult(qlonglong chatId, qlonglong messageId, int count,
                                               QList<qint64> messagesIds);
    void callbackChatSendingMessagesResult(qlonglong chatId, QList<qint64> messagesIds);
    void callbackChatFirstUnreadMessageResult(qlonglong chatId, qlonglong messageId);
    void callbackMessageThumbnailResult(qlonglong messageId, QByteArray thumbnail);
    void callbackMessageDeliveryStatusChanged(qlonglong chatId, qlonglong messageId);
    void callbackMessageContentStateChanged(qlonglong chatId, qlonglong messageId);
    void callbackMessageContentProgressChanged(qlonglong chatId, qlonglong messageId);
    void resizeDownloadingResult(qlonglong messageId, qint8 resizeNumber,
                                 UserMessagesModelInterface::MessagesResult result);
    void callbackMessageResizeStateChanged(qlonglong chatId, qlonglong messageId, qint8 resizeNumber);
    void callbackMessageResizeProgressChanged(qlonglong chatId, qlonglong messageId, qint8 resizeNumber);
    void callbackMessageAdded(qlonglong chatId, qlonglong messageId);
    void callbackLastMessageChanged(qlonglong chatId, qlonglong messageId);
    void callbackMessagesDeleted(qlonglong chatId, QList<qint64> messagesIds, int unreadedCount);
    void markMessagesRemovedResult(qlonglong chatId, QList<CoreApi::MessageRemoveResultStruct> results);
    void callbackMessageEdited(qlonglong chatId, qlonglong messageId);
    void callbackChatLastMessageStatusChanged(qlonglong chatId, qlonglong messageId);
    void callbackMessageChanged(qlonglong chatId, qlonglong messageId);
    void callbackIVResult(qlonglong messageId, CoreApi::IVForMessageResult result, CoreApi::IVUrlInfo info);
    void callbackMiniBubbleInfoResult(qlonglong messageId, CoreApi::MessageMiniBubbleInfoResult result, QString joinUrl,
                                      QString title, QByteArray avavtar);
    void callbackMessageReplyContentChanged(qlonglong chatId, qlonglong messageId);
    void onlineMessagesModeRestored();
};

Q_DECLARE_METATYPE(UserMessagesModelInterface::MessagesResult)
