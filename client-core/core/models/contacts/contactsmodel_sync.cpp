#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_settings_storage_interface.h"

#include <QVariant>

namespace {

const QString kContactsSection = QStringLiteral("Contacts");
const QString kListTimestampKey = QStringLiteral("SettingsContactsListLastUpdateTimestamp");

} // namespace

void ContactsModel::requestGetContactList()
{
    bool readable = false;
    const quint64 stored = localSettingsStorage_->getValue(kContactsSection, kListTimestampKey).toULongLong(&readable);
    contactsServerApi_->requestGetContactList(readable ? stored : 0);
}

void ContactsModel::requestContactUpdate(qint64 id)
{
    if (!online_) {
        deferredUpdates_.append(id);
        return;
    }
    const auto contact = getContactByContactId(id);
    if (!contact) {
        emit callbackContactUpdateResult(id, CoreApi::UpdateContactResult::NotFound);
        return;
    }
    QByteArray hash = getContactRegisteredHash(contact);
    if (hash.isEmpty()) {
        // A single credential is the one to ask about, whatever its flag says.
        if (contact->credentials.size() != 1) {
            emit callbackContactUpdateResult(id, CoreApi::UpdateContactResult::NotRegistered);
            return;
        }
        hash = contact->credentials.first().hash;
        updateContactRegistered(hash, true);
    }
    if (updateRequests_.contains(hash)) {
        emit callbackContactUpdateResult(id, CoreApi::UpdateContactResult::Pending);
        return;
    }
    stateDispatcher_->setFetchingContactDataState(true);
    stateDispatcher_->setOperationDescription(QStringLiteral("requestContactUpdate"));
    const QString original = getContactRegisteredOriginal(contact);
    updateRequests_.insert(hash, id);
    if (!original.isEmpty())
        contactsServerApi_->requestGetUserVCardV2(original);
    else
        contactsServerApi_->requestGetUserVCardByOriginHashV2(hash);
}

void ContactsModel::requestContactUpdate(qint64 id, UpdateFinished onFinished)
{
    if (onFinished) {
        // Made before the request, so an answer the request gives at once reaches it too.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            this, &ContactsModelInterface::callbackContactUpdateResult, this,
            [connection, id, onFinished](qlonglong contactId, CoreApi::UpdateContactResult result) {
                if (contactId != id || !*connection || result == CoreApi::UpdateContactResult::Pending)
                    return;
                QObject::disconnect(*connection);
                onFinished(result == CoreApi::UpdateContactResult::Ok);
            },
            Qt::DirectConnection);
    }
    requestContactUpdate(id);
}
