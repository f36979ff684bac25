/*
 * Keeps the contact records the GUI works with and fills them from the core. Records start as
 * ghosts; a load or a core event reads a ContactDTO on the core's thread, and Mapper then applies
 * it on the GUI thread before a signal goes out. Other contacts live in a bounded cache, while the
 * user's own record is held apart from it. A record or list provider is marked loading only after
 * its request was accepted, so a refused request can be made again.
 */
#include "repositories/contact_repository.h"

#include "base/gui_affinity.h"
#include "repositories/mapper.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/utils/dcheck.h"

#include <QLoggingCategory>
#include <QThread>

namespace {

// Debug lines only where the logging rules ask for them.
Q_LOGGING_CATEGORY(lcContactRepository, "app.contactRepository", QtWarningMsg)

constexpr int kCacheCapacity = 1000;

using Contacts = CoreApi::ContactsGeneratedInterface;

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

} // namespace

// core_ is built from lifetime_.share(), and C++ initialises members in the order of their
// declaration, so lifetime_ must be declared before core_. The self contact begins as a ghost with
// id 0, so the pointer is never null.
ContactRepository::ContactRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : QObject(parent)
    , selfContact_(new Contact(0))
    , contactCache_(kCacheCapacity)
    , core_(coreApi, lifetime_.share(), this, "ContactRepository")
{
    // Gives up this parameter's reference; from here on the core is reached through core_.
    coreApi.reset();
    setObjectName(QStringLiteral("ContactRepository"));
    makeConnections();
}

// The core's events are read on its threads while this object is deleted on the GUI thread, at the
// application's end with the core still running: a slot in progress finishes first, none follows.
ContactRepository::~ContactRepository()
{
    lifetime_.end();
}

void ContactRepository::makeConnections()
{
    const auto contacts = core_.reach(CoreAreas::contacts);
    if (!contacts)
        return;
    using R = ContactRepository;
    // The changes are read where the core emits them; a removal needs no read.
    connect(contacts.get(), &Contacts::callbackContactChanged, this,
            core_.guard(this, &R::onCallbackContactChanged_nonGUI), Qt::DirectConnection);
    connect(contacts.get(), &Contacts::callbackContactAdded, this, core_.guard(this, &R::onCallbackContactAdded_nonGUI),
            Qt::DirectConnection);
    // Queued, because the slot works on cached records and checks for the GUI thread.
    connect(contacts.get(), &Contacts::callbackContactRemoved, this, &R::onCallbackContactRemoved,
            Qt::QueuedConnection);
    connect(contacts.get(), &Contacts::callbackContactSearchResult, this, &R::contactSearchResult,
            Qt::QueuedConnection);
}

// Returns at once, at first with the id 0 placeholder. The real record comes later with
// contactDataChanged, so a caller must not keep the placeholder and expect it to fill.
QSharedPointer<Contact> ContactRepository::getSelfContact()
{
    GUI_THREAD_ONLY();
    if (!selfContact_->isGhost())
        return selfContact_;
    // Asked at the API root, since both the account state and the contacts are needed. No account,
    // or no contacts manager, gives id 0.
    const bool asked = core_.requestAtRoot(
        [](CoreApi::ApiGeneratedInterface &root) {
            const auto accounts = root.createAccountManager();
            const auto contacts = root.createContactsManager();
            // Before the account exists there is no own contact to ask for.
            const bool signedIn
                = accounts && accounts->getAccountState() != CoreApi::AccountStateResult::NoAccountPresent;
            const qint64 myId = signedIn && contacts ? contacts->getMyContactId() : 0;
            return fetchContactData_nonGUI(myId, contacts.get());
        },
        [](ContactRepository &repository, const ContactDTO &data) { repository.applySelfContactData(data); });
    // Marking it loading keeps further calls from asking again while the answer is under way.
    if (asked)
        selfContact_->markLoading();
    return selfContact_;
}

void ContactRepository::applySelfContactData(const ContactDTO &data)
{
    GUI_THREAD_ONLY();
    // Id 0 means that there is no own contact yet. Going back to ghost lets the next
    // getSelfContact() ask again.
    if (data.contactId == 0) {
        selfContact_->markGhost();
        return;
    }
    // A new object is made because the placeholder was created with id 0. It replaces selfContact_
    // but isn't put in the cache.
    QSharedPointer<Contact> filled(new Contact(data.contactId));
    filled->markLoading();
    Mapper::map(filled, data);
    selfContact_ = filled;
    emit contactDataChanged(filled);
}

// Makes a record if none is cached, so it may return a ghost that still has to be loaded. Only id
// 0 gives null. findContact() is the one that makes nothing.
QSharedPointer<Contact> ContactRepository::getContactById(qint64 contactId)
{
    GUI_THREAD_ONLY();
    if (contactId == 0) {
        qCCritical(lcContactRepository) << Q_FUNC_INFO << "Invalid request";
        return nullptr;
    }
    return contactCache_.findOrMake(contactId);
}

QSharedPointer<Contact> ContactRepository::findContact(qint64 contactId) const
{
    GUI_THREAD_ONLY();
    return contactCache_.find(contactId);
}

bool ContactRepository::addContact(Contact *contact)
{
    GUI_THREAD_ONLY();
    return contactCache_.add(contact);
}

void ContactRepository::clearCache()
{
    GUI_THREAD_ONLY();
    contactCache_.clear();
}

// Only a ghost is fetched: calling this again for a loading or loaded record does nothing.
void ContactRepository::load(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact) {
        qCCritical(lcContactRepository) << Q_FUNC_INFO << "Invalid request";
        return;
    }
    if (!contact->isGhost())
        return;
    const bool asked = core_.request(
        contact, CoreAreas::contacts,
        [contactId = contact->getId()](Contacts *contacts) { return fetchContactData_nonGUI(contactId, contacts); },
        [](ContactRepository &repository, const QSharedPointer<Contact> &asker, const ContactDTO &data) {
            repository.applyContactData(asker, data);
        });
    // If the request wasn't taken, the record stays a ghost, and a later load() can try again.
    if (asked)
        contact->markLoading();
}

void ContactRepository::applyContactData(const QSharedPointer<Contact> &contact, const ContactDTO &data)
{
    GUI_THREAD_ONLY();
    if (!contact)
        return;
    Mapper::map(contact, data);
    emit contactDataChanged(contact);
}

ContactDTO ContactRepository::fetchContactData_nonGUI(qint64 contactId, Contacts *contacts)
{
    ContactDTO data;
    data.contactId = contactId;
    // Without the contacts area every answer stays the unknown-id one, so the record ends in error.
    if (contacts == nullptr)
        return data;
    // The calls below go straight to the core object, so they must be made on the thread it
    // belongs to.
    DCHECK(QThread::currentThread() == contacts->thread()) << "Can't fetch data from non-core thread";
    data.name = contacts->getContactDisplayName(contactId);
    data.companyName = contacts->getContactCompany(contactId);
    const CoreApi::BoolResult avatarEmpty = contacts->isContactSmallAvatarEmpty(contactId);
    // Turns the flag round but keeps the code. Ok with empty = false becomes {Ok, true}; a failure
    // becomes {its code, false}. Without the ok() test, a failure whose value is false would claim
    // an avatar.
    data.hasAvatar = {avatarEmpty.result, ok(avatarEmpty.result) && !avatarEmpty.value};
    data.blocked = contacts->isContactBlocked(contactId);
    data.inContactList = contacts->inContactsList(contactId);
    data.credentials = contacts->getContactKnownCredentials(contactId);
    return data;
}

void ContactRepository::onCallbackContactChanged_nonGUI(qlonglong contactId, CoreApi::ContactChangedField changeDetails)
{
    // Any change fetches the whole record again.
    Q_UNUSED(changeDetails)
    onContactEvent_nonGUI(contactId, ContactEvent::Changed);
}

void ContactRepository::onCallbackContactAdded_nonGUI(qlonglong contactId)
{
    onContactEvent_nonGUI(contactId, ContactEvent::Added);
}

void ContactRepository::onContactEvent_nonGUI(qint64 contactId, ContactEvent event)
{
    core_.readNow(
        CoreAreas::contacts, [contactId](Contacts *contacts) { return fetchContactData_nonGUI(contactId, contacts); },
        [event](ContactRepository &repository, const ContactDTO &data) { repository.applyEvent(data, event); });
}

// joined compares the fresh flag with the record's old one, so it must be worked out before the
// mapping overwrites it. A Changed event that finds the flag going from false to true emits
// contactDataChanged and then contactAdded; an Added event emits contactAdded alone.
void ContactRepository::applyEvent(const ContactDTO &data, ContactEvent event)
{
    const QSharedPointer<Contact> contact = getContactById(data.contactId);
    if (!contact)
        return;
    // Only the flag's value counts here, whatever its code.
    const bool joined = data.inContactList.value && !contact->getInContactListFlag();
    contact->markLoading();
    Mapper::map(contact, data);
    if (event == ContactEvent::Changed)
        emit contactDataChanged(contact);
    if (event == ContactEvent::Added || joined)
        emit contactAdded(contact);
}

void ContactRepository::onCallbackContactRemoved(qlonglong contactId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<Contact> contact = getContactById(contactId);
    if (!contact)
        return;
    // Only a loaded record has a flag worth correcting. The signal below goes out in any case, if
    // need be with a ghost made just now.
    if (contact->isLoaded())
        contact->setInContactListFlag(false);
    emit contactRemoved(contact);
}

// Fills a provider once, with id and display name for each contact. A missing contacts area gives
// an empty list, which is delivered like any other answer.
void ContactRepository::load(IContactListMetaInfoProvider *provider) const
{
    GUI_THREAD_ONLY();
    if (provider == nullptr || !provider->isGhost())
        return;
    const bool asked = core_.request(
        provider, CoreAreas::contacts,
        [](Contacts *contacts) {
            QList<ContactMetaInfoDTO> rows;
            if (contacts != nullptr) {
                for (const qint64 contactId : contacts->getContactsList())
                    rows.append({contactId, contacts->getContactDisplayName(contactId)});
            }
            return rows;
        },
        [](ContactRepository &, IContactListMetaInfoProvider *asker, const QList<ContactMetaInfoDTO> &rows) {
            // The provider may be gone by the time the answer arrives; asker is then null.
            if (asker != nullptr)
                asker->handleResult(rows);
        });
    if (asked)
        provider->markLoading();
}

// Has no ghost check, unlike the list above: each call asks anew, since the filter may have
// changed.
void ContactRepository::load(IFilteredContactListProvider *provider) const
{
    GUI_THREAD_ONLY();
    if (provider == nullptr)
        return;
    // Taken now and handed back with the answer, so the provider learns which text the ids belong
    // to even if its filter has changed since.
    const QString filter = provider->filterString();
    core_.request(
        provider, CoreAreas::contacts,
        [filter](Contacts *contacts) {
            return contacts != nullptr ? contacts->getContactsListFiltered(filter) : QList<qint64>();
        },
        [filter](ContactRepository &, IFilteredContactListProvider *asker, const QList<qint64> &contactIds) {
            if (asker != nullptr)
                asker->handleResult(filter, contactIds);
        });
}

void ContactRepository::requestContactList()
{
    GUI_THREAD_ONLY();
    core_.request(
        CoreAreas::contacts,
        [](Contacts *contacts) { return contacts != nullptr ? contacts->getContactsList() : QList<qint64>(); },
        [](ContactRepository &repository, const QList<qint64> &contactIds) {
            emit repository.contactListLoaded(contactIds);
        });
}

// Nothing is returned through this call: the matches arrive as the core's search event, which
// makeConnections() passes on as contactSearchResult.
void ContactRepository::requestContactSearch(const QString &text) const
{
    GUI_THREAD_ONLY();
    core_.run(CoreAreas::contacts, [text](Contacts *contacts) {
        if (contacts != nullptr)
            contacts->requestContactSearch(text);
    });
}

// Works from the cache only: a contact without a cached record gives an empty string, even if it
// is the user.
QString ContactRepository::getContactDisplayNameOrYou(qint64 contactId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<Contact> contact = findContact(contactId);
    if (!contact)
        return QString();
    // Until the own record is loaded its id is 0. If the user's id is 42, then 42 differs from 0
    // and the display name is returned; once loaded, the same call gives "You". The call may
    // itself start that load.
    if (contactId == getSelfContact()->getId())
        return tr("You");
    return contact->getDisplayName();
}

#include "moc_contact_repository.cpp"
