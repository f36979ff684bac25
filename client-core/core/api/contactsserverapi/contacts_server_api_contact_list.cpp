// The writes to the server-side contact list. Each is stored before it is sent, under its row id
// as request id, and stays stored until the server confirms it: a failure of any kind leaves it
// for the next sign-in, when every stored write goes out again.
#include "contacts_server_api.h"

#include "contacts_cached_payloads.h"
#include "contacts_server_api_log.h"

#include <QHash>

#include <algorithm>

using zorbel::contactsapi::hexCode;

void ContactsServerApi::requestAddToContactList(QByteArray loginHash)
{
    qCDebug(lcContactsServerApi).noquote() << objectName() << "requestAddToContactList" << loginHash.toHex();
    onOwnThread([this, loginHash] {
        // The lambda gets the id of the row that storeThenSend wrote. Sending that id as the
        // request id is what lets onStoredRequestResult find the row again, without a table of
        // pending writes.
        storeThenSend(LocalCachedRequestsStorageInterface::AddToContactList,
                      zorbel::contactsapi::contactHashPayload(loginHash),
                      [this, loginHash](qint64 rowId) { emit sendAddToContactList(quint64(rowId), loginHash); });
    });
}

void ContactsServerApi::requestRemoveFromContactList(QByteArray loginHash)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "requestRemoveFromContactList" << loginHash.left(8).toHex() + "...";
    onOwnThread([this, loginHash] {
        storeThenSend(LocalCachedRequestsStorageInterface::RemoveFromContactList,
                      zorbel::contactsapi::contactHashPayload(loginHash),
                      [this, loginHash](qint64 rowId) { emit sendRemoveFromContactList(quint64(rowId), loginHash); });
    });
}

void ContactsServerApi::requestSaveContactVCard(const QByteArray &loginHash, const VCard &vCard,
                                                const QByteArray &encodedAvatar)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "requestSaveContactVCard" << loginHash.left(8).toHex() + "...";
    // Packed once, on the calling thread, so that the stored payload and the request sent now
    // carry the same vCard bytes.
    const zorbel::contactsapi::SavedContactVCard save {loginHash, packVcard(vCard), encodedAvatar};
    onOwnThread([this, save] {
        storeThenSend(LocalCachedRequestsStorageInterface::SaveContactVCard,
                      zorbel::contactsapi::saveContactVCardPayload(save), [this, save](qint64 rowId) {
                          emit sendSaveContactVCard(quint64(rowId), save.loginHash, save.vCard, save.encodedAvatar);
                      });
    });
}

// Common end of the three writes: the id that comes back is the row id itself. Only code 0 deletes
// the row, and no signal is emitted, so callers of these writes learn nothing of the outcome
// except through the log.
void ContactsServerApi::onStoredRequestResult(const char *name, qulonglong opaqueData, qulonglong resultCode)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << name << "opaque:" << opaqueData << "result:" << hexCode(resultCode);
    if (resultCode == 0)
        removeStoredRequest(qint64(opaqueData));
}

void ContactsServerApi::onCallbackAddToContactListResult(qulonglong opaqueData, qulonglong resultCode)
{
    onStoredRequestResult("onCallbackAddToContactListResult", opaqueData, resultCode);
}

void ContactsServerApi::onCallbackRemoveFromContactListResult(qulonglong opaqueData, qulonglong resultCode)
{
    onStoredRequestResult("onCallbackRemoveFromContactListResult", opaqueData, resultCode);
}

void ContactsServerApi::onCallbackSaveContactVCardResult(qulonglong opaqueData, qulonglong resultCode)
{
    onStoredRequestResult("onCallbackSaveContactVCardResult", opaqueData, resultCode);
}

// Takes the stored rows grouped by request tag. List writes are merged into one sequence and
// thinned out, while vCard saves are sent one by one after them. Rows keep their ids when they go
// out again, so a confirmation deletes them just as it does after a first send.
void ContactsServerApi::resendStoredContactListRequests(const QHash<int, QList<CachedRequest>> &rows)
{
    // Adds and removes go out in the order the user made them, and only the last of them for a
    // contact: "remove, then add again" made offline ends with the contact on the list, and an
    // earlier write that the server refused cannot undo a later one at the next sign-in.
    struct ListWrite
    {
        // Serves three ends: it orders the writes, tells which one is the latest for a contact,
        // and is the request id when the write is sent.
        qint64 rowId = 0;
        bool add = false;
        QByteArray loginHash;
    };
    QList<ListWrite> writes;
    // Decodes the rows of one tag into writes; a tag without rows gives an empty list. A damaged
    // row is logged and left in storage, and since it never enters writes it cannot replace an
    // older, readable write.
    const auto collect = [&](Tag tag, bool add) {
        for (const CachedRequest &row : rows.value(tag)) {
            ListWrite write {row.id, add, {}};
            if (zorbel::contactsapi::readContactHashPayload(row.request, write.loginHash))
                writes.append(write);
            else
                qCWarning(lcContactsServerApi).noquote()
                    << objectName()
                    << (add ? "skipped a damaged contact-list add" : "skipped a damaged contact-list removal")
                    << row.id;
        }
    };
    collect(LocalCachedRequestsStorageInterface::AddToContactList, true);
    collect(LocalCachedRequestsStorageInterface::RemoveFromContactList, false);
    // The two collect calls leave all adds before all removals, so sorting by row id restores the
    // order across both kinds. Adds 3 and 9 with removal 5 arrive as 3, 9, 5 and become 3, 5, 9.
    std::sort(writes.begin(), writes.end(), [](const ListWrite &a, const ListWrite &b) { return a.rowId < b.rowId; });
    // Inserting an existing key overwrites its value, so the ascending walk leaves the highest row
    // id for each contact. If one contact has add 4, removal 7 and add 9, the entry ends as 9:
    // rows 4 and 7 are deleted below and only the add with id 9 is sent.
    QHash<QByteArray, qint64> latest;
    for (const ListWrite &write : qAsConst(writes))
        latest.insert(write.loginHash, write.rowId);
    for (const ListWrite &write : qAsConst(writes)) {
        if (latest.value(write.loginHash) != write.rowId) {
            qCDebug(lcContactsServerApi).noquote()
                << objectName() << "dropped a contact-list write a later one replaces" << write.rowId;
            // A replaced write is deleted without being sent, so no later sign-in can bring it
            // back.
            removeStoredRequest(write.rowId);
        } else if (write.add) {
            emit sendAddToContactList(quint64(write.rowId), write.loginHash);
        } else {
            emit sendRemoveFromContactList(quint64(write.rowId), write.loginHash);
        }
    }
    // Saves are not thinned out: each readable row goes out, even when several belong to the same
    // contact.
    for (const CachedRequest &row : rows.value(LocalCachedRequestsStorageInterface::SaveContactVCard)) {
        zorbel::contactsapi::SavedContactVCard save;
        if (zorbel::contactsapi::readSaveContactVCardPayload(row.request, save))
            emit sendSaveContactVCard(quint64(row.id), save.loginHash, save.vCard, save.encodedAvatar);
        else
            qCWarning(lcContactsServerApi).noquote()
                << objectName() << "skipped a damaged contact vCard save" << row.id;
    }
}
