/*
 * Links a web page's comments chat with the message the page was posted in. A link is written from
 * a message's chat and preview; read back from a chat's stored referrer, such a link yields either
 * the page to open in instant view or the local id of the chat it came from. Lookups by page
 * address queue the callback in an answer list first and ask the chats model second, so the reply
 * comes through that list and not as a return value. An address longer than the link limit is
 * answered with an error at once and never reaches the model.
 */
#include "core/controllers/chatscontroller.h"

#include "core/controllers/chats_internal_links.h"
#include "core/models/chats/chatsmodel_interface.h"

// Comments chats: the chat of a web page that was posted in a message. Such a chat keeps the
// message link written here as its referrer, naming the chat the page was posted in.

namespace CoreApi {

StringResult ChatsController::getReferrerToMessage(qlonglong messageId)
{
    qint64 chatId = 0;
    // The link names the chat by its server id, not by the local one;
    // getReferrerChatIdForCommentsChat turns it back into a local id.
    qint64 idOnServer = 0;
    if (messagesModel_->getMessageChatId(messageId, chatId) != UserMessagesModelInterface::Done
        || chatsModel_->getChatIdOnServer(chatId, idOnServer) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, QString()};
    MessagePreviewInfo preview;
    // A message without a preview is no failure: the link is then written from the chat id alone,
    // and the result is still Ok.
    const bool hasPreview
        = messagesModel_->getMessagePreviewInfo(messageId, preview) == UserMessagesModelInterface::Done;
    return {APIResult::Ok, chatlinks::writeMessageLink(idOnServer, hasPreview ? &preview : nullptr)};
}

void ChatsController::requestIVForCommentsChat(qlonglong chatId, IVForCommentsChatResultDelegate delegate)
{
    QString referrer;
    if (chatsModel_->getChatReferrer(chatId, referrer) != ChatsModelResult::Ok) {
        delegate.callOnce(IVForCommentsChatResult::InvalidId, IVUrlInfo());
        return;
    }
    const utility::optional<chatlinks::MessageLink> link = chatlinks::readMessageLink(referrer);
    // Both addresses are needed for the request below, so a link that can be read but lacks one of
    // them gets the same answer as a referrer that is no link.
    if (!link || link->url.isEmpty() || link->normalizedUrl.isEmpty()) {
        delegate.callOnce(IVForCommentsChatResult::InvalidReferrer, IVUrlInfo());
        return;
    }
    const QString url = link->url;
    const QString normalizedUrl = link->normalizedUrl;
    // Both functions hold their own copies of the strings and the delegate, since the answer may
    // come after this method has returned.
    awaitInstantView(
        [this, url, normalizedUrl] { return messagesModel_->requestUrlIV(url.toUtf8(), normalizedUrl.toUtf8()); },
        [delegate, url](IVForMessageResult result, IVUrlInfo info) {
            // Set on failure too, so the caller can tell which page a NetworkError belongs to.
            info.originalUrl = url;
            delegate.callOnce(result == IVForMessageResult::Success ? IVForCommentsChatResult::Ok
                                                                    : IVForCommentsChatResult::NetworkError,
                              info);
        });
}

Int64Result ChatsController::getReferrerChatIdForCommentsChat(qlonglong chatId)
{
    QString referrer;
    if (chatsModel_->getChatReferrer(chatId, referrer) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, 0};
    const utility::optional<chatlinks::MessageLink> link = chatlinks::readMessageLink(referrer);
    if (!link)
        return {APIResult::InvalidId, 0};
    // Zero stands for an id that cannot be read as well as for a written zero, so the one test
    // below refuses both. Negative ids go on to the lookup.
    const qint64 idOnServer = chatlinks::readSignedDecimal64(link->chid).value_or(0);
    qint64 localId = 0;
    if (idOnServer == 0 || chatsModel_->getChatId(idOnServer, localId) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, 0};
    return {APIResult::Ok, localId};
}

void ChatsController::requestChatByUrl(QString normalizedUrl, ChatByUrlResultDelegate delegate)
{
    if (normalizedUrl.size() > chatlinks::kMaxLinkLength) {
        delegate.callOnce(ChatByUrlResult::Error, 0);
        return;
    }
    // No matcher is given, unlike in requestCommentsInfo, which compares addresses. The entry is
    // added before the model is asked: an answer given during that call would otherwise find
    // nobody waiting.
    chatByUrlAnswers_.add(
        {}, [delegate](const ChatByUrlAnswer &answer) { delegate.callOnce(answer.result, answer.chatId); });
    chatsModel_->requestChatByUrl(normalizedUrl);
}

void ChatsController::requestCommentsInfo(
    const QString &normalizedUrl, std::function<void(ChatCommentsInfoByUrlResult, int, const QList<long long> &)> reply)
{
    if (normalizedUrl.size() > chatlinks::kMaxLinkLength) {
        reply(ChatCommentsInfoByUrlResult::Error, 0, {});
        return;
    }
    // The matcher keeps a copy of the address, so an answer about another page does not settle
    // this request.
    commentsAnswers_.add([normalizedUrl](const QString &answered) { return answered == normalizedUrl; },
                         [reply = std::move(reply)](const CommentsAnswer &answer) {
                             reply(answer.result, answer.count, answer.commentators);
                         });
    chatsModel_->requestChatCommentsInfoByUrl(normalizedUrl);
}

void ChatsController::requestChatByUrlCommentsCount(QString normalizedUrl,
                                                    ChatByUrlCommentsCountResultDelegate delegate)
{
    requestCommentsInfo(normalizedUrl,
                        [delegate](ChatCommentsInfoByUrlResult result, int count, const QList<long long> &) {
                            if (result != ChatCommentsInfoByUrlResult::Ok) {
                                delegate.callOnce(ChatByUrlCommentsCountResult::Error, 0);
                                return;
                            }
                            delegate.callOnce(ChatByUrlCommentsCountResult::Ok, count);
                        });
}

void ChatsController::requestChatCommentsInfoByUrl(QString normalizedUrl, ChatCommentsInfoByUrlResultDelegate delegate)
{
    requestCommentsInfo(
        normalizedUrl, [delegate](ChatCommentsInfoByUrlResult result, int count, const QList<long long> &commentators) {
            if (result != ChatCommentsInfoByUrlResult::Ok) {
                // The failure code is passed on as it came, where requestChatByUrlCommentsCount
                // folds it into Error; the count and the commentators are blanked.
                delegate.callOnce(result, 0, {});
                return;
            }
            delegate.callOnce(result, count, commentators);
        });
}

void ChatsController::requestMessageMiniBubbleInfo(qlonglong messageId, MessageMiniBubbleInfoResultDelegate delegate)
{
    messagesModel_->requestMessageMiniBubbleInfo(messageId, std::move(delegate));
}

} // namespace CoreApi
