#pragma once

#include "core/api/messages/messagesendreceiveapiv3_timings.h"
#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/api/messages/parse_result.h"
#include "core/network/frontend_connection_interface.h"
#include "core/utils/crypto/x509_utils.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcMessageSendReceiveHttpApi)

class CoreThread;
class ErrorsReportsApiInterface;
class LocalCachedRequestsStorageInterface;
class QTimer;
class ServiceInfoApiInterface;

namespace zorbel::settings {
class Settings;
}

namespace CoreApi {
class AccountModelInternalInterface;
class CoreStateGeneratedInterface;
class FileSystemInterface;
class LocalCachedCertificatesStorageInterface;
class MessagesPlatformInterface;
class StateDispatcherInterface;

namespace ApiV2 {
class MessageDecryptorTask;
class MessageEncryptorTask;
class MessageServiceClientInterface;
class QueueManager;

// The message send and receive service. Lives on CoreExecutionThread, where every slot, handler
// and timer runs; its encryptor and decryptor tasks live on CryptoServiceThread, the
// message-service client on MessageServiceClientThread and the server connection on
// ServerConnectionThread, and every exchange with them is queued, so nothing here locks.
//
// Every neighbour may be null (a service not yet built): what needs it is skipped, except that
// doInitialize fails without an initialized server connection.
class MessageSendReceiveHttpApi : public MessageSendReceiverApiInterface
{
    Q_OBJECT
public:
    // Any thread; the component moves itself to `thread`. The tasks are made here, on
    // `cryptoThread`, and the uploads and downloads directories under the application directory.
    MessageSendReceiveHttpApi(const std::shared_ptr<CoreThread> &thread,
                              const std::shared_ptr<CoreThread> &cryptoThread,
                              const std::shared_ptr<CoreThread> &messageServiceClientThread,
                              std::shared_ptr<MessagesPlatformInterface> platform,
                              std::shared_ptr<AccountModelInternalInterface> accountModel,
                              std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                              std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequestsStorage,
                              std::shared_ptr<LocalCachedCertificatesStorageInterface> cachedCertificatesStorage,
                              std::shared_ptr<FileSystemInterface> fileSystem,
                              std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi,
                              std::shared_ptr<StateDispatcherInterface> stateDispatcher,
                              std::shared_ptr<MessageServiceClientInterface> messageServiceClient,
                              const QHash<QByteArray, QByteArray> &ecKeys,
                              std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi,
                              std::shared_ptr<zorbel::settings::Settings> settings = nullptr);
    ~MessageSendReceiveHttpApi() override;

    // Component's thread. The private keys by subject key id: those set through setECKeys, then
    // the account's, then those given to the constructor, a later one replacing an earlier one.
    QHash<QByteArray, QByteArray> getECKeys() const;

    // Any thread; fixed at construction.
    const QString &uploadsPath() const { return uploadsPath_; }
    const QString &downloadsPath() const { return downloadsPath_; }
    const QString &chatsPath() const { return chatsPath_; }
    const MessageSendReceiveTimings &timings() const { return timings_; }

    // Component's thread. For the tests of the wiring.
    int connectionCount() const { return connections_.size(); }
    QString apiEndpointUrl() const { return apiEndpointUrl_; }
    int ownCertificateCount() const { return ownCertificates_.size(); }
    bool isOnline() const { return online_; }

public slots:
    void setInternalComponentsNames(const QString &encryptorName, const QString &decryptorName) override;
    quint64 getUniqueOpaque() override;
    void requestStopUploadOperation(quint64 senderMessageId) override;
    void requestStopDownloadOperation(quint64 serverMessageId, qint8 resizeNumber, quint64 downloadId) override;
    void requestSendMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                            const CoreApi::ApiV2::MessageDestinationInfo &destination, bool priority) override;
    void requestSendFileMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                const CoreApi::ApiV2::MessageDestinationInfo &destination, const QString &filePath,
                                bool priority) override;
    void requestSendImageMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                 const CoreApi::ApiV2::MessageDestinationInfo &destination,
                                 const QList<QString> &resizePaths, const QString &filePath,
                                 qint64 resizeMask) override;
    void requestReceiveFullMessage(const CoreApi::ApiV2::MessageMetaInfo &metaInfo) override;
    void requestPreviewForUrl(quint64 opaque, const QByteArray &url, quint32 flags) override;
    void requestIV(quint64 opaque, const QByteArray &url, const QByteArray &originalUrl) override;
    quint64 requestMiniBubbleInfo(const QByteArray &url) override;
    qint64 getTimeDelta() override;
    bool isReady() override;
    bool getQueuedUploadIds(QSet<qint64> &ids) override;
    void removeAllScheduledMessagesByChatId(qint64 localChatId) override;
    void setECKeys(const QHash<QByteArray, QByteArray> &keys) override;
    void cancelAllChatMessagesRequests() override;
    void cancelChatMessagesRequest(quint64 opaque) override;
    void getChatMessages(std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> &params) override;
    void getChatUnreadMessageCount(qint64 chatId) override;
    void updateChatLastReadPtr(quint64 chatId, qint64 serverMessageId) override;
    void getModifiedChatsInfoV2(const QDateTime &since) override;
    void setModifiedChatsInfoTimestamp(const QDateTime &timestamp) override;
    void updateModifiedChatsInfoTimestamp(const QDateTime &timestamp) override;
    std::shared_ptr<CoreApi::FileSystemInterface> getFileSystem() override;
    void requestServiceMessages(const QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> &queries) override;
    void updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &readPointers) override;
    void processMessageEditedRawData(qint64 chatId, const QByteArray &rawData) override;
    bool processPushMessage(const QByteArray &payload,
                            CoreApi::ApiV2::MessageSendReceiverApiInterface::PushMessageDecrypted &out) override;
    void requestDeleteMessages(const QList<DeletedMessage> &messages, bool deleteEverywhere) override;
    void messagesStored(const QList<qint64> &serverMessageIds) override;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    // The core state, readiness, the endpoint, the token and the session tickets.
    void onCoreStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    void onMessageServiceClientReady();
    void onClientSettingsResult(QMap<QString, QString> clientSettings, uchar contourInfo, qulonglong clientSettingsHash,
                                bool changed);
    void onSmapiAccessTokenRecieved(QByteArray token);
    void onSMAPIRenewTokenResult(qulonglong opaque, qulonglong result, QByteArray token);
    void onNewSessionTicket(QByteArray ticket, int lifetimeSeconds);

    // Recipient certificates.
    void onCallbackOwnEncryptionCertsV4Result(qulonglong opaque, qulonglong result,
                                              QList<QByteArray> ownEncryptionCerts, bool hashMatches);
    void onCallbackEncryptionCertsV4Result(qulonglong opaque, qulonglong result, QList<QByteArray> certs,
                                           int findResult);
    void onCallbackGetGroupEncryptionCertsV4Result(qulonglong opaque, qulonglong result, qlonglong groupId,
                                                   QList<QByteArray> certs, int findResult);
    void onGetContentCertResult(qulonglong opaque, qulonglong result, QByteArray cert);
    void onSplitFileResult(CoreApi::ApiV2::MessageSendReceiverApiInterface::Result result,
                           std::shared_ptr<CoreApi::ApiV2::PendingUpload> upload);
    void onReencryptFinished(CoreApi::ApiV2::MessageSendReceiverApiInterface::Result result,
                             std::shared_ptr<CoreApi::ApiV2::PendingUpload> upload);

    // Sending.
    void onSendMessageResult(qlonglong senderMessageId, CoreApi::MessageServiceRequestResult result,
                             qlonglong serverMessageId, QDateTime created);
    void onUploadProgress(qlonglong senderMessageId, qlonglong bytesSent, qlonglong bytesTotal);
    void onSendFileResult(qlonglong senderMessageId, CoreApi::MessageServiceRequestResult result);
    void onPrepareFileUploadDataResult(qlonglong senderMessageId, CoreApi::MessageServiceRequestResult result,
                                       CoreApi::PrepareFileUploadData data);

    // Receiving.
    void onChatMessageNotification(qlonglong chatId, GetChatMessagesRawResult::MessageData message);
    void onHeaderDownloadResult(qulonglong serverMessageId, CoreApi::MessageServiceRequestResult result,
                                QByteArray header);
    void onMessageDownloadResult(qulonglong downloadId, signed char resizeNumber,
                                 CoreApi::MessageServiceRequestResult result);
    void onDownloadProgress(qulonglong downloadId, signed char resizeNumber, qlonglong received, qlonglong total);
    void onProcessDownloadedMessageResult(std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2> item,
                                          CoreApi::ApiV2::ParseResult result,
                                          CoreApi::ApiV2::MessageDownloadAttributes attributes, QString filePath);

    // History pages.
    void onGetChatMessagesResult(qlonglong opaque, CoreApi::MessageServiceRequestResult result,
                                 QList<std::shared_ptr<CoreApi::GetMessagesResultData>> messages);
    void fetchGetChatMessages();
    void onGetChatMessagesTimeout();

    // Chat state.
    void onGetChatUnreadMessageCountResult(qulonglong opaque, qulonglong result, qlonglong count);
    void onUpdateChatLastReadPtrResult(qulonglong opaque, qulonglong result);
    void onGetModifiedChatsInfoV4Result(qulonglong opaque, qulonglong result,
                                        std::optional<QList<Messenger::ChatUserInfoData>> chats);
    void onGetModifiedChatsInfoV6Result(qulonglong opaque, qulonglong result, QList<ModifiedChatsInfoV6Item> chats);
    void onCallbackGetChatsWithUnreadServiceMessageForDeviceResult(qulonglong opaque, qulonglong result,
                                                                   QList<qint64> chatIds);
    void onCallbacketSetChatsLastReadServiceMessageForDevice(qulonglong opaque, qulonglong result);

    // Deletions, service messages and previews.
    void on_requestDeleteMessagesResult(qulonglong opaque, qulonglong result);
    void onGetServiceMessagesResult(CoreApi::MessageServiceRequestResult result,
                                    QList<std::shared_ptr<CoreApi::GetMessagesResultData>> messages,
                                    QHash<qint64, QByteArray> readPointers);
    void onCallbackRequestPreviewForUrlResult(qulonglong opaque, qulonglong result, QByteArray preview);
    void onCallbackRequestIVResult(qulonglong opaque, qulonglong result, int linkType, QByteArray url);
    void onCallbackGetChatInfoByChatUrlResult(qulonglong opaque, qulonglong result, QByteArray joinUrl,
                                              QByteArray title, QByteArray avatar);

private:
    void registerMetaTypes();
    void initPaths();
    void makeTasks();
    void connectServerConnection();
    void connectMessageServiceClient();
    void loadOwnCertificatesFromCache();
    void onRetryTimeout();
    // Appends every certificate of the list that is PEM text and parses.
    void appendOwnCertificates(const QList<QByteArray> &certificates);
    // Both halves of readiness are met: announce it and resume the uploads.
    void announceReadyIfComplete();

    QByteArray logName() const { return objectName().toLatin1(); }

    const std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    const std::shared_ptr<MessageServiceClientInterface> messageServiceClient_;
    const std::shared_ptr<AccountModelInternalInterface> accountModel_;
    const std::shared_ptr<StateDispatcherInterface> stateDispatcher_;
    const std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequestsStorage_;
    const std::shared_ptr<LocalCachedCertificatesStorageInterface> cachedCertificatesStorage_;
    const std::shared_ptr<FileSystemInterface> fileSystem_;
    const std::shared_ptr<MessagesPlatformInterface> platform_;
    const std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi_;
    const std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi_;
    const std::shared_ptr<zorbel::settings::Settings> settings_;

    const std::shared_ptr<CoreThread> cryptoThread_;
    const std::shared_ptr<CoreThread> messageServiceClientThread_;

    QString uploadsPath_;
    QString downloadsPath_;
    QString chatsPath_;

    std::shared_ptr<MessageEncryptorTask> encryptorTask_;
    std::shared_ptr<MessageDecryptorTask> decryptorTask_;
    std::unique_ptr<QueueManager> messagesQueue_;
    std::unique_ptr<QueueManager> filesQueue_;
    QList<qint64> priorityUploadIds_;

    bool online_ = false;
    bool ownCertsReady_ = false;
    bool clientReady_ = false;
    // Both queues took their rows back at initialization.
    bool uploadsRestored_ = false;
    QList<SharedX509> ownCertificates_;
    QHash<QByteArray, QByteArray> ecKeys_;
    const QHash<QByteArray, QByteArray> initialEcKeys_;
    QString apiEndpointUrl_;
    MessageSendReceiveTimings timings_;

    // Made by doInitialize and deleted by doDeinitialize; the retry timer has no parent.
    std::unique_ptr<QTimer> retryTimer_;
    // Wakes the downloads resting after a failed attempt.
    std::unique_ptr<QTimer> restTimer_;
    QPointer<QTimer> getChatMessagesTimer_;
    QPointer<QTimer> getChatMessagesTimeoutTimer_;

    QDateTime modifiedChatsInfoTimestamp_;

    // Each area below keeps its own operations and tables; its file is named beside it.

    // Recipient certificates and key sets (messagesendreceiveapiv3_certs.cpp).
    // Always true: an upload that cannot go on has been ended through uploadError.
    bool startUploadEncryption(std::shared_ptr<PendingUpload> upload);
    // An upload to another chat without a key set of its own takes the chat's stored one, when
    // that is whole, at most a day old and names a receiver.
    void takeCachedKeySet(PendingUpload &upload) const;
    // Asks for the receiver's or the group's certificates, or joins the request already out.
    void getUploadEncryptionCerts(const std::shared_ptr<PendingUpload> &upload);
    // The answer for every upload that waited for it, in the order they asked.
    void processCerts(QVector<qint64> senderMessageIds, quint64 result, int findResult, const QList<QByteArray> &certs);
    static Result getResultFromCertResult(quint64 result);
    // False when the upload names no own device, or names one without a certificate (then it
    // has been ended with code 7).
    bool loadCertForSpecificOwnDevice(std::shared_ptr<PendingUpload> &upload);
    static SharedX509 getX509certificateByDeviceId(QList<SharedX509> certificates, quint64 deviceId);
    // The queued upload that waits under that id: the message queue's, else the content queue's
    // oldest file that has no key set yet.
    std::shared_ptr<PendingUpload> uploadWaitingForCerts(qint64 senderMessageId) const;
    // The certificates that verify against the service's root, in the order given; the others
    // are logged and left out.
    QList<QByteArray> verifiedServerCertificates(const QList<QByteArray> &certificates, const char *context) const;
    // The certificates the upload's chat may be encrypted for, in the order given: each whose
    // subject's common name is the login hash (hex) of the user or of one of the chat's receivers,
    // once. A group upload names no receivers: with `members` set, the frontend's answer for the
    // group is taken as the group's members; without, the users of the certificates the upload's
    // set holds are. The others are logged and left out.
    // namesNewMember, when given, is set when a group upload's certificates name a user the set
    // does not hold yet.
    QList<QByteArray> chatCertificates(const PendingUpload &upload, const QList<QByteArray> &certificates,
                                       bool groupAnswer, const char *context, bool *namesNewMember = nullptr) const;
    // A mismatch answer named a user the group's set does not hold: only the frontend's answer for
    // the group says who its members are now, so the set is asked of it again and the upload
    // encrypted afresh for what it names.
    void refetchGroupCertificates(const std::shared_ptr<PendingUpload> &upload);
    // Forgets the requests out; going offline, nothing answers them, so their uploads are fetched
    // again after the retry pause.
    void dropCertificateWaits(bool retryTheirUploads);
    static bool isOwnChatUpload(const PendingUpload &upload);
    // A stopped upload that the encryptor hands back leaves the queue: true when it did.
    // Hands the upload to the encryptor task, marked busy in its queue while the task works, so
    // that a retry pause meanwhile does not hand it out again to be encrypted twice. An upload no
    // longer in flight (a pause put it back while it waited for certificates or for its post's
    // answer) is left to its next fetch, which encrypts it with its key set as it now stands.
    void handToEncryptor(const std::shared_ptr<PendingUpload> &upload, bool reencryption);
    // The encryptor has handed the upload back: false when it goes no further (stopped, or ended
    // with the encryptor's code, `encryptionFailure` standing for an encryption error).
    bool takeBackFromEncryptor(Result result, const std::shared_ptr<PendingUpload> &upload, Result encryptionFailure);
    bool removedIfStopped(const PendingUpload &upload);

    // Receiver certificate requests in flight: opaque -> login hash; group ones: opaque -> group id.
    QHash<quint64, QByteArray> certsRequests_;
    QHash<quint64, qint64> groupCertsRequests_;
    // Sender message ids waiting for a receiver's (by login hash) or a group's certificates.
    QHash<QByteArray, QVector<qint64>> uploadsWaitingForCerts_;
    QHash<qint64, QVector<qint64>> uploadsWaitingForGroupCerts_;

    // Texts encrypted before their turn (messagesendreceiveapiv3_send_ahead.cpp). While the text
    // in flight waits for its answer, those behind it whose chat's key set is at hand go to the
    // encryptor, so that each is posted the moment its turn comes; they stay where they wait.
    void encryptAhead();
    // The encryptor's result for a text encrypted ahead: true when that is all there is to it (it
    // has not come into flight meanwhile); false, with nothing done, when the result is not of
    // one or its text is in flight now and goes on as any encrypted upload does.
    bool takeAheadResult(Result result, const std::shared_ptr<PendingUpload> &upload);
    // Whether the upload's encryption ahead is still to be answered.
    bool isEncryptingAhead(const PendingUpload &upload) const;
    QHash<const PendingUpload *, std::shared_ptr<PendingUpload>> encryptingAhead_;

    // Sending: requests, fetching the queues, posting (messagesendreceiveapiv3_send.cpp).
    void fetchUploads();
    // Takes one fetched upload on to encryption, preparing or posting; null is ignored.
    void fetchUpload(const std::shared_ptr<PendingUpload> &upload);
    void send(std::shared_ptr<PendingUpload> upload);
    // Ends the upload with `code`: false when no queue holds it.
    bool uploadError(qint64 senderMessageId, Result code);
    // Every upload of the message leaves the content queue, rows and block files included.
    void removeUpload(qint64 senderMessageId);
    // Messages of chats that are not secret go out in clear, with the own devices and this one.
    void sendChatNonSecretMessage(const std::shared_ptr<PendingUpload> &upload);
    void createInlineMessage(const std::shared_ptr<PendingUpload> &upload);
    QString getAnalyticsChatType(const std::shared_ptr<PendingUpload> &upload) const;
    // The event of a text or file request; `messageType` is "Text", "Other", "Image" or "File".
    void addMessageSentAnalyticsEvent(const std::shared_ptr<PendingUpload> &upload, const QString &messageType);
    // Saved and queued, then the queues are fetched; without the queue only saved.
    void enqueueRequested(QueueManager *queue, const std::shared_ptr<PendingUpload> &upload, bool priority);
    // A request that comes while the queues are not there is kept as a row for their restore.
    void keepForRestore(const std::shared_ptr<PendingUpload> &upload);
    // The queue an upload of that type belongs to; null before initialization.
    QueueManager *queueOf(const PendingUpload &upload) const;
    // The queued upload of that id that posts its message, the message queue looked at first.
    std::shared_ptr<PendingUpload> queuedUpload(qint64 senderMessageId) const;
    // The certificates the own devices are known by, as the last sign-in stored them.
    QList<QByteArray> ownCertificatesList() const;
    void postSent(const std::shared_ptr<PendingUpload> &upload, qint64 serverMessageId, const QDateTime &created);
    // A post of the upload is on its way: it stays in flight through a retry pause, since only
    // its answer, or the transport's failure reported as one, tells whether the service has it;
    // posted again meanwhile, it would be posted twice.
    void postGoesOut(const std::shared_ptr<PendingUpload> &upload);
    // Posts out and not answered yet, by sender message id.
    QSet<qint64> unansweredPosts_;
    void postCertificatesMismatch(const std::shared_ptr<PendingUpload> &upload);
    // A failed attempt that may be repeated: the fifth ends the upload.
    void countFailedAttempt(const std::shared_ptr<PendingUpload> &upload);
    void reportRepeatedMismatch(const PendingUpload &upload, const QList<QByteArray> &newCertificates);

    // Link previews of texts (messagesendreceiveapiv3_send_preview.cpp). The encryptor reads an
    // upload's preview fields on CryptoServiceThread, so they are written here only while no
    // encryption holds the upload: the answer waits beside it, goes into it as it is handed to
    // the encryptor or posted in clear, and else follows the post as an edit.
    struct PreviewRequest
    {
        std::shared_ptr<PendingUpload> upload;
        bool answered = false;
        // Both empty when the answer brought no preview.
        QByteArray id;
        QByteArray data;
        // The text's own post carries the preview: no edit follows it.
        bool inPost = false;
        // The post's answer, 0 until it comes.
        qint64 serverMessageId = 0;
    };
    // Asks for the preview of a text that names a link and holds none, once.
    void askPreviewOnce(const std::shared_ptr<PendingUpload> &upload);
    // Called just before the upload is handed to the encryptor or written in clear: the preview
    // answered by then goes into it, so its post carries it.
    void putAnsweredPreviewIn(PendingUpload &upload);
    QHash<quint64, PreviewRequest>::iterator previewRequestOf(qint64 senderMessageId);
    // Once both the preview and the post are answered: the edit that carries the preview when the
    // post did not, and the request is done.
    void endPreviewRequestWhenAnswered(QHash<quint64, PreviewRequest>::iterator request);
    void sendPreviewAsEdit(const PreviewRequest &request);
    // By request opaque.
    QHash<quint64, PreviewRequest> previewRequests_;

    // File uploads, stopping and the retry pause (messagesendreceiveapiv3_upload.cpp).
    // Holds both queues and starts the single-shot retry timer.
    void holdQueuesAndStartRetryTimer();
    // The transfer of a prepared upload; it stays in flight through retry pauses until its result.
    void beginFileUpload(QueueManager *queue, const std::shared_ptr<PendingUpload> &upload,
                         const PrepareFileUploadData &data);
    // Moves the uploaded file behind the others; the message is posted once all its files are up.
    void fileUploaded(const std::shared_ptr<PendingUpload> &upload);
    void requestTokenRenewal();

    // Receiving (messagesendreceiveapiv3_receive.cpp).
    void fetchDownloads();
    void processMessageDownloadResult(std::shared_ptr<FileForDeviceExInternal2> &item,
                                      MessageServiceRequestResult result);
    // The answer comes to onHeaderDownloadResult; the item stays in flight until then.
    void requestHeader(const std::shared_ptr<FileForDeviceExInternal2> &item);
    void startDecryption(const std::shared_ptr<FileForDeviceExInternal2> &item);
    // The cached key and AAD of a public header. A chat's messages share one header for a day,
    // so the usable records read are kept here too: a backlog asks the storage once per header,
    // not once per text. The storage only ever replaces a record that was not usable.
    CachedPublicHeaderInfo cachedHeaderInfo(const QByteArray &headerHash);
    QHash<QByteArray, CachedPublicHeaderInfo> usableHeaderInfos_;
    // A transfer that failed for the network or the token is no attempt: both queues wait the
    // retry pause, and the item is the first fetched after it.
    void waitForRetry(const std::shared_ptr<FileForDeviceExInternal2> &item, MessageServiceRequestResult result);
    // A notified message's header that failed (not for the network or the token): the item rests
    // out of the waiting list for a pause that grows with its failed attempts (failedAttemptPauseMs).
    void restAfterFailedAttempt(const std::shared_ptr<FileForDeviceExInternal2> &item);
    qint64 failedAttemptPauseMs(qint32 failedAttempts) const;
    // Puts the resting items that are due back in the waiting list and sets the rest timer for the
    // next one.
    void wakeRestingDownloads();
    // The fifth failed transfer: the item leaves both queues with its row, its block files stay.
    void giveUpDownload(const std::shared_ptr<FileForDeviceExInternal2> &item);
    // A stopped content download leaves both queues for good, block "1" alone kept.
    void removeContainerFile(const QString &path);
    void endStoppedDownload(const std::shared_ptr<FileForDeviceExInternal2> &item);
    void reportUnusableNotification(const GetChatMessagesRawResult::MessageData &message);
    // A notified item's row, saved with the rows of the notifications that arrive together.
    void keepNotifiedDownload(const std::shared_ptr<FileForDeviceExInternal2> &item);
    // The rows of the notified items not saved yet, in one commit.
    void saveNotifiedDownloads();
    QList<std::shared_ptr<FileForDeviceExInternal2>> unsavedNotified_;

    // Receiving in clear (messagesendreceiveapiv3_receive_clear.cpp).
    // The notified message in clear as it is handed on; nothing when its body names another sender.
    std::optional<DownloadedMessage> clearNotificationMessage(qint64 chatId,
                                                              const GetChatMessagesRawResult::MessageData &data);
    // Its row (without a header hash), which holds its body, until the model has stored it.
    void keepClearUntilStored(qint64 chatId, const GetChatMessagesRawResult::MessageData &data);
    // A kept message in clear restored at start: handed on again.
    void deliverKeptClearMessage(const std::shared_ptr<FileForDeviceExInternal2> &item);
    // Earlier versions kept the body beside the container, as the plain file "1" of the item's
    // block directory: it moves into the row, and the file goes once the row holds it.
    void takeKeptClearBodiesIntoRows();
    // The queues go at de-initialization, and with them the work in progress on their items.
    void forgetDownloadsInProgress();
    // Items waiting for their public header, by download id.
    QHash<qint64, std::shared_ptr<FileForDeviceExInternal2>> headerRequests_;
    // Items the decryptor task holds, by the item itself: both queues may hold one message under
    // the same download id and resize number.
    QHash<const FileForDeviceExInternal2 *, std::shared_ptr<FileForDeviceExInternal2>> decryptions_;
    // The content download the client is transferring.
    std::shared_ptr<FileForDeviceExInternal2> contentTransfer_;
    // Delivered notified messages, by server message id, whose rows and block files stay until
    // the messages model has stored them (messagesStored); a crash meanwhile brings them back.
    struct AwaitingStore
    {
        std::shared_ptr<FileForDeviceExInternal2> item;
        int removeBlockDir = 0; // a QueueManager::RemoveBlockDir
    };
    QMultiHash<qint64, AwaitingStore> awaitingStore_;
    // The block directories of messages the model has stored, once their rows' removal is
    // committed; one that a queued download uses again stays.
    void removeReleasedBlockDirs(const QList<AwaitingStore> &released);

    // Download items and messages made from server records (messagesendreceiveapiv3_download_items.cpp).
    // Sender hash and sender message id are the record's; nothing when the body names another
    // sender (logged).
    std::optional<DownloadedMessage>
    createDownloadedMessageFromMessageData(const GetChatMessagesRawResult::MessageData &data);
    // The item's block file "1" is written; the item is not queued.
    std::shared_ptr<FileForDeviceExInternal2>
    getPendingDownloadFromGetMessagesResultData(const std::shared_ptr<GetMessagesResultData> &record);
    // Null when the body names another sender than the record.
    std::shared_ptr<DownloadedMessage>
    getDownloadedMessageFromGetMessagesResultData(const std::shared_ptr<GetMessagesResultData> &record);
    static QString getHeaderUrl(const QString &url, const QByteArray &name);
    // The whole file written anew (truncated first).
    static bool writeBlockFile(const QString &path, const QByteArray &bytes);
    // Encrypted data begins with its 32-byte header hash: shorter data cannot be a message.
    static bool unusableMessageData(bool encrypted, const QByteArray &data)
    {
        return data.isEmpty() || (encrypted && data.size() < 32);
    }
    // `downloadId`, or the next value no other message's item or block directory holds; the block
    // directory is made and marked as the message's, so a second message of the same millisecond
    // moves on. The same message asked for again keeps its id.
    qint64 uniqueDownloadId(qint64 downloadId, qint64 serverMessageId) const;
    // The tests reach the converters and the page bookkeeping through it.
    friend class DownloadItemsProbe;

    // Pushes and edits (messagesendreceiveapiv3_push.cpp).

    // History pages (messagesendreceiveapiv3_pages.cpp).
    // A download of any road has ended: decrypted (success), failed or given up; the open pages
    // that wait for its message take it.
    void processGetChatMessagesResultMessage(const std::shared_ptr<FileForDeviceExInternal2> &item,
                                             const DownloadedMessage &message, bool success);
    // Answers every open request with ConnectionError and forgets them all (the service goes down).
    void failOpenChatMessagesRequests();
    void sendGetChatMessagesRequest(const GetChatMessagesRequestParams &params);
    // A record of a page without data is left out of the page and reported.
    void reportEmptyPageRecord(const GetMessagesResultData &record);
    // Emits the answer and forgets the request.
    void answerGetChatMessages(quint64 requestId, ChatMessagesApiResult result);
    // Starts the time-out timer for the earliest deadline of the open requests; stops it when none is open.
    void armGetChatMessagesTimeout();

    // Open requests by the service's own id: its copy of the params and the caller's opaque.
    QHash<quint64, QPair<std::shared_ptr<GetChatMessagesRequestParams>, quint64>> hashGetChatMessagesRequests_;
    struct GetChatMessagesRequestState
    {
        qint64 deadlineMs = 0; // on QDeadlineTimer's monotonic clock
        // The page has come and waits for its encrypted messages: it is not asked for again.
        bool answered = false;
    };
    QHash<quint64, GetChatMessagesRequestState> getChatMessagesStates_;
    // Pages sent before the client settings named the message service: a refusal of one is a
    // retry, not a failure.
    QSet<quint64> pagesSentUnnamed_;

    // Chat state (messagesendreceiveapiv3_chat_state.cpp, _chat_state_modified.cpp).
    void fetchReadPointersFromCache();
    void fetchServiceMessagesReadPointersFromCache();
    // The server connection's 64-bit result as every chat-state and deletion answer reports it:
    // its three transport failures are a connection error, any other non-zero result an error.
    static ChatMessagesApiResult chatMessagesApiResult(quint64 result);
    // Queued on the server connection; nothing is sent without one.
    void sendChatLastReadPtr(quint64 opaque, quint64 chatId, qint64 messageId);
    void sendServiceMessageReadPointers(quint64 opaque, const QList<QPair<qint64, QByteArray>> &pointers);
    // One chat of the modified-chats answers; its last messages are queued or handed on.
    ChatChangesInfo chatChangesFromV4(const Messenger::ChatUserInfoData &chat);
    // False when the chat's last message is a service message in clear: the chat is left out.
    bool chatChangesFromV6(const ModifiedChatsInfoV6Item &item, ChatChangesInfo *info);
    std::shared_ptr<FileForDeviceExInternal2> lastMessageDownloadFromV6(const ModifiedChatsInfoV6Item &item);
    // A copy already queued keeps the queue's item and leaves no row of its own.
    void enqueueLastMessageDownload(const std::shared_ptr<FileForDeviceExInternal2> &item);
    void emitLastMessageInClear(qint64 chatId, const GetChatMessagesRawResult::MessageData &data);

    // Row id of each read-pointer request still waiting for its answer, to the chat it moves.
    QHash<quint64, qint64> readPtrRequests_;
    // Rows of answered read-pointer requests. While a post is out, their removal waits for its
    // answer's commit rather than costing one of its own: the sender moves the chat's pointer
    // with every text, and a row that outlives its answer is only sent once more at the next
    // start, which leaves the pointer where it is.
    QList<qint64> answeredReadPointerRows_;
    void removeAnsweredReadPointerRows();

    // Deletions, service messages and previews (messagesendreceiveapiv3_deletions.cpp).
    void sheduleSendDeleteMessages();
    // Queued on the server connection; nothing is sent without one. The opaque is the row id.
    void sendDeleteMessages(quint64 opaque, const QList<DeletedMessage> &messages, bool deleteEverywhere);
};

} // namespace ApiV2
} // namespace CoreApi
