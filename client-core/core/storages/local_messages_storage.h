#pragma once

#include "core/storages/abstract_local_storage.h"
#include "core/storages/local_messages_storage_interface.h"
#include "core/storages/message_search_index.h"

#include <functional>
#include <memory>

class CoreThread;
class CryptoContainerInterface;
class ErrorsReportsApiInterface;
class QSqlQuery;

// Storage's thread (CoreExecutionThread), except beginTransaction, commitTransaction and
// rollbackTransaction (any thread).
class LocalMessagesStorage : public AbstractLocalStorage, public LocalMessagesStorageInterface
{
    Q_OBJECT
public:
    using Message = LocalMessagesStorageInterface::_Message;
    using MessagePtr = std::shared_ptr<Message>;

    LocalMessagesStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database,
                         std::shared_ptr<CryptoContainerInterface> container,
                         std::shared_ptr<ErrorsReportsApiInterface> errorsApi,
                         std::function<qint64()> firstMessageId = nullptr);
    ~LocalMessagesStorage() override;

    bool beginTransaction() override { return AbstractLocalStorage::beginTransaction(); }
    bool commitTransaction() override { return AbstractLocalStorage::commitTransaction(); }
    bool rollbackTransaction() override { return AbstractLocalStorage::rollbackTransaction(); }

    bool addNewMessage(const _MessageData &data, qint64 &id, bool useGivenId) override;
    bool addNewMessageWithContent(const _MessageData &data, const ContentFileInfo &content, qint64 &id,
                                  qint64 &thumbnailId, bool useGivenId) override;
    qint64 reserveNextMessageId() override;
    bool keepEarlyEdit(const QByteArray &senderHash, qint64 senderMessageId, const QByteArray &edit, qint64 keptAtMs,
                       int limit) override;
    QByteArray takeEarlyEdit(const QByteArray &senderHash, qint64 senderMessageId) override;
    bool dropEarlyEditsKeptBefore(qint64 timeMs) override;

    bool getChatMessage(qint64 id, MessagePtr &message) override;
    bool getChatMessageBySenderMessageId(qint64 senderMessageId, const QByteArray &senderHash,
                                         MessagePtr &message) override;
    MessagePtr getChatMessageByServerMessageId(qint64 chatId, qint64 serverMessageId) override;
    bool getChatMessages(qint64 chatId, int position, int count, QList<MessagePtr> &messages) override;
    bool getChatMessages(qint64 chatId, QDateTime dateTime, int n, QList<MessagePtr> &messages) override;
    bool getChatMessageTimesBefore(qint64 chatId, qint64 newest, qint64 oldest,
                                   QList<QPair<qint64, qint64>> &idsAndTimes) override;
    bool getIncomingMessageIdBeforeThisMessageId(qint64 chatId, qint64 &messageId) override;
    bool incomingStoredBeforeAboveServerId(qint64 chatId, qint64 messageId, qint64 serverMessageId) override;
    bool getChatSendingMessages(qint64 chatId, QList<MessagePtr> &messages) override;
    bool getSendingMessages(QList<MessagePtr> &messages) override;
    MessagePtr getChatFirstUnreadMessage(qint64 chatId) override;
    MessagePtr getChatFirstUnreadMentionMessage(qint64 chatId) override;
    bool GetMsgsIdsByFileName(const QString &fileName, QList<qint64> &ids) override;
    bool getMessageDownloadUrl(QString &url, qint64 id) override;
    bool getReplyIds(qint64 replyId, QList<qint64> &ids) override;
    bool searchChatMessages(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                            QList<qint64> &ids) override;
    bool getChatMessagesWithMimeType(qint64 chatId, const QByteArray &fileMimeType, qint64 fromMessageId, qint64 limit,
                                     QList<qint64> &ids) override;

    bool updateDeliveryStatus(qint64 senderMessageId, QByteArray senderHash, QDateTime time,
                              CoreApi::MessageDeliveryStatus status) override;
    bool updateContentState(qint64 senderMessageId, QByteArray senderHash, QDateTime time,
                            CoreApi::MessageContentState state) override;
    bool updateEdited(qint64 senderMessageId, const QByteArray &senderHash, const QDateTime &time,
                      bool edited) override;
    bool updateDateTime(qint64 id, QDateTime time) override;
    bool addServerMessageId(qint64 id, qint64 serverMessageId) override;
    bool updateReadStatusWithReadPtr(qint64 chatId, const QByteArray &hash, qint64 serverMessageId, QList<qint64> &ids,
                                     CoreApi::MessageType type) override;
    bool updateReadStatusWithDateTime(qint64 chatId, const QDateTime &time, QList<qint64> &ids,
                                      CoreApi::MessageType type) override;
    bool updateText(qint64 id, const QString &text, const QByteArray &textEntities, bool mentioned) override;
    bool updateMime(qint64 id, const QByteArray &type) override;
    bool updateFileSize(qint64 id, quint64 size) override;
    bool updateFileName(qint64 id, const QString &name) override;
    bool updateResize(qint64 id, qint8 resizeNumber, CoreApi::MessageResizeState state, const QString &path) override;
    bool updateResizes(qint64 messageId, const QList<ResizeInfoInternal> &resizes) override;
    bool updateReplyToSenderMessageIdOnAllMessagesWith(qint64 oldSenderMessageId, const QByteArray &senderHash,
                                                       qint64 newId) override;
    bool addMessagePreview(qint64 id, const CoreApi::MessagePreviewInfo &preview) override;
    bool updateMessagePreviewImage(qint64 messageId, const QByteArray &image) override;

    bool deleteMessage(qint64 senderMessageId, QByteArray senderHash) override;
    bool deleteAllChatMessages(qint64 chatId) override;

    bool saveChatGap(const _ChatGap &gap) override;
    bool removeChatGap(qint64 chatId) override;
    bool getChatGaps(QList<_ChatGap> &gaps) override;
    bool getNewestServerMessageId(qint64 chatId, qint64 &serverMessageId) override;

    bool beginProcessingMessagePack() override;
    bool endProcessingMessagePack() override;
    // Storage's thread.
    bool isProcessingMessagePack() const { return packInProgress_; }

    // The status values of the log (MessageStatuses.status): a delivery status d is d + 1, a
    // content state s is (s + 1) << 8, an edit is kEditedStatus.
    static int deliveryStatusValue(CoreApi::MessageDeliveryStatus status) { return int(status) + 1; }
    static int contentStateValue(CoreApi::MessageContentState state) { return (int(state) + 1) << 8; }
    static const int kEditedStatus = 1 << 16;

    // The kinds that paging never shows.
    static const char kSingleChatCreatedType[];
    static const char kRemovedHiddenType[];
    static const char kImageMessageType[];

protected:
    bool createTables() override;
    // A container that holds no message yet, when opened, numbers its messages from what
    // firstMessageId answers then on.
    bool seedMessageIds();
    // 2: the search index has its chat column and its prefix index.
    int version() const override { return 2; }
    bool migrate(int storedVersion) override;

    bool doBeginTransaction() override;
    bool doCommitTransaction() override;
    bool doRollbackTransaction() override;

private:
    // The columns every read selects, in the order readRow takes them; callers add WHERE and ORDER.
    static const char kMessageSelect[];

    bool insertMessage(const _MessageData &data, const ContentFileInfo *content, qint64 &id, qint64 &thumbnailId,
                       bool useGivenId);
    bool insertResizes(qint64 messageId, const QList<ResizeInfoInternal> &resizes);
    void reportInsertFailure(const _MessageData &data);

    // Runs a query that selects kMessageColumns and appends its messages completed with their
    // statuses and resizes; false when a statement fails (nothing is appended then).
    bool loadMessages(QSqlQuery &query, QList<MessagePtr> &messages);
    bool loadSending(qint64 chatId, QList<MessagePtr> &messages);
    // Runs `statement` with "%1" made the placeholders of the ids of messages [from, from + at
    // most the ids one statement takes) and binds them.
    bool runForIds(QSqlQuery &query, const char *operation, const QString &statement, const QList<MessagePtr> &messages,
                   int from);
    bool loadStatuses(const QList<MessagePtr> &messages);
    bool loadResizes(const QList<MessagePtr> &messages);
    MessagePtr loadOne(const QString &where, const QVariantMap &values, const char *operation);
    bool selectIds(const char *operation, const QString &sql, const QVariantMap &values, QList<qint64> &ids);

    // Removes what hangs off one message (text, search entry, preview, resizes, thumbnail
    // reference) and its row; its sender's status log stays. The caller holds a savepoint.
    bool removeMessageRows(qint64 messageId);
    void releaseThumbnail(qint64 thumbnailId);

    bool writeStatus(qint64 senderMessageId, const QByteArray &senderHash, int status, const QDateTime &time,
                     bool replace);
    bool markRead(const QString &where, const QVariantMap &values, QList<qint64> &ids);

    std::shared_ptr<CryptoContainerInterface> container_;
    std::shared_ptr<ErrorsReportsApiInterface> errorsApi_;
    // The first id of a new container's messages; none, or 1 and below: SQLite's own from 1.
    const std::function<qint64()> firstMessageId_;
    MessageSearchIndex searchIndex_;
    bool packInProgress_ = false;
};
