#pragma once

#include "core/types/message_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// One stored reduced copy of an image message (a row of MessageResizes).
struct ResizeInfoInternal
{
    qint32 width = 0;
    qint32 height = 0;
    qint8 format = 0; // 1 JPEG, 0 PNG
    QString path; // container path of the resized file
    qint32 state = 0; // CoreApi::MessageResizeState
    QByteArray downloadUrl;
    qint64 downloadSize = 0;
    qint64 fileSize = 0; // while downloading: the bytes received so far

    bool operator==(const ResizeInfoInternal &other) const
    {
        return width == other.width && height == other.height && format == other.format && path == other.path
            && state == other.state && downloadUrl == other.downloadUrl && downloadSize == other.downloadSize
            && fileSize == other.fileSize;
    }
};

// The content attached to a message.
struct ContentFileInfo
{
    QString contentFileName; // path of the content file in the container
    QString displayName;
    qint64 contentFileSize = 0;
    QByteArray fileMimeType; // the message's type string
    QByteArray thumbnail;
    qint64 thumbnailId = 0; // the container's thumbnail row, filled in by the storage
    QList<ResizeInfoInternal> resizes; // smallest first; image messages only
};

// The messages of every chat with their texts, status log, resizes and link previews, in the
// container's database. Thumbnails are kept by the container (reference counted).
// Operations answer false when a statement fails, unless a result is named.
// Storage's thread, except beginTransaction and commitTransaction of the implementation (any thread).
class LocalMessagesStorageInterface
{
public:
    // A new message as the messages model writes it.
    struct _MessageData
    {
        qint64 chatId = 0;
        qint64 contactId = 0;
        QString text;
        QByteArray textEntities;
        CoreApi::MessageType type = CoreApi::MessageType::Incoming;
        QDateTime dateTime;
        QDateTime destructionDateTime;
        quint64 storageFileId = 0;
        quint64 storageFileName = 0;
        quint64 encryptedFileSize = 0;
        quint64 storageDevId = 0;
        qint64 senderMessageId = 0; // 0: the message's own new id
        quint64 senderDevHash = 0;
        quint16 blocksCount = 0;
        QByteArray senderHash;
        QString storageAddr;
        quint64 attributes = 0; // bit 0: forwarded
        qint64 replyMessageId = 0;
        QByteArray replyMessageSenderHash;
        QByteArray receiverHash;
        qint64 serverChatId = 0;
        qint64 serverMessageId = -1;
        QString downloadUrl;
        quint8 pushType = 0;
        bool pushFlag2 = false; // stored as push type 2
        bool mentioned = false;
    };

    // A stored message with its text, content, preview and the statuses rebuilt from its log.
    struct _Message
    {
        qint64 id = 0;
        qint64 chatId = 0;
        qint64 contactId = 0;
        QString text;
        QByteArray textEntities;
        CoreApi::MessageType type = CoreApi::MessageType::Incoming;
        QDateTime dateTime;
        QDateTime destructionDateTime;
        QDateTime editedDateTime;
        ContentFileInfo content;
        qint64 progress = 0;
        quint64 storageFileId = 0;
        quint64 storageFileName = 0;
        quint64 encryptedFileSize = 0;
        quint64 storageDevId = 0;
        QString storageAddr;
        quint16 blocksCount = 0;
        qint64 senderMessageId = 0;
        quint64 senderDevHash = 0;
        QByteArray senderHash;
        quint64 attributes = 0;
        qint64 replyMessageId = 0;
        CoreApi::MessageDeliveryStatus deliveryStatus = CoreApi::MessageDeliveryStatus::Uploading;
        CoreApi::MessageContentState contentState = CoreApi::MessageContentState::Absent;
        bool edited = false;
        QByteArray replyMessageSenderHash;
        std::shared_ptr<CoreApi::MessagePreviewInfo> preview;
        std::shared_ptr<QByteArray> previewFullImage;
        qint64 serverMessageId = -1;
        QString downloadUrl;
        bool pushFlag1 = false; // pushType > 0: a placeholder made from a push notification
        bool pushFlag2 = false; // pushType == 2
        bool mentioned = false;
    };

    // A run of a chat's messages that this device missed and has not fetched yet: those after the
    // stored message of server id `afterServerMessageId`, up to the newest the server named.
    struct _ChatGap
    {
        qint64 chatId = 0;
        qint64 afterServerMessageId = 0;
        QByteArray newestSenderHash;
        qint64 newestSenderMessageId = 0;
    };

    virtual ~LocalMessagesStorageInterface() = default;

    // With useGivenId the row takes `id`, replacing the row (a push placeholder) stored under it;
    // otherwise the next id of the table is assigned and written to `id`.
    virtual bool addNewMessage(const _MessageData &data, qint64 &id, bool useGivenId) = 0;
    // `thumbnailId`: the content's own thumbnail id when not 0 (the message takes a reference to
    // it), else a new thumbnail made from the content's bytes, else 0.
    virtual bool addNewMessageWithContent(const _MessageData &data, const ContentFileInfo &content, qint64 &id,
                                          qint64 &thumbnailId, bool useGivenId)
        = 0;
    // The reserved id; 0 when it could not be reserved.
    virtual qint64 reserveNextMessageId() = 0;
    // Edits that came before their message, in the form the messages model writes them: one per
    // sender's message (a later one replaces it), at most `limit`, the earliest kept going first.
    virtual bool keepEarlyEdit(const QByteArray &senderHash, qint64 senderMessageId, const QByteArray &edit,
                               qint64 keptAtMs, int limit)
        = 0;
    // The message's kept edit, taken out; empty when none is kept.
    virtual QByteArray takeEarlyEdit(const QByteArray &senderHash, qint64 senderMessageId) = 0;
    virtual bool dropEarlyEditsKeptBefore(qint64 timeMs) = 0;

    virtual bool getChatMessage(qint64 id, std::shared_ptr<_Message> &message) = 0;
    virtual bool getChatMessageBySenderMessageId(qint64 senderMessageId, const QByteArray &senderHash,
                                                 std::shared_ptr<_Message> &message)
        = 0;
    // Empty when there is none.
    virtual std::shared_ptr<_Message> getChatMessageByServerMessageId(qint64 chatId, qint64 serverMessageId) = 0;

    // The `count` messages after the `position` newest ones, appended oldest first.
    virtual bool getChatMessages(qint64 chatId, int position, int count, QList<std::shared_ptr<_Message>> &messages)
        = 0;
    // n > 0: the n newest strictly before `dateTime`; n <= 0: the |n| oldest strictly after it;
    // appended oldest first.
    virtual bool getChatMessages(qint64 chatId, QDateTime dateTime, int n, QList<std::shared_ptr<_Message>> &messages)
        = 0;
    // The ids and times (milliseconds since the epoch) of the shown messages strictly before
    // `newest`, newest first, down to and with the first one before `oldest`: what the messages
    // before each of several messages between the two are, read in one statement.
    virtual bool getChatMessageTimesBefore(qint64 chatId, qint64 newest, qint64 oldest,
                                           QList<QPair<qint64, qint64>> &idsAndTimes)
        = 0;
    virtual bool getIncomingMessageIdBeforeThisMessageId(qint64 chatId, qint64 &messageId) = 0;
    // Whether an incoming message of the chat stored before the message of that id (ids grow in
    // the order messages are stored) carries a server id above `serverMessageId`; false on failure.
    virtual bool incomingStoredBeforeAboveServerId(qint64 chatId, qint64 messageId, qint64 serverMessageId) = 0;
    virtual bool getChatSendingMessages(qint64 chatId, QList<std::shared_ptr<_Message>> &messages) = 0;
    // Of every chat, the messages sent from this device that no final status (uploaded, delivered,
    // read, error) has ended yet, oldest first.
    virtual bool getSendingMessages(QList<std::shared_ptr<_Message>> &messages) = 0;
    virtual std::shared_ptr<_Message> getChatFirstUnreadMessage(qint64 chatId) = 0;
    virtual std::shared_ptr<_Message> getChatFirstUnreadMentionMessage(qint64 chatId) = 0;
    virtual bool GetMsgsIdsByFileName(const QString &fileName, QList<qint64> &ids) = 0;
    virtual bool getMessageDownloadUrl(QString &url, qint64 id) = 0;
    virtual bool getReplyIds(qint64 replyId, QList<qint64> &ids) = 0;
    virtual bool searchChatMessages(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                                    QList<qint64> &ids)
        = 0;
    virtual bool getChatMessagesWithMimeType(qint64 chatId, const QByteArray &fileMimeType, qint64 fromMessageId,
                                             qint64 limit, QList<qint64> &ids)
        = 0;

    virtual bool updateDeliveryStatus(qint64 senderMessageId, QByteArray senderHash, QDateTime time,
                                      CoreApi::MessageDeliveryStatus status)
        = 0;
    // Refused also when the message has been in that state before.
    virtual bool updateContentState(qint64 senderMessageId, QByteArray senderHash, QDateTime time,
                                    CoreApi::MessageContentState state)
        = 0;
    virtual bool updateEdited(qint64 senderMessageId, const QByteArray &senderHash, const QDateTime &time, bool edited)
        = 0;
    virtual bool updateDateTime(qint64 id, QDateTime time) = 0;
    virtual bool addServerMessageId(qint64 id, qint64 serverMessageId) = 0;
    // `type`: Incoming for the chat's incoming messages, Sent for the user's own ones. `ids`: the
    // messages that became read.
    virtual bool updateReadStatusWithReadPtr(qint64 chatId, const QByteArray &hash, qint64 serverMessageId,
                                             QList<qint64> &ids, CoreApi::MessageType type)
        = 0;
    virtual bool updateReadStatusWithDateTime(qint64 chatId, const QDateTime &time, QList<qint64> &ids,
                                              CoreApi::MessageType type)
        = 0;
    virtual bool updateText(qint64 id, const QString &text, const QByteArray &textEntities, bool mentioned) = 0;
    virtual bool updateMime(qint64 id, const QByteArray &type) = 0;
    virtual bool updateFileSize(qint64 id, quint64 size) = 0;
    virtual bool updateFileName(qint64 id, const QString &name) = 0;
    virtual bool updateResize(qint64 id, qint8 resizeNumber, CoreApi::MessageResizeState state, const QString &path)
        = 0;
    virtual bool updateResizes(qint64 messageId, const QList<ResizeInfoInternal> &resizes) = 0;
    virtual bool updateReplyToSenderMessageIdOnAllMessagesWith(qint64 oldSenderMessageId, const QByteArray &senderHash,
                                                               qint64 newId)
        = 0;
    virtual bool addMessagePreview(qint64 id, const CoreApi::MessagePreviewInfo &preview) = 0;
    virtual bool updateMessagePreviewImage(qint64 messageId, const QByteArray &image) = 0;

    // Each removes the messages with their texts, search entries, status rows, resizes and previews,
    // and gives back their thumbnail references.
    virtual bool deleteMessage(qint64 senderMessageId, QByteArray senderHash) = 0;
    virtual bool deleteAllChatMessages(qint64 chatId) = 0;

    // At most one gap per chat: saving replaces the chat's gap.
    virtual bool saveChatGap(const _ChatGap &gap) = 0;
    virtual bool removeChatGap(qint64 chatId) = 0;
    virtual bool getChatGaps(QList<_ChatGap> &gaps) = 0;
    // The highest server id of the chat's received messages (incoming, or the user's own from
    // another device; no push placeholder), else of the user's own posts from here; 0 for none.
    virtual bool getNewestServerMessageId(qint64 chatId, qint64 &serverMessageId) = 0;

    // One transaction around a caller's group of operations; inside a message pack begin and
    // commit do nothing and a rollback is refused.
    virtual bool beginTransaction() = 0;
    virtual bool commitTransaction() = 0;
    virtual bool rollbackTransaction() = 0;

    // Between the two, the storage's own begin and commit do nothing, and an operation that fails
    // undoes only its own statements.
    virtual bool beginProcessingMessagePack() = 0;
    virtual bool endProcessingMessagePack() = 0;
};
