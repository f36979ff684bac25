#include "fake_message_send_receive_api.h"

using namespace CoreApi::ApiV2;

FakeMessageSendReceiveApi::FakeMessageSendReceiveApi() : MessageSendReceiverApiInterface(false)
{ }

void FakeMessageSendReceiveApi::clear()
{
    log_.clear();
    sent_.clear();
    fullRequests_.clear();
    pages_.clear();
    deletes_.clear();
    stored_.clear();
    serviceMessageQueries.clear();
}

void FakeMessageSendReceiveApi::setInternalComponentsNames(const QString &encryptorName, const QString &decryptorName)
{
    record("setInternalComponentsNames", {encryptorName, decryptorName});
}

quint64 FakeMessageSendReceiveApi::getUniqueOpaque()
{
    return nextOpaque++;
}

void FakeMessageSendReceiveApi::requestStopUploadOperation(quint64 senderMessageId)
{
    record("requestStopUploadOperation", {senderMessageId});
}

void FakeMessageSendReceiveApi::requestStopDownloadOperation(quint64 serverMessageId, qint8 resizeNumber,
                                                             quint64 downloadId)
{
    record("requestStopDownloadOperation", {serverMessageId, int(resizeNumber), downloadId});
}

void FakeMessageSendReceiveApi::requestSendMessage(const MessageUploadAttributes &attributes,
                                                   const MessageDestinationInfo &destination, bool priority)
{
    record("requestSendMessage", {attributes.senderMessageId, priority});
    requested(attributes, destination, priority);
}

void FakeMessageSendReceiveApi::requestSendFileMessage(const MessageUploadAttributes &attributes,
                                                       const MessageDestinationInfo &destination,
                                                       const QString &filePath, bool priority)
{
    record("requestSendFileMessage", {attributes.senderMessageId, filePath, priority});
    requested(attributes, destination, priority);
}

void FakeMessageSendReceiveApi::requestSendImageMessage(const MessageUploadAttributes &attributes,
                                                        const MessageDestinationInfo &destination,
                                                        const QList<QString> &resizePaths, const QString &filePath,
                                                        qint64 resizeMask)
{
    record("requestSendImageMessage", {attributes.senderMessageId, QStringList(resizePaths), filePath, resizeMask});
    requested(attributes, destination, false);
}

void FakeMessageSendReceiveApi::requested(const MessageUploadAttributes &attributes,
                                          const MessageDestinationInfo &destination, bool priority)
{
    sent_.append({attributes, destination, priority});
    queuedUploads.insert(attributes.senderMessageId);
    if (onSendRequested)
        onSendRequested();
}

void FakeMessageSendReceiveApi::requestReceiveFullMessage(const MessageMetaInfo &metaInfo)
{
    record("requestReceiveFullMessage", {metaInfo.senderMessageId});
    fullRequests_.append(metaInfo);
}

void FakeMessageSendReceiveApi::requestPreviewForUrl(quint64 opaque, const QByteArray &url, quint32 flags)
{
    record("requestPreviewForUrl", {opaque, url, flags});
}

void FakeMessageSendReceiveApi::requestIV(quint64 opaque, const QByteArray &url, const QByteArray &originalUrl)
{
    record("requestIV", {opaque, url, originalUrl});
}

quint64 FakeMessageSendReceiveApi::requestMiniBubbleInfo(const QByteArray &url)
{
    record("requestMiniBubbleInfo", {url});
    return miniBubbleOffline ? 0 : nextOpaque++;
}

qint64 FakeMessageSendReceiveApi::getTimeDelta()
{
    return timeDelta;
}

bool FakeMessageSendReceiveApi::isReady()
{
    return true;
}

bool FakeMessageSendReceiveApi::getQueuedUploadIds(QSet<qint64> &ids)
{
    if (!uploadsRestored)
        return false;
    ids = queuedUploads;
    return true;
}

void FakeMessageSendReceiveApi::removeAllScheduledMessagesByChatId(qint64 localChatId)
{
    record("removeAllScheduledMessagesByChatId", {localChatId});
}

void FakeMessageSendReceiveApi::setECKeys(const QHash<QByteArray, QByteArray> &)
{
    record("setECKeys");
}

void FakeMessageSendReceiveApi::cancelAllChatMessagesRequests()
{
    record("cancelAllChatMessagesRequests");
}

void FakeMessageSendReceiveApi::cancelChatMessagesRequest(quint64 opaque)
{
    record("cancelChatMessagesRequest", {opaque});
}

void FakeMessageSendReceiveApi::getChatMessages(std::shared_ptr<GetChatMessagesRequestParams> &params)
{
    record("getChatMessages", {params ? params->opaque : 0});
    if (params)
        pages_.append(*params);
}

void FakeMessageSendReceiveApi::answerPage(quint64 opaque, ChatMessagesApiResult result,
                                           const QList<DownloadedMessage> &messages)
{
    QList<std::shared_ptr<DownloadedMessage>> shared;
    for (const DownloadedMessage &message : messages)
        shared.append(std::make_shared<DownloadedMessage>(message));
    emit callbackGetChatMessagesResult(opaque, result, shared);
}

void FakeMessageSendReceiveApi::getChatUnreadMessageCount(qint64 chatId)
{
    record("getChatUnreadMessageCount", {chatId});
}

void FakeMessageSendReceiveApi::updateChatLastReadPtr(quint64 chatId, qint64 serverMessageId)
{
    record("updateChatLastReadPtr", {chatId, serverMessageId});
}

void FakeMessageSendReceiveApi::getModifiedChatsInfoV2(const QDateTime &since)
{
    record("getModifiedChatsInfoV2", {since});
}

void FakeMessageSendReceiveApi::setModifiedChatsInfoTimestamp(const QDateTime &timestamp)
{
    record("setModifiedChatsInfoTimestamp", {timestamp});
}

void FakeMessageSendReceiveApi::updateModifiedChatsInfoTimestamp(const QDateTime &timestamp)
{
    record("updateModifiedChatsInfoTimestamp", {timestamp});
}

std::shared_ptr<CoreApi::FileSystemInterface> FakeMessageSendReceiveApi::getFileSystem()
{
    return nullptr;
}

void FakeMessageSendReceiveApi::requestServiceMessages(const QList<ChatServiceMessagesQueryParam> &queries)
{
    record("requestServiceMessages", {queries.size()});
    serviceMessageQueries.append(queries);
}

void FakeMessageSendReceiveApi::updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &readPointers)
{
    record("updateServiceMessageReadPointers", {readPointers.size()});
}

void FakeMessageSendReceiveApi::processMessageEditedRawData(qint64 chatId, const QByteArray &rawData)
{
    record("processMessageEditedRawData", {chatId, rawData});
}

bool FakeMessageSendReceiveApi::processPushMessage(const QByteArray &payload, PushMessageDecrypted &out)
{
    record("processPushMessage", {payload});
    const auto found = decryptedPushes.constFind(payload);
    if (found == decryptedPushes.constEnd())
        return false;
    out = found.value();
    return true;
}

void FakeMessageSendReceiveApi::requestDeleteMessages(const QList<DeletedMessage> &messages, bool deleteEverywhere)
{
    record("requestDeleteMessages", {messages.size(), deleteEverywhere});
    deletes_.append(messages);
}

void FakeMessageSendReceiveApi::messagesStored(const QList<qint64> &serverMessageIds)
{
    if (onMessagesStored)
        onMessagesStored();
    record("messagesStored", {serverMessageIds.size()});
    stored_.append(serverMessageIds);
}

#include "moc_fake_message_send_receive_api.cpp"
