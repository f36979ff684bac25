/*
 * Turns the stored contacts and their credentials into one backup stream and writes it to a file
 * the caller has opened. getPack() has readContacts() collect the rows, lets
 * contactbackup::write() build the whole stream in memory, then copies it out in chunks and
 * reports the progress. The file gets its first byte only after reading and encoding have
 * succeeded, but a write that fails midway leaves the earlier chunks in it.
 */
#include "core/storages/storage_packer.h"

#include "core/storages/local_contacts_storage_interface.h"
#include "core/utils/corethread.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int kWriteChunkSize = 64 * 1024;

} // namespace

StoragePacker::StoragePacker(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : StoragePackerInterface(std::move(database), QStringLiteral("StoragePacker"))
{
    if (thread)
        moveToThread(thread.get());
}

StoragePacker::~StoragePacker() = default;

// Joins the two tables in memory: the first query fills `read` and maps each contact's database id
// to its position, the second adds the credentials at those positions. `contacts` is appended to
// only after both queries succeed, so a failure leaves it as it was.
bool StoragePacker::readContacts(QList<contactbackup::Contact> &contacts)
{
    // Contacts that came only from a search are no one's contacts yet and are not kept.
    QSqlQuery query(database_);
    // IS NOT 1 also keeps the rows whose found is NULL, which a plain <> 1 would drop.
    if (!prepareQuery(query,
                      QStringLiteral("SELECT id, name, company, photo, authorized, blocked, favorites, invited, "
                                     "hiddenInContactList FROM Contacts WHERE found IS NOT 1 ORDER BY id"))
        || !execQuery(query))
        return false;
    QList<contactbackup::Contact> read;
    QHash<qint64, int> indexById;
    while (query.next()) {
        contactbackup::Contact contact;
        contact.name = query.value(1).toString();
        contact.company = query.value(2).toString();
        contact.photo = query.value(3).toByteArray();
        if (query.value(4).toBool())
            contact.flags |= contactbackup::Authorized;
        if (query.value(5).toBool())
            contact.flags |= contactbackup::Blocked;
        if (query.value(6).toBool())
            contact.flags |= contactbackup::Favorites;
        if (query.value(7).toBool())
            contact.flags |= contactbackup::Invited;
        // Masked before the shift, so that stray bits of the column cannot spill into the
        // neighbouring flags.
        contact.flags |= (quint32(query.value(8).toInt()) & contactbackup::kHiddenBitsMask)
            << contactbackup::kHiddenBitsShift;
        // The size before the append is the position the contact is about to get: 0 for the first
        // row.
        indexById.insert(query.value(0).toLongLong(), read.size());
        read.append(contact);
    }

    QSqlQuery credentials(database_);
    if (!prepareQuery(credentials,
                      QStringLiteral("SELECT contactId, hash, type, original, registered FROM ContactCredentials "
                                     "ORDER BY id"))
        || !execQuery(credentials))
        return false;
    while (credentials.next()) {
        const auto index = indexById.constFind(credentials.value(0).toLongLong());
        contactbackup::Credential credential;
        credential.hash = credentials.value(1).toByteArray();
        // Credentials of contacts the first query left out have no position and must be skipped
        // before *index is used below. An empty or oversized hash costs the contact that
        // credential only.
        if (index == indexById.constEnd() || credential.hash.isEmpty()
            || credential.hash.size() > contactbackup::kMaxHashSize)
            continue;
        credential.type = credentials.value(2).toInt();
        // A type out of range becomes Unknown, so the credential and its hash are still kept.
        if (credential.type < 0 || credential.type > contactbackup::kMaxCredentialType)
            credential.type = static_cast<int>(CoreApi::CredentialType::Unknown);
        credential.original = credentials.value(3).toString();
        credential.registered = credentials.value(4).toBool();
        read[*index].credentials.append(credential);
    }

    // A contact without a credential could not be told apart from a stored one on restore.
    for (const contactbackup::Contact &contact : qAsConst(read)) {
        if (!contact.credentials.isEmpty())
            contacts.append(contact);
    }
    return true;
}

bool StoragePacker::getPack(CoreApi::FileGeneratedInterface &file)
{
    if (!file.isOpen() || file.openMode() != CoreApi::FileOpenWrite) {
        qCDebug(lcLocalStorage) << objectName() << "getPack"
                                << "the file is not open for writing";
        return false;
    }
    emit progressChanged(0);
    QList<contactbackup::Contact> contacts;
    QByteArray stream;
    if (!readContacts(contacts)) {
        qCDebug(lcLocalStorage) << objectName() << "getPack" << lastError().text();
        return false;
    }
    if (!contactbackup::write(contacts, stream)) {
        qCDebug(lcLocalStorage) << objectName() << "getPack"
                                << "a contact cannot be written";
        return false;
    }
    // Starts at 0 because 0 has already been emitted above.
    int lastPercent = 0;
    for (int offset = 0; offset < stream.size(); offset += kWriteChunkSize) {
        if (file.write(stream.mid(offset, kWriteChunkSize)) != CoreApi::FileSuccess) {
            qCDebug(lcLocalStorage) << objectName() << "getPack"
                                    << "writing the file failed";
            return false;
        }
        // qMin keeps the short last chunk from passing 100: a stream of 100000 bytes reports 65,
        // then 100. The qint64 is needed because the product would overflow an int from about 21
        // MB on.
        const int percent = int(qint64(qMin(offset + kWriteChunkSize, stream.size())) * 100 / stream.size());
        if (percent != lastPercent) {
            lastPercent = percent;
            emit progressChanged(qint8(percent));
        }
    }
    qCDebug(lcLocalStorage) << objectName() << "getPack" << contacts.size() << "contacts";
    return true;
}

#include "moc_storage_packer.cpp"
