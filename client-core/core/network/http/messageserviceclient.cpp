#include "core/network/http/messageserviceclient.h"

#include "core/types/errors_reports_api_interface.h"
#include "core/utils/config/config.h"
#include "core/utils/corethread.h"
#include "core/utils/zorbel_log.h"
#include "serialization/smapi/smapi_client.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

Q_LOGGING_CATEGORY(lcMessageServiceClient, "c.smapi.nt")

namespace CoreApi::ApiV2 {

// Stands in until the server connection hands over the real token: 64 characters that open nothing.
const QByteArray MessageServiceClient::kPlaceholderAccessToken(64, 'x');

MessageServiceClient::MessageServiceClient(const std::shared_ptr<CoreThread> &thread,
                                           const std::shared_ptr<ErrorsReportsApiInterface> &errorsReportsApi,
                                           const QString &name)
    : MessageServiceClientInterface(true), errorsReportsApi_(errorsReportsApi), name_(name)
{
    setObjectName(QStringLiteral("MessageServiceClient"));
    qRegisterMetaType<CoreApi::MessageServiceRequestResult>("MessageServiceRequestResult");
    if (thread)
        moveToThread(thread.get());
}

MessageServiceClient::~MessageServiceClient() = default;

bool MessageServiceClient::doInitialize()
{
    networkAccessManager_ = new QNetworkAccessManager(this);
    smapiClient_ = new Messenger::smapi::client::SMAPIClient(nullptr, this);
    connect(smapiClient_, &Messenger::smapi::client::SMAPIClient::newSessionTicket, this,
            &MessageServiceClient::newSessionTicket);
    smapiClient_->setAccessToken(kPlaceholderAccessToken);
    return MessageServiceClientInterface::doInitialize();
}

void MessageServiceClient::doDeinitialize()
{
    pendingGetChatMessagesRequests_.clear();
    for (QNetworkReply *reply : qAsConst(uploadReplies_))
        delete reply;
    uploadReplies_.clear();
    for (QNetworkReply *reply : qAsConst(downloadReplies_))
        delete reply;
    downloadReplies_.clear();
    {
        QMutexLocker locker(&newCertsMutex_);
        newCertsBySenderMessageId_.clear();
    }
    // Ends every typed command in flight without an answer: nobody is left to act on one.
    delete smapiClient_;
    smapiClient_ = nullptr;
    delete networkAccessManager_;
    networkAccessManager_ = nullptr;
    MessageServiceClientInterface::doDeinitialize();
}

void MessageServiceClient::setApiEndpointInfo(const ApiEndpointInfo &info)
{
    if (!smapiClient_)
        return;
    smapiClient_->setSslConfiguration(Config::getSslConfigurationSMApi());
    smapiClient_->setHosts({info.url.toUtf8()});
    smapiClient_->setSerializerType(Messenger::DataSerializer::JsonStreamType);
    // Warms the connection for the first request; nothing waits for it.
    if (info.isHttps)
        networkAccessManager_->connectToHostEncrypted(info.host, info.port, QSslConfiguration::defaultConfiguration());
    else
        networkAccessManager_->connectToHost(info.host, info.port);
    apiEndpointInfoSet_ = true;
    if (accessTokenSet_) {
        qCDebug(lcMessageServiceClient) << objectName() << "setApiEndpointInfo"
                                        << "ready";
        emit callbackReady();
    }
}

void MessageServiceClient::setSmapiAccessToken(const QByteArray &token)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, token] { setSmapiAccessToken(token); }, Qt::QueuedConnection);
        return;
    }
    if (!smapiClient_)
        return;
    smapiClient_->setAccessToken(token);
    accessTokenSet_ = true;
    if (apiEndpointInfoSet_) {
        qCDebug(lcMessageServiceClient) << objectName() << "setSmapiAccessToken"
                                        << "ready";
        emit callbackReady();
    }
}

bool MessageServiceClient::takeNewCertsBySenderMessageId(qint64 senderMessageId, QList<QByteArray> &certificates)
{
    QMutexLocker locker(&newCertsMutex_);
    const auto found = newCertsBySenderMessageId_.constFind(senderMessageId);
    if (found == newCertsBySenderMessageId_.constEnd())
        return false;
    certificates = found.value();
    newCertsBySenderMessageId_.erase(found);
    return true;
}

void MessageServiceClient::logToFirebase(const QString &operation, QNetworkReply *reply)
{
    QByteArray line = "SMAPI NetworkError:" + operation.toLatin1();
    if (reply)
        line += reply->errorString().toLatin1();
    zorbel::log::firebaseLog(line.constData());
}

QByteArray MessageServiceClient::firebaseLineWhenError(const QString &operation, const Messenger::Error &error)
{
    if (error.code() < 400)
        return {};
    // An unreachable service is the network's state, not a fault worth telemetry.
    if (error.category() == Messenger::Error::Network || error == Messenger::CommonError::Timeout)
        return {};
    return "SMAPI error func: " + operation.toLatin1() + "error: " + error.errorString();
}

void MessageServiceClient::logToFirebaseWhenError(const QString &operation, const Messenger::Error &error)
{
    const QByteArray line = firebaseLineWhenError(operation, error);
    if (!line.isEmpty())
        zorbel::log::firebaseLog(line.constData());
}

void MessageServiceClient::reportUploadError(const QString &text, const FileInfo &info)
{
    if (!errorsReportsApi_)
        return;
    // The reporter keeps its tables on its own thread.
    QMetaObject::invokeMethod(errorsReportsApi_.get(), "reportUploadError", Qt::AutoConnection, Q_ARG(QString, text),
                              Q_ARG(QByteArray, info.destination), Q_ARG(qulonglong, qulonglong(info.senderMessageId)),
                              Q_ARG(QByteArray, QByteArray()), Q_ARG(qlonglong, info.chatId));
}

// Operations of the later parts of the client: until they are built each answers as not sent, so
// the caller's own failure path runs instead of a wait for an answer that never comes.

void MessageServiceClient::sendServiceMessage(qint64 senderMessageId, const FileInfo &, const QByteArray &)
{
    emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
}

void MessageServiceClient::sendNonSecretMessage(qint64 senderMessageId, const FileInfo &, const QByteArray &)
{
    emit callbackSendMessageResult(senderMessageId, MessageServiceRequestResult::Failed, 0, QDateTime());
}

void MessageServiceClient::sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &, qint64)
{
    emit callbackPrepareFileUploadDataResult(senderMessageId, MessageServiceRequestResult::Failed,
                                             PrepareFileUploadData());
}

void MessageServiceClient::beginFileUpload(qint64 senderMessageId, const PrepareFileUploadData &, QIODevice *)
{
    emit callbackSendFileResult(senderMessageId, MessageServiceRequestResult::Failed);
}

void MessageServiceClient::stopFileUpload(qint64)
{ }

void MessageServiceClient::downloadFile(quint64 fileId, signed char resizeNumber, const QString &, const QString &)
{
    emit callbackFileDownloadResult(fileId, resizeNumber, MessageServiceRequestResult::Failed);
}

void MessageServiceClient::downloadHeader(GetHeaderRequestData data)
{
    emit callbackHeaderDownloadResult(data.serverMessageId, MessageServiceRequestResult::Failed, QByteArray());
}

void MessageServiceClient::getChatMessages(GetChatMessagesRequestData request)
{
    emit callbackGetChatMessagesResult(request.opaque, MessageServiceRequestResult::Failed, {});
}

void MessageServiceClient::stopDownload(quint64, signed char)
{ }

void MessageServiceClient::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &)
{
    emit callbackGetServiceMessagesResult(MessageServiceRequestResult::Failed, {}, {});
}

bool MessageServiceClient::getMessageDataFromRawData(qint64, const QByteArray &,
                                                     std::shared_ptr<GetMessagesResultData> *)
{
    return false;
}

void MessageServiceClient::sendEvent(const QByteArray &, std::function<void()> done)
{
    if (done)
        done();
}

} // namespace CoreApi::ApiV2
