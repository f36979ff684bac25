/*
 * Keeps the contact list's rows in step with two sources: the provider delivers the whole list
 * once, and the contact repository then reports single changes. A view's fetchMore starts the
 * load, whose answer goes to the base model's onFullContactListLoaded. Change notices are ignored
 * until the model is initialized; after that they move, refresh or remove a row.
 */
#include "models/contactlist/contact_list_model.h"

#include "base/gui_affinity.h"
#include "models/providers/contact_list_meta_info_provider.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QDebug>

ContactListModel::ContactListModel(QObject *parent)
    : AbstractContactListModel(parent), provider_(new ContactListMetaInfoProvider(this))
{
    setObjectName(QStringLiteral("ContactListModel"));
    makeConnections();
}

void ContactListModel::makeConnections()
{
    qDebug() << "ContactListModel::makeConnections()" << this;
    // Connected before the repository is looked up, so the full list can load even when there is
    // no repository to follow.
    connect(provider_, &ContactListMetaInfoProvider::loaded, this, &ContactListModel::onFullContactListLoaded);
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr)
        return;
    connect(contacts, &ContactRepository::contactAdded, this, &ContactListModel::onContactAdded);
    connect(contacts, &ContactRepository::contactRemoved, this, &ContactListModel::onDeleteContact);
    connect(contacts, &ContactRepository::contactDataChanged, this, &ContactListModel::onContactDataChanged);
}

bool ContactListModel::canFetchMore(const QModelIndex &parent) const
{
    // Rows have no children, so only the root can ask for more.
    return !parent.isValid() && provider_->isGhost();
}

void ContactListModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        provider_->requestData();
}

void ContactListModel::onContactAdded(QSharedPointer<Contact> contact)
{
    // A second announcement of a listed contact would give it a second row.
    if (contact && rowByContactId(contact->getId()) == -1)
        onAddContact(contact);
}

void ContactListModel::onContactDataChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    const qint64 contactId = contact->getId();
    // Before the list has loaded there are no settled rows to move or refresh.
    if (!isInitialized()) {
        qCWarning(lcContactListModel).noquote()
            << "onContactDataChanged" << QStringLiteral("contactId#%1").arg(contactId)
            << "signal is ignored in uninitialized state";
        return;
    }
    if (!contact->getInContactListFlag()) {
        // Every record the repository fills comes here, most of them never in the list: only a
        // contact that has a row loses it.
        if (rowByContactId(contactId) != -1)
            removeContact(contactId);
        return;
    }
    // The move comes before the announcement, so that views are told of the change at the row's
    // new place. The display name passed here is the new sort name, which decides that place.
    moveContact(contactId, {contactId, contact->getDisplayName()});
    announceCachedContact(contactId);
}

#include "moc_contact_list_model.cpp"
