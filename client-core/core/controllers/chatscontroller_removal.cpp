#include "core/controllers/chatscontroller.h"

#include "core/models/calls/call_history_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// Taking messages out of a chat, with the call history, the draft and the unread counters that
// depend on them; and finding the call a missed-call notice names.

namespace CoreApi {

namespace {

constexpr int kRemoveChatMessagesMax = 100;
const QByteArray kMissedCall = QByteArrayLiteral("com.zorbel.service.missedcall");
const QString kSingleChatCreated = QStringLiteral("com.zorbel.service.singlechat.created");
// A notice's text is a short object; anything far longer is not worth parsing: it names no call.
constexpr int kMaxNoticeTextSize = 64 * 1024;

} // namespace

void ChatsController::addCreationMarker(qint64 chatId, const QDateTime &date)
{
    UserMessagesModelInterface::SeviceMessageData marker;
    marker.chatId = chatId;
    marker.mimeType = kSingleChatCreated;
    marker.dateTime = date;
    messagesModel_->addChatServiceMessage(marker);
}

int ChatsController::getRemoveChatMessagesMax()
{
    return kRemoveChatMessagesMax;
}

QString ChatsController::missedCallIdOf(const QString &noticeText)
{
    if (noticeText.size() > kMaxNoticeTextSize)
        return QString();
    // Not JSON, too deeply nested, not an object or no string "id": an empty id, which names no
    // call.
    return QJsonDocument::fromJson(noticeText.toUtf8()).object().value(QStringLiteral("id")).toString();
}

utility::optional<CacheCallInfo> ChatsController::missedCallOf(qint64 messageId)
{
    const ByteArrayResult mimeType = getMessageMimeType(messageId);
    if (mimeType.result != APIResult::Ok || mimeType.value != kMissedCall)
        return {};
    QString text;
    if (messagesModel_->getMessageText(messageId, text) != UserMessagesModelInterface::Done)
        return {};
    const QString callId = missedCallIdOf(text);
    if (callId.isEmpty())
        return {};
    return callModel_->getCallInfoByInitiatoGeneratedId(callId);
}

void ChatsController::removeChatMessages(qlonglong chatId, QList<qint64> messagesIds,
                                         RemoveChatMessagesResultDelegate delegate)
{
    // Before the chat check: an oversized list is refused whatever it names.
    if (messagesIds.size() > kRemoveChatMessagesMax) {
        delegate(RemoveChatMessagesResult::TooManyMessages, {});
        return;
    }
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote() << objectName() << "removeChatMessages unexist chat, chatId=" << chatId;
        delegate(RemoveChatMessagesResult::ChatNotFound, {});
        return;
    }
    for (const qint64 id : qAsConst(messagesIds)) {
        if (const utility::optional<CacheCallInfo> call = missedCallOf(id))
            callModel_->deleteCallHistoryRecord(call->id);
    }
    // The model answers within markMessagesRemoved; the forwarder takes its first answer only.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        messagesModel_.get(), &UserMessagesModelInterface::markMessagesRemovedResult, messagesModel_.get(),
        [this, connection, delegate](qlonglong removedChatId, const QList<MessageRemoveResultStruct> &results) mutable {
            disconnect(*connection);
            dropDraftReplyTo(removedChatId, [&](qint64 id) {
                return std::any_of(results.begin(), results.end(), [id](const MessageRemoveResultStruct &each) {
                    return each.result == 0 && each.messageId == id;
                });
            });
            delegate(RemoveChatMessagesResult::Ok, results);
            delegate = RemoveChatMessagesResultDelegate();
        },
        Qt::DirectConnection);
    messagesModel_->markMessagesRemoved(chatId, messagesIds);
    // A model that did not answer leaves no forwarder behind to answer a later removal.
    disconnect(*connection);
}

bool ChatsController::clearChatMessages(qlonglong chatId)
{
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote() << objectName() << "clearChatMessages unexist chat, chatId=" << chatId;
        return false;
    }
    QDateTime created;
    if (chatsModel_->getChatCreationDate(chatId, created) != ChatsModelResult::Ok)
        created = QDateTime();
    messagesModel_->clearChatMessages(chatId, true);
    // Every chat keeps the line that marks its creation, whatever its kind.
    addCreationMarker(chatId, created);
    clearChatDraft(chatId);
    int unread = 0;
    if (chatInfo_ && chatsModel_->getChatUnreadMessageCount(chatId, unread) == ChatsModelResult::Ok && unread != 0)
        chatInfo_->setChatUnreadMessages(chatId, 0, -1, {});
    callModel_->deleteChatCallHistoryRecords(chatId);
    return true;
}

} // namespace CoreApi
