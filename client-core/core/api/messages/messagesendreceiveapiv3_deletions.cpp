// Deletions, service-message fetches, link previews, instant views and mini bubbles.
//
// A deletion is kept as a cached-request row until the server confirms it, so it survives a
// restart and goes out again each time the core comes online; the server may therefore see it
// more than once. The other requests keep no state here but the link previews of the sending road.

#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/storages/local_cached_requests_storage_interface.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaObject>

namespace CoreApi::ApiV2 {

namespace {

using Api = MessageSendReceiverApiInterface;

// The server's own refusal codes count up from here.
constexpr quint64 kServerCodeBase = 0x4000002000000000ULL;

// Peers may pad a text with zero bytes: it ends at the first one.
QString loginUpToZero(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

QByteArray deletionRow(const QList<DeletedMessage> &messages, bool deleteEverywhere)
{
    QByteArray row;
    QDataStream stream(&row, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << deleteEverywhere << qint32(messages.size());
    for (const DeletedMessage &message : messages)
        stream << message;
    return row;
}

// The list reader bounds the count by the bytes left and empties the list when an entry does not
// read whole, so a damaged row sends an empty deletion rather than a wrong one.
QList<DeletedMessage> readDeletionRow(const QByteArray &row, bool *deleteEverywhere)
{
    QDataStream stream(row);
    stream.setVersion(QDataStream::Qt_5_4);
    *deleteEverywhere = false;
    stream >> *deleteEverywhere;
    QList<DeletedMessage> messages;
    stream >> messages;
    if (stream.status() != QDataStream::Ok)
        return {};
    return messages;
}

// Shared by the previews and the instant views: the server's first five refusal codes keep
// their number. The transport failures are told by the chat-state mapping.
template<typename ResultEnum> ResultEnum previewResult(quint64 result, Api::ChatMessagesApiResult transport)
{
    if (result == 0)
        return ResultEnum::Success;
    if (result > kServerCodeBase && result <= kServerCodeBase + 5)
        return ResultEnum(qint32(result - kServerCodeBase));
    if (transport == Api::ChatMessagesApiResult::ConnectionError)
        return ResultEnum::ConnectionError;
    return ResultEnum::Error;
}

Api::MiniBubbleResult miniBubbleResult(quint64 result, Api::ChatMessagesApiResult transport)
{
    using R = Api::MiniBubbleResult;
    if (result > kServerCodeBase) {
        switch (result - kServerCodeBase) {
        case 1:
            return R::ServerCode1;
        case 2:
            return R::ServerCode2;
        case 5:
            return R::ServerCode5;
        case 0x37:
            return R::ServerCode55;
        default:
            return R::Error;
        }
    }
    if (transport == Api::ChatMessagesApiResult::ConnectionError)
        return R::ConnectionError;
    return result == 0 ? R::Success : R::Error;
}

Api::ChatMessagesApiResult serviceMessagesResult(MessageServiceRequestResult result)
{
    switch (result) {
    case MessageServiceRequestResult::Success:
        return Api::ChatMessagesApiResult::Success;
    case MessageServiceRequestResult::NetworkProblem:
        return Api::ChatMessagesApiResult::ConnectionError;
    default:
        return Api::ChatMessagesApiResult::Error;
    }
}

} // namespace

void MessageSendReceiveHttpApi::requestDeleteMessages(const QList<DeletedMessage> &messages, bool deleteEverywhere)
{
    // The row goes first: a deletion the connection cannot take now goes out at the next online edge.
    const qint64 rowId = cachedRequestsStorage_
        ? cachedRequestsStorage_->addNewRequest(LocalCachedRequestsStorageInterface::DeleteMessages,
                                                deletionRow(messages, deleteEverywhere))
        : 0;
    sendDeleteMessages(quint64(rowId), messages, deleteEverywhere);
}

void MessageSendReceiveHttpApi::sheduleSendDeleteMessages()
{
    if (!cachedRequestsStorage_)
        return;
    const QList<CachedRequest> rows
        = cachedRequestsStorage_->getRequestsByTag(LocalCachedRequestsStorageInterface::DeleteMessages);
    for (const CachedRequest &row : rows) {
        bool deleteEverywhere = false;
        const QList<DeletedMessage> messages = readDeletionRow(row.request, &deleteEverywhere);
        sendDeleteMessages(quint64(row.id), messages, deleteEverywhere);
    }
}

void MessageSendReceiveHttpApi::sendDeleteMessages(quint64 opaque, const QList<DeletedMessage> &messages,
                                                   bool deleteEverywhere)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    zorbel::invokeMethod(connection, [connection, opaque, messages, deleteEverywhere] {
        connection->sendDeleteMessages(opaque, messages, deleteEverywhere);
    });
}

void MessageSendReceiveHttpApi::on_requestDeleteMessagesResult(qulonglong opaque, qulonglong result)
{
    // Anything but a success keeps the row for the next online edge.
    if (result == 0 && cachedRequestsStorage_)
        cachedRequestsStorage_->removeRequestById(qint64(opaque));
}

void MessageSendReceiveHttpApi::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &queries)
{
    auto *client = messageServiceClient_.get();
    if (!client)
        return;
    zorbel::invokeMethod(client, [client, queries] { client->requestServiceMessages(queries); });
}

void MessageSendReceiveHttpApi::onGetServiceMessagesResult(MessageServiceRequestResult result,
                                                           QList<std::shared_ptr<GetMessagesResultData>> messages,
                                                           QHash<qint64, QByteArray> readPointers)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onGetServiceMessagesResult"
        << "result: " << result << "resultData.size: " << messages.size() << "serviceMsgReadPtrs:" << readPointers;
    QList<std::shared_ptr<DownloadedMessage>> received;
    if (result == MessageServiceRequestResult::Success) {
        // Service messages arrive in clear: each is handed on as it stands, nothing is downloaded.
        for (const std::shared_ptr<GetMessagesResultData> &record : qAsConst(messages)) {
            if (auto message = record ? getDownloadedMessageFromGetMessagesResultData(record) : nullptr)
                received.append(message);
        }
    } else if (result == MessageServiceRequestResult::AuthorizationRequired && frontendConnection_) {
        auto *connection = frontendConnection_.get();
        const quint64 opaque = getUniqueOpaque();
        zorbel::invokeMethod(connection, [connection, opaque] { connection->sendSMAPIRenewToken(opaque); });
    }
    // The read pointers came with the answer whatever its result; they are kept until confirmed.
    updateServiceMessageReadPointers(readPointers);
    emit callbackGetServiceMessagesResult(serviceMessagesResult(result), received);
}

void MessageSendReceiveHttpApi::requestPreviewForUrl(quint64 opaque, const QByteArray &url, quint32 flags)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    zorbel::invokeMethod(connection,
                         [connection, opaque, url, flags] { connection->sendGetPreviewForUrl(opaque, url, flags); });
}

void MessageSendReceiveHttpApi::onCallbackRequestPreviewForUrlResult(qulonglong opaque, qulonglong result,
                                                                     QByteArray preview)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onCallbackRequestPreviewForUrlResult"
                                                   << "result:" << QByteArray::number(result, 16);
    const auto entry = previewRequests_.find(opaque);
    if (entry == previewRequests_.end() || entry->answered)
        return;
    emit callbackPreviewForUrlResult(qulonglong(entry->upload->attributes.senderMessageId),
                                     previewResult<PreviewForUrlResult>(result, chatMessagesApiResult(result)),
                                     result == 0 ? preview : QByteArray());
    entry->answered = true;
    // An empty preview is none: as an edit it would carry no preview and only mark the text edited
    // for its receivers.
    if (result == 0 && !preview.isEmpty()) {
        entry->id = QByteArray::number(opaque);
        entry->data = preview;
    }
    endPreviewRequestWhenAnswered(entry);
}

void MessageSendReceiveHttpApi::requestIV(quint64 opaque, const QByteArray &url, const QByteArray &originalUrl)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return;
    zorbel::invokeMethod(
        connection, [connection, opaque, url, originalUrl] { connection->sendWhichUrl(opaque, url, originalUrl); });
}

void MessageSendReceiveHttpApi::onCallbackRequestIVResult(qulonglong opaque, qulonglong result, int linkType,
                                                          QByteArray url)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onCallbackRequestIVResult" << QByteArray::number(result, 16);
    IVUrlInfo info;
    if (result == 0) {
        info.url = loginUpToZero(url);
        info.type = linkType;
    }
    emit callbackIVResult(opaque, previewResult<IVResult>(result, chatMessagesApiResult(result)), info);
}

quint64 MessageSendReceiveHttpApi::requestMiniBubbleInfo(const QByteArray &url)
{
    auto *connection = frontendConnection_.get();
    if (!connection)
        return 0;
    // The caller matches the answer by this opaque, which the signal carries.
    const quint64 opaque = connection->getUniqueOpaque();
    zorbel::invokeMethod(connection, [connection, opaque, url] { connection->sendGetChatInfoByChatUrl(opaque, url); });
    return opaque;
}

void MessageSendReceiveHttpApi::onCallbackGetChatInfoByChatUrlResult(qulonglong opaque, qulonglong result,
                                                                     QByteArray joinUrl, QByteArray title,
                                                                     QByteArray avatar)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onCallbackGetChatInfoByChatUrlResult" << QByteArray::number(result, 16);
    const MiniBubbleResult mapped = miniBubbleResult(result, chatMessagesApiResult(result));
    if (mapped == MiniBubbleResult::Success)
        emit callbackMiniBubbleInfoResult(opaque, mapped, loginUpToZero(joinUrl), loginUpToZero(title), avatar);
    else
        emit callbackMiniBubbleInfoResult(opaque, mapped, QString(), QString(), QByteArray());
}

} // namespace CoreApi::ApiV2
