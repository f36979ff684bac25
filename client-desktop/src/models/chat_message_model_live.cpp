/*
 * Applies the message repository's signals to the rows on show: new messages are appended, changed
 * ones announced through dataChanged, removed ones taken out together with any date row or unread
 * sign left without messages. Rows are the entries of events_, where id 0 marks a row that is no
 * message. Additions that arrive before the initial fetch has completed wait in
 * pendingMessageIds_. Comments data is stored by URL, and an answer refreshes the rows of the
 * messages recorded under that URL.
 */
#include "models/chat_message_model.h"

#include "registry/registry.h"

#include <QVector>

#include <algorithm>

// The timeline's live side: messages that arrive, change and go while the chat is shown.

void ChatMessageModel::makeConnections()
{
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr)
        return;
    connect(messages, &IMessageRepository::messageChanged, this, &ChatMessageModel::onMessageChanged);
    connect(messages, &IMessageRepository::messageAdded, this, &ChatMessageModel::onMessageAdded);
    connect(messages, &IMessageRepository::messagesRemoved, this, &ChatMessageModel::onMessagesRemoved);
}

void ChatMessageModel::onMessageAdded(qlonglong chatId, qlonglong messageId)
{
    const bool accept = validateChatId(chatId);
    qCDebug(lcMessagesModelTrace).nospace()
        << "onMessageAdded"
        << " (chatId: " << chatId << ", messageId: " << messageId << ", accept: " << (accept ? "true" : "false") << ")";
    if (!accept)
        return;
    // Until the initial fetch has completed the id is only queued, so nothing is appended to a
    // timeline that is not filled yet.
    if (initialFetchCompleted_)
        appendMessages({messageId});
    else
        pendingMessageIds_.append(messageId);
}

void ChatMessageModel::onMessageChanged(qlonglong messageId)
{
    const int changed = getMessageIdRow(messageId);
    // The empty role list tells views that any role may have changed. The replies below are
    // refreshed even without a row here, since a shown message can quote one that is not shown.
    if (changed >= 0)
        emit dataChanged(index(changed, 0), index(changed, 0), {});
    if (repository("onMessageChanged") != nullptr)
        refreshRepliesTo({messageId}, {ReplyText, ReplySenderName, ReplyType});
}

void ChatMessageModel::onMessagesRemoved(qlonglong chatId, QList<qint64> messageIds)
{
    const bool accept = validateChatId(chatId);
    qCDebug(lcMessagesModelTrace).nospace() << "onMessagesRemoved"
                                            << " (chatId: " << chatId << ", messageIds: " << messageIds
                                            << ", accept: " << (accept ? "true" : "false") << ")";
    if (accept)
        deleteMessages(messageIds);
}

void ChatMessageModel::deleteMessages(const QList<qint64> &ids)
{
    for (const qint64 id : ids) {
        heldIds_.removeAll(id);
        // Recorded before refreshRepliesTo runs, so the refresh already finds the id among the
        // gone ones. This happens even when the timeline has no rows.
        goneReplies_.insert(id);
    }
    refreshRepliesTo(ids, kAllReplyRoles);
    if (events_.isEmpty())
        return;
    QVector<int> marked;
    // The nearest earlier row not marked so far, or -1 while there is none.
    int kept = -1;
    // Take the rows date, message 5, date, message 6 and remove 5: row 1 is marked first, then row
    // 2 finds the date in row 0 as its predecessor and marks that too, so marked holds 1, 0.
    for (int row = 0; row < events_.size(); ++row) {
        const ChatEvent &event = events_.at(row);
        // Date rows and the unread sign have id 0 and must not be matched by an id in the list.
        if (event.id != 0 && ids.contains(event.id)) {
            marked.append(row);
            continue;
        }
        // A date row followed by another one has no message of its day left.
        if (kept >= 0 && events_.at(kept).type == MessageEntry::Date && event.type == MessageEntry::Date)
            marked.append(kept);
        kept = row;
    }
    if (marked.isEmpty())
        return;
    // Highest row first, so that a removal does not shift the rows still to go. The scan does not
    // leave them in order, because a date row is marked after the messages below it.
    std::sort(marked.begin(), marked.end(), std::greater<int>());
    for (const int row : marked)
        removeRow(row);
    // The scan finds a date row only by the date row after it, so the last day needs a check of
    // its own.
    if (!events_.isEmpty() && events_.last().type == MessageEntry::Date)
        removeRow(events_.size() - 1);
    // With no message left (a cleared history) a date row or the unread sign stands for nothing;
    // while messages remain, the sign stays where it was put.
    const bool messageLeft
        = std::any_of(events_.cbegin(), events_.cend(), [](const ChatEvent &event) { return event.id != 0; });
    if (!messageLeft)
        removeAllRows();
    emit countChanged();
}

// Puts the unread sign above the first unread message, moving an existing sign instead of adding a
// second. The count runs back from the end of the loaded rows, so it is not used while
// canFetchNext_ is set.
void ChatMessageModel::placeUnreadSign(int unread)
{
    if (unread <= 0 || canFetchNext_ || events_.isEmpty())
        return;
    QList<qint64> ids;
    int sign = -1;
    for (int row = 0; row < events_.size(); ++row) {
        if (events_.at(row).id != 0)
            ids.append(events_.at(row).id);
        else if (events_.at(row).type == MessageEntry::UnreadSign)
            sign = row;
    }
    const qint64 first = unreadCountedFromTheEnd(ids, unread);
    int target = first != 0 ? getMessageIdRow(first) : -1;
    // The count reaches the oldest row: the first unread may lie above it.
    if (target < 0 || (first == ids.first() && canFetchPrevious()) || sign == target - 1)
        return;
    if (sign >= 0) {
        // Taking out a sign above the target moves the target up by one: with the sign in row 2
        // and the target in row 5, the new sign goes in at row 4. A sign below the target shifts
        // nothing.
        removeRow(sign);
        if (sign < target)
            --target;
    }
    beginInsertRows(QModelIndex(), target, target);
    events_.insert(target, {0, getMessageDateTime(first).date(), MessageEntry::UnreadSign});
    endInsertRows();
    emit countChanged();
}

// Leaves countChanged to the caller, so a batch of removals announces the count once. The row must
// exist.
void ChatMessageModel::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    events_.removeAt(row);
    endRemoveRows();
}

void ChatMessageModel::removeAllRows()
{
    // With no rows the range would run from 0 to -1, which beginRemoveRows does not accept.
    if (events_.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, events_.size() - 1);
    events_.clear();
    endRemoveRows();
}

void ChatMessageModel::clear()
{
    // Comes before the empty check, so held rows are dropped even when none is shown.
    dropHeldRows();
    if (events_.isEmpty())
        return;
    removeAllRows();
    emit countChanged();
}

void ChatMessageModel::updateMessage(Int64 messageId)
{
    qCDebug(lcMessagesModel) << Q_FUNC_INFO << this << messageId.value();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcMessagesModel) << "updateMessage"
                                    << "Message repository is not available!";
        return;
    }
    messages->requestUpdateMessage(messageId.value());
}

void ChatMessageModel::updateMessageCommentsInfo(Int64 messageId)
{
    qCDebug(lcMessagesModel) << Q_FUNC_INFO << this << messageId.value();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcMessagesModel) << "updateMessageCommentsInfo"
                                    << "Message repository is not available!";
        return;
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId.value());
    if (!entry)
        return;
    const QString url = entry->commentsReferenceUrl();
    // Asked once per message: a row loaded again, or after a jump, reads the stored answer.
    if (url.isEmpty() || messageIdsByCommentsUrl_.contains(url, messageId.value()))
        return;
    // Recorded before the request, so an answer delivered at once already finds the message.
    // Several messages can share a URL, and each of them makes its own request.
    messageIdsByCommentsUrl_.insert(url, messageId.value());
    messages->requestCommentsInfo(
        url,
        IMessageRepository::CommentsInfoDelegate(this, [this](const QString &referenceUrl, const CommentsInfo &info) {
            onCommentsInfoReceived(referenceUrl, info);
        }));
}

void ChatMessageModel::onCommentsInfoReceived(const QString &referenceUrl, const CommentsInfo &commentsInfo)
{
    qCDebug(lcMessagesModel) << Q_FUNC_INFO << this << referenceUrl << commentsInfo.commentsCount;
    // Stored before dataChanged goes out, because views read the roles again as soon as they hear
    // of it.
    commentsInfo_.insert(referenceUrl, commentsInfo);
    const QList<qint64> ids = messageIdsByCommentsUrl_.values(referenceUrl);
    for (const qint64 id : ids) {
        const int row = getMessageIdRow(id);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, 0), {CommentsLoaded, CommentsCount, CommentatorsIds});
    }
}
