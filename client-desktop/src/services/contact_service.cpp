/*
 * Gives the GUI the core's contacts: lists, names, avatars, adding, removing and blocking, and the
 * user's own profile. Most requests go through onContacts, which runs a job on the contacts area
 * or calls a fallback, so the caller is answered in both cases. The service keeps the own
 * contact's id, which is looked up when it becomes available, reset to 0 when it does not, and
 * needed before the own profile can be updated. Name and avatar changes also need the profile
 * editing feature. start connects the core's publish result, which is passed on as a signal.
 */
#include "services/contact_service.h"

#include "base/core_post.h"
#include "settings/client_features.h"

#include "core/utils/text/validation_utils.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcContactService, "app.contactService")

using CoreApi::ContactsGeneratedInterface;

namespace {

// The size up to which the small avatar is asked for; taken once for the life of the process, and
// safe against two first requests at once.
const QSize &avatarThreshold(const ContactService &service)
{
    // The service passed in matters only for the first call; the later ones get the stored size
    // whichever service asks.
    static const QSize threshold = service.getSmallAvatarSize();
    return threshold;
}

} // namespace

// The features are held by bare pointer and not owned, so they must outlive the service. Null is
// allowed and means that the profile cannot be edited.
ContactService::ContactService(ContactsApiSource contacts, const ClientFeatures *features, QObject *parent)
    : IContactService(parent), contacts_(std::move(contacts)), features_(features)
{
    // The core's publish signal spells its argument both ways; a queued connection needs the name.
    qRegisterMetaType<CoreApi::PublishContactResult>("::CoreApi::PublishContactResult");
    qRegisterMetaType<CoreApi::PublishContactResult>("CoreApi::PublishContactResult");
}

void ContactService::start()
{
    // With no core yet nothing is connected, so start has to run again once it is there; the
    // unique flag makes that harmless. The queued type brings the result to this object's thread
    // even if the core emits it from another.
    if (const auto api = contacts_ ? contacts_() : nullptr)
        connect(api.get(), &ContactsGeneratedInterface::callbackPublishContactResult, this,
                &ContactService::onPublishContactResult,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

// Runs the job on the contacts area, or calls unavailable if the job could not run. A caller that
// puts its answer into both is therefore answered once.
void ContactService::onContacts(std::function<void(Contacts &)> job, const std::function<void()> &unavailable) const
{
    CorePost::toArea(
        contacts_ ? contacts_() : nullptr,
        [job = std::move(job)](Contacts &contacts, const auto &ran) {
            job(contacts);
            // Marks the job as run. Without it the fallback value false would stand, and
            // unavailable would answer a caller that the job has already answered.
            ran(true);
        },
        OnceAnswer(std::function<void(bool)>([unavailable](bool ran) {
                       // The fallback may be left out, as requestPublishMyContact does; then a job
                       // that did not run passes in silence.
                       if (!ran && unavailable)
                           unavailable();
                   }),
                   false));
}

bool ContactService::canEditProfile() const
{
    // Without a feature list the answer is no, so editing is refused until the feature is known to
    // be there.
    return features_ != nullptr && features_->contains(ClientFeatures::CanEditProfile);
}

void ContactService::requestContactList(ContactIdsDelegate delegate)
{
    // An empty list stands both for no contacts and for no contacts area.
    onContacts([delegate](Contacts &contacts) { delegate(contacts.getContactsList()); },
               [delegate] { delegate(QList<qint64>()); });
}

// onContacts does not fit here: it counts a job as done when the job returns, while this answer
// comes later. The answer itself is handed over to the core instead, and the empty list remains
// the fallback.
void ContactService::requestBlockedContactList(ContactIdsDelegate delegate)
{
    // The core keeps the delegate until the server's list has come; the list it holds now may be
    // stale, so it is not the answer.
    CorePost::toArea(
        contacts_ ? contacts_() : nullptr,
        [](Contacts &contacts, const auto &listed) { contacts.getBlockedContactsList(listed.handOver()); },
        OnceAnswer(delegate, QList<qint64>()));
}

void ContactService::requestContactDisplayName(qint64 contactId, ContactNameDelegate delegate)
{
    onContacts([contactId,
                delegate](Contacts &contacts) { delegate(contactId, contacts.getContactDisplayName(contactId).value); },
               [contactId, delegate] { delegate(contactId, QString()); });
}

void ContactService::requestContactDisplayName(const QSet<qint64> &contactIds, ContactNamesDelegate delegate)
{
    // All names in one job; without the contacts area every name is empty.
    const auto names = [contactIds](Contacts *contacts) {
        // Each pair holds the name first and the id second. A set has no fixed order, so the
        // caller must match names by id and not by position.
        ContactNames pairs;
        pairs.reserve(size_t(contactIds.size()));
        for (const qint64 contactId : contactIds)
            pairs.emplace_back(contacts ? contacts->getContactDisplayName(contactId).value : QString(), contactId);
        return pairs;
    };
    // The same function serves both paths: a null area still yields one pair for each id, so the
    // caller gets as many pairs as it asked for.
    onContacts([names, delegate](Contacts &contacts) { delegate(names(&contacts)); },
               [names, delegate] { delegate(names(nullptr)); });
}

void ContactService::requestContactAvatar(qint64 contactId, const QSize &size, ContactAvatarDelegate delegate)
{
    // One side above the threshold is enough for the big image. If the small size were 96 by 96,
    // then 96 by 96 would get the small image and 97 by 40 the big one.
    const QSize &threshold = avatarThreshold(*this);
    // Exactly the small size, and any size not positive, still gets the small image.
    const bool big = size.width() > threshold.width() || size.height() > threshold.height();
    onContacts(
        [contactId, big, delegate](Contacts &contacts) {
            // The size only chooses between the two stored images; nothing is scaled here, so the
            // image can differ from the size asked for.
            const CoreApi::ByteArrayResult avatar
                = big ? contacts.getContactBigAvatarV2(contactId) : contacts.getContactSmallAvatarV2(contactId);
            // A failed read gives an empty array, the same as a missing contacts area.
            delegate(contactId, avatar.result == CoreApi::APIResult::Ok ? avatar.value : QByteArray());
        },
        [contactId, delegate] { delegate(contactId, QByteArray()); });
}

void ContactService::requestContactSearch(const QString &credential)
{
    // The first form, which finds the own contact too; the results come as the core's signal.
    CorePost::toArea(contacts_ ? contacts_() : nullptr,
                     [credential](Contacts &contacts) { contacts.requestContactSearch(credential); });
}

void ContactService::requestAddFoundContact(qint64 contactId, ContactResultDelegate delegate)
{
    // False means either that the core refused or that it could not be asked; the id is returned
    // with it so that the caller can match the answer to its request.
    onContacts([contactId, delegate](Contacts &contacts) { delegate(contactId, contacts.addFoundContact(contactId)); },
               [contactId, delegate] { delegate(contactId, false); });
}

void ContactService::requestRemoveContact(qint64 contactId, ContactResultDelegate delegate)
{
    onContacts([contactId, delegate](Contacts &contacts) { delegate(contactId, contacts.removeContact(contactId)); },
               [contactId, delegate] { delegate(contactId, false); });
}

void ContactService::setContactBlocked(qint64 contactId, bool blocked, ContactResultDelegate delegate)
{
    // The result tells whether the update succeeded, not whether the contact is blocked now: a
    // successful unblocking also answers true.
    onContacts([contactId, blocked, delegate](
                   Contacts &contacts) { delegate(contactId, contacts.updateContactBlocked(contactId, blocked)); },
               [contactId, delegate] { delegate(contactId, false); });
}

void ContactService::getSupportContactId(SupportContactDelegate delegate)
{
    onContacts(
        [delegate](Contacts &contacts) {
            const CoreApi::Int64Result support = contacts.getSupportContactId();
            // The id comes first and the success flag second. The id counts only when the flag is
            // true; without a contacts area the pair is -1 and false.
            delegate(support.value, support.result == CoreApi::APIResult::Ok);
        },
        [delegate] { delegate(-1, false); });
}

void ContactService::setSelfContactIdAvailable(bool available)
{
    // Stored before the lookup starts, because the answer checks this flag when it arrives.
    selfContactIdAvailable_ = available;
    if (!available) {
        // Zero means no own contact. Setting it through the setter also tells the listeners that
        // the id is gone.
        setSelfContactId(0);
        return;
    }
    // Back on the GUI thread, and only while the service is there.
    const Delegate<qint64> found(this, [this](qint64 id) {
        // A late answer for an account that is gone by now changes nothing.
        if (id != 0 && selfContactIdAvailable_)
            setSelfContactId(id);
    });
    // Only the lookup runs on the core's side; its answer goes through the bound delegate. An id
    // of 0 is ignored there and leaves the stored id unchanged.
    CorePost::toArea(contacts_ ? contacts_() : nullptr,
                     [found](Contacts &contacts) { found(contacts.getMyContactId()); });
}

void ContactService::setSelfContactId(qint64 id)
{
    // The signal is sent for a real change only, so setting the same id twice is heard once.
    if (id == selfContactId_)
        return;
    // Stored before the signal, so a listener that asks the service for the id gets the new one.
    selfContactId_ = id;
    emit selfContactIdChanged(id);
}

void ContactService::updateSelfContactProfile(const Profile &profile, ContactBoolDelegate delegate)
{
    // Until the own id is known there is no contact to update, so the request is refused at once.
    if (selfContactId_ == 0) {
        delegate(false);
        return;
    }
    // The rights check and the name check are made in requestUpdateContactNameStrings. The result
    // comes back to this service first, since a successful update has to be published before the
    // caller hears of it.
    requestUpdateContactNameStrings(selfContactId_, profile.displayName(), profile.companyName(),
                                    ContactBoolDelegate(this, [this, delegate](bool result) {
                                        onUpdateSelfContactProfile_updateStringsResult(result, delegate);
                                    }));
}

void ContactService::onUpdateSelfContactProfile_updateStringsResult(bool updateResult,
                                                                    ContactBoolDelegate updateSelfContactDelegate)
{
    qCDebug(lcContactService) << "onUpdateSelfContactProfile_updateStringsResult" << updateResult;
    // Publishing is asked for only after the new strings were accepted; otherwise the unchanged
    // profile would be published.
    if (updateResult)
        requestPublishMyContact();
    else
        qCWarning(lcContactService) << "onUpdateSelfContactProfile_updateStringsResult"
                                    << "Unable to update profile!";
    // The caller learns whether the strings were updated. The result of the publishing comes
    // separately, as callbackPublishContactResult.
    updateSelfContactDelegate(updateResult);
}

void ContactService::requestUpdateContactNameStrings(qint64 contactId, const QString &name, const QString &company,
                                                     ContactBoolDelegate delegate)
{
    // Checked before anything else, so without the feature neither the name nor the core is looked
    // at.
    if (!canEditProfile()) {
        delegate(false);
        return;
    }
    // The cleaned name is both the one checked and the one stored, so a name is judged in the form
    // it will have. The company goes to the core as given.
    const QString cleaned = CoreApi::ValidationUtils::cleanupDisplayName(name);
    if (CoreApi::ValidationUtils::checkDisplayName(cleaned) != CoreApi::ValidationUtils::Valid) {
        delegate(false);
        return;
    }
    onContacts([contactId, cleaned, company, delegate](
                   Contacts &contacts) { delegate(contacts.updateContactNameStrings(contactId, cleaned, company)); },
               [delegate] { delegate(false); });
}

void ContactService::requestUpdateContactAvatar(qint64 contactId, const QByteArray &bigAvatar,
                                                const QByteArray &smallAvatar, UpdateAvatarDelegate delegate)
{
    if (!canEditProfile()) {
        // UnknownError stands for a missing right here and for a missing contacts area below, so
        // the caller cannot tell the two apart.
        delegate(CoreApi::UpdateAvatarResult::UnknownError);
        return;
    }
    // Both go as present values, empty or not: the core checks them against its byte limits.
    onContacts([contactId, bigAvatar, smallAvatar, delegate](
                   Contacts &contacts) { delegate(contacts.updateContactAvatarV2(contactId, bigAvatar, smallAvatar)); },
               [delegate] { delegate(CoreApi::UpdateAvatarResult::UnknownError); });
}

void ContactService::requestPublishMyContact()
{
    // Nothing is returned to the caller from here, and no fallback is given; the outcome arrives
    // through onPublishContactResult.
    onContacts([](Contacts &contacts) { contacts.requestPublishMyContactV2(); });
}

void ContactService::onPublishContactResult(CoreApi::PublishContactResult result)
{
    if (result == CoreApi::PublishContactResult::Ok)
        qCDebug(lcContactService) << "onPublishContactResult" << result;
    else
        qCWarning(lcContactService) << "onPublishContactResult" << result;
    // Passed on for every result, success or not; the branch above decides only the level of the
    // log entry.
    emit callbackPublishContactResult(result);
}

qint64 ContactService::getSmallAvatarByteSizeLimit() const
{
    const auto api = contacts_ ? contacts_() : nullptr;
    // Asked directly on the caller's thread and not through a job, as the value is returned at
    // once. -1 means that there is no contacts area and must not be taken for a size.
    return api ? api->getSmallAvatarMaxSize() : -1;
}

qint64 ContactService::getBigAvatarByteSizeLimit() const
{
    const auto api = contacts_ ? contacts_() : nullptr;
    // The same rule as for the small avatar: -1 says the limit is unknown, not that nothing is
    // allowed.
    return api ? api->getBigAvatarMaxSize() : -1;
}

#include "moc_contact_service.cpp"
