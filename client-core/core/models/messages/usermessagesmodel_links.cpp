#include "core/models/messages/usermessagesmodel.h"

// What the service tells about links: the preview it made for a sent message, the instant view of
// a link, and the invitation card behind a chat link. Answers this model did not ask for belong to
// other components and are left alone.

quint64 UserMessagesModel::requestUrlIV(const QString &url)
{
    return requestUrlIV(url.toUtf8(), QByteArray());
}

quint64 UserMessagesModel::requestUrlIV(const QByteArray &url, const QByteArray &originalUrl)
{
    const quint64 opaque = messageSendReceiverApi_->getUniqueOpaque();
    pendingIvRequests_.insert(opaque);
    messageSendReceiverApi_->requestIV(opaque, url, originalUrl);
    return opaque;
}

quint64 UserMessagesModel::requestMessageIV(qint64 messageId)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message || !message->preview) {
        emit callbackIVResult(messageId, CoreApi::IVForMessageResult::NotAsked, CoreApi::IVUrlInfo());
        return 0;
    }
    return requestUrlIV(message->preview->url.toUtf8(), message->preview->normalizedUrl.toUtf8());
}

void UserMessagesModel::onIVResult(qulonglong opaque, Api::IVResult result, const CoreApi::IVUrlInfo &info)
{
    if (!pendingIvRequests_.remove(opaque))
        return;
    if (result != Api::IVResult::Success)
        emit callbackIVResult(qlonglong(opaque), CoreApi::IVForMessageResult::Failed, CoreApi::IVUrlInfo());
    else
        emit callbackIVResult(qlonglong(opaque), CoreApi::IVForMessageResult::Success, info);
}

void UserMessagesModel::requestMessageMiniBubbleInfo(qint64 messageId, MiniBubbleDelegate delegate)
{
    const MessagePtr message = getMessageById(messageId);
    // 0: the service has no server connection to ask.
    const quint64 opaque = message && !message->text.isEmpty()
        ? messageSendReceiverApi_->requestMiniBubbleInfo(message->text.toUtf8())
        : 0;
    if (opaque != 0) {
        miniBubbleRequests_.insert(opaque, delegate);
        return;
    }
    delegate(CoreApi::MessageMiniBubbleInfoResult::NotAsked, QString(), QString(), QByteArray());
}

void UserMessagesModel::onMiniBubbleInfoResult(qulonglong opaque, Api::MiniBubbleResult result, const QString &joinUrl,
                                               const QString &title, const QByteArray &avatar)
{
    const auto found = miniBubbleRequests_.find(opaque);
    if (found == miniBubbleRequests_.end())
        return;
    const MiniBubbleDelegate delegate = found.value();
    miniBubbleRequests_.erase(found);
    if (result != Api::MiniBubbleResult::Success)
        delegate(CoreApi::MessageMiniBubbleInfoResult::Failed, QString(), QString(), QByteArray());
    else
        delegate(CoreApi::MessageMiniBubbleInfoResult::Success, joinUrl, title, avatar);
}

// The service made the preview for one of our own messages and names it by its local id.
void UserMessagesModel::onPreviewForUrlResult(qulonglong opaque, Api::PreviewForUrlResult result,
                                              const QByteArray &previewData)
{
    if (result != Api::PreviewForUrlResult::Success)
        return;
    const MessagePtr message = getMessageById(qint64(opaque));
    if (message && processPreview(message, previewData))
        emit callbackMessageChanged(message->chatId, message->id);
}
