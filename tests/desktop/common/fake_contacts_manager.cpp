/*
 * Answers contact queries from a table in memory that the test fills and the update calls edit.
 * Getters record the call, then copy the row out under the table lock; updates record it, then
 * edit the row in place through one shared helper that refuses unknown ids. A hash holds the rows
 * while a separate list keeps the order in which ids were first set, and the list queries walk
 * that order. The lock is not recursive, so code holding it must not call another method that
 * takes it.
 */
#include "fake_contacts_manager.h"

void FakeContactsManager::setContact(qint64 contactId, const ContactRow &row)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    // Must be tested before the insert below, after which the id would always be found and never
    // join the order. Setting 5, 7 and then 5 again leaves the order 5, 7 with the newer row for
    // 5.
    if (!contacts_.contains(contactId))
        order_.append(contactId);
    contacts_.insert(contactId, row);
}

void FakeContactsManager::setMyContactId(qint64 contactId)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    myContactId_ = contactId;
}

FakeContactsManager::ContactRow FakeContactsManager::row(qint64 contactId) const
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    // An unknown id yields a default-made row and adds nothing to the table, which is how the
    // getters come by their unknown-id answers.
    return contacts_.value(contactId);
}

CoreApi::BoolResult FakeContactsManager::isContactSmallAvatarEmpty(qlonglong contactId)
{
    record(QStringLiteral("isContactSmallAvatarEmpty"), {contactId});
    // This flag is a field of its own, not worked out from the small avatar's bytes, so a test
    // that sets one sets the other as well if both matter.
    return row(contactId).smallAvatarEmpty;
}

CoreApi::StringResult FakeContactsManager::getContactCompany(qlonglong contactId)
{
    record(QStringLiteral("getContactCompany"), {contactId});
    return row(contactId).company;
}

CoreApi::StringResult FakeContactsManager::getContactDisplayName(qlonglong contactId)
{
    record(QStringLiteral("getContactDisplayName"), {contactId});
    return row(contactId).displayName;
}

CoreApi::CredentialListResult FakeContactsManager::getContactKnownCredentials(qlonglong contactId)
{
    record(QStringLiteral("getContactKnownCredentials"), {contactId});
    return row(contactId).credentials;
}

CoreApi::BoolResult FakeContactsManager::isContactBlocked(qlonglong contactId)
{
    record(QStringLiteral("isContactBlocked"), {contactId});
    return row(contactId).blocked;
}

CoreApi::BoolResult FakeContactsManager::inContactsList(qlonglong contactId)
{
    record(QStringLiteral("inContactsList"), {contactId});
    return row(contactId).inList;
}

QList<qint64> FakeContactsManager::getContactsList()
{
    record(QStringLiteral("getContactsList"), {});
    const std::lock_guard<std::mutex> locker(tableLock_);
    // Holds the id of every row set so far, whatever its inList flag says, in the order of first
    // setting.
    return order_;
}

qlonglong FakeContactsManager::getMyContactId()
{
    record(QStringLiteral("getMyContactId"), {});
    const std::lock_guard<std::mutex> locker(tableLock_);
    return myContactId_;
}

void FakeContactsManager::requestContactSearch(QString credential)
{
    record(QStringLiteral("requestContactSearch"), {credential});
}

void FakeContactsManager::setSupportContactId(const CoreApi::Int64Result &answer)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    supportContactId_ = answer;
}

FakeContactsManager::ContactRow FakeContactsManager::contact(qint64 contactId) const
{
    // Reads a row without recording a call, so a test can look at the table without adding to the
    // log it checks.
    return row(contactId);
}

bool FakeContactsManager::change(qint64 contactId, const std::function<void(ContactRow &)> &edit)
{
    const std::lock_guard<std::mutex> locker(tableLock_);
    const auto found = contacts_.find(contactId);
    if (found == contacts_.end())
        return false;
    // The edit runs with the table lock held and works on the stored row itself. It must stay
    // short and must not call back into methods that lock the table, or it would deadlock.
    edit(*found);
    return true;
}

QList<qint64> FakeContactsManager::getContactsListFiltered(QString filter)
{
    record(QStringLiteral("getContactsListFiltered"), {filter});
    const std::lock_guard<std::mutex> locker(tableLock_);
    QList<qint64> found;
    for (const qint64 contactId : qAsConst(order_)) {
        // The match is on the name's value alone, not its result code. An empty filter matches
        // every contact; "an" matches both "Anna" and "Ivan".
        if (contacts_.value(contactId).displayName.value.contains(filter, Qt::CaseInsensitive))
            found.append(contactId);
    }
    return found;
}

QList<qint64> FakeContactsManager::getBlockedContactsList(CoreApi::BlockedContactsListDelegate blockedListDelegate)
{
    // The list is built before the record because it is also the delegate's argument. The inner
    // block drops the lock first: the delegate may be answered during the record, and one that
    // queried this fake again on the same thread would block on a lock already held.
    QList<qint64> blocked;
    {
        const std::lock_guard<std::mutex> locker(tableLock_);
        for (const qint64 contactId : qAsConst(order_)) {
            if (contacts_.value(contactId).blocked.value)
                blocked.append(contactId);
        }
    }
    record(QStringLiteral("getBlockedContactsList"), {}, respond(blockedListDelegate), {QVariant::fromValue(blocked)});
    return blocked;
}

bool FakeContactsManager::addFoundContact(qlonglong contactId)
{
    record(QStringLiteral("addFoundContact"), {contactId});
    // Makes no row: the contact must already have been set, else the answer is false. True means
    // the row exists, not that the flag changed, so adding twice answers true twice.
    return change(contactId, [](ContactRow &entry) { entry.inList = {CoreApi::APIResult::Ok, true}; });
}

bool FakeContactsManager::removeContact(qlonglong contactId)
{
    record(QStringLiteral("removeContact"), {contactId});
    // Only the list flag is cleared. The row stays, so its name, avatars and other answers remain
    // available afterwards.
    return change(contactId, [](ContactRow &entry) { entry.inList = {CoreApi::APIResult::Ok, false}; });
}

bool FakeContactsManager::updateContactBlocked(qlonglong contactId, bool value)
{
    record(QStringLiteral("updateContactBlocked"), {contactId, value});
    return change(contactId, [value](ContactRow &entry) { entry.blocked = {CoreApi::APIResult::Ok, value}; });
}

bool FakeContactsManager::updateContactNameStrings(qlonglong contactId, QString name, QString company)
{
    record(QStringLiteral("updateContactNameStrings"), {contactId, name, company});
    // Both strings change under one hold of the lock, so a reader on another thread never sees the
    // new name with the old company.
    return change(contactId, [name, company](ContactRow &entry) {
        entry.displayName = {CoreApi::APIResult::Ok, name};
        entry.company = {CoreApi::APIResult::Ok, company};
    });
}

CoreApi::UpdateAvatarResult FakeContactsManager::updateContactAvatarV2(qlonglong contactId,
                                                                       utility::optional<QByteArray> encodedBigAvatar,
                                                                       utility::optional<QByteArray> encodedSmallAvatar)
{
    // An absent image and a present but empty one both become empty bytes here; the last recorded
    // argument, true only when both were present, helps tell them apart.
    const QByteArray big = encodedBigAvatar.value_or(QByteArray());
    const QByteArray small = encodedSmallAvatar.value_or(QByteArray());
    record(QStringLiteral("updateContactAvatarV2"),
           {contactId, big, small, encodedBigAvatar.has_value() && encodedSmallAvatar.has_value()});
    // The limits are inclusive: a small avatar of 58100 bytes passes and one of 58101 is refused.
    // Size is checked before the id, so an oversized image for an unknown contact answers
    // AvatarOversize, and a refusal leaves both stored images as they were.
    if (big.size() > kBigAvatarLimit || small.size() > kSmallAvatarLimit)
        return CoreApi::UpdateAvatarResult::AvatarOversize;
    const bool known = change(contactId, [big, small](ContactRow &entry) {
        entry.bigAvatar = {CoreApi::APIResult::Ok, big};
        entry.smallAvatar = {CoreApi::APIResult::Ok, small};
    });
    return known ? CoreApi::UpdateAvatarResult::Ok : CoreApi::UpdateAvatarResult::IdNotFound;
}

CoreApi::ByteArrayResult FakeContactsManager::getContactBigAvatarV2(qlonglong contactId)
{
    record(QStringLiteral("getContactBigAvatarV2"), {contactId});
    return row(contactId).bigAvatar;
}

CoreApi::ByteArrayResult FakeContactsManager::getContactSmallAvatarV2(qlonglong contactId)
{
    record(QStringLiteral("getContactSmallAvatarV2"), {contactId});
    return row(contactId).smallAvatar;
}

CoreApi::Int64Result FakeContactsManager::getSupportContactId()
{
    record(QStringLiteral("getSupportContactId"), {});
    const std::lock_guard<std::mutex> locker(tableLock_);
    return supportContactId_;
}

void FakeContactsManager::requestPublishMyContactV2()
{
    record(QStringLiteral("requestPublishMyContactV2"), {});
}

void FakeContactsManager::requestContactSearchV2(QString credential, bool needIgnoreMyContact)
{
    // The search ends at the record: the table is not consulted, and any found contact has to come
    // from the test.
    record(QStringLiteral("requestContactSearchV2"), {credential, needIgnoreMyContact});
}

#include "moc_fake_contacts_manager.cpp"
