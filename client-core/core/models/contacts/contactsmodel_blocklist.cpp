// The block list: kept on the server by login hash, mirrored in each contact's blocked flag and
// brought into line whenever the list is asked for.
#include "core/models/contacts/contactsmodel.h"

namespace {

// The block list's own request; block and unblock requests count up from 1.
constexpr quint64 kBlockListOpaque = 0;

// One answer of the block list while the cards of its new contacts are awaited.
struct BlockListAnswer
{
    QList<qint64> ids;
    int cardsAwaited = 0;
    bool merged = false;
};

} // namespace

void ContactsModel::getBlockedContactsList(QList<qint64> &ids, BlockedListContinuation continuation)
{
    blockedListCallback_ = std::move(continuation);
    for (const auto &contact : qAsConst(contactsById_)) {
        if (contact->blocked)
            ids.append(contact->id);
    }
    contactsServerApi_->requestGetBlockedContactsList(kBlockListOpaque);
}

ContactsModel::UpdateResult ContactsModel::updateContactBlocked(qint64 id, bool blocked, bool localOnly)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    if (!localContactsStorage_->updateContactBlocked(id, blocked))
        return UpdateResult::StorageFailed;
    if (!localOnly && !contact->credentials.isEmpty()) {
        // Each request its own opaque, so a refusal can put back what this one changed.
        const quint64 opaque = ++lastBlockRequestOpaque_;
        blockRequests_.insert(opaque, {id, contact->blocked});
        const QByteArray hash = contact->credentials.first().hash;
        if (blocked)
            contactsServerApi_->requestAddContactToBlockList(opaque, hash);
        else
            contactsServerApi_->requestRemoveContactFromBlockList(opaque, hash);
    }
    contact->blocked = blocked;
    return UpdateResult::Done;
}

void ContactsModel::onBlockedContactsListReceived(qulonglong opaqueData,
                                                  ContactsServerApiInterface::BlockListResult result,
                                                  QList<QByteArray> blockList)
{
    Q_UNUSED(opaqueData)
    if (result != ContactsServerApiInterface::BlockListResult::Ok)
        return;
    QHash<QByteArray, std::shared_ptr<_Contact>> blockedHere;
    for (auto entry = contactsByHash_.cbegin(); entry != contactsByHash_.cend(); ++entry) {
        if (entry.value()->blocked)
            blockedHere.insert(entry.key(), entry.value());
    }
    blockedContactIds_.clear();
    // The ids of this answer, apart from a later answer's; the callback is the latest given.
    const auto answer = std::make_shared<BlockListAnswer>();
    const auto answerIfComplete = [this, answer] {
        if (!answer->merged || answer->cardsAwaited > 0)
            return;
        blockedContactIds_ = answer->ids;
        if (blockedListCallback_)
            blockedListCallback_(blockedContactIds_);
    };
    for (const QByteArray &hash : qAsConst(blockList)) {
        if (const auto contact = getContactByCredentialHash(hash)) {
            if (!contact->blocked)
                storeFlag(contact, &_Contact::blocked, &LocalContactsStorageInterface::updateContactBlocked, true);
            answer->ids.append(contact->id);
        } else {
            qint64 id = 0;
            if (addNewRegisteredContactByHash(hash, id) == AddResult::Added) {
                updateContactBlocked(id, true, true);
                // A card that fails still counts as answered: the list comes without that id.
                ++answer->cardsAwaited;
                requestContactUpdate(id, [answer, answerIfComplete, id](bool loaded) {
                    if (loaded)
                        answer->ids.append(id);
                    --answer->cardsAwaited;
                    answerIfComplete();
                });
            }
        }
        blockedHere.remove(hash);
    }
    for (const auto &contact : qAsConst(blockedHere)) {
        // A contact of several credentials appears once per hash: the first entry unblocks it.
        if (!contact->blocked)
            continue;
        const bool wasHidden = contact->hidden;
        localContactsStorage_->beginTransaction();
        if (!localContactsStorage_->updateContactBlocked(contact->id, false)
            || (wasHidden && !localContactsStorage_->updateContactHidden(contact->id, false))) {
            localContactsStorage_->rollbackTransaction();
            continue;
        }
        localContactsStorage_->commitTransaction();
        contact->blocked = false;
        if (wasHidden) {
            // Back in the contact list.
            contact->hidden = false;
            emit callbackContactAdded(contact->id);
        }
    }
    answer->merged = true;
    answerIfComplete();
}

void ContactsModel::onBlockListRequestAnswered(const char *operation, qulonglong opaqueData,
                                               ContactsServerApiInterface::BlockListResult result)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << operation << opaqueData << int(result);
    const auto request = blockRequests_.constFind(opaqueData);
    if (request == blockRequests_.constEnd())
        return;
    const BlockRequest refused = request.value();
    blockRequests_.erase(request);
    if (result == ContactsServerApiInterface::BlockListResult::Ok)
        return;
    // The server kept its list as it was: so does the contact.
    const auto contact = getContactByContactId(refused.contactId);
    if (contact && contact->blocked != refused.previous
        && storeFlag(contact, &_Contact::blocked, &LocalContactsStorageInterface::updateContactBlocked,
                     refused.previous))
        emit callbackContactChanged(contact->id, CoreApi::ContactChangedField::Blocked);
}

void ContactsModel::onAddContactToBlockListResult(qulonglong opaqueData,
                                                  ContactsServerApiInterface::BlockListResult result)
{
    onBlockListRequestAnswered("onAddContactToBlockListResult", opaqueData, result);
}

void ContactsModel::onRemoveContactFromBlockListResult(qulonglong opaqueData,
                                                       ContactsServerApiInterface::BlockListResult result)
{
    onBlockListRequestAnswered("onRemoveContactFromBlockListResult", opaqueData, result);
}
