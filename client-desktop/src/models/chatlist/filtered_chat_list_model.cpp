#include "models/chatlist/filtered_chat_list_model.h"

#include "base/gui_affinity.h"
#include "models/chatlist/chat_list_model.h"
#include "providers/filtered_chat_list_provider.h"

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
    provider_->setFilterString(filter);
    setVisibleChats({});
    emit filterStringChanged(filter);
}

void FilteredChatListModel::setVisibleChats(const QList<qint64> &chatIds)
{
    GUI_THREAD_ONLY();
    if (chatListModel_ == nullptr)
        return;
    visibleChats_ = QSet<qint64>(chatIds.cbegin(), chatIds.cend());
    invalidateFilter();
}

void FilteredChatListModel::setSourceModel(QAbstractItemModel *model)
{
    GUI_THREAD_ONLY();
    if (model == nullptr) {
        chatListModel_ = nullptr;
        QSortFilterProxyModel::setSourceModel(nullptr);
        return;
    }
    auto *chatList = qobject_cast<ChatListModel *>(model);
    if (chatList == nullptr) {
        DCHECK(false) << "Source model must be ChatListModel";
        return;
    }
    chatListModel_ = chatList;
    QSortFilterProxyModel::setSourceModel(chatList);
}

bool FilteredChatListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (chatListModel_ == nullptr)
        return false;
    if (sourceRow == 0 || !provider_->filterEnabled())
        return true;
    if (!visibleChats_.isEmpty())
        return visibleChats_.contains(chatListModel_->chatIdByIndex(chatListModel_->index(sourceRow, 0, sourceParent)));
    const QModelIndex index = chatListModel_->cachedIndex(sourceRow);
    if (!index.isValid())
        return false;
    const QString name = chatListModel_->data(index, ChatListModel::ChatNameRole).toString();
    return name.indexOf(provider_->filterString(), 0, Qt::CaseInsensitive) != -1;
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
