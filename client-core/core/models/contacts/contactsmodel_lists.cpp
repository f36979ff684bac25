#include "core/models/contacts/contactsmodel.h"

#include <algorithm>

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

    // Each name is lower-cased once rather than in every comparison; an id without a contact sorts
    // as an empty name.
    QHash<qint64, QString> sortKeys;
    sortKeys.reserve(ids.size());
    for (const qint64 id : qAsConst(ids)) {
        QString displayName;
        getContactDisplayName(id, displayName);
        sortKeys.insert(id, displayName.toLower());
    }
    const auto key = [&sortKeys](qint64 id) -> const QString & { return *sortKeys.constFind(id); };
    switch (order) {
    case CoreApi::SortingOrder::Ascending:
        std::sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) { return key(a) < key(b); });
        break;
    case CoreApi::SortingOrder::Descending:
        std::sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) { return key(b) < key(a); });
        break;
    }
}
