#pragma once

#include "base/int64.h"
#include "records/contact.h"

#include <QAbstractListModel>
#include <QSharedPointer>
#include <QVector>

// The contacts the user has blocked, for the settings dialog that unblocks them one at a time.
// The block list is asked for once, on the view's first fetch; each row is the contact
// repository's shared record. While the load or an unblock runs the model is busy and starts no
// other request; a successful unblock removes the row. GUI thread.
class BlockedContactListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum Roles { ContactIdRole = Qt::UserRole + 1, AvatarUrlRole, DisplayNameRole };

    explicit BlockedContactListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    bool busy() const { return busy_; }
    // -1 when no row holds the contact.
    int getContactIndex(qint64 contactId) const;

public slots:
    void unblock(Int64 contactId);
    void onDataLoaded(const QList<qint64> &contactIds);
    void onContactUnblockFinished(qint64 contactId, bool succeeded);
    void onContactDataChanged(QSharedPointer<Contact> contact);

signals:
    void busyChanged();
    void contactUnblockedResult(bool succeeded);

private:
    void load();
    void setBusy(bool busy);

    QVector<QSharedPointer<Contact>> rows_;
    bool loaded_ = false;
    bool busy_ = false;
};
