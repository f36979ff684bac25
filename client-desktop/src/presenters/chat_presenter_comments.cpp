// The chat presenter's comment chats and link previews: a post's comments chat is joined and
// opened, a followed link preview is resolved and opened, and two notices about the bound chat are
// kept (a comment chat's source links, the chat's typing feedback).
#include "presenters/chat_presenter.h"

#include "base/gui_affinity.h"
#include "entries/text_with_preview_message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_message_repository.h"
#include "links/app_link_service.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "utils/app_utils.h"

#include <QDebug>

namespace {

// Only a web page goes to the desktop's browser: any other scheme could start a program of the
// computer with a link a sender chose.
bool isWebPage(const QUrl &url)
{
    // Compared in lower case, so "HTTPS" passes as well. "mailto:" and "file:" links are refused,
    // and so is "example.org/page", whose scheme is empty.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

// The two sources are tested apart, so a missing repository does not keep the typing feedback from
// being connected, nor a missing service the source links.
void ChatPresenter::makeCommentConnections(ChatRepository *chats)
{
    if (chats != nullptr)
        connect(chats, &ChatRepository::chatIVInfoLoaded, this, &ChatPresenter::onChatIVInfoLoaded);
    if (IChatService *service = ClientRoot::chatService())
        connect(service, &IChatService::inputFeedbackReceived, this, &ChatPresenter::onInputFeedbackReceived);
}

// The answer arrives as chatIVInfoLoaded and is stored by onChatIVInfoLoaded. For a chat without
// comments nothing is asked, and the stored links stay as they are.
void ChatPresenter::requestCommentChatInfo()
{
    if (!chat_ || !chat_->isCommentChat())
        return;
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestChatIVInfo(chat_->getId());
}

void ChatPresenter::openCommentsChat(Int64 messageId)
{
    GUI_THREAD_ONLY();
    qCDebug(lcChatPresenter) << Q_FUNC_INFO << messageId.value();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCWarning(lcChatPresenter) << objectName() << "openCommentsChat"
                                   << "ChatService is not available";
        return;
    }
    // Returns at once: the post is named by the bound chat and its message id, and the id of the
    // joined chat comes later to onJoinCommentsChatResult.
    service->requestJoinChatByMessageId(chatId().value(), messageId.value(),
                                        Delegate<long long>(this, &ChatPresenter::onJoinCommentsChatResult));
}

void ChatPresenter::openCommentsChatByUrl(const QString &link)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCWarning(lcChatPresenter) << objectName() << "openCommentsChatByUrl"
                                   << "ChatService is not available";
        return;
    }
    // Answers to the same handler as openCommentsChat, so both ways in open the chat alike. The
    // bound chat plays no part here, as the link names the target.
    service->requestJoinChatByUrl(link, QString(), Delegate<long long>(this, &ChatPresenter::onJoinCommentsChatResult));
}

void ChatPresenter::onJoinCommentsChatResult(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    // 0 means that no chat was joined. Passing it on would ask the application to open a chat that
    // does not exist.
    if (chatId == 0)
        return;
    if (AppLinkService *links = ClientRoot::appLinkService())
        emit links->openChat(Int64(chatId));
}

void ChatPresenter::openTextPreview(Int64 messageId)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCWarning(lcChatPresenter) << objectName() << "openTextPreview"
                                   << "ChatService is not available";
        return;
    }
    // A preview whose link is no web page is shown, not followed.
    if (auto *messages = Registry::object<IMessageRepository>()) {
        const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId.value());
        // The cast gives null both for a message that was not found and for an entry of another
        // type, and both go on to the service. Only a preview that is at hand and says it cannot
        // be followed stops here.
        const auto *preview = dynamic_cast<const TextWithPreviewMessageEntry *>(entry.data());
        if (preview != nullptr && !preview->canFollowLink())
            return;
    }
    service->resolveTextPreviewUrl(chatId().value(), messageId.value(),
                                   Delegate<long long, const ResolvedUrlInfo &>(this, &ChatPresenter::onUrlResolved));
}

void ChatPresenter::onUrlResolved(qlonglong messageId, const ResolvedUrlInfo &info)
{
    GUI_THREAD_ONLY();
    AppLinkService *links = ClientRoot::appLinkService();
    if (links == nullptr)
        return;
    // BothUrls opens inside the application, UrlOnly goes to the desktop's browser, and Unresolved
    // does nothing.
    switch (info.kind) {
    case ResolvedUrlInfo::Kind::BothUrls: {
        // The message id is added to the page's query, so the opened page carries the message it
        // came from. The original address goes along unchanged.
        const QUrl page = AppUtils::addUrlQueryItem(QUrl(info.url), AppLinkService::messageIdQueryName(),
                                                    QString::number(messageId));
        emit links->openInstantView(page.toString(), info.originalUrl);
        break;
    }
    case ResolvedUrlInfo::Kind::UrlOnly: {
        const QUrl url(info.url);
        // The check stands right before the hand-over, on the very QUrl that is opened. A refusal
        // logs the scheme only, so the rest of the link stays out of the log.
        if (isWebPage(url))
            links->openExternalUrl(url);
        else
            qCWarning(lcChatPresenter) << objectName() << "onUrlResolved"
                                       << "refused to open a" << url.scheme() << "link";
        break;
    }
    case ResolvedUrlInfo::Kind::Unresolved:
        // Nothing was resolved: there is nothing to open.
        break;
    }
}

void ChatPresenter::onChatIVInfoLoaded(qlonglong chatId, ResolvedUrlInfo urlInfo)
{
    GUI_THREAD_ONLY();
    // The signal is not limited to one chat; without this test another chat's links would replace
    // those of the bound one.
    if (!validateChatId(chatId))
        return;
    // Both links are stored before the signal, so whoever reads them on ivInfoChanged gets a pair
    // that belongs together.
    ivInternalUrl_ = urlInfo.url;
    ivOriginalUrl_ = urlInfo.originalUrl;
    emit ivInfoChanged();
}

void ChatPresenter::onInputFeedbackReceived(qlonglong chatId, InputFeedback feedback)
{
    GUI_THREAD_ONLY();
    if (!validateChatId(chatId))
        return;
    // The newest feedback replaces the previous one whole; nothing is merged, and the signal goes
    // out even if it is equal.
    inputFeedback_ = feedback;
    emit inputFeedbackChanged();
}
