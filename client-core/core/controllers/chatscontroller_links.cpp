#include "core/controllers/chatscontroller.h"

#include "core/controllers/chats_internal_links.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"

// Links: processing them for the application, a chat's join link, and the chats obtained by join
// link, by page URL and by the id of a chat that was only looked at. Each request waits for the
// chats model's answer among the requests of its kind, and takes only an answer that names it.

namespace CoreApi {

void ChatsController::setLinkLimits(const LinkLimits &limits)
{
    const LinkLimits defaults;
    linkLimits_.joinWaitMs = limits.joinWaitMs > 0 ? limits.joinWaitMs : defaults.joinWaitMs;
    linkLimits_.previewImageTimeoutMs
        = limits.previewImageTimeoutMs > 0 ? limits.previewImageTimeoutMs : defaults.previewImageTimeoutMs;
    linkLimits_.previewImageMaxBytes
        = limits.previewImageMaxBytes > 0 ? limits.previewImageMaxBytes : defaults.previewImageMaxBytes;
    if (joinWait_)
        joinWait_->setWaitMs(linkLimits_.joinWaitMs);
}

void ChatsController::connectLinkAnswers()
{
    ChatsModelInterface *chats = chatsModel_.get();
    UserMessagesModelInterface *messages = messagesModel_.get();
    using Chats = ChatsModelInterface;
    if (!joinWait_)
        joinWait_ = new ChatsJoinWait(this);
    joinWait_->setWaitMs(linkLimits_.joinWaitMs);

    // Chat id 0 names no chat: the model's failures before it knew one.
    connections_ << connect(chats, &Chats::callbackJoinToChatResult, this, [this](qint64 chatId, GetChatResult result) {
        joinAnswers_.deliver(chatId, chatId == 0, {result, chatId});
    });
    connections_ << connect(chats, &Chats::callbackCreateOrJoinNewGroupChatResult, this,
                            [this](qint64 chatId, GetChatResult result) {
                                parentUrlAnswers_.deliver(chatId, chatId == 0, {result, chatId});
                            });
    connections_ << connect(chats, &Chats::callbackJoinTemporaryChatResult, this,
                            [this](qint64 chatId, GetChatResult result) {
                                temporaryJoinAnswers_.deliver(chatId, chatId == 0, {result, chatId});
                            });
    connections_ << connect(chats, &Chats::callbackJoinUrlResult, this,
                            [this](qint64 chatId, ChatJoinUrlResult result, const QString &url) {
                                joinUrlAnswers_.deliver(chatId, chatId == 0, {result, url});
                            });
    connections_ << connect(chats, &Chats::callbackChatByUrlResult, this,
                            [this](qint64 chatId, ChatByUrlResult result) {
                                chatByUrlAnswers_.deliver(chatId, chatId == 0, {result, chatId});
                            });
    connections_ << connect(chats, &Chats::callbackChatCommentsInfoByUrl, this,
                            [this](const QString &normalizedUrl, ChatCommentsInfoByUrlResult result, int count,
                                   const QList<QPair<QByteArray, QByteArray>> &lastCommentsVCards) {
                                CommentsAnswer answer {result, count, {}};
                                for (const auto &commentator : lastCommentsVCards) {
                                    qint64 contactId = 0;
                                    const auto added = contactsModel_->addCommentatorContact(
                                        commentator.first, commentator.second, contactId);
                                    if (added == ContactsModelInterface::AddResult::Added
                                        || added == ContactsModelInterface::AddResult::Exists)
                                        answer.commentators.append(contactId);
                                }
                                commentsAnswers_.deliverToAllNamed(normalizedUrl, answer);
                            });
    // Answers carry the opaque of their request; the model's own refusal during a call is handled
    // by the call's caller.
    connections_ << connect(messages, &UserMessagesModelInterface::callbackIVResult, this,
                            [this](qlonglong opaque, IVForMessageResult result, const IVUrlInfo &info) {
                                if (askingForInstantView_)
                                    return;
                                ivAnswers_.deliver(quint64(opaque), false, {result, info});
                            });
}

void ChatsController::clearLinkAnswers()
{
    if (joinWait_)
        joinWait_->clear();
    joinAnswers_.clear();
    parentUrlAnswers_.clear();
    temporaryJoinAnswers_.clear();
    joinUrlAnswers_.clear();
    chatByUrlAnswers_.clear();
    commentsAnswers_.clear();
    ivAnswers_.clear();
}

void ChatsController::runWaitingJoin()
{
    if (joinWait_)
        joinWait_->onOnline();
}

void ChatsController::awaitInstantView(const std::function<quint64()> &ask,
                                       std::function<void(IVForMessageResult, const IVUrlInfo &)> reply)
{
    askingForInstantView_ = true;
    const quint64 opaque = ask();
    askingForInstantView_ = false;
    if (opaque == 0) {
        reply(IVForMessageResult::NotAsked, IVUrlInfo());
        return;
    }
    ivAnswers_.add([opaque](const quint64 &answered) { return answered == opaque; },
                   [reply = std::move(reply)](const IVAnswer &answer) { reply(answer.result, answer.info); });
}

void ChatsController::requestProcessUrl(QString url, ProcessUrlResultDelegate delegate)
{
    delegate.callOnce(ProcessUrlResult::Ok, ProcessUrlInfo {url, url, 0, 0});
}

void ChatsController::requestProcessUrlForMessage(qlonglong messageId, ProcessUrlForMessageResultDelegate delegate)
{
    MessagePreviewInfo preview;
    if (messagesModel_->getMessagePreviewInfo(messageId, preview) != UserMessagesModelInterface::Done) {
        delegate.callOnce(ProcessUrlForMessageResult::NoPreview, ProcessUrlInfo());
        return;
    }
    const QString link = preview.url;
    awaitInstantView(
        [this, link] { return messagesModel_->requestUrlIV(link); },
        [delegate, link](IVForMessageResult result, const IVUrlInfo &info) {
            if (result != IVForMessageResult::Success) {
                delegate.callOnce(ProcessUrlForMessageResult::RequestError, ProcessUrlInfo {link, {}, 0, 0});
                return;
            }
            const int internalType = info.type == 2 ? int(chatlinks::classify(info.url)) : 0;
            delegate.callOnce(ProcessUrlForMessageResult::Ok, ProcessUrlInfo {link, info.url, info.type, internalType});
        });
}

void ChatsController::requestChatJoinUrl(qlonglong chatId, ChatJoinUrlResultDelegate delegate)
{
    joinUrlAnswers_.add([chatId](const qint64 &answered) { return answered == chatId; },
                        [delegate](const JoinUrlAnswer &answer) { delegate.callOnce(answer.result, answer.url); });
    chatsModel_->requestChatJoinUrl(chatId);
}

void ChatsController::requestGetChatByJoinUrl(QString internalUrl, QString referrerUrl, bool join,
                                              GetChatByJoinUrlResultDelegate delegate)
{
    const utility::optional<chatlinks::JoinLink> link = chatlinks::readJoinLink(internalUrl);
    if (!link || !joinWait_) {
        delegate.callOnce(GetChatResult::InvalidUrl, 0);
        return;
    }
    auto send = [this, link = *link, referrerUrl, join, delegate] {
        const qint64 serverChatId = link.serverChatId;
        joinAnswers_.add(
            [this, serverChatId](const qint64 &answered) {
                qint64 answeredOnServer = 0;
                return chatsModel_->getChatIdOnServer(answered, answeredOnServer) == ChatsModelResult::Ok
                    && answeredOnServer == serverChatId;
            },
            [delegate](const ChatAnswer &answer) { delegate.callOnce(answer.result, answer.chatId); });
        // The model's flag asks for a chat that is only looked at.
        chatsModel_->requestJoinToChat(serverChatId, link.key, referrerUrl, !join);
    };
    auto timedOut = [delegate] { delegate.callOnce(GetChatResult::Timeout, 0); };
    const std::shared_ptr<CoreStateGeneratedInterface> state = stateDispatcher_->getCurrentState();
    joinWait_->request(state && state->isOnlineState(), std::move(send), std::move(timedOut));
}

void ChatsController::requestGetChatByParentUrl(QString normalizedUrl, QString referrerUrl, bool join,
                                                GetChatByParentUrlResultDelegate delegate)
{
    if (normalizedUrl.size() > chatlinks::kMaxLinkLength) {
        delegate.callOnce(GetChatResult::InvalidUrl, 0);
        return;
    }
    // Page chats are kept under the plain-HTTP form of the address.
    if (normalizedUrl.startsWith(QLatin1String("https")))
        normalizedUrl.replace(0, 5, QStringLiteral("http"));
    parentUrlAnswers_.add({},
                          [delegate](const ChatAnswer &answer) { delegate.callOnce(answer.result, answer.chatId); });
    chatsModel_->requestGetOrCreateChatByUrl(normalizedUrl, referrerUrl, !join);
}

void ChatsController::requestJoinChatByChatId(qlonglong chatId, JoinChatByChatIdResultDelegate delegate)
{
    temporaryJoinAnswers_.add(
        [chatId](const qint64 &answered) { return answered == chatId; },
        [delegate](const ChatAnswer &answer) { delegate.callOnce(answer.result, answer.chatId); });
    chatsModel_->requestJoinTemporaryChat(chatId);
}

} // namespace CoreApi
