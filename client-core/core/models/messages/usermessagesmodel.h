#pragma once

#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/models/messages/usermessagesmodel_interface.h"
#include "core/models/messages/usermessagesmodelservicemessagehelper.h"
#include "core/network/frontend_protocol_records.h"
#include "core/storages/local_messages_storage_interface.h"
#include "core/utils/crypto/x509_utils.h"
#include "core/utils/lazy_ptr.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QMultiHash>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class ChatInfoInterface;
class ContactIdHashConverterInterface;
class CoreThread;
class CryptoContainerInterface;
class PushMessagesStorageInterface;
class QTimer;

namespace CoreApi {
class AccountModelInternalInterface;
class CoreStateGeneratedInterface;
class PlatformInterface;
class StateDispatcherInterface;
} // namespace CoreApi

Q_DECLARE_LOGGING_CATEGORY(lcUserMessagesModel)

// The messages of every chat: a bounded cache of shared records over the messages storage, the
// outgoing road of text messages to the send and receive service, the incoming road of received
// messages, collected in packs and stored once each, a chat's timeline by pages, and delivery and
// read state. Lives on the core execution thread; every method runs there. Log lines begin with
// the object name and the operation.
class UserMessagesModel : public UserMessagesModelInterface
{
    Q_OBJECT
public:
    using _Message = LocalMessagesStorageInterface::_Message;
    using MessagePtr = std::shared_ptr<_Message>;
    using DownloadedMessage = CoreApi::ApiV2::DownloadedMessage;
    using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;

    // What sendChatMessageInternal sends.
    struct MessageDataInternal
    {
        QString text;
        QByteArray textEntities; // mentions by local contact id
        QString mimeType;
        qint64 attributes = 0; // bit 0: forwarded
        qint64 replyToMessageId = 0; // local id
        MessagePtr sourceMessage; // the forwarded message
        bool generatePreview = false;
    };

    // Any thread.
    UserMessagesModel(std::shared_ptr<CoreThread> thread, const std::shared_ptr<Api> &messageSendReceiverApi,
                      const std::shared_ptr<LocalMessagesStorageInterface> &localMessagesStorage,
                      const std::shared_ptr<PushMessagesStorageInterface> &pushMessagesStorage,
                      const std::shared_ptr<ContactIdHashConverterInterface> &contactIdHashConverter,
                      std::shared_ptr<CryptoContainerInterface> cryptoContainer,
                      const std::shared_ptr<CoreApi::AccountModelInternalInterface> &accountModel,
                      const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
                      LazyPtr<ChatInfoInterface> chatInfo, const std::shared_ptr<CoreApi::PlatformInterface> &platform);
    ~UserMessagesModel() override;

    // Test seams: the pack's collection time and the page retry's period, in milliseconds.
    void setPackInterval(int milliseconds) { packIntervalMs_ = milliseconds; }
    void setRetryInterval(int milliseconds);

    // Cache (usermessagesmodel_cache.cpp).
    static MessagePtr makeMessage(qint64 id, const LocalMessagesStorageInterface::_MessageData &row,
                                  const ContentFileInfo &content);
    MessagePtr getMessageById(qint64 id);
    MessagePtr getMessageBySenderMessageId(const QByteArray &senderHash, qint64 senderMessageId);
    void appendMessage(MessagePtr message);
    // False when the storage refused the state: the record keeps the one it had.
    bool setContentState(MessagePtr message, CoreApi::MessageContentState state);
    void removeMessage(qint64 id);
    void removeChatMesagesFromCache(qint64 chatId, qint64 unused) override;
    void stopFilesTransfer(const MessagePtr &message);

    // Sending (usermessagesmodel_send.cpp).
    SendResult sendChatMessage(qint64 chatId, const QString &text, const QString &mimeType,
                               const CoreApi::SendOptions &options, qint64 *messageId) override;
    SendResult sendChatMessageInternal(qint64 chatId, const MessageDataInternal &data, qint64 *messageId);
    // Shared commits of texts (usermessagesmodel_send_batch.cpp).
    bool beginSendBatch() override;
    bool endSendBatch() override;
    QByteArray makeMessageData(QString text, const QByteArray &replySenderHash, qint64 replyMessageId,
                               QByteArray textEntities, QByteArray extraData, QList<QByteArray> *mentionedHashes);
    void sendSingleServiceMessage(const QByteArray &receiverHash, const QByteArray &data, const QByteArray &mimeType);
    static bool isNoPush(const QByteArray &mimeType);
    static bool isOnlyUrl(const QString &text);
    static QString getFirstUrl(const QString &text);

    // Receiving (usermessagesmodel_receive.cpp, usermessagesmodel_store.cpp).
    // True when the model is done with the message: stored (now or before), dispatched, or dropped
    // on purpose; false while it waits (for its group chat) or its storage failed.
    bool processMessage(quint64 msgId, const DownloadedMessage &message, bool inPack);
    void chatMessageReceived(const DownloadedMessage &message, bool announce, bool *stored);
    // The same with the record the message's sender key finds already looked up: a pack looks it
    // up once a message rather than once for each step.
    void chatMessageReceived(const DownloadedMessage &message, const MessagePtr &existing, bool announce, bool *stored);
    void processMessageData(const DownloadedMessage &message, LocalMessagesStorageInterface::_MessageData &data,
                            ContentFileInfo &content);
    void processServiceMessage(const DownloadedMessage &message, bool unused, bool announce);
    // The account, for the service messages that name this device.
    const std::shared_ptr<CoreApi::AccountModelInternalInterface> &accountModel() const { return accountModel_; }
    bool processPreview(MessagePtr message, const QByteArray &previewData);
    bool verifySign(const QByteArray &data, const QByteArray &signature);
    bool looksLikeMinibubble(const MessagePtr &message);
    static void fixUtf8String(QByteArray &bytes);

    // Delivery status (usermessagesmodel_status.cpp) and read state (usermessagesmodel_read.cpp).
    void setDeliveryStatus(MessagePtr message, CoreApi::MessageDeliveryStatus status);
    int setMessageReadStatus(qint64 messageId, bool read) override;
    bool readChatUnreadMessages(qint64 chatId) override;

    // Pages of a chat (usermessagesmodel_paging.cpp, usermessagesmodel_fetch.cpp). The local
    // pages are read from the storage alone; every message read is cached.
    void requestChatMessagesFromMessageV3internal(qint64 chatId, qint64 fromMessageId, int offset, int count,
                                                  QList<qint64> &messagesIds, int &position, bool *hasMoreBefore,
                                                  bool *hasMoreAfter);
    void requestChatMessagesFromLastInternal(qint64 chatId, int position, int count, QList<qint64> &messagesIds,
                                             bool *hasMoreBefore);

    // Link lookups (usermessagesmodel_links.cpp) and stored pushes (usermessagesmodel_push.cpp).
    quint64 requestUrlIV(const QString &url) override;
    quint64 requestUrlIV(const QByteArray &url, const QByteArray &originalUrl) override;
    quint64 requestMessageIV(qint64 messageId) override;
    void requestMessageMiniBubbleInfo(qint64 messageId, MiniBubbleDelegate delegate) override;
    void processPushMessages() override;
    void requestChatMessagesFromMessageV4(qint64 requestId, qint64 chatId, qint64 fromMessageId, int offset, int count,
                                          MessagesIdsDelegate delegate) override;
    void requestChatMessagesFromLastV2(qint64 requestId, qint64 chatId, int position, int count,
                                       MessagesIdsDelegate delegate) override;
    void requestChatMessagesFromFirstUnread(qint64 requestId, qint64 chatId, int offset, int count,
                                            MessagesIdsDelegate delegate) override;
    void requestChatMessagesFromFirstUnreadMention(qint64 requestId, qint64 chatId, int offset, int count,
                                                   MessagesIdsDelegate delegate) override;
    void cancelChatMessagesRequest(qint64 requestId) override;
    void cancelAllChatMessagesRequests() override;
    void setMessagesCacheMode(bool enabled) override;
    void setRetryGetMessagesOnNetworkError(bool retry) override;
    int getRetryGetMessagesTimerValue() override;
    bool getLastMessageId(qint64 chatId, qint64 &messageId) override;

    // Ids and the first unread message (usermessagesmodel_ids.cpp).
    QList<qint64> getChatMessages(qint64 chatId, int position, int count) override;
    QHash<qint64, qint64> previousMessageIds(qint64 chatId, const QList<qint64> &messageIds) override;
    QList<qint64> getChatMessagesFromMessage(qint64 chatId, qint64 fromMessageId, int offset, int count,
                                             int &position) override;
    void requestChatSendingMessages(qint64 chatId) override;
    void getChatSendingMessages(qint64 chatId, QList<qint64> &messagesIds) override;
    void requestChatFirstUnreadMessage(qint64 chatId) override;
    void requestChatFirstUnreadMessageV2(qint64 chatId, FirstUnreadDelegate delegate) override;
    qint64 getChatFirstUnreadMessage(qint64 chatId) override;
    bool getIncomingMessageIdBeforeThisMessageId(qint64 &messageId) override;

    // One message's fields (usermessagesmodel_accessors.cpp).
    QByteArray getMimeTypeByMessage(const MessagePtr &message);
    MessagesResult getMessageType(qint64 messageId, CoreApi::MessageType &type) override;
    MessagesResult getMessageText(qint64 messageId, QString &text) override;
    MessagesResult getMessageTextEntities(qint64 messageId, QByteArray &entities) override;
    MessagesResult getMessageDateTime(qint64 messageId, QDateTime &dateTime) override;
    MessagesResult getMessageDestructionDateTime(qint64 messageId, QDateTime &dateTime) override;
    MessagesResult getMessageContentFileName(qint64 messageId, QString &fileName) override;
    MessagesResult getMessageContentFileSize(qint64 messageId, unsigned long long &size) override;
    MessagesResult getMessageMimeType(qint64 messageId, QByteArray &mimeType) override;
    MessagesResult getMessageFileProgress(qint64 messageId, int &progress) override;
    MessagesResult getMessageChatId(qint64 messageId, qint64 &chatId) override;
    MessagesResult getMessageContactId(qint64 messageId, qint64 &contactId) override;
    MessagesResult getMessageDeliveryStatus(qint64 messageId, CoreApi::MessageDeliveryStatus &status) override;
    MessagesResult getMessageContentState(qint64 messageId, CoreApi::MessageContentState &state) override;
    MessagesResult getMessageEditedFlag(qint64 messageId, bool &edited) override;
    MessagesResult getMessageEditedDateTime(qint64 messageId, QDateTime &dateTime) override;
    MessagesResult getMessageForwardedFlag(qint64 messageId, bool &forwarded) override;
    MessagesResult getMessageReplyId(qint64 messageId, qint64 &replyId) override;
    MessagesResult getContactMessageContactId(qint64 messageId, qint64 &contactId) override;
    MessagesResult getMessageThumbnail(qint64 messageId, QByteArray &thumbnail) override;
    MessagesResult getMessageInfo(qint64 messageId, CoreApi::MessageInfo &info, QByteArray &mimeType) override;
    MessagesResult getImageMessageResizes(qint64 messageId, QList<CoreApi::ResizeInfo> &resizes) override;
    MessagesResult getMessageNewDeviceInfo(qint64 messageId, CoreApi::MessageNewDeviceInfo &info) override;
    MessagesResult getMessagePreviewInfo(qint64 messageId, CoreApi::MessagePreviewInfo &preview) override;
    MessagesResult getMessagePreviewImage(qint64 messageId, QByteArray &image, QString &imageUrl) override;
    MessagesResult setMessagePreviewImage(qint64 messageId, const QByteArray &image) override;
    MessagesResult getMessageSenderId(qint64 messageId, qint64 &senderMessageId) override;
    MessagesResult getMessageMentionedFlag(qint64 messageId, bool &mentioned) override;
    MessagesResult getMessageServerId(qint64 messageId, qint64 &serverMessageId) override;

    // Removing (usermessagesmodel_delete.cpp). Received messages the user removes stay stored as
    // hidden, so that they are not received again; everything else leaves storage and cache.
    // keepIncomingHidden: received messages are hidden instead of deleted.
    void removeChatMessagesInternal(qint64 chatId, const QList<qint64> &ids, bool keepIncomingHidden);
    // Stored and cached replies to these (sender hash, sender message id) keys point to no message.
    void checkMessagesWasReplied(const QSet<QPair<QByteArray, qint64>> &removed);

    // Editing (usermessagesmodel_edit.cpp). The edit is stored in one transaction, then sent as an
    // edit of the message; false when the storage refused it, and then nothing has changed.
    bool editMessageInternal(MessagePtr &message, const QString &text, const QByteArray &textEntities,
                             const QByteArray &type);
    // The messages quoting this one show its new content.
    void informReplyMessages(qint64 chatId, qint64 messageId);

    // Files and images (usermessagesmodel_content.cpp). What an image message's data describes
    // and uploads: the description bytes, the resize files in order, and their total size.
    struct ResizesData
    {
        QByteArray description;
        QList<QString> paths;
        qint64 totalSize = 0;
    };
    // How far the resizes of a message that is forwarded are downloaded.
    enum ResizesDownloaded : int {
        ResizesReady = 0,
        ResizesWaiting = 1, // one is downloading, or its download was just started
        ResizesFailed = 2,
    };
    // Second names in the chat's directory for the content and its resizes; the paths in
    // `content` become theirs. False when a directory or a link cannot be made.
    bool makeHardLinks(qint64 chatId, ContentFileInfo &content);
    ResizesData getResizesData(const ContentFileInfo &content);
    ResizesDownloaded checkResizesDownloaded(const MessagePtr &message);
    // The chat's directory in the container, and a path there that names no file yet.
    static QString chatDirectory(qint64 chatId);
    QString freeFileName(QString path);

    // Service messages to a group (usermessagesmodel_service_out.cpp): nothing is stored.
    void sendGroupServiceMessage(qint64 chatIdOnServer, const QByteArray &data, const QByteArray &mimeType);

    bool isPackInProgress() override;

    // The operations of ChatsServiceMessagesInterface and UserMessagesModelInterface, each in the
    // file of its area.
    qint64 sendVoiceCallService(qint64 chatId, QString data, bool noPush) override;
    qint64 sendConferenceCallStarted(qint64 chatId) override;
    void sendGroupChatMuted(qint64 chatIdOnServer, bool muted) override;
    void groupChatCreated(qint64 idOnServer, bool created) override;
    qint64 addChatServiceMessage(const SeviceMessageData &data) override;
    SendResult sendChatMessageWithContent(qint64 chatId, const QString &text, const ContentFileInfo &content,
                                          qint64 forwardedMessageId, qint64 replyToMessageId) override;
    SendResult sendChatImageMessage(qint64 chatId, const QString &text, QString fileName,
                                    const QList<CoreApi::ResizeInfoForSend> &resizes, qint64 forwardedMessageId,
                                    qint64 replyToMessageId) override;
    void getNeededImageResizes(qint64 chatId, const ContentImageInfo &image,
                               QList<CoreApi::ResizeInfoForSend> &resizes) override;
    SendResult forwardMessage(qint64 messageId, qint64 chatId) override;
    SendResult forwardFile(const QString &path, qint64 chatId) override;
    void clearChatMessages(qint64 chatId, bool notify) override;
    void removeChatMessages(qint64 chatId, const QList<qint64> &messagesIds) override;
    void markMessagesRemoved(qint64 chatId, const QList<qint64> &messagesIds) override;
    int editMessage(qint64 messageId, const QString &text, const QByteArray &textEntities) override;
    void startContentUploading(qint64 messageId) override;
    void stopContentUploading(qint64 messageId) override;
    void startContentDownloading(qint64 messageId, int resizeNumber) override;
    int startResizeDownloading(qint64 messageId, int resizeNumber) override;
    void stopContentDownloading(qint64 messageId) override;
    bool searchChatMessages(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                            QList<qint64> &messagesIds) override;
    bool getChatMessagesWithMimeType(qint64 chatId, const QByteArray &mimeType, qint64 fromMessageId, qint64 limit,
                                     QList<qint64> &messagesIds) override;

signals:
    // A received message of the chat could not be fetched and is lost; the chat is 0 when it is not
    // known here.
    void callbackReceivedMessageLost(qlonglong chatId, qulonglong serverMessageId);

public slots:
    void onMessageReceivedNotify(qulonglong msgId, const CoreApi::ApiV2::DownloadedMessage &message, bool haveMore);
    void onLastMessageReceivedNotify(qulonglong msgId, const CoreApi::ApiV2::DownloadedMessage &message);
    void onDownloadGivenUp(qlonglong serverChatId, qulonglong serverMessageId, const QByteArray &senderHash);
    void processPack(bool lastPack);
    void onMyProfileUpdated();
    void onContentCertReceived(const QByteArray &cert);
    void onFileRemoved(const QString &dir, const QString &fileName);

    // The service's answers to the link lookups (usermessagesmodel_links.cpp).
    void onPreviewForUrlResult(qulonglong opaque,
                               CoreApi::ApiV2::MessageSendReceiverApiInterface::PreviewForUrlResult result,
                               const QByteArray &previewData);
    void onIVResult(qulonglong opaque, CoreApi::ApiV2::MessageSendReceiverApiInterface::IVResult result,
                    const CoreApi::IVUrlInfo &info);
    void onMiniBubbleInfoResult(qulonglong opaque,
                                CoreApi::ApiV2::MessageSendReceiverApiInterface::MiniBubbleResult result,
                                const QString &joinUrl, const QString &title, const QByteArray &avatar);

    // Delivery status and read state.
    void onUploadingComplete(qulonglong senderMessageId, const QDateTime &created);
    void onErrorOccurred(CoreApi::ApiV2::MessageSendReceiverApiInterface::OperationType opcode,
                         qulonglong senderMessageId, CoreApi::ApiV2::MessageSendReceiverApiInterface::Result errcode,
                         const QByteArray &senderHash);
    void onMessageStatusesReceivedNotify(const QList<_MessageStatusV2> &statuses);
    void onServerMessageIdRecieved(qlonglong messageId, qlonglong serverMessageId);
    // The service answered the post of the message with a server id older than an incoming
    // message of the chat stored before it was written: the id of another, earlier message.
    bool answeredAsAnotherMessage(const _Message &message, qint64 serverMessageId);
    void updateStatusesByReadPointerData(const ReadPointerData &readPointerData);
    // The server's read pointers come in bursts (a catch-up brings one for every text the peer
    // sent): those notified before the first of them is applied are merged, and each chat's
    // newest pointer of a kind is applied once (usermessagesmodel_read.cpp).
    void onReadPointerNotified(const ReadPointerData &readPointerData);
    void applyNotifiedReadPointers();
    void updateStatusesByReadPointerDataInternal(const ReadPointerData &readPointerData, bool *currentUpdated);
    // One chat of a modified-chats report: its newest messages, read pointers, unread counters,
    // modification time and horizon (usermessagesmodel_modified_chats.cpp).
    void processModifiedChatInfo(const CoreApi::ApiV2::ChatChangesInfo &info, qint64 chatId);
    // A page fetch's result, and the first unread message's.
    void onCallbackGetChatMessagesResult(qulonglong opaqueData,
                                         CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                         const QList<std::shared_ptr<CoreApi::ApiV2::DownloadedMessage>> &messages);

    // Transfer progress, catch-up reports and edits from the send and receive service.
    void onDownloaderProgressChanged(qulonglong msgId, uchar percents, const QByteArray &senderHash,
                                     qint8 resizeNumber);
    void onUploaderProgressChanged(qulonglong fileNumber, uchar percents);
    void onModifiedChatsInfo(CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                             const QList<CoreApi::ApiV2::ChatChangesInfo> &chats);
    void onCallbackChatsWithUnreadServiceMessageForDeviceResult(
        CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result, const QList<qint64> &chatIds);
    void onGetServiceMessagesResult(CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                    const QList<std::shared_ptr<CoreApi::ApiV2::DownloadedMessage>> &messages);
    void onChatMessageEdited(const std::shared_ptr<CoreApi::ApiV2::DownloadedMessage> &downloadedMsg);

    // A sender deleted one of their messages; the chat comes from the message itself.
    void onSingleChatMessageDeletedInternal(const QByteArray &fromUserHash, qint64 senderMessageId);
    void onGroupChatMessageDeletedInternal(qint64 chatIdOnServer, const QByteArray &fromUserHash,
                                           qint64 senderMessageId);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    using SenderKey = QPair<QByteArray, qint64>;

    void onStateChanged(const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state);
    void stopPackTimer();
    // The service keeps a notified message across a restart until it is told the model is done.
    void reportSettled(const QList<qint64> &serverMessageIds);
    // A voice message's content is fetched on arrival only from the service's own hosts.
    static bool isFetchedOnArrival(const DownloadedMessage &message);
    // Stores the new message of chatMessageReceived; false when the storage refused it.
    bool storeReceived(const DownloadedMessage &message, const MessagePtr &placeholder,
                       LocalMessagesStorageInterface::_MessageData &data, ContentFileInfo &content, qint64 &id);
    // The content or resize a full record brings for a stored message.
    void completeContent(const DownloadedMessage &message, const MessagePtr &stored);
    QString linkResizeIntoChat(const MessagePtr &stored, const QString &resizePath);
    // The service joins a received file under the chat's id on the message service: the file
    // moves into its own chat's directory, under the message's name or, when the chat holds that
    // one, the next free one. The path it then has; the joined path when it could not move.
    QString moveIntoChat(const MessagePtr &stored, const QString &joinedPath);
    bool copyForwardedPreview(qint64 id, const MessagePtr &source);
    // Ends a send's transaction; when the commit fails nothing of the message stays here.
    bool commitSend(qint64 id, const char *operation);
    // Announces a stored send, or holds the announcement for the batch's commit.
    void announceSent(qint64 chatId, qint64 id);
    QString logName() const { return objectName(); }
    // The chat whose last message this was, which then has none; 0 when it was no chat's last.
    qint64 forgetLastMessage(qint64 id);
    // The chat's newest stored message becomes its last and is announced (0 when none is left).
    void announceNewLastMessage(qint64 chatId);
    void onMessageDeletedBySender(const QByteArray &fromUserHash, qint64 senderMessageId, const char *warning);
    // An edit of a message not stored yet waits for it in the storage, over restarts; once the
    // message is stored, its edit is applied on a later turn of this thread.
    void keepEarlyEdit(const std::shared_ptr<DownloadedMessage> &edit);
    void replayEarlyEdits(const QByteArray &senderHash, qint64 senderMessageId);
    // Text, entities, the edited status and the type in one transaction; rolled back on a failure.
    bool storeEdit(const MessagePtr &message, const QString &text, const QByteArray &textEntities,
                   const QDateTime &editedTime, const QByteArray &storedType);
    // The text the message had before an edit that failed, stored and announced; false when none
    // was kept for it or the store refused it.
    bool putBackTextBeforeEdit(const MessagePtr &message);

    // Catching up a chat's messages missed here through its history pages
    // (usermessagesmodel_catch_up.cpp). While a chat catches up, what it receives by any road is
    // stored at once and announced when the gap is filled, in the server's order.
    struct CatchUp
    {
        LocalMessagesStorageInterface::_ChatGap gap;
        quint64 requestId = 0; // the page on its way; 0 for none
        QMap<qint64, qint64> held; // server id -> local id of the messages to announce
    };
    void loadChatGaps();
    void noteChatGap(qint64 chatId, const SenderKey &newest);
    void resumeCatchUps();
    void requestCatchUpPage(qint64 chatId);
    // False when the request is not a catch-up's.
    bool takeCatchUpPage(quint64 requestId, Api::ChatMessagesApiResult result,
                         const QList<std::shared_ptr<DownloadedMessage>> &messages);
    // True when the stored message waits for its chat's catch-up to be announced.
    bool holdForCatchUp(const MessagePtr &record, bool announce);
    void finishCatchUp(qint64 chatId);
    void announceHeld(const QMap<qint64, qint64> &held);
    void dropCatchUp(qint64 chatId);
    void saveChatGap(const LocalMessagesStorageInterface::_ChatGap &gap);

    // What one page fetch asks the server for, with the page the storage gave before it.
    struct PageFetch
    {
        qint64 requestId = 0;
        qint64 chatId = 0;
        qint64 count = 0;
        qint32 offset = 0;
        qint64 fromServerMessageId = -1;
        qint64 fromMessageId = -1;
        qint64 serverCount = -1;
        qint64 serverOffset = -1;
        bool freeToJoin = false;
        QString chatName;
        CoreApi::MessagesIdsResultV2 local;
    };

    static bool pageFitsFetch(qint64 count, qint64 serverCount, qint64 serverOffset);
    static bool isPageAroundRefused(int offset, int count);
    // A new page request of the caller replaces its earlier one and the retry still waiting.
    void replacePageRequest(qint64 requestId);
    static MessagesIdsDelegate withoutPosition(const MessagesIdsDelegate &delegate);
    MessagesIdsDelegate ignoringDelegate();
    bool answeredOffline(CoreApi::MessagesIdsResultV2 page, const MessagesIdsDelegate &delegate);
    void answerFromCacheFirst(CoreApi::MessagesIdsResultV2 page, MessagesIdsDelegate &delegate);
    static PageFetch aroundFetch(qint64 requestId, qint64 chatId, qint64 fromServerMessageId, int offset, int count,
                                 const CoreApi::MessagesIdsResultV2 &local);
    void cacheAndList(const QList<MessagePtr> &messages, QList<qint64> &messagesIds);
    bool isOnline() const;
    bool isWholePage(const QList<qint64> &messagesIds, qint64 *steps);
    void fetchAroundServerId(qint64 requestId, qint64 chatId, qint64 serverMessageId, int offset, int count,
                             const MessagesIdsDelegate &delegate, const char *operation);
    void fetchPage(const PageFetch &fetch, const MessagesIdsDelegate &delegate, const char *operation);
    // A fetch that has not answered by then, while the storage holds part of the page: the caller
    // sees that part at once, as in the cache mode, and the fetch goes on for no one.
    void answerSlowFetchFromStorage(quint64 requestId,
                                    const std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> &params);
    static constexpr int kSlowFetchMs = 2000;
    std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> pageParams(const PageFetch &fetch,
                                                                             const char *operation);
    CoreApi::MessagesIdsResultV2 pageAfterFetch(const CoreApi::ApiV2::GetChatMessagesRequestParams &params,
                                                const QList<std::shared_ptr<DownloadedMessage>> &messages);
    void answerPendingFetches();
    qint64 firstUnreadFromStorage(qint64 chatId);
    void serveFirstUnreadFetch(quint64 requestId, Api::ChatMessagesApiResult result,
                               const QList<std::shared_ptr<DownloadedMessage>> &messages);
    void announceDeliveryStatus(const MessagePtr &message);
    // At initialization: the stored messages still sending whose upload the service does not hold.
    void settleSendsWithoutUpload();
    void applyReportedStatus(const MessagePtr &message, CoreApi::MessageDeliveryStatus reported);
    void holdPendingStatus(const _MessageStatusV2 &status);
    // The chat of a message being sent, as its upload names it.
    struct UploadRoute
    {
        qint64 chatIdOnServer = 0;
        bool isGroupChat = false;
        QList<QByteArray> receivers; // the members, as given; empty for a group
        QByteArray senderDisplayName;
    };
    UploadRoute uploadRoute(qint64 chatId);
    // A forwarded image's copies linked into the target chat, and whether the links were made.
    struct ForwardedCopies
    {
        ContentFileInfo content;
        bool linked = false;
    };
    ForwardedCopies linkForwardedCopies(qint64 chatId, const MessagePtr &source);
    void sendForwardedImage(const MessagePtr &message, const ForwardedCopies &copies,
                            CoreApi::ApiV2::MessageUploadAttributes attributes,
                            const CoreApi::ApiV2::MessageDestinationInfo &destination);
    void waitForForwardedResizes(const MessagePtr &message, const MessagePtr &source,
                                 const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                 const CoreApi::ApiV2::MessageDestinationInfo &destination);
    bool ensureDirectory(const QString &path);

    QSet<quint64> pendingIvRequests_;
    QHash<qint64, MessagePtr> messagesById_;
    QHash<SenderKey, MessagePtr> messagesBySender_;
    QList<qint64> cacheOrder_;
    int maxCachedMessages_ = 1000;
    int maxPendingStatuses_ = 1000;
    std::shared_ptr<Api> messageSendReceiverApi_;
    std::shared_ptr<LocalMessagesStorageInterface> localMessagesStorage_;
    std::shared_ptr<PushMessagesStorageInterface> pushMessagesStorage_;
    std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter_;
    LazyPtr<ChatInfoInterface> chatInfo_;
    std::shared_ptr<CryptoContainerInterface> cryptoContainer_;
    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    std::shared_ptr<CoreApi::PlatformInterface> platform_;
    UserMessagesModelServiceMessageHelper serviceMessageHelper_;
    QMultiHash<qint64, QPair<DownloadedMessage, bool>> unknownGroupChatMessages_;
    QHash<qint64, CoreApi::ApiV2::ChatChangesInfo> pendingGroupChatChanges_;
    // Keyed by sender and sender message id: two senders' numbers may meet.
    QHash<SenderKey, DownloadedMessage> pendingVoiceMessages_;
    QHash<qint64, qint64> lastMessageChats_;
    QHash<qint64, QPair<qint64, QDateTime>> chatLastMessages_;
    QHash<SenderKey, _MessageStatusV2> pendingStatuses_;
    QHash<quint64, QPair<MessagesIdsDelegate, std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams>>>
        chatMessagesRequests_;
    QHash<quint64, QPair<FirstUnreadDelegate, qint64>> firstUnreadRequests_;
    QHash<quint64, MiniBubbleDelegate> miniBubbleRequests_;
    QHash<qint64, CatchUp> catchUps_;
    // A catch-up page's request id (counting down from -1, apart from the callers' own) -> its chat.
    QHash<quint64, qint64> catchUpRequests_;
    qint64 lastCatchUpRequestId_ = 0;
    QTimer *catchUpRetryTimer_ = nullptr;
    QTimer *packTimer_ = nullptr;
    QList<DownloadedMessage> receivedPack_;
    bool packInProgress_ = false;
    QMutex packMutex_;
    QHash<qint64, ReadPointerData> incomingReadPointers_;
    QHash<qint64, ReadPointerData> outgoingReadPointers_;
    // Sent messages whose post was answered with another message's server id, until the answer's
    // completion comes after it.
    QSet<qint64> answeredAsAnother_;
    // What a message read before the user's edit of it, by message id, while the edit is on its
    // way: an edit the server refuses puts it back. The first edit's, when several wait.
    struct TextBeforeEdit
    {
        QString text;
        QByteArray textEntities;
        bool edited = false;
        QDateTime editedDateTime;
        QByteArray mimeType;
    };
    QHash<qint64, TextBeforeEdit> textsBeforeEdits_;
    // Notified and not applied yet, in the order their keys first came.
    QList<ReadPointerData> notifiedReadPointers_;
    SharedX509 contentCertificate_;
    bool messagesCacheMode_ = false;
    QTimer *retryTimer_ = nullptr;
    std::function<void()> retryAction_;
    bool retryGetMessagesOnNetworkError_ = true;
    int packIntervalMs_ = 3000;
    // The open send batch's texts, (chat, message) in the order sent; unset without a batch.
    utility::optional<QList<QPair<qint64, qint64>>> sendBatch_;
    int retryIntervalMs_ = 10000;
};
