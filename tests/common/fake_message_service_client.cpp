#include "fake_message_service_client.h"

#include "core/utils/corethread.h"

#include <QMutexLocker>
#include <QThread>

using namespace CoreApi;
using namespace CoreApi::ApiV2;

FakeMessageServiceClient::FakeMessageServiceClient()
    : MessageServiceClientInterface(false), threads_(std::make_unique<CoreThreadPool>())
{
    // The types the service receives queued; the real client registers the same.
    qRegisterMetaType<MessageServiceRequestResult>();
    qRegisterMetaType<PrepareFileUploadData>();
    qRegisterMetaType<FileInfo>();
    qRegisterMetaType<ApiEndpointInfo>();
    qRegisterMetaType<std::shared_ptr<GetMessagesResultData>>();
    qRegisterMetaType<QList<std::shared_ptr<GetMessagesResultData>>>();
    qRegisterMetaType<QHash<qint64, QByteArray>>();
    moveToThread(threads_->thread(CoreThreadPool::MessageServiceClientThread).get());
}

FakeMessageServiceClient::~FakeMessageServiceClient()
{
    deinitialize();
    threads_->dismissThreads();
}

void FakeMessageServiceClient::record(const char *name, QVariantList arguments)
{
    log_.record(name, std::move(arguments), QThread::currentThread() == thread());
}

void FakeMessageServiceClient::setNewCerts(qint64 senderMessageId, const QList<QByteArray> &certificates)
{
    QMutexLocker locker(&lock_);
    newCerts_.insert(senderMessageId, certificates);
}

void FakeMessageServiceClient::setRawMessageAnswer(bool parsed, std::shared_ptr<GetMessagesResultData> result)
{
    QMutexLocker locker(&lock_);
    rawMessageParsed_ = parsed;
    rawMessage_ = std::move(result);
}

void FakeMessageServiceClient::sendMessage(qint64 senderMessageId, const FileInfo &info, const QList<FileInfo> &files,
                                           const QByteArray &message, const QByteArray &header)
{
    record("sendMessage", {senderMessageId, QVariant::fromValue(info), QVariant::fromValue(files), message, header});
}

void FakeMessageServiceClient::sendServiceMessage(qint64 senderMessageId, const FileInfo &info, const QByteArray &data)
{
    record("sendServiceMessage", {senderMessageId, QVariant::fromValue(info), data});
}

void FakeMessageServiceClient::sendNonSecretMessage(qint64 senderMessageId, const FileInfo &info,
                                                    const QByteArray &data)
{
    record("sendNonSecretMessage", {senderMessageId, QVariant::fromValue(info), data});
}

void FakeMessageServiceClient::sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &hash, qint64 size)
{
    record("sendPrepareFileUploadData", {senderMessageId, hash, size});
}

void FakeMessageServiceClient::beginFileUpload(qint64 senderMessageId, const PrepareFileUploadData &data,
                                               QIODevice *device)
{
    record("beginFileUpload",
           {senderMessageId, QVariant::fromValue(data), QVariant::fromValue(reinterpret_cast<quintptr>(device))});
}

void FakeMessageServiceClient::stopFileUpload(qint64 senderMessageId)
{
    record("stopFileUpload", {senderMessageId});
}

bool FakeMessageServiceClient::takeNewCertsBySenderMessageId(qint64 senderMessageId, QList<QByteArray> &certificates)
{
    QMutexLocker locker(&lock_);
    if (!newCerts_.contains(senderMessageId))
        return false;
    certificates = newCerts_.take(senderMessageId);
    return true;
}

void FakeMessageServiceClient::downloadFile(quint64 fileId, signed char resizeNumber, const QString &url,
                                            const QString &filePath, qint64 declaredSize)
{
    record("downloadFile", {fileId, QVariant::fromValue(resizeNumber), url, filePath, declaredSize});
}

void FakeMessageServiceClient::downloadHeader(GetHeaderRequestData data)
{
    record("downloadHeader", {QVariant::fromValue(data.chatId), QVariant::fromValue(data.serverMessageId), data.hash});
}

void FakeMessageServiceClient::getChatMessages(GetChatMessagesRequestData request)
{
    record(
        "getChatMessages",
        {request.opaque, request.chatId, request.fromMessageId, request.offset, request.count, request.firstMessageId});
}

void FakeMessageServiceClient::stopDownload(quint64 fileId, signed char resizeNumber)
{
    record("stopDownload", {fileId, QVariant::fromValue(resizeNumber)});
}

void FakeMessageServiceClient::setApiEndpointInfo(const ApiEndpointInfo &info)
{
    record("setApiEndpointInfo", {QVariant::fromValue(info)});
}

void FakeMessageServiceClient::setSmapiAccessToken(const QByteArray &token)
{
    record("setSmapiAccessToken", {token});
}

void FakeMessageServiceClient::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &queries)
{
    QVariantList chats;
    for (const ChatServiceMessagesQueryParam &query : queries)
        chats.append(QVariant::fromValue(query.chatId));
    record("requestServiceMessages", {QVariant(chats)});
}

bool FakeMessageServiceClient::getMessageDataFromRawData(qint64 chatId, const QByteArray &rawData,
                                                         std::shared_ptr<GetMessagesResultData> *result)
{
    record("getMessageDataFromRawData", {chatId, rawData});
    QMutexLocker locker(&lock_);
    if (result && rawMessageParsed_)
        *result = rawMessage_;
    return rawMessageParsed_;
}

void FakeMessageServiceClient::sendEvent(const QByteArray &event, std::function<void()> done)
{
    record("sendEvent", {event});
    if (done)
        done();
}

#include "moc_fake_message_service_client.cpp"
