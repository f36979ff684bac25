#pragma once

#include <QSortFilterProxyModel>

// The administrators of a chat member model: the rows whose member role is Admin. No sorting.
// GUI thread.
class ChatAdminListFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ChatAdminListFilterProxyModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
