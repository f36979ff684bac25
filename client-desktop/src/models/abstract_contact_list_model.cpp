/*
 * Keeps a sorted list of contact ids and sort names, and turns each row into display data by way
 * of the shared contact record. A view's read goes from data to contactByIndex, which looks in the
 * cache first and asks the contact repository only on a miss. Changes go the other way: the full
 * list comes first and sets initialized_, after which single contacts are inserted, removed or
 * moved. Row changes sit between Qt's begin and end notices, reset() excepted, so persistent
 * indexes held in the cache follow their rows. The binary searches rely on rows_ being sorted by
 * lessThan.
 */
#include "models/abstract_contact_list_model.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "records/contact.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include "core/utils/dcheck.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcContactListModel, "com.zorbel.models.ContactListModel")

namespace {

QString contactTag(qint64 contactId)
{
    return QStringLiteral("contactId#%1").arg(contactId);
}

QString entryText(const ContactMetaInformation &info)
{
    return QStringLiteral("%1 | %2").arg(info.name).arg(info.contactId);
}

} // namespace

AbstractContactListModel::AbstractContactListModel(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("AbstractContactListModel"));
}

// Sorting and both binary searches share this order, so a change here affects them together. The
// id breaks ties between names that differ only in case: "anna" with id 7 and "Anna" with id 3
// compare as 0, so id 3 comes first.
bool AbstractContactListModel::lessThan(const ContactMetaInformation &left, const ContactMetaInformation &right)
{
    const int order = QString::compare(left.name, right.name, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : left.contactId < right.contactId;
}

int AbstractContactListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : rows_.size();
}

QVariant AbstractContactListModel::data(const QModelIndex &index, int role) const
{
    GUI_THREAD_ONLY();
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Reading whatever role, even one that ends in the default branch, fetches and caches the
    // record on the first read.
    const QSharedPointer<Contact> contact = contactByIndex(index);
    if (!contact)
        return {};
    switch (role) {
    case ContactListModelRoles::ContactIdRole:
        return QVariant::fromValue(Int64(contact->getId()));
    case ContactListModelRoles::NameRole:
        return contact->getDisplayName();
    case ContactListModelRoles::CompanyNameRole:
        return contact->getCompanyName();
    case ContactListModelRoles::AvatarUrlRole:
        return contact->getAvatarUrl();
    case ContactListModelRoles::CredentialsRole:
        return contact->getAnyCredential();
    default:
        return {};
    }
}

QHash<int, QByteArray> AbstractContactListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        {ContactListModelRoles::ContactIdRole, "contactId"},
        {ContactListModelRoles::NameRole, "contactName"},
        {ContactListModelRoles::CompanyNameRole, "contactCompanyName"},
        {ContactListModelRoles::AvatarUrlRole, "contactAvatarUrl"},
        {ContactListModelRoles::CredentialsRole, "contactCredentials"},
    };
    return names;
}

// Clears both conditions takeFullList checks, the flag and the leftover rows, so a new full list
// can be taken afterwards.
void AbstractContactListModel::reset()
{
    initialized_ = false;
    rows_.clear();
    cache_.clear();
}

qint64 AbstractContactListModel::contactIdByIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return 0;
    return rows_.at(index.row()).contactId;
}

int AbstractContactListModel::rowByContactId(qint64 contactId) const
{
    return firstRowOf(rows_, contactId);
}

QSharedPointer<Contact> AbstractContactListModel::contactByIndex(const QModelIndex &index) const
{
    GUI_THREAD_ONLY();
    const qint64 contactId = contactIdByIndex(index);
    // Id 0 doubles as the answer for a missing row, so it never reaches the repository or the
    // cache.
    if (contactId == 0)
        return {};
    const auto cached = cache_.constFind(contactId);
    if (cached != cache_.constEnd())
        return cached->contact;
    auto *contacts = Registry::object<ContactRepository>();
    // Nothing is cached on this path, so a later read of the row tries the repository again.
    if (contacts == nullptr)
        return {};
    const QSharedPointer<Contact> contact = contacts->getContactById(contactId);
    contacts->load(contact);
    // The persistent index is adjusted by Qt as rows are inserted, removed or moved around it,
    // which a stored row number would not be.
    cache_.insert(contactId, {contact, QPersistentModelIndex(index)});
    return contact;
}

QModelIndex AbstractContactListModel::indexByContactId(qint64 contactId) const
{
    const int row = rowByContactId(contactId);
    return row == -1 ? QModelIndex() : index(row, 0);
}

// Unlike contactByIndex, this only looks into the cache and never triggers a load. A row out of
// range yields an invalid index, then id 0, then an invalid result.
QModelIndex AbstractContactListModel::cachedIndex(int row) const
{
    const QModelIndex rowIndex = index(row, 0);
    const qint64 contactId = contactIdByIndex(rowIndex);
    return contactId != 0 && cache_.contains(contactId) ? rowIndex : QModelIndex();
}

// The pointer leads into the hash itself, so use it before anything is added to or cleared from
// cache_.
const AbstractContactListModel::CachedInfo *AbstractContactListModel::cachedInfo(qint64 contactId) const
{
    const auto cached = cache_.constFind(contactId);
    return cached == cache_.constEnd() ? nullptr : &cached.value();
}

void AbstractContactListModel::announceCachedContact(qint64 contactId)
{
    const CachedInfo *cached = cachedInfo(contactId);
    // The index turns invalid once its row is removed, and then nothing is announced. The empty
    // role list tells views that every role may have changed.
    if (cached != nullptr && cached->index.isValid())
        emit dataChanged(cached->index, cached->index, {});
}

// Replaces only the rows: initialized_ and cache_ stay as they were, and the new rows are taken in
// the order given.
void AbstractContactListModel::resetRows(const QList<ContactMetaInformation> &rows)
{
    GUI_THREAD_ONLY();
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void AbstractContactListModel::removeRowRange(int first, int last)
{
    GUI_THREAD_ONLY();
    DCHECK(first >= 0 && first <= last && last < rows_.size()) << "Must be inside the rows";
    if (first < 0 || first > last || last >= rows_.size())
        return;
    beginRemoveRows(QModelIndex(), first, last);
    // The end of erase is exclusive, hence the extra one: with four rows, first 1 and last 2 erase
    // up to position 3 and leave the old rows 0 and 3.
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
}

void AbstractContactListModel::insertRowAt(int row, const ContactMetaInformation &info)
{
    GUI_THREAD_ONLY();
    // An out-of-range place is clamped, not refused: row 9 in a list of three becomes 3, which
    // appends. No sort order is checked here.
    row = qBound(0, row, rows_.size());
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(row, info);
    endInsertRows();
}

bool AbstractContactListModel::onFullContactListLoaded(const QList<ContactMetaInformation> &contacts)
{
    return takeFullList(contacts, {});
}

// A refused list returns false without running whileChanging, so a derived model's own rows stay
// untouched as well.
bool AbstractContactListModel::takeFullList(const QList<ContactMetaInformation> &contacts,
                                            const std::function<void()> &whileChanging)
{
    GUI_THREAD_ONLY();
    if (initialized_) {
        DCHECK(false) << "Must be initialized with full contact list data only once";
        qCWarning(lcContactListModel) << "onFullContactListLoaded"
                                      << "signal is ignored in initialized state";
        return false;
    }
    if (!rows_.isEmpty()) {
        DCHECK(false) << "Must be empty";
        qCWarning(lcContactListModel) << "onFullContactListLoaded"
                                      << "signal is ignored due to logic error";
        return false;
    }
    // Qt's insert notice needs a last row not below the first, and an empty list would give 0 to
    // -1. It therefore skips the notice but still runs whileChanging and counts as initialized.
    if (!contacts.isEmpty()) {
        QList<ContactMetaInformation> sorted = contacts;
        std::stable_sort(sorted.begin(), sorted.end(), &AbstractContactListModel::lessThan);
        beginInsertRows(QModelIndex(), 0, sorted.size() - 1);
        rows_ = sorted;
        if (whileChanging)
            whileChanging();
        endInsertRows();
    } else if (whileChanging) {
        whileChanging();
    }
    DCHECK(rowCount() == contacts.size()) << "Must be same";
    initialized_ = true;
    return true;
}

bool AbstractContactListModel::insertContact(qint64 contactId, const ContactMetaInformation &info)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcContactListModel).noquote()
            << "insertContact" << contactTag(contactId) << "signal is ignored in uninitialized state";
        return false;
    }
    qCDebug(lcContactListModel).noquote() << "insertContact" << contactTag(contactId);
    // Finds the first row not ordered before info, or the row count when all are, so the list
    // stays sorted. The row's id comes from info; contactId serves only the log lines.
    const int row = int(std::lower_bound(rows_.cbegin(), rows_.cend(), info, &AbstractContactListModel::lessThan)
                        - rows_.cbegin());
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(row, info);
    endInsertRows();
    return true;
}

// Adds at the end without looking at contact order or initialized_. A model that appends out of
// order cannot use insertContact or moveContact afterwards, since their binary search needs sorted
// rows.
void AbstractContactListModel::appendRow(const ContactMetaInformation &info, const std::function<void()> &whileChanging)
{
    beginInsertRows(QModelIndex(), rows_.size(), rows_.size());
    rows_.append(info);
    if (whileChanging)
        whileChanging();
    endInsertRows();
}

bool AbstractContactListModel::removeContact(qint64 contactId)
{
    return removeContactRow(contactId, {});
}

bool AbstractContactListModel::removeContactRow(qint64 contactId, const std::function<void(int row)> &whileChanging)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcContactListModel).noquote()
            << "removeContact" << contactTag(contactId) << "signal is ignored in uninitialized state";
        return false;
    }
    const int row = rowByContactId(contactId);
    if (row == -1) {
        qCWarning(lcContactListModel).noquote() << "removeContact" << contactTag(contactId)
                                                << "signal is ignored due to contact not present in contact list";
        return false;
    }
    const int count = rowCount();
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    // The callback gets the row number as it was before removal, so a parallel list can drop the
    // same position.
    if (whileChanging)
        whileChanging(row);
    endRemoveRows();
    DCHECK(rowCount() == count - 1) << "Must be same";
    return true;
}

// Leaves initialized_ set, so takeFullList still refuses a new list afterwards; only reset() opens
// that again.
void AbstractContactListModel::removeAllRows(const std::function<void()> &whileChanging)
{
    GUI_THREAD_ONLY();
    if (rows_.isEmpty()) {
        if (whileChanging)
            whileChanging();
        return;
    }
    beginRemoveRows(QModelIndex(), 0, rows_.size() - 1);
    rows_.clear();
    if (whileChanging)
        whileChanging();
    endRemoveRows();
}

bool AbstractContactListModel::moveContact(qint64 contactId, const ContactMetaInformation &info)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcContactListModel) << "moveContact"
                                      << "is ignored in uninitialized state";
        return false;
    }
    const int from = rowByContactId(contactId);
    if (from == -1) {
        qCWarning(lcContactListModel).noquote()
            << "moveContact" << contactTag(contactId) << "signal is ignored contact not found in contact list";
        return false;
    }
    // Equality here respects case, unlike the sort order: "ann" changed to "Ann" goes on and is
    // announced as a data change in place.
    if (rows_.at(from) == info)
        return true;
    // Searched while the old entry is still in its row, because writing the new name first could
    // leave the list unsorted under the binary search.
    const int to = int(std::lower_bound(rows_.cbegin(), rows_.cend(), info, &AbstractContactListModel::lessThan)
                       - rows_.cbegin());
    qCDebug(lcContactListModel).noquote()
        << "moveContact" << entryText(rows_.at(from)) << from << "->" << entryText(info) << to;
    rows_[from] = info;
    // With Ann, Bob, Cid, renaming Ann to Bz gives from 0 and to 2, and the row ends at 1. Qt
    // refuses a move whose target is from or from + 1, since the row would stay put: Bob renamed
    // to Bz gives from 1 and to 2, and takes the data change branch.
    if (beginMoveRows(QModelIndex(), from, from, QModelIndex(), to)) {
        // Qt's target is the row before which it lands, counted with the moved row still in place.
        rows_.move(from, to > from ? to - 1 : to);
        endMoveRows();
    } else {
        emit dataChanged(index(from, 0), index(from, 0), {});
    }
    return true;
}

// The sort name is the display name at this moment; a later rename reaches the row's place only
// through moveContact.
void AbstractContactListModel::onAddContact(QSharedPointer<Contact> contact)
{
    if (contact)
        insertContact(contact->getId(), {contact->getId(), contact->getDisplayName()});
}

void AbstractContactListModel::onDeleteContact(QSharedPointer<Contact> contact)
{
    if (contact)
        removeContact(contact->getId());
}

#include "moc_abstract_contact_list_model.cpp"
