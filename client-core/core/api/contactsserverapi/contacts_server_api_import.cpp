// Address-book import sessions: a session is stored whole, cut into parts of at most 100 contacts
// sent at once, and reported once it has every answer. A session that a connection failure cut
// short keeps its row and goes out again at the next sign-in; one the server refused, or one that
// ended well, loses it.
#include "contacts_server_api.h"

#include "contacts_cached_payloads.h"
#include "contacts_server_api_log.h"
#include "core/utils/async_utils.h"

using zorbel::contactsapi::hexCode;

namespace {

// The last part may be shorter, because mid() stops at the end of the list. With 250 items and
// parts of 100, part 0 holds items 0 to 99, part 1 items 100 to 199 and part 2 items 200 to 249. A
// list that is too short gives an empty part.
QList<QByteArray> partOf(const QList<QByteArray> &items, int partNumber)
{
    return items.mid(partNumber * ContactsServerApi::kImportPartSize, ContactsServerApi::kImportPartSize);
}

} // namespace

void ContactsServerApi::sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &data)
{
    onOwnThread([this, data] { startImportSession(data); });
}

void ContactsServerApi::startImportSession(const ImportContactsSessionRequestData &data)
{
    // Rounds up: 250 contacts give (250 + 99) / 100 = 3 parts, 200 give 2 and 0 give 0. Kept in 64
    // bits so that the limit is tested before the count is narrowed to qint8.
    const qint64 parts = (data.contactsCount + kImportPartSize - 1) / kImportPartSize;
    if (parts > kMaxImportParts) {
        // The part count is a signed byte on the wire; such a session could never be sent whole.
        qCWarning(lcContactsServerApi).noquote()
            << objectName() << "sendImportContactsFromAddressbook sessionId:" << data.sessionId
            << "too many contacts:" << data.contactsCount;
        // Reported before anything is stored, so an oversized session is not tried again at
        // sign-in.
        emit callbackImportContactsFromAddressbookResult(data.sessionId, GetFromServerResult::UnknownError, 0, 0, 0);
        return;
    }
    // A session without contacts ends here, with neither a stored row nor a callback.
    if (parts <= 0)
        return;
    storeThenSend(LocalCachedRequestsStorageInterface::ImportContactsFromAddressBook,
                  zorbel::contactsapi::importSessionPayload(data),
                  [this, data](qint64 rowId) { sendImportContactsFromAddressbookInternal(data, rowId); });
}

// Reached from startImportSession with a fresh row and from
// sendCachedImportContactsFromAddressbook with a stored one. It registers every part under its own
// request id and posts the parts without waiting for answers in between.
void ContactsServerApi::sendImportContactsFromAddressbookInternal(const ImportContactsSessionRequestData &data,
                                                                  qint64 rowId)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "ContactsServerApi::sendImportContactsFromAddressbookInternal sessionId:" << data.sessionId
        << "contactsCount:" << data.contactsCount;
    const qint64 parts = (data.contactsCount + kImportPartSize - 1) / kImportPartSize;
    // Checked again because stored sessions come here without passing startImportSession; it also
    // keeps the qint8 conversion below within range.
    if (parts <= 0 || parts > kMaxImportParts)
        return;

    // One record is shared by all parts of the session. importSessionParts_ holds a reference to
    // it for each part id, so whichever answer arrives finds the same counters.
    auto session = std::make_shared<ImportContactsSessionRequestInfo>();
    session->sessionId = data.sessionId;
    session->contactsCount = data.contactsCount;
    session->partsCount = qint8(parts);
    session->rowId = rowId;

    FrontendConnectionInterface *const connection = connection_.get();
    for (qint8 part = 0; part < session->partsCount; ++part) {
        // Session 5000 with 3 parts uses the ids 5000, 5001 and 5002. Sessions under way at the
        // same time therefore need ids at least as far apart as their part counts, or one would
        // take over the other's entries.
        const quint64 opaque = quint64(data.sessionId) + quint64(part);
        // A part of an earlier run of the same session that is still listed is superseded.
        importSessionParts_.insert(opaque, session);
        session->unansweredParts.insert(part);

        ImportContactsSessionRequestNetworkData network;
        network.opaque = opaque;
        network.sessionId = data.sessionId;
        // This count covers the whole session, whereas contactsCount below covers only this part:
        // 250 contacts go out as 100, 100 and 50.
        network.normalizedPhonesCount = data.normalizedPhonesCount;
        network.partsCount = session->partsCount;
        network.partNumber = part;
        network.credentialHashes = partOf(data.hashes, part);
        network.credentials = partOf(data.normalizedPhones, part);
        network.addressBookPhones = partOf(data.extraTexts1, part);
        network.names = partOf(data.extraTexts2, part);
        network.contactsCount = network.credentialHashes.size();
        postCall(connection, [connection, network] { connection->sendImportContacts(network); });
    }
}

void ContactsServerApi::onCallbackImportContactsResult(qulonglong opaqueData, qulonglong resultCode,
                                                       qlonglong sessionId, qint8 partNumber,
                                                       qlonglong importedContactsCount,
                                                       qlonglong potentialContactsCount)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "ContactServerAPI::onCallbackImportContactsResult opaque:" << opaqueData
        << "result:" << resultCode << "sessionId:" << sessionId << "partNumber:" << partNumber
        << "imported:" << importedContactsCount << "potential:" << potentialContactsCount;

    // The local pointer keeps the record alive after endImportPart has removed the last entry,
    // which the code below relies on when it still reads the totals. An unknown id yields a null
    // pointer.
    const std::shared_ptr<ImportContactsSessionRequestInfo> session = importSessionParts_.value(opaqueData);
    if (!session) {
        qCWarning(lcContactsServerApi).noquote() << objectName() << "onCallbackImportContactsResult"
                                                 << "malformed opaque data, part number: " << partNumber;
        return;
    }
    // The part is the id's, not the answer's: the connection's own codes carry part number 0.
    const qint8 part = qint8(opaqueData - quint64(session->sessionId));
    // Removing the part succeeds once only, so a repeated answer can neither raise the counters
    // nor report the session again.
    if (!session->unansweredParts.remove(part)) {
        qCDebug(lcContactsServerApi).noquote()
            << objectName() << "onCallbackImportContactsResult: part already answered, opaque:" << opaqueData;
        return;
    }

    if (resultCode != 0) {
        qCDebug(lcContactsServerApi).noquote() << objectName() << "ContactsServerApi::onCallbackImportContactsResult:"
                                               << "error: " << hexCode(resultCode);
        // Two separate questions: isConnectionFailure picks the result the listener sees, while
        // isConnectionCode decides whether the row survives for another try.
        const bool connectionFailure = isConnectionFailure(resultCode);
        // A refused session would be refused again; one the connection's own codes cut short (the
        // server never saw it, or its answer was lost) goes again.
        if (!isConnectionCode(resultCode)) {
            removeStoredRequest(session->rowId);
            // Zero marks the row as gone, so answers of the remaining parts no longer name the
            // deleted row.
            session->rowId = 0;
        }
        endImportPart(session);
        emit callbackImportContactsFromAddressbookResult(session->sessionId,
                                                         connectionFailure ? GetFromServerResult::NetworkError
                                                                           : GetFromServerResult::UnknownError,
                                                         0, 0, qlonglong(resultCode));
        return;
    }

    // A success code with a foreign session id counts as a failed part. The row is deleted, so the
    // session is not sent again, and the error code reported is 0.
    if (sessionId != session->sessionId) {
        qCWarning(lcContactsServerApi).noquote()
            << objectName() << "ContactsServerApi::onCallbackImportContactsResult: malformed session id: " << sessionId;
        removeStoredRequest(session->rowId);
        session->rowId = 0;
        endImportPart(session);
        emit callbackImportContactsFromAddressbookResult(session->sessionId, GetFromServerResult::UnknownError, 0, 0,
                                                         0);
        return;
    }

    // Counts successful parts only. If one of 3 parts fails, this ends at 2 and the Ok report
    // below is never made for that run.
    ++session->receivedParts;
    session->importedTotal += importedContactsCount;
    endImportPart(session);
    if (session->receivedParts == session->partsCount) {
        removeStoredRequest(session->rowId);
        session->rowId = 0;
        // The imported counts are summed, but the potential count is the one from the answer that
        // completes the session. Parts importing 40, 30 and 10 report 80.
        emit callbackImportContactsFromAddressbookResult(session->sessionId, GetFromServerResult::Ok,
                                                         session->importedTotal, potentialContactsCount, 0);
    }
}

void ContactsServerApi::endImportPart(const std::shared_ptr<ImportContactsSessionRequestInfo> &session)
{
    // The entries stay until the last part has answered, so a repeated answer is known as one.
    if (!session->unansweredParts.isEmpty())
        return;
    // A newer run of the same session may have taken over these ids, so an entry is removed only
    // if it still points to this record.
    for (qint8 part = 0; part < session->partsCount; ++part) {
        const quint64 opaque = quint64(session->sessionId) + quint64(part);
        if (importSessionParts_.value(opaque) == session)
            importSessionParts_.remove(opaque);
    }
}

void ContactsServerApi::sendCachedImportContactsFromAddressbook()
{
    readStoredRequests({LocalCachedRequestsStorageInterface::ImportContactsFromAddressBook},
                       [this](const QHash<int, QList<CachedRequest>> &rows) {
                           QSet<qint64> underWay;
                           // A session with parts still waiting must not be sent a second time, as
                           // that would replace its entries. The record turns up once per part,
                           // and the set reduces this to one row id.
                           for (const auto &session : qAsConst(importSessionParts_)) {
                               if (!session->unansweredParts.isEmpty())
                                   underWay.insert(session->rowId);
                           }
                           for (const CachedRequest &row :
                                rows.value(LocalCachedRequestsStorageInterface::ImportContactsFromAddressBook)) {
                               if (underWay.contains(row.id))
                                   continue;
                               ImportContactsSessionRequestData data;
                               if (!zorbel::contactsapi::readImportSessionPayload(row.request, data)) {
                                   qCWarning(lcContactsServerApi).noquote()
                                       << objectName() << "skipped a damaged import session" << row.id;
                                   // The damaged row is passed over but stays stored.
                                   continue;
                               }
                               // Goes out under its existing row id instead of through
                               // storeThenSend, which would store the session a second time.
                               sendImportContactsFromAddressbookInternal(data, row.id);
                           }
                       });
}
