#pragma once

#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "core/components/corecomponent.h"
#include "core/network/frontend_protocol_records.h"
#include "core/network/http/message_service_types.h"
#include "core/types/enum_printing.h"
#include "core/types/group_chat_results.h"
#include "core/types/message_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <memory>

namespace CoreApi {
class FileSystemInterface;

namespace ApiV2 {

// One chat of the modified-chats answer as the messages model takes it.
struct ChatChangesInfo
{
    qint64 chatId = 0; // on the server
    QList<DownloadedMessage> messages;
    qint64 unreadMessageCount = 0;
    qint64 unreadMentionCount = 0;
    QList<qint64> unreadMentionMessageIds;
    qint64 lastReadMessageId = 0;
    qint64 maxReadMessageId = 0;
    qint64 firstMessageId = 0;
    qint64 lastMessageSenderMessageId = 0;
    QByteArray lastMessageSenderHash;
    QString firstServiceMessageId;
    QString lastServiceMessageId;
    QDateTime changed = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    bool muted = false;
};

// One page of a chat's history, as the messages model asks for it and gets it back. The fields
// the service does not read travel with the request unchanged.
struct GetChatMessagesRequestParams
{
    qint16 modelField1 = 0;
    qint32 modelField2 = 0;
    qint64 modelField3 = 0;
    quint64 opaque = 0; // the caller's id on the way in; the service's own id in its copy
    qint64 chatId = -1; // on the server
    qint64 fromMessageId = -1;
    qint64 reserved = -1;
    qint16 count = -1;
    qint32 offset = -1;
    QHash<quint64, std::shared_ptr<FileForDeviceExInternal2>> pendingRawMessages; // by server message id
    QList<std::shared_ptr<DownloadedMessage>> messages; // in the order they became ready
    QString text;
    qint64 firstMessageId = 0; // the history horizon; sent as a 32-bit number
    bool analytics = false;
    QString channelName;
    qint32 trailingField1 = 0;
    QList<qint64> trailingField2;
    qint16 trailingField3 = 0;
};

// The message send and receive service: moves messages between the messages model and the two
// servers. It lives on CoreExecutionThread; callers reach its slots through queued calls (the
// getters getUniqueOpaque, getTimeDelta, isReady and getFileSystem are called directly there) and
// hear back through its signals.
class MessageSendReceiverApiInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // The outcome of a send or receive operation, carried by the results of the tasks and by the
    // service's error signal.
    enum Result : qint32 {
        Success = 0,
        NotFound = 1,
        NetworkError = 2,
        EncryptionError = 3,
        LogicError = 4,
        FileIoError = 5,
        Stopped = 6,
        ReceiverDeviceError = 7,
        HashError = 8,
        NextBlock = 9,
        Idle = 10,
        Scheduled = 11,
        UnencryptedHeaderNeedLoad = 12,
        EmptyOwnCertificatesInPrivateChat = 13,
    };

    // Which way the message of an error signal went.
    enum class OperationType : qint32 {
        Upload = 1,
        Download = 2,
    };

    // The outcome of a history page or a chat-state request.
    enum class ChatMessagesApiResult : qint32 {
        Success = 0,
        ConnectionError = 1, // the request did not get through
        Error = 2,
    };

    // The outcome of a link preview or a link resolution: the server's first five refusal codes
    // by their number, then the transport failures and everything else.
    enum class PreviewForUrlResult : qint32 {
        Success = 0,
        ServerCode1 = 1,
        ServerCode2 = 2,
        ServerCode3 = 3,
        ServerCode4 = 4,
        ServerCode5 = 5,
        ConnectionError = 6,
        Error = 7,
    };
    enum class IVResult : qint32 {
        Success = 0,
        ServerCode1 = 1,
        ServerCode2 = 2,
        ServerCode3 = 3,
        ServerCode4 = 4,
        ServerCode5 = 5,
        ConnectionError = 6,
        Error = 7,
    };
    // The server codes 1, 2, 5 and 0x37 by their own values; 5 is not used.
    enum class MiniBubbleResult : qint32 {
        Success = 0,
        ServerCode1 = 1,
        ServerCode2 = 2,
        ServerCode5 = 3,
        ServerCode55 = 4,
        ConnectionError = 6,
        Error = 7,
    };

    // What a push message gives away once its header is decrypted.
    struct PushMessageDecrypted
    {
        // Taken from the payload in front of the encrypted message.
        QByteArray pushData;
        qint64 pushValue = 0;
        // From the decrypted header.
        QByteArray mimeType;
        QByteArray thumbnail;
        QByteArray content;
        qint64 messageAttributes = 0;
        bool decryptionFlag = false;
    };

public slots:
    // Component's thread.
    virtual void setInternalComponentsNames(const QString &encryptorName, const QString &decryptorName) = 0;
    // Direct, any thread: the server connection's next request id.
    virtual quint64 getUniqueOpaque() = 0;
    virtual void requestStopUploadOperation(quint64 senderMessageId) = 0;
    virtual void requestStopDownloadOperation(quint64 serverMessageId, qint8 resizeNumber, quint64 downloadId) = 0;
    virtual void requestSendMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                    const CoreApi::ApiV2::MessageDestinationInfo &destination, bool priority)
        = 0;
    virtual void requestSendFileMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                        const CoreApi::ApiV2::MessageDestinationInfo &destination,
                                        const QString &filePath, bool priority)
        = 0;
    virtual void requestSendImageMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                         const CoreApi::ApiV2::MessageDestinationInfo &destination,
                                         const QList<QString> &resizePaths, const QString &filePath, qint64 resizeMask)
        = 0;
    virtual void requestReceiveFullMessage(const CoreApi::ApiV2::MessageMetaInfo &metaInfo) = 0;
    virtual void requestPreviewForUrl(quint64 opaque, const QByteArray &url, quint32 flags) = 0;
    virtual void requestIV(quint64 opaque, const QByteArray &url, const QByteArray &originalUrl) = 0;
    // The opaque that callbackMiniBubbleInfoResult carries; 0 without a server connection.
    virtual quint64 requestMiniBubbleInfo(const QByteArray &url) = 0;
    // Direct, any thread: the server's time minus the local time.
    virtual qint64 getTimeDelta() = 0;
    virtual bool isReady() = 0;
    // The sender message ids of every upload either queue holds, waiting or in flight; false, with
    // `ids` untouched, while the queues have not been restored from their rows (what they hold is
    // not known then). The service's own thread.
    virtual bool getQueuedUploadIds(QSet<qint64> &ids) = 0;
    virtual void removeAllScheduledMessagesByChatId(qint64 localChatId) = 0;
    virtual void setECKeys(const QHash<QByteArray, QByteArray> &keys) = 0;
    virtual void cancelAllChatMessagesRequests() = 0;
    virtual void cancelChatMessagesRequest(quint64 opaque) = 0;
    virtual void getChatMessages(std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> &params) = 0;
    virtual void getChatUnreadMessageCount(qint64 chatId) = 0;
    virtual void updateChatLastReadPtr(quint64 chatId, qint64 serverMessageId) = 0;
    virtual void getModifiedChatsInfoV2(const QDateTime &since) = 0;
    virtual void setModifiedChatsInfoTimestamp(const QDateTime &timestamp) = 0;
    virtual void updateModifiedChatsInfoTimestamp(const QDateTime &timestamp) = 0;
    virtual std::shared_ptr<CoreApi::FileSystemInterface> getFileSystem() = 0;
    virtual void requestServiceMessages(const QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> &queries) = 0;
    virtual void updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &readPointers) = 0;
    virtual void processMessageEditedRawData(qint64 chatId, const QByteArray &rawData) = 0;
    // Direct: answers on the caller's thread.
    virtual bool processPushMessage(const QByteArray &payload,
                                    CoreApi::ApiV2::MessageSendReceiverApiInterface::PushMessageDecrypted &out)
        = 0;
    virtual void requestDeleteMessages(const QList<DeletedMessage> &messages, bool deleteEverywhere) = 0;
    // Component's thread. The messages model is done with these received messages (by server
    // message id): they are in its storage, or it dropped them on purpose. Until then a delivered
    // notified message keeps its stored download and comes again after a restart. Told from
    // inside the transaction that stores them, the downloads' release is part of it, and their
    // block files go once the caller's step is over.
    virtual void messagesStored(const QList<qint64> &serverMessageIds) = 0;

signals:
    // The message service took the upload; created is the server's time.
    void callbackUploadingComplete(qulonglong msgId, QDateTime created);
    // haveMore: further downloads are queued.
    void callbackMessageReceivedNotify(qulonglong msgId, CoreApi::ApiV2::DownloadedMessage msg, bool haveMore);
    void callbackLastMessageReceivedNotify(qulonglong msgId, CoreApi::ApiV2::DownloadedMessage msg);
    void callbackMessageStatusesReceivedNotify(QList<_MessageStatusV2> statuses);
    // Declared for the messages model; never emitted.
    void callbackMessageHeaderReceivedNotify(qulonglong msgId, CoreApi::ApiV2::MessageDownloadAttributes attrs);
    // Declared; never emitted.
    void callbackStopOperationResult(qulonglong msgId, CoreApi::ApiV2::MessageSendReceiverApiInterface::Result rescode);
    void callbackErrorOccurred(CoreApi::ApiV2::MessageSendReceiverApiInterface::OperationType opcode, qulonglong msgId,
                               CoreApi::ApiV2::MessageSendReceiverApiInterface::Result errcode, QByteArray senderHash);
    // A received message was given up after its last attempt; the chat is the server's chat id (0
    // for a single chat, which the sender names), so that the loss can be shown there.
    void callbackDownloadGivenUp(qlonglong serverChatId, qulonglong serverMessageId, QByteArray senderHash);
    // Declared; never emitted.
    void callbackDeliveryStatusChangedNotify(qulonglong msgId, CoreApi::MessageDeliveryStatus status);
    void callbackUploaderProgressChanged(qulonglong fileNumber, uchar percents);
    void callbackDownloaderProgressChanged(qulonglong msgId, uchar percents, QByteArray senderHash, qint8 resizeNumber);
    // Declared; never emitted.
    void callbackNeedUpdateSingleChatCertList(QByteArray loginHash, QList<QByteArray> newCertificates);
    // Declared; never emitted.
    void callbackNeedUpdateGroupChatCertList(qlonglong idOnServer, QList<QByteArray> newCertificates);
    void callbackPreviewForUrlResult(qulonglong opaqueData,
                                     CoreApi::ApiV2::MessageSendReceiverApiInterface::PreviewForUrlResult result,
                                     QByteArray previewData);
    void callbackIVResult(qulonglong opaqueData, CoreApi::ApiV2::MessageSendReceiverApiInterface::IVResult result,
                          CoreApi::IVUrlInfo info);
    void callbackMiniBubbleInfoResult(qulonglong opaqueData,
                                      CoreApi::ApiV2::MessageSendReceiverApiInterface::MiniBubbleResult result,
                                      QString joinUrl, QString title, QByteArray avavtar);
    void callbackServerMessageIdRecieved(qlonglong senderMessageId, qlonglong serverMessageId);
    void callbackGetChatMessagesResult(qulonglong opaqueData,
                                       CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                       QList<std::shared_ptr<CoreApi::ApiV2::DownloadedMessage>> messages);
    void callbackGetServiceMessagesResult(CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                          QList<std::shared_ptr<CoreApi::ApiV2::DownloadedMessage>> messages);
    void callbackChatUnreadMessageCount(qlonglong chatId,
                                        CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                        qlonglong count);
    void
    callbackUpdateChatLastReadPtrResult(qlonglong chatId,
                                        CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result);
    void callbackModifiedChatsInfo(CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result,
                                   QList<CoreApi::ApiV2::ChatChangesInfo> chats);
    void callbackChatsWithUnreadServiceMessageForDeviceResult(
        CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult result, QList<qint64> chatIds);
    // The server connection's notification, passed on unchanged.
    void callbackChatReadPtrNotification(ReadPointerData notificationData);
    void callbackMessageEdited(std::shared_ptr<CoreApi::ApiV2::DownloadedMessage> downloadedMsg);
    // The message-service client is ready and the own devices' certificates are known; again at
    // every later repetition of either while the other still holds.
    void ready();
    void callbackContentCertReceived(QByteArray cert);
    // Declared; never emitted.
    void callbackIncomingMessagesListLoaded(qlonglong msg_count);
};

inline QDebug operator<<(QDebug debug, MessageSendReceiverApiInterface::Result value)
{
    static const char *const names[] = {"Success",
                                        "NotFound",
                                        "NetworkError",
                                        "EncryptionError",
                                        "LogicError",
                                        "FileIoError",
                                        "Stopped",
                                        "ReceiverDeviceError",
                                        "HashError",
                                        "NextBlock",
                                        "Idle",
                                        "Scheduled",
                                        "UnencryptedHeaderNeedLoad",
                                        "EmptyOwnCertificatesInPrivateChat"};
    return printEnumByName(debug, value, "MessageSendReceiverApiInterface::Result", names);
}

inline QDebug operator<<(QDebug debug, MessageSendReceiverApiInterface::ChatMessagesApiResult value)
{
    static const char *const names[] = {"Success", "ConnectionError", "Error"};
    return printEnumByName(debug, value, "MessageSendReceiverApiInterface::ChatMessagesApiResult", names);
}

inline QDebug operator<<(QDebug debug, MessageSendReceiverApiInterface::OperationType value)
{
    static const char *const names[] = {nullptr, "Upload", "Download"};
    return printEnumByName(debug, value, "MessageSendReceiverApiInterface::OperationType", names);
}

} // namespace ApiV2
} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::Result)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::OperationType)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::PreviewForUrlResult)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::IVResult)
Q_DECLARE_METATYPE(CoreApi::ApiV2::MessageSendReceiverApiInterface::MiniBubbleResult)
Q_DECLARE_METATYPE(CoreApi::ApiV2::ChatChangesInfo)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::ApiV2::DownloadedMessage>)
Q_DECLARE_METATYPE(std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams>)
Q_DECLARE_METATYPE(_MessageStatusV2)
