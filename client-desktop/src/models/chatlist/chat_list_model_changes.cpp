// The chat list model's list changes: the full load, inserts, moves and removals, and the slots of
// the signals that lead to them or refresh a row.
#include "models/chatlist/chat_list_model.h"

#include "base/gui_affinity.h"
#include "entries/message_entry.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include "core/utils/dcheck.h"

#include <algorithm>
#include <utility>

namespace {

// The roles a chat's loaded data can change: all but the id and the last message. Built once.
const QVector<int> &chatDataRoles()
{
    // A new role whose value comes with the loaded data has to be added here, or views keep
    // showing its old value after chatDataLoaded.
    static const QVector<int> roles {
        ChatListModel::ChatTypeRole,
        ChatListModel::ChatNameRole,
        ChatListModel::ChatAvatarUrlRole,
        ChatListModel::ChatUnreadMentionCountRole,
        ChatListModel::ChatUnreadMessageCountRole,
        ChatListModel::ChatMutedRole,
        ChatListModel::ChatDraftPreviewRole,
        ChatListModel::ChatActivitiesRole,
    };
    return roles;
}

} // namespace

// Relies on chats_ being in comesBefore order. With ordering times 30, 20, 10 a record of time 25
// gets index 1, and one older than all of them gets the list's size, the place after the last.
int ChatListModel::lowerBound(const ChatMetaInformation &info) const
{
    const auto position = std::lower_bound(chats_.cbegin(), chats_.cend(), info, &ChatMetaInformation::comesBefore);
    return int(position - chats_.cbegin());
}

void ChatListModel::onFullChatListLoaded(const QList<ChatMetaInformation> &chats)
{
    GUI_THREAD_ONLY();
    if (initialized_) {
        DCHECK(false) << "Must be initialized with full chat list data only once";
        qCWarning(lcChatListModel) << "onFullChatListLoaded"
                                   << "signal is ignored in initialized state";
        return;
    }
    if (!chats_.isEmpty()) {
        DCHECK(false) << "Must be empty";
        qCWarning(lcChatListModel) << "onFullChatListLoaded"
                                   << "signal is ignored due to logic error";
        return;
    }
    // An empty list is skipped because its range, 1 to 0, would be invalid for beginInsertRows. It
    // still counts as the full list, and the model becomes initialized.
    if (!chats.isEmpty()) {
        QList<ChatMetaInformation> sorted = chats;
        // Stable: rows that compare equal keep the repository's order.
        std::stable_sort(sorted.begin(), sorted.end(), &ChatMetaInformation::comesBefore);
        // Row 0 is the placeholder's, so three chats take rows 1 to 3.
        beginInsertRows(QModelIndex(), 1, sorted.size());
        chats_ = sorted;
        rowsChanged();
        endInsertRows();
    }
    // Must be set before the announced chats are inserted: insertAnnouncedChat would otherwise put
    // them back into the waiting list.
    initialized_ = true;

    // The chats announced while the list was on its way; those it already holds keep their row.
    const QList<qint64> announced = std::exchange(announcedBeforeLoad_, {});
    auto *repository = Registry::object<ChatRepository>();
    if (repository == nullptr)
        return;
    for (const qint64 chatId : announced)
        insertAnnouncedChat(repository->getChatById(chatId));
}

void ChatListModel::insertAnnouncedChat(const QSharedPointer<Chat> &chat)
{
    if (!chat)
        return;
    if (!initialized_) {
        // Only the id is kept, and once. The record is looked up again when the full list has
        // come.
        if (!announcedBeforeLoad_.contains(chat->getId()))
            announcedBeforeLoad_.append(chat->getId());
        qCDebug(lcChatListModel) << "chatId#" << chat->getId() << "is kept until the full chat list has come";
        return;
    }
    // insertChat adds a row without looking for one, so this check is what keeps a chat announced
    // twice to a single row.
    if (getChatInfoIndex(chat->getId()) >= 0)
        return;
    // The last message's time is left invalid, which places the row by its creation time until a
    // last message moves it.
    insertChat(chat->getId(), {chat->getId(), chat->getCreationDateTime(), QDateTime()});
}

bool ChatListModel::insertChat(qint64 chatId, const ChatMetaInformation &info)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcChatListModel) << "insertChat"
                                   << "chatId#" << chatId << "is ignored in uninitialized state";
        return false;
    }
    // Found before beginInsertRows, which has to name the row in advance. Position 0 becomes model
    // row 1.
    const int position = lowerBound(info);
    beginInsertRows(QModelIndex(), mapToModelRow(position), mapToModelRow(position));
    chats_.insert(position, info);
    rowsChanged();
    endInsertRows();
    return true;
}

bool ChatListModel::removeChat(qint64 chatId)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcChatListModel) << "removeChat"
                                   << "chatId#" << chatId << "is ignored in uninitialized state";
        return false;
    }
    const int listIndex = getChatInfoIndex(chatId);
    // A chat without a row is a logic error here, so callers sort out the expected cases first:
    // onChatClosedAndDeleted looks for the row, and onDeleteChatResult consults droppedByNotice_.
    if (listIndex < 0) {
        DCHECK(false) << "Chatid must be in model";
        qCWarning(lcChatListModel) << "removeChat"
                                   << "chatId#" << chatId << "is ignored due to logic error";
        return false;
    }
    beginRemoveRows(QModelIndex(), mapToModelRow(listIndex), mapToModelRow(listIndex));
    chats_.removeAt(listIndex);
    rowsChanged();
    endRemoveRows();
    return true;
}

bool ChatListModel::moveChat(qint64 chatId, const ChatMetaInformation &info)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcChatListModel) << "moveChat"
                                   << "is ignored in uninitialized state";
        return false;
    }
    const int row = rowByChatId(chatId);
    if (row < 0) {
        DCHECK(false) << "Chat must be present in model";
        return false;
    }
    const int listIndex = mapFromModelRow(row);
    const ChatMetaInformation old = chats_.at(listIndex);
    // Only the last message's time is taken from info. The id and creation time come from the
    // existing row, so a caller may leave the creation time invalid, as
    // onLastMessageDateTimeChanged does.
    const ChatMetaInformation moved {old.chatId, old.creationDateTime, info.lastMessageDateTime};
    // With the same time the place cannot change, so nothing is announced, yet the call counts as
    // done.
    if (old.lastMessageDateTime == moved.lastMessageDateTime)
        return true;
    // Searched while the old record still holds its index: the rest of the list is in order, so
    // the bound is the new place among the others.
    const int bound = lowerBound(moved);
    qCDebug(lcChatListModel) << "moveChat"
                             << "was: " << old.toString() << "|" << listIndex << "become:" << moved.toString() << "|"
                             << bound;
    chats_[listIndex] = moved;
    // Qt counts the destination in rows as they were before the move. With times 50, 40, 30,
    // changing the first to 35 gives bound 2, so row 1 is moved before row 3 and ends in row 2.
    // Changing it to 45 gives bound 1, the row just below; Qt refuses that as no move, and
    // endMoveRows must not be called.
    if (beginMoveRows(QModelIndex(), row, row, QModelIndex(), mapToModelRow(bound))) {
        // Only the one record between the old and the new place is out of order.
        const int first = std::min(listIndex, bound);
        // The bound is the list's size when the record becomes the oldest, so it is capped at the
        // last valid index. With 50, 40, 30 and the last changed to 60, indices 0 to 2 are sorted
        // into 60, 50, 40.
        const int last = std::min(std::max(listIndex, bound), chats_.size() - 1);
        std::stable_sort(chats_.begin() + first, chats_.begin() + last + 1, &ChatMetaInformation::comesBefore);
        rowsChanged();
        endMoveRows();
    } else {
        // The destination was the row itself or the one below it: the row keeps its place.
        emit dataChanged(index(row, 0), index(row, 0), {});
    }
    return true;
}

void ChatListModel::refreshRow(const char *slot, qlonglong chatId, const QVector<int> &roles)
{
    GUI_THREAD_ONLY();
    // An update refused here leaves no stale value behind, since rows read the repository's record
    // whenever a view asks.
    if (!initialized_) {
        qCWarning(lcChatListModel) << slot << "chatId#" << chatId << "signal is ignored in uninitialized state";
        return;
    }
    const int row = rowByChatId(chatId);
    // The repository also reports on chats that have no row here, so this is no error and is not
    // logged.
    if (row < 0)
        return;
    emit dataChanged(index(row, 0), index(row, 0), roles);
}

void ChatListModel::onLastMessageInfoChanged(qlonglong chatId)
{
    // Refreshes only the displayed message. The row's place is changed separately, through
    // onLastMessageChanged.
    refreshRow("onLastMessageInfoChanged", chatId, {ChatLastMessageRole});
}

void ChatListModel::onChatDataLoaded(qlonglong chatId)
{
    refreshRow("onChatDataLoaded", chatId, chatDataRoles());
}

void ChatListModel::onChatNameChanged(qlonglong chatId)
{
    refreshRow("onChatNameChanged", chatId, {ChatNameRole});
}

void ChatListModel::onChatAvatarUrlChanged(qlonglong chatId)
{
    refreshRow("onChatAvatarUrlChanged", chatId, {ChatAvatarUrlRole});
}

void ChatListModel::onChatMutedChanged(qlonglong chatId)
{
    refreshRow("onChatMutedChanged", chatId, {ChatMutedRole});
}

void ChatListModel::onChatUnreadMessageCountChanged(qlonglong chatId)
{
    // The one signal stands for both counters, so mentions are refreshed along with messages.
    refreshRow("onChatUnreadMessageCountChanged", chatId, {ChatUnreadMentionCountRole, ChatUnreadMessageCountRole});
}

void ChatListModel::onChatDraftChanged(qlonglong chatId)
{
    refreshRow("onChatDraftChanged", chatId, {ChatDraftPreviewRole});
}

void ChatListModel::onNewChatResult(QSharedPointer<Chat> chat, CoreApi::NewChatResult result)
{
    GUI_THREAD_ONLY();
    if (result != CoreApi::NewChatResult(0) || !chat)
        return;
    // A chat can be announced more than once (created here and reported by the server): one row.
    insertAnnouncedChat(chat);
}

void ChatListModel::onDeleteChatResult(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result)
{
    GUI_THREAD_ONLY();
    if (result != CoreApi::DeleteChatResult(0) || !chat)
        return;
    // Uses up the mark left by onChatClosedAndDeleted. If the notice took the row of chat 7, the
    // first success reported for 7 ends here, and removeChat is not called for a row that is
    // already gone.
    if (droppedByNotice_.remove(chat->getId()))
        return;
    removeChat(chat->getId());
}

void ChatListModel::onChatClosedAndDeleted(QSharedPointer<Chat> chat)
{
    GUI_THREAD_ONLY();
    // A later success of the same deletion (the workspace's removeDeletedChat) finds no row.
    if (chat && chat->getId() != 0 && rowByChatId(chat->getId()) >= 0 && removeChat(chat->getId()))
        droppedByNotice_.insert(chat->getId());
}

void ChatListModel::onLastMessageDateTimeChanged(qlonglong chatId, const QDateTime &dateTime)
{
    GUI_THREAD_ONLY();
    // A message in a chat without a row is ordinary, while moveChat would treat it as a logic
    // error. Before the full list has come no chat is found, so the call ends here without a
    // warning.
    if (getChatInfoIndex(chatId) < 0)
        return;
    moveChat(chatId, {chatId, QDateTime(), dateTime});
}

void ChatListModel::onLastMessageChanged(qlonglong chatId, QSharedPointer<MessageEntry> message)
{
    onLastMessageDateTimeChanged(chatId, message ? message->dateTime() : QDateTime());
}

void ChatListModel::onSingleChatOpenResult(qint64 chatId)
{
    GUI_THREAD_ONLY();
    // Opening a chat that is already listed leaves its row where it is.
    if (getChatInfoIndex(chatId) >= 0)
        return;
    auto *repository = Registry::object<ChatRepository>();
    if (repository == nullptr)
        return;
    // If the full list is still on its way, the chat is queued there like any other announced one.
    // A null record is ignored.
    insertAnnouncedChat(repository->getChatById(chatId));
}
