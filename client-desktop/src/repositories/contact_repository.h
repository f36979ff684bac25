#pragma once

#include "models/records/contact.h"
#include "repositories/contact_dto.h"
#include "repositories/lifetime_token.h"
#include "repositories/record_cache.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

// The GUI side's store of contact records: hands out a cached record at once (a ghost on a miss),
// fills it from the core on load, and keeps the signed-in user's own record beside the cache.
// Holds the core's API root weakly and asks it for the contacts area at each use. At most 1000
// records stay cached, the least recently looked up leaving first; a record that leaves stays
// valid for whoever holds it. GUI thread, except the _nonGUI functions (the core's thread).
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
    // Fetches a ghost record once; records loading, loaded or in error are left alone.
    void load(QSharedPointer<Contact> contact);
    // "You" for the own id, else the cached record's name; empty for an id not cached.
    QString getContactDisplayNameOrYou(qint64 contactId);

    static ContactDTO fetchContactData_nonGUI(qint64 contactId,
                                              std::shared_ptr<CoreApi::ContactsGeneratedInterface> contacts);
    // An answer of id 0 (no account yet) puts the own record back to ghost, to be asked again.
    void handleSelfContactData(const ContactDTO &data);
    // Fills the cached record of the id, a new one when it left the cache meanwhile.
    void handleContactData(const ContactDTO &data);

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
    void makeConnections();
    // The snapshot of an event's contact, read where the core emitted; null without the root.
    bool readEvent_nonGUI(qint64 contactId, int line, ContactDTO &data) const;

    const std::weak_ptr<CoreApi::ApiGeneratedInterface> coreApi_;
    QSharedPointer<Contact> selfContact_;
    RecordCache<Contact> contactCache_;
    // Held by the slots of the core's events, which run on the core's threads.
    LifetimeToken lifetime_;
};
