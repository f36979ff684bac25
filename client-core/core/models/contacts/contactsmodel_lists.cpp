#include "core/models/contacts/contactsmodel.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool listed(const _Contact &contact)
{
    return !contact.hidden && !contact.blocked;
}

bool isPhone(const _ContactCredential &credential)
{
    return credential.type == static_cast<int>(CoreApi::CredentialType::Phone);
}

} // namespace

void ContactsModel::getContactsList(QList<qint64> &ids)
{
    for (const auto &contact : qAsConst(contactsById_)) {
        if (listed(*contact))
            ids.append(contact->id);
    }
}

qint64 ContactsModel::getVisibleContactsCount()
{
    return std::count_if(contactsById_.cbegin(), contactsById_.cend(),
                         [](const std::shared_ptr<_Contact> &contact) { return !contact->hidden; });
}

void ContactsModel::getContactsListFiltered(const QString &filter, QList<qint64> &ids)
{
    const QString phone = normalizePhoneNumber(filter, false);
    for (const auto &contact : qAsConst(contactsById_)) {
        if (!listed(*contact))
            continue;
        QString displayName;
        getContactDisplayName(contact->id, displayName);
        const bool byName = (!phone.isEmpty() && displayName.contains(phone, Qt::CaseSensitive))
            || displayName.contains(filter, Qt::CaseInsensitive);
        const bool byCompany = contact->company.contains(filter, Qt::CaseInsensitive);
        const bool byPhone = !phone.isEmpty() && !contact->credentials.isEmpty()
            && isPhone(contact->credentials.first())
            && contact->credentials.first().original.contains(phone, Qt::CaseSensitive);
        if (byName || byCompany || byPhone)
            ids.append(contact->id);
    }
}

void ContactsModel::getContactsListSorted(QList<qint64> &ids, CoreApi::SortingOrder order, const QString &filter)
{
    // Each contact keeps its display name's sort key from one call to the next, made again only
    // once the display name is another text; the array sorted holds each key's prefix beside its
    // id, so most comparisons read nothing else. An id without a contact sorts as an empty name.
    struct Keyed
    {
        LowerCaseSortKey::Prefix prefix;
        const QString *lowered;
        qint64 id;
    };
    static const LowerCaseSortKey noContact;
    const auto keyedOf = [](const LowerCaseSortKey &key, qint64 id) {
        return Keyed {key.prefix(), &key.lowered(), id};
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(ids.size() + contactsById_.size()));
    // Ids the caller's list already holds are sorted along.
    for (const qint64 id : qAsConst(ids)) {
        const std::shared_ptr<_Contact> contact = contactsById_.value(id);
        keyed.push_back(keyedOf(contact ? sortKeyOf(contact) : noContact, id));
    }
    const QString phone = normalizePhoneNumber(filter, false);
    for (const auto &contact : qAsConst(contactsById_)) {
        if (!listed(*contact))
            continue;
        // Every name holds the empty text.
        bool matches = filter.isEmpty() || contact->name.contains(filter, Qt::CaseInsensitive)
            || contact->company.contains(filter, Qt::CaseInsensitive)
            || (!phone.isEmpty() && contact->name.contains(phone, Qt::CaseInsensitive));
        if (!matches) {
            const QString displayName = getContactDisplayNameInternal(contact);
            matches = (!phone.isEmpty() && displayName.contains(phone, Qt::CaseInsensitive))
                || displayName.contains(filter, Qt::CaseInsensitive);
        }
        if (!matches) {
            matches = std::any_of(
                contact->credentials.cbegin(), contact->credentials.cend(), [&](const _ContactCredential &credential) {
                    return isPhone(credential) && credential.original.contains(filter, Qt::CaseInsensitive);
                });
        }
        if (matches)
            keyed.push_back(keyedOf(sortKeyOf(contact), contact->id));
    }
    const auto less = [](const Keyed &a, const Keyed &b) {
        return LowerCaseSortKey::less(a.prefix, *a.lowered, b.prefix, *b.lowered);
    };
    switch (order) {
    case CoreApi::SortingOrder::Ascending:
        std::sort(keyed.begin(), keyed.end(), less);
        break;
    case CoreApi::SortingOrder::Descending:
        std::sort(keyed.begin(), keyed.end(), [&less](const Keyed &a, const Keyed &b) { return less(b, a); });
        break;
    default:
        // Any other order leaves the matches as they were found, after the caller's ids.
        break;
    }
    ids.clear();
    ids.reserve(int(keyed.size()));
    for (const Keyed &entry : keyed)
        ids.append(entry.id);
}

const LowerCaseSortKey &ContactsModel::sortKeyOf(const std::shared_ptr<_Contact> &contact)
{
    LowerCaseSortKey &key = contact->sortKey;
    // A name that is still the text keyed, and not empty, is still the display name: neither text
    // is read. A key of prefix 0 may be of an empty text, so its contact takes the longer road. A key
    // made again shares the display name from then on, so within one sorted list each contact's key
    // is made at most once and the array's pointers into it hold.
    if (key.prefix().high != 0 && contact->name.isSharedWith(key.text()))
        return key;
    const QString displayName = getContactDisplayNameInternal(contact);
    if (!displayName.isSharedWith(key.text()))
        key = LowerCaseSortKey(displayName);
    return key;
}
