#pragma once

#include "core/network/http/messageserviceclientinterface.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcMessageServiceClient)

class CoreThread;
class ErrorsReportsApiInterface;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace Messenger {
class Error;
namespace smapi::client {
class SMAPIClient;
}
} // namespace Messenger

namespace CoreApi::ApiV2 {

class FileTransferWatch;

// The message-service client of the core: owns the typed HTTPS transport of the service and a
// network access manager for file transfers. Constructed on any thread and moved to its own
// (MessageServiceClientThread); see the interface for the operations callable from elsewhere.
// Requests sent before the endpoint is applied are refused by the transport and answered at once.
class MessageServiceClient : public MessageServiceClientInterface
{
    Q_OBJECT
public:
    MessageServiceClient(const std::shared_ptr<CoreThread> &thread,
                         const std::shared_ptr<ErrorsReportsApiInterface> &errorsReportsApi, const QString &name);
    ~MessageServiceClient() override;

    void sendMessage(qint64 senderMessageId, const FileInfo &info, const QList<FileInfo> &files,
                     const QByteArray &message, const QByteArray &header) override;
    void sendServiceMessage(qint64 senderMessageId, const FileInfo &info, const QByteArray &data) override;
    void sendNonSecretMessage(qint64 senderMessageId, const FileInfo &info, const QByteArray &data) override;
    void sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &hash, qint64 size) override;
    void beginFileUpload(qint64 senderMessageId, const PrepareFileUploadData &data, QIODevice *device) override;
    void stopFileUpload(qint64 senderMessageId) override;
    bool takeNewCertsBySenderMessageId(qint64 senderMessageId, QList<QByteArray> &certificates) override;
    void downloadFile(quint64 fileId, signed char resizeNumber, const QString &url, const QString &filePath,
                      qint64 declaredSize) override;
    void downloadHeader(GetHeaderRequestData data) override;
    void getChatMessages(GetChatMessagesRequestData request) override;
    void stopDownload(quint64 fileId, signed char resizeNumber) override;
    void setApiEndpointInfo(const ApiEndpointInfo &info) override;
    void setSmapiAccessToken(const QByteArray &token) override;
    void requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &serviceMessagesQueryList) override;
    bool getMessageDataFromRawData(qint64 chatId, const QByteArray &rawData,
                                   std::shared_ptr<GetMessagesResultData> *result) override;
    void sendEvent(const QByteArray &event, std::function<void()> done) override;

    // Any thread. Telemetry lines of failed requests; they carry no token and no request header.
    static void logToFirebase(const QString &operation, QNetworkReply *reply);
    static void logToFirebaseWhenError(const QString &operation, const Messenger::Error &error);
    // The line logToFirebaseWhenError hands on, or empty when the error is not worth one.
    static QByteArray firebaseLineWhenError(const QString &operation, const Messenger::Error &error);

    // The access token the transport uses until the real one arrives: a fixed value, not a secret.
    static const QByteArray kPlaceholderAccessToken;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    void reportUploadError(const QString &text, const FileInfo &info);
    // Opens a connection to the endpoint ahead of the first request.
    void warmUpConnection(const ApiEndpointInfo &info);

    QNetworkAccessManager *networkAccessManager_ = nullptr;
    Messenger::smapi::client::SMAPIClient *smapiClient_ = nullptr;
    QHash<qint64, QList<QByteArray>> newCertsBySenderMessageId_;
    std::mutex newCertsMutex_;
    std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi_;
    QString name_;
    bool apiEndpointInfoSet_ = false;
    bool accessTokenSet_ = false;

    // File uploads and downloads and encrypted headers (messageserviceclient_files*.cpp).
public:
    // Any thread; for the transfers started afterwards. An upload or download that moves no byte
    // for this long ends as NetworkProblem.
    static void setTransferTimeout(int milliseconds);
    static int transferTimeout();
    static constexpr int kDefaultTransferTimeoutMs = 60000;
    // A stored content block is the ciphertext of the declared size between a 16-byte IV and a
    // 16-byte GCM tag.
    static constexpr qint64 kContentBlockPadding = 32;
    // The most bytes a download of content of that declared size may bring.
    static qint64 downloadLimit(qint64 declaredSize);

private:
    // Ends every transfer in flight without a signal; runs at de-initialization.
    void deinitializeFileTransfers();
    // The result of a transfer's reply, reported once; stalled: aborted for inactivity.
    void endUpload(qint64 senderMessageId, QNetworkReply *reply, bool stalled);
    // limit: the most bytes the file may have (downloadLimit).
    void endDownload(quint64 fileId, signed char resizeNumber, QNetworkReply *reply, QFile *target, qint64 limit,
                     const FileTransferWatch &watch);
    QHash<qint64, QNetworkReply *> uploadReplies_;
    QHash<QPair<quint64, qint8>, QNetworkReply *> downloadReplies_;
    QHash<qint64, GetHeaderRequestData> pendingGetHeaderRequests_;

    // Pages of chat messages and service messages (messageserviceclient_pages*.cpp).
    // Forgets every page request in flight; runs at de-initialization.
    void deinitializePages();
    QHash<qint64, GetChatMessagesRequestData> pendingGetChatMessagesRequests_;

    // Service and plain posts and statistics events (messageserviceclient_posts.cpp).
    enum class PostKind { Service, Plain };
    // The report, telemetry and result of one answer to a post.
    void finishPost(PostKind kind, qint64 senderMessageId, const FileInfo &info, const Messenger::Error &error,
                    qint64 serverMessageId);
    // The callback, log line or report of one answer to an event.
    void finishEvent(const Messenger::Error &error, const std::function<void()> &done);
};

} // namespace CoreApi::ApiV2
