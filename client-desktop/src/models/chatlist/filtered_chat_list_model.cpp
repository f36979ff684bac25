/*
 * Chooses the visible chats in two stages that meet in filterAcceptsRow: setFilterString fills
 * matchedByName_ from the name index at once, and the provider's loaded signal later fills
 * visibleChats_, which is preferred while it has entries. The index is fed by the source's signals
 * for changed, inserted and reset rows, wired up in setSourceModel. Changed rows are not filtered
 * again by themselves, so a new match for a row already mapped shows only after an invalidation.
 */
#include "models/chatlist/filtered_chat_list_model.h"

#include "base/gui_affinity.h"
#include "models/chatlist/chat_list_model.h"
#include "models/providers/filtered_chat_list_provider.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include "core/utils/dcheck.h"

FilteredChatListModel::FilteredChatListModel(QObject *parent)
    : QSortFilterProxyModel(parent), provider_(new FilteredChatListProvider(this))
{
    setObjectName(QStringLiteral("FilteredChatListModel"));
    setDynamicSortFilter(false);
    connect(provider_, &FilteredChatListProvider::loaded, this, &FilteredChatListModel::setVisibleChats);
}

FilteredChatListModel::~FilteredChatListModel() = default;

QString FilteredChatListModel::filterString() const
{
    return provider_->filterString();
}

void FilteredChatListModel::setFilterString(const QString &filter)
{
    GUI_THREAD_ONLY();
    // The order matters: the provider must hold the new text before rows are filtered again, and
    // the name match must be ready before setVisibleChats drops the last answer and invalidates
    // the mapping.
    provider_->setFilterString(filter);
    matchedByName_ = names_.matching(filter);
    setVisibleChats({});
    emit filterStringChanged(filter);
}

void FilteredChatListModel::setVisibleChats(const QList<qint64> &chatIds)
{
    GUI_THREAD_ONLY();
    if (chatListModel_ == nullptr)
        return;
    visibleChats_ = QSet<qint64>(chatIds.cbegin(), chatIds.cend());
    // One layout change, the rows mapped again at the next read: filtering the mapping in place
    // takes the dropped rows out range by range, which over a long list cost more than the match.
    invalidate();
}

void FilteredChatListModel::setSourceModel(QAbstractItemModel *model)
{
    GUI_THREAD_ONLY();
    if (model == nullptr) {
        if (chatListModel_ != nullptr)
            disconnect(chatListModel_, nullptr, this, nullptr);
        chatListModel_ = nullptr;
        names_.clear();
        QSortFilterProxyModel::setSourceModel(nullptr);
        return;
    }
    auto *chatList = qobject_cast<ChatListModel *>(model);
    if (chatList == nullptr) {
        DCHECK(false) << "Source model must be ChatListModel";
        return;
    }
    // Setting the same source again would otherwise run the handlers below twice for each signal.
    if (chatListModel_ != nullptr)
        disconnect(chatListModel_, nullptr, this, nullptr);
    chatListModel_ = chatList;
    // A row's record and name arrive as a change of its data; new rows come with what is held.
    connect(chatList, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                // No roles means that any role may have changed. Filtering again is needed just
                // when a new match turned up and no answer of the core stands, as matchedByName_
                // is not read while visibleChats_ has entries.
                if ((roles.isEmpty() || roles.contains(ChatListModel::ChatNameRole))
                    && indexNames(topLeft.row(), bottomRight.row()) && visibleChats_.isEmpty())
                    invalidateFilter();
            });
    // Slots run in the order they were connected, and the base class connects its own in
    // setSourceModel below, so the names of new rows join the match before the base class filters
    // those rows.
    connect(chatList, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { indexNames(first, last); });
    connect(chatList, &QAbstractItemModel::modelReset, this, &FilteredChatListModel::indexAllNames);
    indexAllNames();
    matchedByName_ = names_.matching(provider_->filterString());
    QSortFilterProxyModel::setSourceModel(chatList);
}

bool FilteredChatListModel::indexNames(int first, int last)
{
    const auto *repository = Registry::object<ChatRepository>();
    if (chatListModel_ == nullptr || repository == nullptr)
        return false;
    const QString filter = provider_->filterString();
    bool matchedNew = false;
    for (int row = std::max(first, 1); row <= last; ++row) {
        const qint64 chatId = chatListModel_->chatIdByIndex(chatListModel_->index(row, 0));
        const QSharedPointer<Chat> chat = chatId != 0 ? repository->findChat(chatId) : nullptr;
        if (!chat)
            continue;
        // Read before setName, which makes the chat known. With the text "an", a chat first named
        // Anna joins the match; one already held as Bob and renamed Anna does not until the text
        // is set again.
        const bool named = names_.contains(chatId);
        names_.setName(chatId, chat->getName());
        if (!named && names_.matches(chatId, filter) && !matchedByName_.contains(chatId)) {
            matchedByName_.insert(chatId);
            matchedNew = true;
        }
    }
    return matchedNew;
}

void FilteredChatListModel::indexAllNames()
{
    names_.clear();
    // With no rows or one, the range ends at -1 or 0 and nothing is indexed.
    if (chatListModel_ != nullptr)
        indexNames(1, chatListModel_->rowCount() - 1);
}

bool FilteredChatListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (chatListModel_ == nullptr)
        return false;
    if (sourceRow == 0 || !provider_->filterEnabled())
        return true;
    const qint64 chatId = chatListModel_->chatIdByIndex(chatListModel_->index(sourceRow, 0, sourceParent));
    // With a name match of {3, 5}, an answer of {5, 9} shows 5 and 9, while an empty answer goes
    // on showing 3 and 5.
    return visibleChats_.isEmpty() ? matchedByName_.contains(chatId) : visibleChats_.contains(chatId);
}

qint64 FilteredChatListModel::chatIdAtRow(int row) const
{
    const QVariant value = data(index(row, 0), ChatListModel::ChatIdRole);
    if (value.userType() == qMetaTypeId<Int64>())
        return value.value<Int64>();
    if (value.canConvert<Int64>())
        return value.value<Int64>();
    return 0;
}

int FilteredChatListModel::rowByChatId(qint64 chatId) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (chatIdAtRow(row) == chatId)
            return row;
    }
    return -1;
}

Int64 FilteredChatListModel::getFirstChat() const
{
    return chatIdAtRow(1);
}

Int64 FilteredChatListModel::getNextChat(Int64 chatId) const
{
    const int row = rowByChatId(chatId);
    // Without this test the -1 of an unknown chat would lead on to row 0, the placeholder.
    if (row < 0)
        return 0;
    return chatIdAtRow(row + 1);
}

Int64 FilteredChatListModel::getPreviousChat(Int64 chatId) const
{
    const int row = rowByChatId(chatId);
    if (row <= 0)
        return 0;
    return chatIdAtRow(row - 1);
}

#include "moc_filtered_chat_list_model.cpp"
