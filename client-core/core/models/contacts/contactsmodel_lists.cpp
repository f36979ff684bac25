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
    // Each name is lower-cased once, into an array sorted with its id. Its first four UTF-16 units,
    // packed high to low into one number, order it as QString's less-than does, so comparisons
    // read the array alone; only names that share those units compare their strings, which lie
    // scattered over the heap. An id without a contact sorts as an empty name. The matching
    // contacts are keyed as they are found, not looked up again by id.
    struct Keyed
    {
        quint64 prefix;
        QString name;
        qint64 id;
    };
    const auto keyedOf = [](const QString &displayName, qint64 id) {
        Keyed entry {0, displayName.toLower(), id};
        for (int i = 0; i < 4; ++i)
            entry.prefix = entry.prefix << 16 | (i < entry.name.size() ? entry.name.at(i).unicode() : 0u);
        return entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(ids.size() + contactsById_.size()));
    // Ids the caller's list already holds are sorted along.
    for (const qint64 id : qAsConst(ids)) {
        QString displayName;
        getContactDisplayName(id, displayName);
        keyed.push_back(keyedOf(displayName, id));
    }
    const QString phone = normalizePhoneNumber(filter, false);
    for (const auto &contact : qAsConst(contactsById_)) {
        if (!listed(*contact))
            continue;
        QString displayName = getContactDisplayNameInternal(contact);
        // Every name holds the empty text.
        bool matches = filter.isEmpty() || contact->name.contains(filter, Qt::CaseInsensitive)
            || contact->company.contains(filter, Qt::CaseInsensitive)
            || (!phone.isEmpty() && contact->name.contains(phone, Qt::CaseInsensitive));
        if (!matches) {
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
            keyed.push_back(keyedOf(displayName, contact->id));
    }
    const auto less
        = [](const Keyed &a, const Keyed &b) { return a.prefix != b.prefix ? a.prefix < b.prefix : a.name < b.name; };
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
