#include "repositories/contact_repository.h"

#include "base/gui_affinity.h"
#include "repositories/mapper.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/dcheck.h"
#include "core/utils/delegate.h"

#include <QLoggingCategory>
#include <QThread>

namespace {

// Debug lines only where the logging rules ask for them.
Q_LOGGING_CATEGORY(lcContactRepository, "app.contactRepository", QtWarningMsg)

constexpr int kCacheCapacity = 1000;

bool ok(CoreApi::APIResult result)
{
    return result == CoreApi::APIResult::Ok;
}

} // namespace

ContactRepository::ContactRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : QObject(parent), coreApi_(coreApi), selfContact_(new Contact(0)), contactCache_(kCacheCapacity)
{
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
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    const auto contacts = coreApi->createContactsManager();
    if (!contacts)
        return;
    using C = CoreApi::ContactsGeneratedInterface;
    using R = ContactRepository;
    // The changes are read where the core emits them; a removal needs no read.
    const LifetimeToken::Shared lifetime = lifetime_.share();
    connect(contacts.get(), &C::callbackContactChanged, this, lifetime.guard(this, &R::onCallbackContactChanged_nonGUI),
            Qt::DirectConnection);
    connect(contacts.get(), &C::callbackContactAdded, this, lifetime.guard(this, &R::onCallbackContactAdded_nonGUI),
            Qt::DirectConnection);
    connect(contacts.get(), &C::callbackContactRemoved, this, &R::onCallbackContactRemoved, Qt::QueuedConnection);
    connect(contacts.get(), &C::callbackContactSearchResult, this, &R::contactSearchResult, Qt::QueuedConnection);
}

QSharedPointer<Contact> ContactRepository::getSelfContact()
{
    GUI_THREAD_ONLY();
    if (!selfContact_->isGhost())
        return selfContact_;
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return selfContact_;
    selfContact_->markLoading();
    const Delegate<ContactDTO> answer(this, [this](ContactDTO data) { handleSelfContactData(data); });
    postCall(
        coreApi.get(),
        [weakApi = coreApi_, answer] {
            const auto root = weakApi.lock();
            if (!root)
                return;
            const auto accounts = root->createAccountManager();
            const auto contacts = root->createContactsManager();
            // Before the account exists (its first state) there is no own contact to ask for.
            const bool signedIn = accounts && static_cast<int>(accounts->getAccountState()) != 0;
            const qint64 myId = signedIn && contacts ? contacts->getMyContactId() : 0;
            answer(fetchContactData_nonGUI(myId, contacts));
        },
        objectName().toStdString());
    return selfContact_;
}

void ContactRepository::handleSelfContactData(const ContactDTO &data)
{
    GUI_THREAD_ONLY();
    if (data.contactId == 0) {
        selfContact_->markGhost();
        return;
    }
    QSharedPointer<Contact> filled(new Contact(data.contactId));
    filled->markLoading();
    Mapper::map(filled, data);
    selfContact_ = filled;
    emit contactDataChanged(filled);
}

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

void ContactRepository::load(QSharedPointer<Contact> contact)
{
    GUI_THREAD_ONLY();
    if (!contact) {
        qCCritical(lcContactRepository) << Q_FUNC_INFO << "Invalid request";
        return;
    }
    if (!contact->isGhost())
        return;
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    contact->markLoading();
    const Delegate<ContactDTO> answer(this, [this](ContactDTO data) { handleContactData(data); });
    postCall(
        coreApi.get(),
        [weakApi = coreApi_, contactId = contact->getId(), answer] {
            const auto root = weakApi.lock();
            if (!root)
                return;
            answer(fetchContactData_nonGUI(contactId, root->createContactsManager()));
        },
        objectName().toStdString());
}

void ContactRepository::handleContactData(const ContactDTO &data)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<Contact> contact = getContactById(data.contactId);
    Mapper::map(contact, data);
    emit contactDataChanged(contact);
}

ContactDTO ContactRepository::fetchContactData_nonGUI(qint64 contactId,
                                                      std::shared_ptr<CoreApi::ContactsGeneratedInterface> contacts)
{
    ContactDTO data;
    data.contactId = contactId;
    // Without the contacts area every answer stays the unknown-id one, so the record ends in error.
    if (!contacts)
        return data;
    DCHECK(QThread::currentThread() == contacts->thread()) << "Can't fetch data from non-core thread";
    data.name = contacts->getContactDisplayName(contactId);
    data.companyName = contacts->getContactCompany(contactId);
    const CoreApi::BoolResult avatarEmpty = contacts->isContactSmallAvatarEmpty(contactId);
    data.hasAvatar = {avatarEmpty.result, ok(avatarEmpty.result) && !avatarEmpty.value};
    data.blocked = contacts->isContactBlocked(contactId);
    data.inContactList = contacts->inContactsList(contactId);
    data.credentials = contacts->getContactKnownCredentials(contactId);
    return data;
}

bool ContactRepository::readEvent_nonGUI(qint64 contactId, int line, ContactDTO &data) const
{
    const auto root = coreApi_.lock();
    if (!root)
        return false;
    DCHECK(QThread::currentThread() == root->thread()) << "Can't fetch data from non-core thread" << line;
    data = fetchContactData_nonGUI(contactId, root->createContactsManager());
    return true;
}

void ContactRepository::onCallbackContactChanged_nonGUI(qlonglong contactId, CoreApi::ContactChangedField changeDetails)
{
    // Any change fetches the whole record again.
    Q_UNUSED(changeDetails)
    ContactDTO data;
    if (!readEvent_nonGUI(contactId, __LINE__, data))
        return;
    postCall(this, [this, contactId, data] {
        const QSharedPointer<Contact> contact = getContactById(contactId);
        if (!contact)
            return;
        // Only the flag's value counts here, whatever its code.
        const bool joined = data.inContactList.value && !contact->getInContactListFlag();
        contact->markLoading();
        Mapper::map(contact, data);
        emit contactDataChanged(contact);
        if (joined)
            emit contactAdded(contact);
    });
}

void ContactRepository::onCallbackContactAdded_nonGUI(qlonglong contactId)
{
    ContactDTO data;
    if (!readEvent_nonGUI(contactId, __LINE__, data))
        return;
    postCall(this, [this, data] {
        const QSharedPointer<Contact> contact = getContactById(data.contactId);
        if (!contact)
            return;
        contact->markLoading();
        Mapper::map(contact, data);
        emit contactAdded(contact);
    });
}

void ContactRepository::onCallbackContactRemoved(qlonglong contactId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<Contact> contact = getContactById(contactId);
    if (!contact)
        return;
    if (contact->isLoaded())
        contact->setInContactListFlag(false);
    emit contactRemoved(contact);
}

QString ContactRepository::getContactDisplayNameOrYou(qint64 contactId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<Contact> contact = findContact(contactId);
    if (!contact)
        return QString();
    if (contactId == getSelfContact()->getId())
        return tr("You");
    return contact->getDisplayName();
}
