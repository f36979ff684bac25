/*
 * Turns a list of blocked contact ids into rows for a view. The first fetchMore starts load, which
 * asks the contact service for the ids; onDataLoaded swaps them for the repository's records and
 * fills the rows in one model reset. One flag, busy_, covers both the load and an unblock, so
 * neither starts while the other runs, and loaded_ ends the fetching for good. Later changes to a
 * record reach the view through onContactDataChanged.
 */
#include "models/blocked_contact_list_model.h"

#include "interfaces/i_contact_service.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBlockedContactListModel, "app.blockedContactListModel", QtWarningMsg)

const char *const kNoContactRepository = "Unable to access contacts repository";

} // namespace

BlockedContactListModel::BlockedContactListModel(QObject *parent) : QAbstractListModel(parent)
{ }

int BlockedContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

QVariant BlockedContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const QSharedPointer<Contact> &contact = rows_.at(index.row());
    switch (role) {
    case ContactIdRole:
        return QVariant::fromValue(Int64(contact->getId()));
    case AvatarUrlRole:
        return contact->getAvatarUrl();
    case DisplayNameRole:
        return contact->getDisplayName();
    default:
        return {};
    }
}

QHash<int, QByteArray> BlockedContactListModel::roleNames() const
{
    return {{ContactIdRole, "contactId"}, {AvatarUrlRole, "avatarUrl"}, {DisplayNameRole, "displayName"}};
}

bool BlockedContactListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !loaded_;
}

void BlockedContactListModel::fetchMore(const QModelIndex &parent)
{
    // canFetchMore stays true until the ids have arrived, so a view may ask again while the
    // request runs; busy_ turns that second call away.
    if (!parent.isValid() && !loaded_ && !busy_)
        load();
}

void BlockedContactListModel::load()
{
    setBusy(true);
    auto *contacts = Registry::object<ContactRepository>();
    if (!contacts) {
        // Stays busy: without the repository nothing can be shown or unblocked.
        qCCritical(lcBlockedContactListModel) << Q_FUNC_INFO << kNoContactRepository;
        return;
    }
    // Connected before the request, so the changes that the load calls in onDataLoaded bring about
    // are passed on to the view.
    connect(contacts, &ContactRepository::contactDataChanged, this, &BlockedContactListModel::onContactDataChanged,
            Qt::UniqueConnection);
    auto *service = ClientRoot::contactService();
    if (!service) {
        qCCritical(lcBlockedContactListModel) << Q_FUNC_INFO << "Contact service is not available!";
        return;
    }
    service->requestBlockedContactList({this, &BlockedContactListModel::onDataLoaded});
}

void BlockedContactListModel::onDataLoaded(const QList<qint64> &contactIds)
{
    auto *contacts = Registry::object<ContactRepository>();
    if (!contacts) {
        qCCritical(lcBlockedContactListModel) << Q_FUNC_INFO << kNoContactRepository;
        return;
    }
    // The model loads once: a second answer (a late duplicate) changes nothing.
    if (loaded_)
        return;
    beginResetModel();
    rows_.clear();
    for (qint64 id : contactIds) {
        // An id without a record gets no row: three ids with one unknown give two rows.
        QSharedPointer<Contact> contact = contacts->getContactById(id);
        if (!contact)
            continue;
        rows_.append(contact);
        contacts->load(contact);
    }
    endResetModel();
    // Set while busy_ is still true, so a view that fetches during the reset cannot start a second
    // load.
    loaded_ = true;
    setBusy(false);
}

void BlockedContactListModel::setBusy(bool busy)
{
    // A call is expected to flip the flag. One that repeats the current value is logged, and
    // busyChanged is emitted all the same.
    if (busy == busy_)
        qCritical() << Q_FUNC_INFO << "Incoherent busy change!";
    busy_ = busy;
    emit busyChanged();
}

void BlockedContactListModel::unblock(Int64 contactId)
{
    if (busy_)
        return;
    auto *service = ClientRoot::contactService();
    if (!service) {
        // No request was started, so busy_ stays untouched and the caller hears of the failure at
        // once.
        emit contactUnblockedResult(false);
        return;
    }
    setBusy(true);
    service->setContactBlocked(contactId, false, {this, &BlockedContactListModel::onContactUnblockFinished});
}

void BlockedContactListModel::onContactUnblockFinished(qint64 contactId, bool succeeded)
{
    if (succeeded) {
        // The contact may have no row; then -1 comes back, nothing is removed and the result is
        // still reported.
        const int row = getContactIndex(contactId);
        if (row >= 0) {
            beginRemoveRows({}, row, row);
            rows_.removeAt(row);
            endRemoveRows();
        }
    }
    // Emitted while busy_ is still true: an unblock called directly from a handler of this signal
    // is ignored.
    emit contactUnblockedResult(succeeded);
    setBusy(false);
}

void BlockedContactListModel::onContactDataChanged(QSharedPointer<Contact> contact)
{
    for (int row = 0; row < rows_.size(); ++row) {
        // Compares pointers, not ids, which works because the rows hold the repository's own
        // shared records.
        if (rows_.at(row) == contact) {
            emit dataChanged(index(row), index(row));
            return;
        }
    }
}

int BlockedContactListModel::getContactIndex(qint64 contactId) const
{
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_.at(row)->getId() == contactId)
            return row;
    }
    return -1;
}

#include "moc_blocked_contact_list_model.cpp"
