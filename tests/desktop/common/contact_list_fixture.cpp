#include "contact_list_fixture.h"

#include "base/int64.h"
#include "models/contactlist/contact_list_model.h"
#include "records/contact.h"
#include "repositories/contact_repository.h"

#include <QSortFilterProxyModel>
#include <QTest>

void ContactListFixture::addContact(qint64 contactId, const QString &name, const QString &company, bool inList,
                                    const QList<CoreApi::Credential> &credentials)
{
    const auto ok = CoreApi::APIResult::Ok;
    FakeContactsManager::ContactRow row;
    row.displayName = {ok, name};
    row.company = {ok, company};
    row.smallAvatarEmpty = {ok, true};
    row.blocked = {ok, false};
    row.inList = {ok, inList};
    row.credentials = {ok, credentials};
    kit_.contactsManager()->setContact(contactId, row);
}

bool ContactListFixture::announceChange(qint64 contactId)
{
    return kit_.contactsManager()->emitCallback(
        "callbackContactChanged", {qint64(contactId), QVariant::fromValue(CoreApi::ContactChangedField::NameStrings)});
}

bool ContactListFixture::loadFully(ContactListModel &model)
{
    if (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    return QTest::qWaitFor([&] { return model.isInitialized(); }, 5000);
}

QList<qint64> ContactListFixture::contactIds(const QAbstractItemModel &model)
{
    const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(&model);
    const auto *source = qobject_cast<const AbstractContactListModel *>(proxy ? proxy->sourceModel() : &model);
    QList<qint64> ids;
    for (int row = 0; source && row < model.rowCount(); ++row) {
        const QModelIndex index = proxy ? proxy->mapToSource(proxy->index(row, 0)) : model.index(row, 0);
        ids.append(source->contactIdByIndex(index));
    }
    return ids;
}

bool ContactListFixture::readAllRows(const QAbstractItemModel &model)
{
    const auto *contacts = qobject_cast<const AbstractContactListModel *>(&model);
    if (contacts == nullptr)
        return false;
    QList<QSharedPointer<Contact>> records;
    for (int row = 0; row < model.rowCount(); ++row)
        records.append(contacts->contactByIndex(model.index(row, 0)));
    return QTest::qWaitFor(
        [&] {
            return std::all_of(records.cbegin(), records.cend(),
                               [](const QSharedPointer<Contact> &contact) { return contact && contact->isLoaded(); });
        },
        5000);
}
