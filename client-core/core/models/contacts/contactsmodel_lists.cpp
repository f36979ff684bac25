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
    const QString phone = normalizePhoneNumber(filter, false);
    for (const auto &contact : qAsConst(contactsById_)) {
        if (!listed(*contact))
            continue;
        bool matches = contact->name.contains(filter, Qt::CaseInsensitive)
            || contact->company.contains(filter, Qt::CaseInsensitive)
            || (!phone.isEmpty() && contact->name.contains(phone, Qt::CaseInsensitive));
        if (!matches) {
            QString displayName;
            getContactDisplayName(contact->id, displayName);
            matches = (!phone.isEmpty() && displayName.contains(phone, Qt::CaseInsensitive))
                || displayName.contains(filter, Qt::CaseInsensitive);
        }
        if (!matches) {
            QList<CoreApi::Credential> credentials;
            getContactKnownCredentials(contact->id, credentials);
            matches = std::any_of(credentials.cbegin(), credentials.cend(), [&](const CoreApi::Credential &credential) {
                return credential.type == CoreApi::CredentialType::Phone
                    && credential.value.contains(filter, Qt::CaseInsensitive);
            });
        }
        if (matches)
            ids.append(contact->id);
    }

    // Each name is lower-cased once, into an array sorted with its id. Its first four UTF-16 units,
    // packed high to low into one number, order it as QString's less-than does, so comparisons
    // read the array alone; only names that share those units compare their strings, which lie
    // scattered over the heap. An id without a contact sorts as an empty name.
    struct Keyed
    {
        quint64 prefix;
        QString name;
        qint64 id;
    };
    const auto less = [](const Keyed &a, const Keyed &b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.name < b.name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(ids.size()));
    for (const qint64 id : qAsConst(ids)) {
        QString displayName;
        getContactDisplayName(id, displayName);
        Keyed entry {0, displayName.toLower(), id};
        for (int i = 0; i < 4; ++i)
            entry.prefix = entry.prefix << 16 | (i < entry.name.size() ? entry.name.at(i).unicode() : 0u);
        keyed.push_back(std::move(entry));
    }
    switch (order) {
    case CoreApi::SortingOrder::Ascending:
        std::sort(keyed.begin(), keyed.end(), less);
        break;
    case CoreApi::SortingOrder::Descending:
        std::sort(keyed.begin(), keyed.end(), [&less](const Keyed &a, const Keyed &b) { return less(b, a); });
        break;
    default:
        return;
    }
    for (int i = 0; i < ids.size(); ++i)
        ids[i] = keyed[size_t(i)].id;
}
