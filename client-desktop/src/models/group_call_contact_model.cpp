#include "models/group_call_contact_model.h"

#include "base/gui_affinity.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QDebug>

namespace {

constexpr const char *kNoContactRepository = "Contact repository is not accessible";

} // namespace

GroupCallContactModel::GroupCallContactModel(QObject *parent) : AbstractContactListModel(parent)
{
    markInitialized();
    if (auto *contacts = Registry::object<ContactRepository>())
        connect(contacts, &ContactRepository::contactDataChanged, this, &GroupCallContactModel::onContactDataChanged);
    else
        qWarning() << kNoContactRepository;
}

void GroupCallContactModel::addContact(qint64 contactId)
{
    GUI_THREAD_ONLY();
    auto *contacts = Registry::object<ContactRepository>();
    if (contacts == nullptr) {
        qWarning() << kNoContactRepository;
        return;
    }
    // The repository's shared record: a contact it knows already joins under its name, an unknown
    // one as a ghost whose load starts here.
    const QSharedPointer<Contact> contact = contacts->getContactById(contactId);
    contacts->load(contact);
    insertContact(contactId, {contactId, contact->getDisplayName()});
}

void GroupCallContactModel::removeAllContacts()
{
    removeAllRows({});
}

void GroupCallContactModel::onContactDataChanged(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (contact)
        announceCachedContact(contact->getId());
}

#include "moc_group_call_contact_model.cpp"
