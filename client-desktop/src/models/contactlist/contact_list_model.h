#pragma once

#include "models/abstract_contact_list_model.h"

#include <QModelIndex>
#include <QSharedPointer>

class Contact;
class ContactListMetaInfoProvider;

// The user's contact list as QML shows it: one row a contact of the core's list, in contact order
// (display name without case, then id). The whole list is loaded once, when a view first asks for
// more rows; from then on the rows follow the contact repository: contacts added and removed, and
// a contact that changes moves to its new name's place or, once it has left the list, loses its
// row. QML creates it (com.desktop.models). GUI thread.
class ContactListModel : public AbstractContactListModel
{
    Q_OBJECT

public:
    explicit ContactListModel(QObject *parent = nullptr);

    ContactListMetaInfoProvider *provider() const { return provider_; }

    // True for the root while the full list has not been asked for.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

public slots:
    // A contact that has a row already keeps its one row.
    void onContactAdded(QSharedPointer<Contact> contact);
    void onContactDataChanged(QSharedPointer<Contact> contact);

private:
    void makeConnections();

    ContactListMetaInfoProvider *const provider_;
};
