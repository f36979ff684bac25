// The contact list kept in step with the server: the list's changes since the last finished entry,
// the queue of their cards fetched one at a time, and the refresh of one contact from its card.
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_settings_storage_interface.h"

#include <QVariant>

namespace {

const QString kContactsSection = QStringLiteral("Contacts");
const QString kListTimestampKey = QStringLiteral("SettingsContactsListLastUpdateTimestamp");

const char *syncYesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

void ContactsModel::requestGetContactList()
{
    bool readable = false;
    const quint64 stored = localSettingsStorage_->getValue(kContactsSection, kListTimestampKey).toULongLong(&readable);
    contactsServerApi_->requestGetContactList(readable ? stored : 0);
}

void ContactsModel::setRecoveryFailed(GetFromServerResult result)
{
    recoveryProgress_.state = result == GetFromServerResult::NetworkError ? ContactRecoveryProgress::ConnectingToServer
                                                                          : ContactRecoveryProgress::UnknownError;
    emit callbackContactsRecoveryProgressChanged(recoveryProgress_);
}

void ContactsModel::onGetContactListResult(QList<ContactListRecord> contacts, GetFromServerResult result)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onGetContactListResult"
                                       << "contacts.size:" << contacts.size() << "result:" << Qt::hex << int(result);
    // The queue stays where it is: the next list answer goes on from there.
    if (result != GetFromServerResult::Ok) {
        setRecoveryFailed(result);
        return;
    }
    recoveryProgress_.total = 0;
    recoveryProgress_.processed = 0;
    for (const ContactListRecord &record : qAsConst(contacts)) {
        if (contactListImported_ && record.isSyncedContact())
            continue;
        // An empty hash names nobody: queued, it would wait for a card no one can ask for.
        if (record.hash.isEmpty()) {
            qCWarning(lcContactsModel).noquote() << objectName().toLatin1() << "onGetContactListResult"
                                                 << "entry without a login hash skipped";
            continue;
        }
        const auto contact = getContactByCredentialHash(record.hash);
        if (record.isRemoved()) {
            if (contact && !contact->hidden
                && storeFlag(contact, &_Contact::hidden, &LocalContactsStorageInterface::updateContactHidden, true))
                emit callbackContactRemoved(contact->id);
            continue;
        }
        ++recoveryProgress_.total;
        ContactListRecord queued;
        queued.hash = record.hash;
        queued.serverData = record.serverData;
        queued.setLocal(record.isLocal());
        if (!serverContactHashes_.contains(record.hash)) {
            serverContactHashes_.insert(record.hash);
            pendingContactRecords_.append(queued);
        }
        if (!contact) {
            qint64 id = 0;
            addNewRegisteredContactByHash(record.hash, id);
        }
    }
    fetchContact();
}

void ContactsModel::fetchContact()
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "fetchContact" << pendingContactRecords_.size()
                                       << syncYesNo(bool(fetchedContactRecord_));
    bool finishedOne = false;
    if (fetchedContactRecord_) {
        // Stored as the entry gives it, even below the stored one: the server's order is its own.
        localSettingsStorage_->setValue(kContactsSection, kListTimestampKey,
                                        QVariant(qint64(fetchedContactRecord_->serverData)), false);
        if (!fetchedContactRecord_->isRemoved()) {
            ++recoveryProgress_.processed;
            finishedOne = true;
        }
    }
    if (pendingContactRecords_.isEmpty()) {
        fetchedContactRecord_.reset();
        recoveryProgress_.state = ContactRecoveryProgress::Finished;
        emit callbackContactsRecoveryProgressChanged(recoveryProgress_);
        return;
    }
    if (finishedOne) {
        recoveryProgress_.state = ContactRecoveryProgress::InProgress;
        emit callbackContactsRecoveryProgressChanged(recoveryProgress_);
    }
    const ContactListRecord record = pendingContactRecords_.takeFirst();
    fetchedContactRecord_ = record;
    serverContactHashes_.remove(record.hash);
    const auto contact = getContactByCredentialHash(record.hash);
    if (!contact)
        return;
    if (record.isLocal())
        contactsServerApi_->requestGetContactVCard(getHash(contact->id));
    else
        requestContactUpdate(contact->id);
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
    sendUserVCardRequest(hash, original);
}

void ContactsModel::sendUserVCardRequest(const QByteArray &hash, const QString &original)
{
    // A second request for the hash would be answered Pending at once, and that answer would end
    // both waiting entries while the first request's card reached neither.
    if (userVCardRequests_.contains(hash))
        return;
    userVCardRequests_.insert(hash);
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

void ContactsModel::onGetUserVCardResult(QByteArray loginHash, GetFromServerResult result, VCard vCard)
{
    Q_UNUSED(vCard)
    const bool isCurrent = fetchedContactRecord_ && fetchedContactRecord_->hash == loginHash;
    switch (result) {
    case GetFromServerResult::NotFound:
        if (const auto contact = getContactByCredentialHash(loginHash)) {
            if (contact->needUpdateAvatar)
                storeFlag(contact, &_Contact::needUpdateAvatar,
                          &LocalContactsStorageInterface::updateContactNeedUpdateAvatar, false);
            if (contact->needUpdate)
                storeFlag(contact, &_Contact::needUpdate, &LocalContactsStorageInterface::updateContactNeedUpdate,
                          false);
        }
        if (fetchedContactRecord_ ? isCurrent : !pendingContactRecords_.isEmpty())
            fetchContact();
        return;
    case GetFromServerResult::Ok:
        if (!isCurrent)
            return;
        if (const auto contact = getContactByContactId(getId(loginHash))) {
            if (!fetchedContactRecord_->isRemoved() && contact->hidden) {
                if (contact->blocked)
                    storeFlag(contact, &_Contact::blocked, &LocalContactsStorageInterface::updateContactBlocked, false);
                if (storeFlag(contact, &_Contact::hidden, &LocalContactsStorageInterface::updateContactHidden, false))
                    emit callbackContactAdded(contact->id);
            }
        }
        fetchContact();
        return;
    default:
        // Every failed card, a search's and a single refresh's too; the fetch waits for the next list.
        setRecoveryFailed(result);
        return;
    }
}
