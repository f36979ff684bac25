#include "core/controllers/chatscontroller.h"

#include "core/controllers/chats_internal_links.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/utils/chat_type_properties.h"
#include "core/utils/config/config.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

// Link previews and instant views. The preview image's address comes from another user's message:
// it is fetched only over http or https, and bounded in size and in time.

namespace CoreApi {

namespace {

using ImageDelegate = ChatsGeneratedInterface::MessagePreviewImageResultDelegate;

void answerDownloadError(const ImageDelegate &delegate)
{
    delegate.callOnce(PreviewImageResult::DownloadError, QByteArray());
}

} // namespace

MessagePreviewInfoResult ChatsController::getMessagePreviewInfo(qlonglong messageId)
{
    MessagePreviewInfo preview;
    if (messagesModel_->getMessagePreviewInfo(messageId, preview) != UserMessagesModelInterface::Done)
        return {APIResult::InvalidId, MessagePreviewInfo()};
    return {APIResult::Ok, preview};
}

void ChatsController::requestMessagePreviewImage(qlonglong messageId, MessagePreviewImageResultDelegate delegate)
{
    QByteArray image;
    QString imageUrl;
    switch (messagesModel_->getMessagePreviewImage(messageId, image, imageUrl)) {
    case UserMessagesModelInterface::Done:
        delegate.callOnce(PreviewImageResult::Ok, image);
        return;
    case UserMessagesModelInterface::NoPreviewImage:
        break;
    default:
        delegate.callOnce(PreviewImageResult::NoPreview, QByteArray());
        return;
    }
    if (imageUrl.isEmpty()) {
        delegate.callOnce(PreviewImageResult::NoImageUrl, QByteArray());
        return;
    }
    // Any other scheme could make the core read a local file or a resource on a peer's word.
    if (!chatlinks::isWebAddress(imageUrl) || !networkAccessManager_) {
        answerDownloadError(delegate);
        return;
    }
    const QUrl url(imageUrl, QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setSslConfiguration(Config::getSslConfiguration(url));
    QNetworkReply *reply = networkAccessManager_->get(request);
    if (!reply) {
        answerDownloadError(delegate);
        return;
    }
    // A child of the reply: it goes with the reply, also when the manager takes its replies down.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    const qint64 maxBytes = linkLimits_.previewImageMaxBytes;
    const auto answer = std::make_shared<ImageDelegate>(std::move(delegate));
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, answer, maxBytes](qint64 received, qint64 total) {
        if (received <= maxBytes && total <= maxBytes)
            return;
        answerDownloadError(*answer);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer, messageId, timer, maxBytes] {
        timer->stop();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            answerDownloadError(*answer);
            return;
        }
        const QByteArray body = reply->read(maxBytes + 1);
        if (body.size() > maxBytes || !answer->hasFunction()) {
            answerDownloadError(*answer);
            return;
        }
        messagesModel_->setMessagePreviewImage(messageId, body);
        answer->callOnce(PreviewImageResult::Ok, body);
    });
    connect(timer, &QTimer::timeout, this, [reply, answer] {
        answerDownloadError(*answer);
        reply->abort();
    });
    timer->start(linkLimits_.previewImageTimeoutMs);
}

void ChatsController::requestIVForUrl(QString url, IVForUrlResultDelegate delegate)
{
    if (url.size() > chatlinks::kMaxLinkLength) {
        delegate.callOnce(IVForUrlResult::Error, IVUrlInfo {url, QString(), 0});
        return;
    }
    awaitInstantView([this, url] { return messagesModel_->requestUrlIV(url); },
                     [delegate, url](IVForMessageResult result, IVUrlInfo info) {
                         info.originalUrl = url;
                         delegate.callOnce(
                             result == IVForMessageResult::Success ? IVForUrlResult::Ok : IVForUrlResult::Error, info);
                     });
}

void ChatsController::requestIVForMessage(qlonglong messageId, IVForMessageResultDelegate delegate)
{
    MessagePreviewInfo preview;
    if (messagesModel_->getMessagePreviewInfo(messageId, preview) != UserMessagesModelInterface::Done) {
        delegate.callOnce(IVForMessageResult::NotAsked, IVUrlInfo());
        return;
    }
    const QString link = preview.url;
    awaitInstantView([this, messageId] { return messagesModel_->requestMessageIV(messageId); },
                     [delegate, link](IVForMessageResult result, IVUrlInfo info) {
                         info.originalUrl = link;
                         delegate.callOnce(result, info);
                     });
}

Int64Result ChatsController::getChatColorId(qlonglong chatId)
{
    ChatType type = ChatType::Single;
    ChatTypeProperties properties;
    if (chatsModel_->getChatType(chatId, type, properties) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, 0};
    switch (type) {
    case ChatType::Single:
    case ChatType::Private: {
        qint64 contactId = 0;
        qint64 colorId = 0;
        if (chatsModel_->getSingleChatMemberId(chatId, contactId) != ChatsModelResult::Ok
            || contactsModel_->getContactColorId(contactId, colorId) != ContactsModelInterface::LookupResult::Found)
            return {APIResult::Ok, 0};
        return {APIResult::Ok, colorId};
    }
    case ChatType::Group:
    case ChatType::Channel: {
        qint64 idOnServer = 0;
        if (chatsModel_->getChatIdOnServer(chatId, idOnServer) != ChatsModelResult::Ok)
            return {APIResult::Ok, 0};
        return {APIResult::Ok, idOnServer};
    }
    }
    return {APIResult::Ok, 0};
}

StringResult ChatsController::getChatIVOriginalUrl(qlonglong chatId)
{
    QString referrer;
    if (chatsModel_->getChatReferrer(chatId, referrer) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, QString()};
    const utility::optional<chatlinks::MessageLink> link = chatlinks::readMessageLink(referrer);
    if (!link)
        return {APIResult::InvalidId, QString()};
    return {APIResult::Ok, link->url};
}

StringResult ChatsController::getChatIVTitle(qlonglong chatId)
{
    QString referrer;
    if (chatsModel_->getChatReferrer(chatId, referrer) == ChatsModelResult::Ok) {
        const utility::optional<chatlinks::MessageLink> link = chatlinks::readMessageLink(referrer);
        if (link && !link->title.isEmpty())
            return {APIResult::Ok, link->title};
    }
    QString name;
    if (chatsModel_->getChatName(chatId, name) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, QString()};
    return {APIResult::Ok, name};
}

} // namespace CoreApi
