/*
 * Lets through the source rows whose ChatContactRole value equals Chat::Admin; the value is read
 * from column 0, and a row that gives no value reads as 0 through toInt().
 */
#include "models/chat_admin_list_filter_proxy_model.h"

#include "models/abstract_contact_list_model.h"
#include "records/chat.h"

ChatAdminListFilterProxyModel::ChatAdminListFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setObjectName(QStringLiteral("ChatAdminListFilterProxyModel"));
}

bool ChatAdminListFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex source = sourceModel()->index(sourceRow, 0, sourceParent);
    return source.data(ContactListModelRoles::ChatContactRole).toInt() == Chat::Admin;
}

#include "moc_chat_admin_list_filter_proxy_model.cpp"
