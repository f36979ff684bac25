#pragma once

#include "interfaces/i_contact_list_providers.h"
#include "records/contact.h"
#include "repositories/contact_dto.h"
#include "repositories/core_side.h"
#include "repositories/lifetime_token.h"
#include "repositories/record_cache.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

// The GUI side's store of contact records: hands out a cached record at once (a ghost on a miss),
// fills it from the core on load, and keeps the signed-in user's own record beside the cache. It
// also answers the contact lists (the ids, the full list with names, the ids a filter finds) and
// passes the search on. The core is read on its own thread and the answer applied here, both
// through its CoreSide. At most
// 1000 records stay cached, the least recently looked up leaving first; a record that leaves stays
// valid for whoever holds it, and a load's answer fills the record that asked, cached or not. GUI
// thread, except the _nonGUI functions (the core's thread).
class ContactRepository : public QObject
{
    Q_OBJECT

public:
    explicit ContactRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent = nullptr);
    ~ContactRepository() override;

    // The own record as it is now; a ghost one starts its fetch. A filled one replaces it and is
    // announced with contactDataChanged, so holders of the old one learn of the new.
    QSharedPointer<Contact> getSelfContact();
    // Null for id 0.
    QSharedPointer<Contact> getContactById(qint64 contactId);
    // Null when not cached; creates nothing.
    QSharedPointer<Contact> findContact(qint64 contactId) const;
    // Takes the record; one cached under its id is replaced.
    bool addContact(Contact *contact);
    // The own record stays.
    void clearCache();
    // Fetches a ghost record once; records loading, loaded or in error are left alone. The answer
    // goes to this record, and is announced with contactDataChanged, unless nobody holds it by then.
    void load(QSharedPointer<Contact> contact);
    // "You" for the own id, else the cached record's name; empty for an id not cached.
    QString getContactDisplayNameOrYou(qint64 contactId);

    // The whole list with each contact's name, for a provider that is a ghost: marked loading and
    // answered once, while it lives. Any other provider is left alone. Without the contacts area
    // the list is empty.
    void load(IContactListMetaInfoProvider *provider) const;
    // The ids that the provider's filter finds, the filter read now and answered with them, so
    // that a provider whose text moved on can tell the answer is stale.
    void load(IFilteredContactListProvider *provider) const;
    // The contacts in the list, in the core's order, as contactListLoaded; one answer a call.
    void requestContactList();
    // The text goes to the core as it stands; each result comes as contactSearchResult. The core
    // names no searched text and may answer searches in any order, so a listener knows a found
    // contact by its credentials.
    void requestContactSearch(const QString &text) const;

    // Without the contacts area (null) the answer is the unknown-id one.
    static ContactDTO fetchContactData_nonGUI(qint64 contactId, CoreApi::ContactsGeneratedInterface *contacts);

public slots:
    void onCallbackContactChanged_nonGUI(qlonglong contactId, CoreApi::ContactChangedField changeDetails);
    void onCallbackContactAdded_nonGUI(qlonglong contactId);
    void onCallbackContactRemoved(qlonglong contactId);

signals:
    void contactListLoaded(QList<qint64> contactIds);
    void contactDataChanged(QSharedPointer<Contact> contact);
    void contactAdded(QSharedPointer<Contact> contact);
    void contactRemoved(QSharedPointer<Contact> contact);
    void contactSearchResult(qlonglong contactId, CoreApi::SearchContactResult result);

private:
    // The core's two events that bring a contact's whole record.
    enum class ContactEvent { Changed, Added };

    void makeConnections();
    // Reads the event's contact where the core emitted, then applies it here.
    void onContactEvent_nonGUI(qint64 contactId, ContactEvent event);
    // Fills the cached record of the id (a ghost made on a miss) whatever its state; a change is
    // announced as one, and as an addition too when the contact joined the list.
    void applyEvent(const ContactDTO &data, ContactEvent event);
    // An answer of id 0 (no account yet) puts the own record back to ghost, to be asked again.
    void applySelfContactData(const ContactDTO &data);
    // A load's answer for the record that asked; null once nobody holds it, and then dropped.
    void applyContactData(const QSharedPointer<Contact> &contact, const ContactDTO &data);

    QSharedPointer<Contact> selfContact_;
    RecordCache<Contact> contactCache_;
    // Held by the slots of the core's events and by every answer posted here; ended first thing in
    // the destructor.
    LifetimeToken lifetime_;
    const CoreSide<ContactRepository> core_;
};
