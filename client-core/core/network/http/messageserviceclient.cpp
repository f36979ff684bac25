#include "core/network/http/messageserviceclient.h"

#include "core/network/http/loggable_url.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/config/config.h"
#include "core/utils/corethread.h"
#include "core/utils/zorbel_log.h"
#include "serialization/smapi/smapi_client.h"

#include <QMetaObject>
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
    // Every reply over a kept-alive connection carries the ticket of its session. Taken into the
    // transport's own configuration, the same ticket is told (and stored, one commit) once rather
    // than after each post, and connections opened later resume the latest session.
    connect(smapiClient_, &Messenger::smapi::client::SMAPIClient::newSessionTicket, this,
            [this](const QByteArray &ticket, int lifetimeHintSeconds) {
                if (smapiClient_) {
                    QSslConfiguration configuration = Config::getSslConfigurationSMApi();
                    configuration.setSessionTicket(ticket);
                    smapiClient_->setSslConfiguration(configuration);
                }
                emit newSessionTicket(ticket, lifetimeHintSeconds);
            });
    smapiClient_->setAccessToken(kPlaceholderAccessToken);
    return MessageServiceClientInterface::doInitialize();
}

void MessageServiceClient::doDeinitialize()
{
    deinitializePages();
    deinitializeFileTransfers();
    {
        const std::lock_guard<std::mutex> lock(newCertsMutex_);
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
    warmUpConnection(info);
    apiEndpointInfoSet_ = true;
    if (accessTokenSet_) {
        qCDebug(lcMessageServiceClient) << objectName() << "setApiEndpointInfo"
                                        << "ready";
        emit callbackReady();
    }
}

void MessageServiceClient::warmUpConnection(const ApiEndpointInfo &info)
{
    // Warms the connection for the first request; nothing waits for it. Pinned like every other
    // connection to the service: the system's roots and TLS 1.2 are no part of it.
    const QList<QNetworkReply *> before
        = networkAccessManager_->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
    if (info.isHttps)
        networkAccessManager_->connectToHostEncrypted(info.host, info.port, Config::getSslConfigurationSMApi());
    else
        networkAccessManager_->connectToHost(info.host, info.port);
    // The manager makes the warm-up's reply and keeps it, finished or not, until the manager goes;
    // the endpoint comes again with every connection to the server, so each is freed once it
    // ends. One still running at de-initialization goes (aborted) with the manager.
    const QList<QNetworkReply *> after
        = networkAccessManager_->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : after) {
        if (before.contains(reply))
            continue;
        if (reply->isFinished())
            reply->deleteLater();
        else
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
}

void MessageServiceClient::setSmapiAccessToken(const QByteArray &token)
{
    if (QThread::currentThread() != thread()) {
        zorbel::invokeMethod(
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
    const std::lock_guard<std::mutex> lock(newCertsMutex_);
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
        line += loggableErrorText(reply).toLatin1();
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

} // namespace CoreApi::ApiV2

#include "moc_messageserviceclient.cpp"
