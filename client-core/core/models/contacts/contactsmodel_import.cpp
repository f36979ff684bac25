// The device's address book imported in sessions: the entries no earlier session sent go to the
// server, which answers with the number of its users among them and, by service messages, their
// cards; a session ends once every card it announced has arrived, in whichever order the two come.
#include "core/models/contacts/address_book.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/platform_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/types/errors_reports_api_interface.h"

#include <QDateTime>

#include <algorithm>

namespace { } // namespace

bool ContactsModel::parseContactsDataString(const QString &data, QList<_ContactSync> *entries, qint64 *credentials,
                                            _ContactSync::Format format, qint64 *duplicates)
{
    return zorbel::contacts::parseContactsDataString(data, entries, credentials, format, duplicates);
}

bool ContactsModel::sendImportContactsFromAddressbook(qint64 contactsCount, const QString &data, int *newContacts)
{
    if (!accountModel_ || !accountModel_->isPresent()) {
        emit callbackImportContactsFromAddressbookResult(false, 0);
        return false;
    }
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1()
                                       << "ContactsModel::sendImportContactsFromAddressbook:" << contactsCount;
    if (newContacts)
        *newContacts = 0;
    const qint64 sessionId = QDateTime::currentMSecsSinceEpoch();
    QList<_ContactSync> stored;
    localContactsStorage_->getAllContactsSync(stored);

    QList<_ContactSync> parsed;
    qint64 credentials = 0;
    qint64 duplicates = 0;
    if (!parseContactsDataString(data, &parsed, &credentials, _ContactSync::Full, &duplicates)
        || contactsCount - duplicates != parsed.size()) {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "sendImportContactsFromAddressbook"
                                           << "malformed data";
        emit callbackImportContactsFromAddressbookResult(false, 0);
        if (errorsReportsApi_)
            errorsReportsApi_->reportContactsImportError(
                QString::number(sessionId),
                QStringLiteral("Contacts string from plapform parse error, data size: %1, splitted count: %2, "
                               "contacts count from platform: %3")
                    .arg(data.size())
                    .arg(data.split(QLatin1Char(',')).size())
                    .arg(contactsCount));
        return false;
    }
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ContactsModel::sendImportContactsFromAddressbook"
                                       << "parsed";

    const QByteArray myHash = getMyHash();
    ContactsSyncSession session;
    session.id = sessionId;
    session.normalizedPhonesCount = credentials;
    ContactsServerApiInterface::ImportContactsSessionRequestData request;
    request.sessionId = sessionId;
    for (const _ContactSync &entry : qAsConst(parsed)) {
        // An entry an earlier session sent stands for one entry of this one only.
        const auto sent = std::find_if(stored.begin(), stored.end(), [&entry](const _ContactSync &earlier) {
            return zorbel::contacts::isSameEntry(earlier, entry);
        });
        if (sent != stored.end()) {
            stored.erase(sent);
            continue;
        }
        // The user's own number is not the user's contact.
        if (entry.credentialHash == myHash)
            continue;
        session.contacts.append(entry);
        request.hashes.append(entry.credentialHash);
        request.normalizedPhones.append(entry.credential.toUtf8());
        request.extraTexts1.append(entry.originalPhone.toUtf8());
        request.extraTexts2.append(entry.name.toUtf8());
        if (!entry.credential.isEmpty())
            ++request.normalizedPhonesCount;
    }
    request.contactsCount = session.contacts.size();
    if (newContacts)
        *newContacts = int(request.contactsCount);
    if (session.contacts.isEmpty()) {
        emit callbackImportContactsFromAddressbookResult(true, 0);
        return true;
    }
    // The request is the server API's to keep until it is answered; the stored session only
    // remembers what was sent.
    localContactsStorage_->addNewContactsSync(session);
    if (errorsReportsApi_)
        errorsReportsApi_->reportContactsImportRequest(QString::number(sessionId), int(getVisibleContactsCount()),
                                                       int(request.contactsCount), int(request.normalizedPhonesCount));
    contactsServerApi_->sendImportContactsFromAddressbook(request);
    return true;
}

void ContactsModel::ImportContactsFromAddressbookResult(qlonglong sessionId, GetFromServerResult result,
                                                        qlonglong importedContactsCount,
                                                        qlonglong potentialContactsCount, qlonglong errorcode)
{
    switch (result) {
    case GetFromServerResult::Ok: {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ImportContactsFromAddressbookResult"
                                           << "Success"
                                           << "session id: " << sessionId << "Count: " << importedContactsCount;
        auto &record = importSessions_[sessionId];
        if (!record) {
            record = std::make_shared<ImportContactsFromAddressbookResultData>();
            record->sessionId = sessionId;
        }
        record->importedContactsCount = importedContactsCount;
        record->potentialContactsCount = potentialContactsCount;
        if (record->receivedContactsCount == record->importedContactsCount)
            completeImportSession(sessionId);
        return;
    }
    case GetFromServerResult::NetworkError:
        // The server API keeps the request and sends it again.
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ImportContactsFromAddressbookResult"
                                           << "Network error, will try again later...";
        return;
    default:
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ImportContactsFromAddressbookResult"
                                           << "Session id: " << sessionId << "Error: " << result;
        if (errorsReportsApi_)
            errorsReportsApi_->reportContactsImportError(QString::number(sessionId), QString::number(errorcode));
        emit callbackImportContactsFromAddressbookResult(false, 0);
        return;
    }
}

void ContactsModel::completeImportSession(qint64 sessionId)
{
    const auto record = importSessions_.take(sessionId);
    if (!record)
        return;
    if (errorsReportsApi_)
        errorsReportsApi_->reportContactsImportResult(QString::number(sessionId), int(getVisibleContactsCount()),
                                                      int(record->receivedContactsCount),
                                                      int(record->potentialContactsCount));
    emit callbackImportContactsFromAddressbookResult(true, record->receivedContactsCount);
}

bool ContactsModel::isImportSessionKnown(qint64 sessionId)
{
    return localContactsStorage_->hasContactsSyncSession(sessionId);
}

void ContactsModel::onImportContactsFromAddressbookData(qint64 sessionId, const QList<QByteArray> &data,
                                                        std::function<void()> onSuccess)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onImportContactsFromAddressbookData"
                                       << "Session id: " << sessionId << "cnt:" << data.size();
    QList<_ContactSync> stored;
    localContactsStorage_->getAllContactsSync(stored);
    for (const QByteArray &encoded : data)
        takeImportedCard(contactsServerApi_->parseVCard(encoded), stored);
    if (onSuccess)
        onSuccess();

    auto &record = importSessions_[sessionId];
    if (!record) {
        record = std::make_shared<ImportContactsFromAddressbookResultData>();
        record->receivedContactsCount = data.size();
        return;
    }
    record->receivedContactsCount += data.size();
    if (record->receivedContactsCount == record->importedContactsCount)
        completeImportSession(sessionId);
}

void ContactsModel::takeImportedCard(const VCard &vCard, const QList<_ContactSync> &stored)
{
    const QString phone = vCard.credentials.isEmpty() ? QString() : vCard.credentials.first().value;
    // A card that names no number stands for no entry, and a contact under it for nobody.
    if (phone.isEmpty()) {
        qCWarning(lcContactsModel).noquote() << objectName().toLatin1() << "onImportContactsFromAddressbookData"
                                             << "card without a phone skipped";
        return;
    }
    const QByteArray loginHash = vCard.credentials.first().hash;
    qint64 id = 0;
    bool added = false;
    switch (addNewRegisteredContact({CoreApi::CredentialType::Phone, phone}, id)) {
    case AddResult::Added:
        added = true;
        break;
    case AddResult::Exists: {
        bool hidden = false;
        added = isContactHidden(id, hidden) == LookupResult::Found && hidden
            && updateContactHidden(id, false, false) == UpdateResult::Done;
        break;
    }
    default:
        // No contact to apply the card to; its entry is still answered.
        localContactsStorage_->updateContactSyncStatus(phone, _ContactSync::Synchronized);
        return;
    }
    onGetContactVCardResult(loginHash, GetFromServerResult::Ok, vCard);
    localContactsStorage_->updateContactSyncStatus(phone, _ContactSync::Synchronized);
    if (added)
        emit callbackContactAdded(id);
    if (!platform_)
        return;
    for (const _ContactSync &entry : stored) {
        if (entry.credential != phone)
            continue;
        // An entry without a picture leaves the contact's as the card gave it.
        const QByteArray big = platform_->getContactBigAvatar(entry.platformId);
        const QByteArray small = platform_->getContactSmallAvatar(entry.platformId);
        if (!big.isEmpty())
            updateContactBigAvatar(id, big, true, true);
        if (!small.isEmpty())
            updateContactSmallAvatar(id, small, true, true);
    }
}

void ContactsModel::onContactListImported()
{
    if (importingAccountData_)
        return;
    // The list's entries for imported contacts came by the import itself: the sync skips them.
    contactListImported_ = true;
    requestGetContactList();
}
