#include "core/network/http/file_transfer_watch.h"
#include "core/network/http/loggable_url.h"
#include "core/network/http/messageserviceclient.h"
#include "core/utils/config/config.h"

#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace CoreApi::ApiV2 {

namespace {

std::atomic<int> transferTimeoutMs {MessageServiceClient::kDefaultTransferTimeoutMs};

// Qt ends a reply without an error for every status below 400, redirects included (they are not
// followed): only a 2xx answer means that the host took or gave the file.
bool answeredWithSuccess(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

// The length of the file the answer announces, -1 when it announces none. A compressed body is
// unpacked, so its length says nothing here.
qint64 announcedLength(QNetworkReply *reply)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid() || reply->hasRawHeader("Content-Encoding"))
        return -1;
    return announced.toLongLong();
}

// Qt can end a reply whose connection closed before the announced length arrived without an error;
// such a file is cut short.
bool cutShort(QNetworkReply *reply, QIODevice *target)
{
    const qint64 announced = announcedLength(reply);
    return announced >= 0 && target->size() != announced;
}

enum class Stored { Yes, WriteFailed, TooLong };

// Appends a piece of the file that arrived, as long as the whole stays within the limit: a piece
// that would pass it is not written at all.
Stored store(QFile *target, const QByteArray &bytes, qint64 limit)
{
    if (bytes.size() > limit - target->pos())
        return Stored::TooLong;
    if (!bytes.isEmpty() && target->write(bytes) != bytes.size())
        return Stored::WriteFailed;
    return Stored::Yes;
}

// The network error's number, or the status of an answer that came without one.
QString failureText(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return QString::number(int(reply->error()));
    return QStringLiteral("HTTP ")
        + QString::number(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

// Transfer URLs come from the service's answers and from other users' messages: only the network
// schemes are fetched, so no URL can make the client read or overwrite a local file.
bool isTransferUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkRequest transferRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(Config::getSslConfiguration(url));
    return request;
}

QByteArray errorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? QByteArray(name) : QByteArray::number(int(error));
}

// The states of the network rather than of the request: the queue retries them without counting
// an attempt against the file.
bool isNetworkState(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return true;
    default:
        return false;
    }
}

} // namespace

qint64 MessageServiceClient::downloadLimit(qint64 declaredSize)
{
    // A size below zero declares nothing but the padding; one at the top of the range must not wrap.
    const qint64 size = std::max<qint64>(declaredSize, 0);
    return size > std::numeric_limits<qint64>::max() - kContentBlockPadding ? std::numeric_limits<qint64>::max()
                                                                            : size + kContentBlockPadding;
}

void MessageServiceClient::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

int MessageServiceClient::transferTimeout()
{
    return transferTimeoutMs;
}

void MessageServiceClient::beginFileUpload(qint64 senderMessageId, const PrepareFileUploadData &data, QIODevice *device)
{
    // Up to the first NUL: the bytes of the answer are always terminated.
    const QUrl url(QString::fromUtf8(data.uploadUrl.constData()), QUrl::TolerantMode);
    if (!networkAccessManager_ || !device || !isTransferUrl(url)) {
        qCWarning(lcMessageServiceClient).noquote()
            << objectName() << "beginFileUpload"
            << "no upload of a URL that is not http or https, or of no device; scheme:" << url.scheme();
        reportUploadError(QStringLiteral("error while uploading file: not an http or https URL"), FileInfo());
        emit callbackSendFileResult(senderMessageId, MessageServiceRequestResult::Failed);
        return;
    }
    QNetworkRequest request = transferRequest(url);
    // Exactly the answer's headers, and nothing of the message service's own: the file host is
    // another party.
    for (const auto &header : data.httpHeaders)
        request.setRawHeader(header.first, header.second);
    request.setPriority(QNetworkRequest::LowPriority);
    QNetworkReply *reply = networkAccessManager_->put(request, device);
    uploadReplies_.insert(senderMessageId, reply);
    auto *watch = new FileTransferWatch(reply, transferTimeout());

    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts.append(error.errorString());
        qCDebug(lcMessageServiceClient).noquote()
            << objectName() << "beginFileUpload sslErrors:"
            << QStringLiteral("(") + texts.join(QStringLiteral(", ")) + QStringLiteral(")");
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, watch, senderMessageId](qint64 sent, qint64 total) {
        watch->noteActivity();
        qCDebug(lcMessageServiceClient).noquote() << objectName() << "beginFileUpload uploadProgress:" << sent << total;
        if (sent > 0 && total > 0)
            emit callbackUploadProgress(senderMessageId, sent, total);
    });
    // The answer's head and body count as bytes moved too.
    connect(reply, &QNetworkReply::downloadProgress, watch, &FileTransferWatch::noteActivity);
    // Only the status of the host's answer counts: its body is dropped as it comes, so that however
    // long it is, it holds no memory.
    connect(reply, &QNetworkReply::readyRead, watch, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, watch, reply, senderMessageId] {
        if (watch->takeEnd())
            endUpload(senderMessageId, reply, watch->stalled());
    });
    if (reply->isFinished() && watch->takeEnd())
        endUpload(senderMessageId, reply, watch->stalled());
}

void MessageServiceClient::endUpload(qint64 senderMessageId, QNetworkReply *reply, bool stalled)
{
    const QNetworkReply::NetworkError error = reply->error();
    MessageServiceRequestResult result = MessageServiceRequestResult::Failed;
    if (stalled)
        result = MessageServiceRequestResult::NetworkProblem;
    else if (error == QNetworkReply::NoError && answeredWithSuccess(reply))
        result = MessageServiceRequestResult::Success;
    // A host that closes while the body is still going out shows as a reset or a broken pipe,
    // which the reply names an unknown network error: the same break as a close after the body.
    else if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::UnknownNetworkError)
        result = MessageServiceRequestResult::ConnectionClosed;
    else if (isNetworkState(error))
        result = MessageServiceRequestResult::NetworkProblem;
    else if (error == QNetworkReply::OperationCanceledError)
        result = MessageServiceRequestResult::Cancelled;

    if (result == MessageServiceRequestResult::ConnectionClosed)
        logToFirebase(QStringLiteral("handleUploadReplyResult"), reply);
    if (result == MessageServiceRequestResult::Failed) {
        qCDebug(lcMessageServiceClient).noquote() << objectName() << "handleUploadReplyResult"
                                                  << "error while uploading file:" << errorName(error);
        reportUploadError(QStringLiteral("error while uploading file: ") + failureText(reply), FileInfo());
        logToFirebase(QStringLiteral("handleUploadReplyResult"), reply);
    } else if (stalled) {
        qCWarning(lcMessageServiceClient).noquote() << objectName() << "handleUploadReplyResult"
                                                    << "no byte moved for" << transferTimeout() << "ms";
    }
    emit callbackSendFileResult(senderMessageId, result);
    // A later upload under the same id may have taken the entry; it stays.
    const auto entry = uploadReplies_.find(senderMessageId);
    if (entry != uploadReplies_.end() && entry.value() == reply)
        uploadReplies_.erase(entry);
    reply->deleteLater();
}

void MessageServiceClient::stopFileUpload(qint64 senderMessageId)
{
    if (QNetworkReply *reply = uploadReplies_.value(senderMessageId))
        reply->abort();
}

void MessageServiceClient::downloadFile(quint64 fileId, signed char resizeNumber, const QString &urlText,
                                        const QString &filePath, qint64 declaredSize)
{
    const QUrl url(urlText, QUrl::TolerantMode);
    qCDebug(lcMessageServiceClient).noquote() << objectName() << "downloadFile" << loggableUrl(url) << filePath;
    if (!networkAccessManager_ || !isTransferUrl(url)) {
        qCWarning(lcMessageServiceClient).noquote()
            << objectName() << "downloadFile"
            << "no download of a URL that is not http or https; scheme:" << url.scheme();
        reportUploadError(QStringLiteral("error while downloading file: not an http or https URL"), FileInfo());
        emit callbackFileDownloadResult(fileId, resizeNumber, MessageServiceRequestResult::Failed);
        return;
    }
    // Opened before the request, so bytes never arrive with nowhere to go. Unbuffered: a failing
    // write shows at once and ends the download.
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcMessageServiceClient).noquote() << objectName() << "downloadFile"
                                                    << "cannot open the target:" << file->errorString();
        reportUploadError(
            QStringLiteral("error while downloading file: cannot open the target: ") + file->errorString(), FileInfo());
        emit callbackFileDownloadResult(fileId, resizeNumber, MessageServiceRequestResult::Failed);
        return;
    }
    QNetworkReply *reply = networkAccessManager_->get(transferRequest(url));
    downloadReplies_.insert({fileId, qint8(resizeNumber)}, reply);
    QFile *target = file.release();
    target->setParent(reply);
    auto *watch = new FileTransferWatch(reply, transferTimeout());
    // The URL and the size come from the sender: the host may answer anything, and the client takes
    // no more than the sender declared.
    const qint64 limit = downloadLimit(declaredSize);

    connect(reply, &QNetworkReply::metaDataChanged, this, [watch, reply, limit] {
        if (answeredWithSuccess(reply) && announcedLength(reply) > limit)
            watch->abortForOversize();
    });
    connect(reply, &QNetworkReply::readyRead, this, [watch, reply, target, limit] {
        watch->noteActivity();
        const QByteArray bytes = reply->readAll();
        // The body of a refusal or a redirect is not the file.
        if (!answeredWithSuccess(reply))
            return;
        const Stored stored = store(target, bytes, limit);
        if (stored == Stored::TooLong)
            watch->abortForOversize();
        else if (stored == Stored::WriteFailed)
            watch->abortForWriteFailure();
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, watch, fileId, resizeNumber](qint64 received, qint64 total) {
                watch->noteActivity();
                emit callbackDownloadProgress(fileId, resizeNumber, received, total);
            });
    connect(reply, &QNetworkReply::finished, this, [this, watch, reply, target, fileId, resizeNumber, limit] {
        qCDebug(lcMessageServiceClient).noquote()
            << objectName() << "downloadFile finished" << errorName(reply->error()) << loggableErrorText(reply);
        if (watch->takeEnd())
            endDownload(fileId, resizeNumber, reply, target, limit, *watch);
    });
    if (reply->isFinished() && watch->takeEnd())
        endDownload(fileId, resizeNumber, reply, target, limit, *watch);
}

void MessageServiceClient::endDownload(quint64 fileId, signed char resizeNumber, QNetworkReply *reply, QFile *target,
                                       qint64 limit, const FileTransferWatch &watch)
{
    const QNetworkReply::NetworkError error = reply->error();
    const bool stalled = watch.stalled();
    bool writeFailed = watch.writeFailed();
    bool oversized = watch.oversized();
    if (!writeFailed && !oversized && error == QNetworkReply::NoError && answeredWithSuccess(reply)) {
        const Stored stored = store(target, reply->readAll(), limit);
        writeFailed = stored == Stored::WriteFailed;
        oversized = stored == Stored::TooLong;
    }
    MessageServiceRequestResult result = MessageServiceRequestResult::Failed;
    if (writeFailed || oversized)
        result = MessageServiceRequestResult::Failed;
    else if (stalled)
        result = MessageServiceRequestResult::NetworkProblem;
    else if (error == QNetworkReply::NoError && !answeredWithSuccess(reply))
        result = MessageServiceRequestResult::Failed;
    else if (error == QNetworkReply::NoError && cutShort(reply, target))
        result = MessageServiceRequestResult::NetworkProblem;
    else if (error == QNetworkReply::NoError)
        result = MessageServiceRequestResult::Success;
    // A download cut off by the host or the network is tried again, not given up.
    else if (isNetworkState(error) || error == QNetworkReply::RemoteHostClosedError)
        result = MessageServiceRequestResult::NetworkProblem;
    else if (error == QNetworkReply::OperationCanceledError)
        result = MessageServiceRequestResult::Cancelled;

    if (writeFailed) {
        qCWarning(lcMessageServiceClient).noquote() << objectName() << "handleDownloadReplyResult"
                                                    << "cannot write the downloaded file:" << target->errorString();
        reportUploadError(QStringLiteral("error while downloading file: cannot write the target: ")
                              + target->errorString(),
                          FileInfo());
    } else if (oversized) {
        qCWarning(lcMessageServiceClient).noquote()
            << objectName() << "handleDownloadReplyResult"
            << "the answer is longer than the" << limit << "bytes the declared size allows; the file is dropped";
        reportUploadError(QStringLiteral("error while downloading file: longer than ") + QString::number(limit)
                              + QStringLiteral(" bytes"),
                          FileInfo());
    } else if (result == MessageServiceRequestResult::Failed) {
        qCDebug(lcMessageServiceClient).noquote() << objectName() << "handleDownloadReplyResult"
                                                  << "error while downloading file:" << errorName(error);
        reportUploadError(QStringLiteral("error while downloading file: ") + failureText(reply), FileInfo());
    } else if (stalled) {
        qCWarning(lcMessageServiceClient).noquote() << objectName() << "handleDownloadReplyResult"
                                                    << "no byte moved for" << transferTimeout() << "ms";
    }
    target->close();
    // Nothing of an answer that is not the file stays to pass for a part of it.
    if (oversized)
        target->remove();
    emit callbackFileDownloadResult(fileId, resizeNumber, result);
    const QPair<quint64, qint8> key(fileId, qint8(resizeNumber));
    const auto entry = downloadReplies_.find(key);
    if (entry != downloadReplies_.end() && entry.value() == reply)
        downloadReplies_.erase(entry);
    // Takes the file object with it.
    reply->deleteLater();
}

void MessageServiceClient::stopDownload(quint64 fileId, signed char resizeNumber)
{
    if (QNetworkReply *reply = downloadReplies_.value({fileId, qint8(resizeNumber)}))
        reply->abort();
}

void MessageServiceClient::deinitializeFileTransfers()
{
    // Deleting a reply ends it without a finished signal; a download's file closes with it.
    for (QNetworkReply *reply : qAsConst(uploadReplies_))
        delete reply;
    uploadReplies_.clear();
    for (QNetworkReply *reply : qAsConst(downloadReplies_))
        delete reply;
    downloadReplies_.clear();
    pendingGetHeaderRequests_.clear();
}

} // namespace CoreApi::ApiV2
