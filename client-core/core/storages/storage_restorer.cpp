/*
 * Adds the contacts of a backup file to the database and leaves those already there untouched.
 * restore() reads the whole file with readStream(), has contactbackup::read() check it, and only
 * then opens a savepoint in which each contact is looked up with isPresent() and, when missing,
 * written with insert(). The progress goes to 50 for the stream, to 99 for the contacts and to 100
 * once the savepoint is released. A failure at any step returns false before that release.
 */
#include "core/storages/storage_restorer.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/utils/corethread.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int kReadChunkSize = 64 * 1024;
// Reading and checking the stream is the first half of the progress, adding the contacts the second.
constexpr int kReadShare = 50;

} // namespace

StorageRestorer::StorageRestorer(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : StorageRestorerInterface(std::move(database), QStringLiteral("StorageRestorer"))
{
    if (thread)
        moveToThread(thread.get());
}

StorageRestorer::~StorageRestorer() = default;

// Emits only when the percentage changes, since many chunks or contacts can fall on the same one.
void StorageRestorer::reportProgress(int percent)
{
    if (percent == lastProgress_)
        return;
    lastProgress_ = percent;
    emit progressChanged(qint8(percent));
}

// Reads from the start whatever the file's position was, and refuses a negative or too large size
// before reserving memory for it. A file that ends early still gives true; the shorter stream then
// goes to contactbackup::read().
bool StorageRestorer::readStream(CoreApi::FileGeneratedInterface &file, QByteArray &stream)
{
    const CoreApi::FileInt64Result size = file.size();
    if (size.result != CoreApi::FileSuccess || size.value < 0 || size.value > contactbackup::kMaxStreamSize
        || file.seek(0) != CoreApi::FileSuccess)
        return false;
    stream.reserve(int(size.value));
    while (stream.size() < size.value) {
        const CoreApi::FileByteArrayResult chunk = file.read(kReadChunkSize);
        // The end of the file is no failure here: data that comes with it is still appended.
        if (chunk.result != CoreApi::FileSuccess && chunk.result != CoreApi::FileEndOfFile)
            return false;
        // Without this a file shorter than its measured size would keep the loop running forever.
        if (chunk.data.isEmpty())
            break;
        stream.append(chunk.data);
        // A file that grows while it is read is not the file that was measured.
        if (stream.size() > size.value)
            return false;
        // With 65536 of 200000 bytes read this reports 16. An empty file never enters the loop, so
        // the division is never by zero.
        reportProgress(int(qint64(stream.size()) * kReadShare / size.value));
    }
    return true;
}

// The return value tells whether the queries ran; the answer is in `present`, which is set only on
// true. One known hash is enough, whatever its type, so a contact that shares a single credential
// with a stored one counts as present.
bool StorageRestorer::isPresent(const contactbackup::Contact &contact, bool &present)
{
    QSqlQuery query(database_);
    if (!prepareQuery(query, QStringLiteral("SELECT 1 FROM ContactCredentials WHERE hash = :hash")))
        return false;
    for (const contactbackup::Credential &credential : contact.credentials) {
        query.bindValue(QStringLiteral(":hash"), credential.hash);
        if (!execQuery(query))
            return false;
        if (query.next()) {
            present = true;
            return true;
        }
    }
    present = false;
    return true;
}

// Writes the contact's row first, because the credentials need its new id. A failure between the
// two leaves a row without all its credentials, so this has to run inside the caller's savepoint.
bool StorageRestorer::insert(const contactbackup::Contact &contact)
{
    QSqlQuery query(database_);
    if (!prepareQuery(query,
                      QStringLiteral("INSERT INTO Contacts(name, company, photo, authorized, blocked, favorites, "
                                     "invited, hiddenInContactList, found) VALUES(:name, :company, :photo, "
                                     ":authorized, :blocked, :favorites, :invited, :hiddenInContactList, 0)")))
        return false;
    query.bindValue(QStringLiteral(":name"), contact.name);
    query.bindValue(QStringLiteral(":company"), contact.company);
    // A missing photo is stored as NULL, not as an empty blob.
    query.bindValue(QStringLiteral(":photo"),
                    contact.photo.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(contact.photo));
    query.bindValue(QStringLiteral(":authorized"), (contact.flags & contactbackup::Authorized) ? 1 : 0);
    query.bindValue(QStringLiteral(":blocked"), (contact.flags & contactbackup::Blocked) ? 1 : 0);
    query.bindValue(QStringLiteral(":favorites"), (contact.flags & contactbackup::Favorites) ? 1 : 0);
    query.bindValue(QStringLiteral(":invited"), (contact.flags & contactbackup::Invited) ? 1 : 0);
    // The reverse of the packer's step: shifted down first, then masked, which strips the other
    // flags.
    query.bindValue(QStringLiteral(":hiddenInContactList"),
                    int((contact.flags >> contactbackup::kHiddenBitsShift) & contactbackup::kHiddenBitsMask));
    if (!execQuery(query))
        return false;
    // Taken before the credentials are inserted: SQLite keeps one last row id per connection, and
    // their inserts would replace it.
    const qint64 contactId = query.lastInsertId().toLongLong();

    QSqlQuery credentials(database_);
    if (!prepareQuery(credentials,
                      QStringLiteral("INSERT INTO ContactCredentials(contactId, hash, type, original, registered) "
                                     "VALUES(:contactId, :hash, :type, :original, :registered)")))
        return false;
    for (const contactbackup::Credential &credential : contact.credentials) {
        credentials.bindValue(QStringLiteral(":contactId"), contactId);
        credentials.bindValue(QStringLiteral(":hash"), credential.hash);
        credentials.bindValue(QStringLiteral(":type"), credential.type);
        credentials.bindValue(QStringLiteral(":original"), credential.original);
        credentials.bindValue(QStringLiteral(":registered"), credential.registered ? 1 : 0);
        if (!execQuery(credentials))
            return false;
    }
    return true;
}

bool StorageRestorer::restore(CoreApi::FileGeneratedInterface &file)
{
    // No percentage equals -1, so the 0 below is emitted on each run, also after one that stopped
    // at 0.
    lastProgress_ = -1;
    if (!file.isOpen() || file.openMode() != CoreApi::FileOpenRead) {
        qCDebug(lcLocalStorage) << objectName() << "restore"
                                << "the file is not open for reading";
        return false;
    }
    reportProgress(0);
    QByteArray stream;
    if (!readStream(file, stream)) {
        qCDebug(lcLocalStorage) << objectName() << "restore"
                                << "reading the file failed";
        return false;
    }
    QList<contactbackup::Contact> contacts;
    const contactbackup::ReadResult result = contactbackup::read(stream, contacts);
    if (result != contactbackup::ReadResult::Ok) {
        qCDebug(lcLocalStorage) << objectName() << "restore"
                                << "not a backup that can be restored:" << static_cast<int>(result);
        return false;
    }
    reportProgress(kReadShare);

    // Opened only after the stream has been read and checked, so a file that is refused never
    // touches the database.
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_restore"));
    if (!savepoint.isActive()) {
        qCDebug(lcLocalStorage) << objectName() << "restore" << savepoint.lastError().text();
        return false;
    }
    int added = 0;
    // Four contacts report 62, 74, 86 and 99. With none the progress goes from 50 straight to 100.
    for (int i = 0; i < contacts.size(); ++i) {
        bool present = false;
        // The lookup also sees the contacts added earlier in this loop, so of two in the backup
        // that share a hash only the first is inserted.
        if (!isPresent(contacts.at(i), present) || (!present && !insert(contacts.at(i)))) {
            qCDebug(lcLocalStorage) << objectName() << "restore" << lastError().text();
            return false;
        }
        added += present ? 0 : 1;
        // The last step is the commit's, below.
        reportProgress(kReadShare + (i + 1) * (99 - kReadShare) / contacts.size());
    }
    // 100 is reported only after the release succeeds, so a listener never sees it for a restore
    // that failed.
    if (!savepoint.release()) {
        qCDebug(lcLocalStorage) << objectName() << "restore" << savepoint.lastError().text();
        return false;
    }
    reportProgress(100);
    qCDebug(lcLocalStorage) << objectName() << "restore" << added << "of" << contacts.size() << "contacts added";
    return true;
}

#include "moc_storage_restorer.cpp"
