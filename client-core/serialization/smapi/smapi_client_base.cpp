#include "serialization/smapi/smapi_client_base.h"

#include <QDebug>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#define ZORBEL_SMAPI_WHERE __FILE__ ":" QT_STRINGIFY(__LINE__)

namespace Messenger::smapi::client {

namespace {

void appendText(QString *text, const QString &more)
{
    if (!text->isEmpty())
        *text += QLatin1Char(' ');
    *text += more;
}

int statusOf(const QNetworkReply *reply)
{
    return reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

// Ends a log line with the first bytes of an answer, quoted, so that a binary or many-line answer
// stays escaped on one line.
void writeHead(QDebug debug, const QByteArray &bytes)
{
    debug.quote() << bytes.left(SMAPIClientBase::kLoggedHeadBytes);
}

} // namespace

SMAPIClientBase::RequestInfo::RequestInfo(Continuation then) : continuation(std::move(then)), timer(new QTimer)
{ }

SMAPIClientBase::RequestInfo::~RequestInfo()
{
    // Completion may run inside the timer's signal, and the network layer may still hold the body.
    timer->stop();
    timer->deleteLater();
    if (body)
        body->deleteLater();
}

SMAPIClientBase::SMAPIClientBase(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), manager_(manager), sslConfiguration_(QSslConfiguration::defaultConfiguration())
{
    qRegisterMetaType<RequestId>("RequestId");
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        ownsManager_ = true;
    }
}

SMAPIClientBase::~SMAPIClientBase()
{
    const QHash<RequestId, RequestInfo *> inFlight = std::exchange(requests_, {});
    for (RequestInfo *info : inFlight) {
        // Nobody is left to hear the outcome, so the reply is silenced before it is stopped.
        QObject::disconnect(info->reply, nullptr, this, nullptr);
        info->reply->abort();
        info->reply->deleteLater();
        delete info;
    }
    if (ownsManager_)
        delete manager_;
}

void SMAPIClientBase::setAccessToken(const QByteArray &token)
{
    accessToken_ = token;
}

void SMAPIClientBase::setSerializerType(DataSerializer::Type type)
{
    serializerType_ = type;
}

void SMAPIClientBase::setVerifySslCertificate(bool verify)
{
    verifySslCertificate_ = verify;
}

void SMAPIClientBase::setRequestTimeout(int milliseconds)
{
    requestTimeout_ = milliseconds;
}

void SMAPIClientBase::setHosts(const QList<QByteArray> &hosts)
{
    hosts_ = hosts;
    hostIndex_ = 0;
}

void SMAPIClientBase::setSslConfiguration(const QSslConfiguration &configuration)
{
    sslConfiguration_ = configuration;
}

RequestId SMAPIClientBase::sendCommand(const char *path, RequestMethod method, DataSerializer::Type type,
                                       RequestInfo *info)
{
    std::unique_ptr<RequestInfo> owned(info);
    if (!owned || hosts_.isEmpty() || hostIndex_ >= hosts_.size())
        return 0;
    const QByteArray url = hosts_.at(hostIndex_) + QByteArray(path);
    QNetworkRequest request(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
    const QByteArray mime = DataSerializer::mimeType(type);
    if (owned->body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, mime);
        request.setHeader(QNetworkRequest::ContentLengthHeader, owned->body->size());
    }
    request.setSslConfiguration(sslConfiguration_);
    request.setRawHeader("Accept", mime);
    request.setRawHeader("x-smapi-version", "1");
    request.setRawHeader("x-smapi-token", accessToken_);

    QNetworkReply *reply = nullptr;
    switch (method) {
    case Get:
        reply = manager_->get(request);
        break;
    case Post:
        reply = owned->body ? manager_->post(request, owned->body) : manager_->post(request, QByteArray());
        break;
    case Put:
        reply = owned->body ? manager_->put(request, owned->body) : manager_->put(request, QByteArray());
        break;
    }
    if (!reply)
        return 0;
    return prepare(owned.release(), reply);
}

RequestId SMAPIClientBase::sendFile(const char *path, const QByteArray &contentType, QIODevice *body,
                                    Continuation continuation)
{
    auto info = std::make_unique<RequestInfo>(std::move(continuation));
    info->body = body;
    if (!body || hosts_.isEmpty() || hostIndex_ >= hosts_.size())
        return 0;
    const QByteArray url = hosts_.at(hostIndex_) + QByteArray(path);
    QNetworkRequest request(QUrl(QString::fromUtf8(url), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    request.setSslConfiguration(sslConfiguration_);
    request.setRawHeader("x-smapi-version", "1");
    request.setRawHeader("x-smapi-token", accessToken_);
    QNetworkReply *reply = manager_->post(request, body);
    if (!reply)
        return 0;
    return prepare(info.release(), reply);
}

SMAPIClientBase::RequestInfo *SMAPIClientBase::getRequestInfo(RequestId id) const
{
    return requests_.value(id, nullptr);
}

void SMAPIClientBase::cancel(RequestId id)
{
    RequestInfo *info = requests_.value(id, nullptr);
    if (!info)
        return;
    // Queued, so a cancel from inside a continuation or a signal never completes a request
    // underneath its caller.
    QMetaObject::invokeMethod(info->reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

RequestId SMAPIClientBase::prepare(RequestInfo *info, QNetworkReply *reply)
{
    info->reply = reply;
    const RequestId id = ++lastRequestId_;
    requests_.insert(id, info);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, id](qint64 received, qint64 total) { onDownloadProgress(id, received, total); });
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, id](qint64 sent, qint64 total) { onUploadProgress(id, sent, total); });
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, id](const QList<QSslError> &errors) { onSslErrors(id, errors); });
    connect(reply, &QNetworkReply::errorOccurred, this, [reply](QNetworkReply::NetworkError error) {
        qDebug().nospace() << ZORBEL_SMAPI_WHERE ": Network error " << reply->url() << " " << error;
    });
    connect(reply, &QNetworkReply::finished, this, [this, id]() { onFinished(id); });
    // Checked as each piece arrives, so that the reply holds no more than the limit and one piece.
    // A read buffer of the limit's size would not do: the network layer holds back a piece that does
    // not fit, and the answer would only stall.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id]() { checkAnswerSize(id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id]() { checkAnswerSize(id); });
    connect(info->timer, &QTimer::timeout, this, [this, id]() { onTimeout(id); });
    info->timer->setSingleShot(true);
    info->timer->setInterval(requestTimeout_);
    info->timer->start();
    return id;
}

void SMAPIClientBase::onDownloadProgress(RequestId id, qint64 received, qint64 total)
{
    RequestInfo *info = requests_.value(id, nullptr);
    if (!info || received <= 0 || total <= 0)
        return;
    info->timer->start();
    emit progress(id, received, total);
}

void SMAPIClientBase::checkAnswerSize(RequestId id)
{
    RequestInfo *info = requests_.value(id, nullptr);
    if (!info)
        return;
    QNetworkReply *reply = info->reply;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 held = reply->bytesAvailable();
    if (held <= kMaxAnswerBytes && (!announced.isValid() || announced.toLongLong() <= kMaxAnswerBytes))
        return;
    const int status = statusOf(reply);
    writeHead(qWarning().nospace().noquote()
                  << ZORBEL_SMAPI_WHERE ": Answer refused, longer than " << kMaxAnswerBytes
                  << " bytes: " << reply->url() << ", status " << status << ", announced "
                  << (announced.isValid() ? announced.toLongLong() : -1) << ", received " << held << ", head ",
              reply->peek(kLoggedHeadBytes));
    // A failure status stays the outcome: it says more than the size of its body.
    if (status < 300 && info->error.code() < 400)
        info->error = SMAPIClientError::AnswerTooLarge;
    // May complete the request at once; nothing of it is touched after this.
    reply->abort();
}

void SMAPIClientBase::onUploadProgress(RequestId id, qint64 sent, qint64 total)
{
    // A body that is still moving keeps the request alive, however long the whole upload takes.
    RequestInfo *info = requests_.value(id, nullptr);
    if (info && sent > 0 && total > 0)
        info->timer->start();
}

void SMAPIClientBase::onSslErrors(RequestId id, const QList<QSslError> &errors)
{
    RequestInfo *info = requests_.value(id, nullptr);
    if (!info)
        return;
    if (!verifySslCertificate_) {
        info->reply->ignoreSslErrors(errors);
        return;
    }
    for (const QSslError &error : errors)
        appendText(&info->errorText, error.errorString());
    if (info->error.code() < 400)
        info->error = SMAPIClientError::NetworkError;
}

void SMAPIClientBase::onTimeout(RequestId id)
{
    RequestInfo *info = requests_.value(id, nullptr);
    if (!info)
        return;
    if (info->error.code() < 400)
        info->error = SMAPIClientError::RequestTimeout;
    qDebug().nospace() << ZORBEL_SMAPI_WHERE ": Network timeout " << info->reply->url();
    info->reply->abort();
}

void SMAPIClientBase::onFinished(RequestId id)
{
    RequestInfo *found = requests_.value(id, nullptr);
    if (!found)
        return;
    QNetworkReply *reply = found->reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    const QSslConfiguration replyConfiguration = reply->sslConfiguration();
    const QByteArray ticket = replyConfiguration.sessionTicket();
    if (!ticket.isEmpty() && ticket != sslConfiguration_.sessionTicket())
        emit newSessionTicket(ticket, replyConfiguration.sessionTicketLifeTimeHint());

    std::unique_ptr<RequestInfo> info(requests_.take(id));
    // A reply stopped by a time-out, a TLS failure or a cancel after its headers came still has
    // their status, but only part of the body: it must not pass for an answer.
    const bool success = status >= 200 && status <= 299;
    const bool cut = info->error.code() >= 400 || (success && reply->error() != QNetworkReply::NoError);
    if (success && !cut) {
        const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        const DataSerializer::Type type = DataSerializer::typeFromMIME(contentType);
        if (info->body)
            emit progress(id, info->body->size(), info->body->size());
        info->continuation(id, CommonError::Success, type, reply);
    } else {
        if (status != 0)
            writeHead(qDebug().nospace().noquote()
                          << ZORBEL_SMAPI_WHERE ": Failed answer " << reply->url() << ", status " << status << ", size "
                          << reply->bytesAvailable() << ", head ",
                      reply->peek(kLoggedHeadBytes));
        appendText(&info->errorText, reply->errorString());
        if (status == 0 || cut) {
            info->continuation(id, info->error.code() >= 400 ? info->error : SMAPIClientError::NetworkError,
                               DataSerializer::UnknownType, nullptr);
        } else {
            info->continuation(id, Error(Error::HTTPError, status, info->errorText.toUtf8()),
                               DataSerializer::UnknownType, nullptr);
        }
    }
    reply->deleteLater();
}

std::unique_ptr<SMAPIClientBase::RequestInfo>
SMAPIClientBase::encodedRequest(Continuation continuation, DataSerializer::Type type,
                                const std::function<bool(DataSerializer *)> &encode)
{
    auto info = std::make_unique<RequestInfo>(std::move(continuation));
    std::unique_ptr<DataSerializer> writer(DataSerializer::create(type));
    if (!writer || !writer->initialize() || !encode(writer.get()))
        return nullptr;
    auto *body = new QBuffer;
    body->setData(writer->data(), int(writer->size()));
    body->open(QIODevice::ReadOnly);
    info->body = body;
    return info;
}

Error SMAPIClientBase::commandOutcome(const QByteArray &path, const Error &error, DataSerializer::Type type,
                                      QIODevice *body, const std::function<bool(DataDeserializer *)> &decode)
{
    if (error.code() >= 400)
        return error;
    // An answer without a body (an HTTP status outside the success range that is no failure
    // either, such as a redirect) must not pass for a decoded one.
    const bool answered = error == CommonError::Success;
    const QByteArray bytes = answered && body ? body->readAll() : QByteArray();
    if (answered) {
        std::unique_ptr<DataDeserializer> reader(DataDeserializer::create(type));
        if (reader && reader->initialize(bytes.constData(), bytes.size()) && decode(reader.get()))
            return error;
    }
    writeHead(qDebug().nospace().noquote() << ZORBEL_SMAPI_WHERE ": Unable to deserialize data. Endpoint: \"" << path
                                           << "\". Error:" << error.errorString()
                                           << ". Status: " << statusOf(qobject_cast<QNetworkReply *>(body))
                                           << ". Response size: " << bytes.size() << ". Head: ",
              bytes);
    Error failure = CommonError::SerializeError;
    failure.setDebugInformation(bytes.left(kLoggedHeadBytes));
    return failure;
}

} // namespace Messenger::smapi::client

#include "moc_smapi_client_base.cpp"
