/*
 * Tests the contact backup at two levels: the byte stream that contactbackup::write and read
 * convert to and from contacts, and the packer and restorer that move it between a contacts
 * database and a file. BackupSide supplies a complete database side, and describe turns its
 * contacts into strings, so that two databases, or one before and after a restore, can be
 * compared. Damaged input starts from one valid stream, changed at fixed offsets and mostly given
 * a new checksum, so that a check beyond the checksum has to reject it.
 */
#include "contact_backup_fixture.h"
#include "container_database_fixture.h"
#include "core/storages/contact_backup_format.h"
#include "core/storages/local_contacts_storage.h"
#include "core/storages/storage_packer.h"
#include "core/storages/storage_restorer.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

namespace {

// Gives the raw 32-byte digest, not hex. The offsets below and the 32 bytes cut by reseal depend
// on that width.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

CoreApi::Credential credential(CoreApi::CredentialType type, const QString &value)
{
    CoreApi::Credential result;
    result.type = type;
    result.value = value;
    return result;
}

// A container with the contacts tables, a packer and a restorer on its database.
struct BackupSide
{
    BackupSide()
        : contacts(nullptr, container.database())
        , packer(nullptr, container.database())
        , restorer(nullptr, container.database())
    {
        // The chain stops at the first failure, so initialized is true only when all three are
        // ready.
        initialized = contacts.initialize() && packer.initialize() && restorer.initialize();
    }

    QList<_Contact> list()
    {
        QList<_Contact> all;
        contacts.getContactsList(all);
        return all;
    }

    // The container must stay the first member: the constructor passes container.database() to the
    // other three, and members are built in declaration order and destroyed in reverse, so the
    // database outlives its users.
    ContainerDatabaseFixture container;
    LocalContactsStorage contacts;
    StoragePacker packer;
    StorageRestorer restorer;
    bool initialized = false;
};

// What a restore must bring over, and what must not change when it fails: every stored field but
// the id, which is the new database's own.
QStringList describe(const QList<_Contact> &contacts)
{
    // One line per contact, in list order, so a comparison also fails when the order differs.
    // Photos and hashes go in as hex because they are arbitrary bytes that may contain NUL. After
    // the sample setters, Zoë's flags begin a1b1f1: authorized, blocked and favorite.
    QStringList lines;
    for (const _Contact &contact : contacts) {
        QString line = QStringLiteral("%1|%2|%3|a%4b%5f%6i%7|h%8%9%10%11%12%13|found%14|registered%15")
                           .arg(contact.name, contact.company, QString::fromLatin1(contact.photo.toHex()))
                           .arg(contact.authorized)
                           .arg(contact.blocked)
                           .arg(contact.favorites)
                           .arg(contact.invited)
                           .arg(contact.hidden)
                           .arg(contact.needUpdate)
                           .arg(contact.needUpdateAvatar)
                           .arg(contact.localName)
                           .arg(contact.localCompany)
                           .arg(contact.localPhoto)
                           .arg(contact.found)
                           .arg(contact.registered);
        for (const _ContactCredential &each : contact.credentials)
            line += QStringLiteral("|%1,%2,%3,%4")
                        .arg(QString::fromLatin1(each.hash.toHex()), each.original)
                        .arg(each.type)
                        .arg(each.registered);
        lines << line;
    }
    return lines;
}

// Two contacts a backup must keep, and two it leaves out: one only found by a search, one with no
// credential.
void addSampleContacts(LocalContactsStorage &storage)
{
    // Each add call stores the new contact's id here, and the updates after it use that id. An
    // update moved past the next add would change the wrong contact.
    qint64 id = 0;
    storage.addNewContact({credential(CoreApi::CredentialType::Username, QStringLiteral("Zoë")),
                           credential(CoreApi::CredentialType::Phone, QStringLiteral("+4930555"))},
                          id);
    storage.updateContactNameStrings(id, QStringLiteral("Zoë Ångström"), QStringLiteral("Ætna"));
    // The explicit length keeps the NUL: the six bytes are 0x89, P, N, G, 0 and 1. Without it the
    // array would end after the G, and the photo would no longer test binary data.
    storage.updateContactSmallAvatar(id, QByteArray("\x89PNG\0\1", 6));
    storage.updateContactBlocked(id, true);
    storage.updateContactFavorites(id, true);
    storage.updateContactAuthorized(id, true);
    storage.updateContactLocalName(id, true);
    storage.updateContactLocalPhoto(id, true);
    // Unlike the updates above, this one finds its target by credential hash instead of contact
    // id.
    storage.updateContactRegistered(sha256("zoë"), true);

    storage.addNewContactWithCredentialHashOnly(sha256("hidden user"), id);
    storage.updateContactInvited(id, true);

    storage.addNewContact({credential(CoreApi::CredentialType::Username, QStringLiteral("searched"))}, id);
    storage.updateContactFound(id, true);
    storage.addNewContact({}, id);
}

// Packs into memory and returns an empty array on failure. Success is never empty, since even a
// backup without contacts holds a header and a checksum, so callers can test isEmpty().
QByteArray packed(BackupSide &side)
{
    MemoryBackupFile file;
    file.open(CoreApi::FileOpenWrite);
    return side.packer.getPack(file) ? file.data() : QByteArray();
}

// A stream of two contacts laid out at known offsets (see the rows of damagedStreams).
QByteArray sampleStream()
{
    // The text lengths here fix the offsets below: a longer name or credential moves every field
    // behind it. Ann and Ben differ in flags, type and registered, so mixed-up contacts would
    // show.
    contactbackup::Contact ann;
    ann.name = QStringLiteral("Ann");
    ann.flags = contactbackup::Blocked;
    ann.credentials = {{sha256("ann"), 0, QStringLiteral("ann"), true}};
    contactbackup::Contact ben;
    ben.name = QStringLiteral("Ben");
    ben.credentials = {{sha256("ben"), 1, QStringLiteral("+1"), false}};
    QByteArray stream;
    contactbackup::write({ann, ben}, stream);
    return stream;
}

// Offsets into sampleStream: the header, then the first contact's fields.
constexpr int kCountOffset = 10;
// The header takes 14 bytes, with the four-byte contact count at 10 to 13. The name length follows
// at 14, and the three bytes of "Ann" at 18 to 20.
constexpr int kNameLengthOffset = 14;
constexpr int kNameOffset = 18;
// After the name end at 21 come two empty fields, each only a four-byte length, so the flags start
// at 21 + 4 + 4 = 29.
constexpr int kFlagsOffset = 29;
constexpr int kCredentialCountOffset = 33;
// The credential count takes two bytes at 33 and the hash length one byte at 35, which puts the 32
// hash bytes at 36 to 67.
constexpr int kHashOffset = 36;
constexpr int kTypeOffset = 68;
// From the type at 68: one type byte, a four-byte text length and the three bytes of "ann" give 68
// + 1 + 4 + 3 = 76.
constexpr int kRegisteredOffset = 76;
// Ben starts at 77, right after Ann's registered byte. The terms are name length, name, two empty
// fields, flags, credential count and hash length, which gives 99.
constexpr int kSecondHashOffset = 77 + 4 + 3 + 4 + 4 + 4 + 2 + 1;

// Replaces the trailing 32-byte checksum with one computed over the changed content. Without this
// a damaged stream would stop at ChecksumMismatch and never reach the check its row is meant for.
// The input must already end in a checksum, or real content is cut off.
QByteArray reseal(QByteArray content)
{
    content.chop(32);
    return content + sha256(content);
}

// Overwrites four bytes in big-endian order, as the stream stores its numbers, then reseals. The
// offset is not checked, so it must leave four bytes before the checksum.
QByteArray withU32(QByteArray stream, int offset, quint32 value)
{
    qToBigEndian(value, stream.data() + offset);
    return reseal(stream);
}

// Pass sealed as false when another change follows; the last change must reseal. Since the stream
// is taken by value, the caller's copy stays intact and can serve many rows.
QByteArray withByte(QByteArray stream, int offset, char value, bool sealed = true)
{
    stream[offset] = value;
    return sealed ? reseal(stream) : stream;
}

} // namespace

// The result column of damagedStreams needs this type known to Qt's meta-type system. The macro
// has to stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(contactbackup::ReadResult)

class TstContactBackup : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIntoASecondContainer()
    {
        BackupSide source;
        BackupSide target;
        QVERIFY(source.initialized && target.initialized);
        addSampleContacts(source.contacts);

        // Through real container files on both sides.
        const QString path = QStringLiteral("/contacts.backup");
        {
            const auto file = source.container.container()->getFileDescriptor(path);
            QCOMPARE(file->open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
            // The spy must exist before getPack runs, because it records only signals emitted
            // after its creation.
            QSignalSpy progress(&source.packer, &StoragePackerInterface::progressChanged);
            QVERIFY(source.packer.getPack(*file));
            QCOMPARE(file->close(), CoreApi::FileSuccess);
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last().at(0).value<qint8>(), qint8(100));
        }
        QByteArray bytes;
        {
            const auto file = source.container.container()->getFileDescriptor(path);
            QCOMPARE(file->open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
            // The loop ends at the first result other than success, be it end of file or an error.
            // A read that broke off early would leave the bytes incomplete and make the restore
            // below fail.
            for (CoreApi::FileByteArrayResult part = file->read(1000); part.result == CoreApi::FileSuccess;
                 part = file->read(1000))
                bytes += part.data;
            file->close();
        }
        {
            const auto file = target.container.container()->getFileDescriptor(path);
            QCOMPARE(file->open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
            QCOMPARE(file->write(bytes), CoreApi::FileSuccess);
            QCOMPARE(file->close(), CoreApi::FileSuccess);
        }
        const auto file = target.container.container()->getFileDescriptor(path);
        QCOMPARE(file->open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QSignalSpy progress(&target.restorer, &StorageRestorerInterface::progressChanged);
        QVERIFY(target.restorer.restore(*file));

        QStringList expected = describe(source.list());
        // The found contact and the one without a credential stay behind.
        expected = expected.mid(0, 2);
        QCOMPARE(describe(target.list()), expected);
        QCOMPARE(progress.last().at(0).value<qint8>(), qint8(100));
        // Progress must rise strictly: a repeated value fails as well as a falling one.
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i - 1).at(0).value<qint8>() < progress.at(i).at(0).value<qint8>());
    }

    void restoreAddsOnlyContactsNotPresent()
    {
        BackupSide source;
        BackupSide target;
        addSampleContacts(source.contacts);
        MemoryBackupFile file(packed(source));
        QVERIFY(!file.data().isEmpty());

        // The target knows Zoë by her phone number only, under another name.
        qint64 id = 0;
        QVERIFY(target.contacts.addNewContact({credential(CoreApi::CredentialType::Phone, QStringLiteral("+4930555"))},
                                              id));
        QVERIFY(target.contacts.updateContactNameStrings(id, QStringLiteral("Mine"), QString()));
        const QStringList before = describe(target.list());

        file.open(CoreApi::FileOpenRead);
        QVERIFY(target.restorer.restore(file));
        const QStringList after = describe(target.list());
        // One shared credential is enough to treat a contact as present. Zoë's phone matches, so
        // her whole backup entry is skipped and only the hidden user is added, making two
        // contacts.
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.first(), before.first());
        QCOMPARE(after.last(), describe(source.list()).at(1));

        // A second restore of the same backup adds nothing.
        file.close();
        file.open(CoreApi::FileOpenRead);
        QVERIFY(target.restorer.restore(file));
        QCOMPARE(describe(target.list()), after);
        // One phone credential from before plus the hidden user's one. A count of three would mean
        // that Zoë's username had been merged into the existing contact.
        QCOMPARE(target.container.rows(QStringLiteral("ContactCredentials")), qint64(2));
    }

    void aRestoreThatFailsAddsNothing()
    {
        BackupSide source;
        BackupSide target;
        addSampleContacts(source.contacts);
        MemoryBackupFile file(packed(source));
        // The second contact's credential is refused after the first contact went in.
        QVERIFY(target.container.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ContactCredentials "
                                                    "WHEN NEW.type = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        file.open(CoreApi::FileOpenRead);
        QSignalSpy progress(&target.restorer, &StorageRestorerInterface::progressChanged);
        QVERIFY(!target.restorer.restore(file));
        // In SQLite, RAISE(ABORT) undoes only the statement that failed and leaves earlier ones in
        // the transaction standing. The first contact therefore disappears only if the restorer
        // rolls back the whole restore itself.
        QVERIFY(target.list().isEmpty());
        QCOMPARE(target.container.rows(QStringLiteral("ContactCredentials")), qint64(0));
        QVERIFY(target.restorer.lastError().isValid());
        QVERIFY(progress.last().at(0).value<qint8>() < 100);
    }

    void damagedStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<contactbackup::ReadResult>("result");
        using R = contactbackup::ReadResult;
        const QByteArray good = sampleStream();
        // Byte 40 lies inside Ann's hash. The stream is not resealed, so the checksum alone has to
        // catch a single changed bit.
        QByteArray flipped = good;
        flipped[40] = char(flipped[40] ^ 0x01);
        QByteArray repeatedHash = good;
        // Gives Ben Ann's hash. Both are 32 bytes long, so the layout stays valid and only the
        // check for duplicates across contacts can refuse it.
        repeatedHash.replace(kSecondHashOffset, 32, good.mid(kHashOffset, 32));
        QByteArray trailing = good;
        // The extra byte goes in before the checksum, so that after resealing it counts as content
        // left over behind Ben.
        trailing.insert(good.size() - 32, 'x');

        QTest::newRow("empty") << QByteArray() << R::Truncated;
        QTest::newRow("cut in the header") << good.left(6) << R::Truncated;
        // Sixty bytes exceed the 14 of the header plus the 32 of a checksum, so the stream is not
        // too short. Its last 32 bytes are contact data taken for a checksum, and the mismatch is
        // reported before the cut contact is parsed.
        QTest::newRow("cut in a contact") << good.left(60) << R::ChecksumMismatch;
        QTest::newRow("cut in the checksum") << good.left(good.size() - 1) << R::ChecksumMismatch;
        QTest::newRow("flipped byte") << flipped << R::ChecksumMismatch;
        QTest::newRow("foreign magic") << withByte(good, 0, 'P') << R::WrongMagic;
        QTest::newRow("newer version") << withByte(good, 9, 2) << R::WrongVersion;
        QTest::newRow("huge contact count") << withU32(good, kCountOffset, 0xFFFFFFFFu) << R::Malformed;
        // With a count of 3 the reader runs out of content after Ben; with 1 it stops after Ann
        // and Ben's bytes are left over. Both must be refused.
        QTest::newRow("count beyond the contacts") << withU32(good, kCountOffset, 3) << R::Malformed;
        QTest::newRow("count short of the contacts") << withU32(good, kCountOffset, 1) << R::Malformed;
        // Added to the name offset 18 in 32-bit arithmetic, this length would wrap around to 2 and
        // seem to fit. The bounds check must not overflow.
        QTest::newRow("huge name length") << withU32(good, kNameLengthOffset, 0xFFFFFFF0u) << R::Malformed;
        QTest::newRow("huge credential count") << withByte(withByte(good, kCredentialCountOffset, char(0xFF), false),
                                                           kCredentialCountOffset + 1, char(0xFF))
                                               << R::Malformed;
        // The count is big-endian, so clearing its low byte turns 1 into 0.
        QTest::newRow("no credential") << withByte(good, kCredentialCountOffset + 1, 0) << R::Malformed;
        // The first flags byte is the highest one, so 0x80 sets bit 31.
        QTest::newRow("unknown flag") << withByte(good, kFlagsOffset, char(0x80)) << R::Malformed;
        QTest::newRow("unknown type") << withByte(good, kTypeOffset, 9) << R::Malformed;
        QTest::newRow("registered neither 0 nor 1") << withByte(good, kRegisteredOffset, 2) << R::Malformed;
        QTest::newRow("bad UTF-8 name") << withByte(good, kNameOffset, char(0xFF)) << R::Malformed;
        QTest::newRow("repeated hash") << reseal(repeatedHash) << R::Malformed;
        QTest::newRow("bytes after the last contact") << reseal(trailing) << R::Malformed;
    }

    void damagedStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(contactbackup::ReadResult, result);
        QList<contactbackup::Contact> contacts;
        QCOMPARE(contactbackup::read(stream, contacts), result);
        // A failed read must hand back no contacts, not even those parsed before the fault, such
        // as Ann when Ben is the bad one.
        QVERIFY(contacts.isEmpty());

        BackupSide target;
        qint64 id = 0;
        QVERIFY(
            target.contacts.addNewContact({credential(CoreApi::CredentialType::Username, QStringLiteral("ann"))}, id));
        // The target already holds a contact, so the test shows that a refused backup neither adds
        // to nor alters existing data.
        const QStringList before = describe(target.list());
        MemoryBackupFile file(stream);
        file.open(CoreApi::FileOpenRead);
        QSignalSpy progress(&target.restorer, &StorageRestorerInterface::progressChanged);
        QVERIFY(!target.restorer.restore(file));
        QCOMPARE(describe(target.list()), before);
        QCOMPARE(target.container.rows(QStringLiteral("ContactCredentials")), qint64(1));
        // Progress signals are allowed before the failure, but 100 is kept for success. With no
        // signals at all the loop passes.
        for (const QList<QVariant> &each : progress)
            QVERIFY(each.at(0).value<qint8>() < 100);
    }

    void theSampleStreamIsWhole()
    {
        // The damaged rows above change one thing each of this stream, which must read as it is.
        QList<contactbackup::Contact> contacts;
        QCOMPARE(contactbackup::read(sampleStream(), contacts), contactbackup::ReadResult::Ok);
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts.at(1).credentials.at(0).hash, sha256("ben"));
        QCOMPARE(contacts.at(0).flags, quint32(contactbackup::Blocked));
    }

    void textsComeBackAsTheyWere_data()
    {
        QTest::addColumn<QString>("text");
        // QString compares null and empty as equal, so this row does not tell the two apart.
        QTest::newRow("empty") << QString();
        QTest::newRow("accents") << QStringLiteral("Zoë Ångström");
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600 smile");
        // U+FEFF at the start is part of the text here; a decoder that takes it for an encoding
        // mark would drop it.
        QTest::newRow("leading byte-order mark") << QStringLiteral("\uFEFFname");
        // The length 3 is needed because fromUtf16 would otherwise stop at the NUL and yield only
        // "a".
        QTest::newRow("inner NUL") << QString::fromUtf16(u"a\0b", 3);
    }

    void textsComeBackAsTheyWere()
    {
        QFETCH(QString, text);
        contactbackup::Contact contact;
        contact.name = text;
        contact.company = text;
        contact.credentials = {{sha256("x"), 0, text, false}};
        QByteArray stream;
        QVERIFY(contactbackup::write({contact}, stream));
        QList<contactbackup::Contact> contacts;
        QCOMPARE(contactbackup::read(stream, contacts), contactbackup::ReadResult::Ok);
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.at(0).name, text);
        QCOMPARE(contacts.at(0).company, text);
        QCOMPARE(contacts.at(0).credentials.at(0).original, text);
    }

    void theWriterRefusesWhatTheReaderWouldNotTake_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("no credential") << 0;
        QTest::newRow("empty hash") << 1;
        QTest::newRow("hash over 64 bytes") << 2;
        QTest::newRow("unknown type") << 3;
        QTest::newRow("unknown flag") << 4;
        QTest::newRow("hash of another contact") << 5;
    }

    void theWriterRefusesWhatTheReaderWouldNotTake()
    {
        QFETCH(int, fault);
        contactbackup::Contact first;
        // The first contact stays valid and each fault goes into the second, so the writer meets
        // it after a good contact. The numbers in the data rows select the cases of the switch.
        first.credentials = {{sha256("first"), 0, QString(), false}};
        contactbackup::Contact second;
        second.credentials = {{sha256("second"), 0, QString(), false}};
        switch (fault) {
        case 0:
            second.credentials.clear();
            break;
        case 1:
            second.credentials[0].hash.clear();
            break;
        case 2:
            // One byte over the 64-byte limit for a hash.
            second.credentials[0].hash = QByteArray(65, 'h');
            break;
        case 3:
            second.credentials[0].type = 4;
            break;
        case 4:
            second.flags = 1u << 20;
            break;
        case 5:
            second.credentials[0].hash = first.credentials[0].hash;
            break;
        }
        // Existing content shows that a refused write leaves the output as it was, with no partial
        // stream for the valid first contact.
        QByteArray stream = "untouched";
        QVERIFY(!contactbackup::write({first, second}, stream));
        QCOMPARE(stream, QByteArray("untouched"));
    }

    void packingFailsWhenTheFileDoes()
    {
        BackupSide source;
        addSampleContacts(source.contacts);
        MemoryBackupFile notOpen;
        QVERIFY(!source.packer.getPack(notOpen));
        MemoryBackupFile failing;
        failing.open(CoreApi::FileOpenWrite);
        // The file is open and only its writes fail, unlike the unopened file above, so getPack
        // must pass on the write error.
        failing.failWrites = true;
        QSignalSpy progress(&source.packer, &StoragePackerInterface::progressChanged);
        QVERIFY(!source.packer.getPack(failing));
        for (const QList<QVariant> &each : progress)
            QVERIFY(each.at(0).value<qint8>() < 100);
        // The restorer reads only from a file opened for reading.
        MemoryBackupFile writing(packed(source));
        writing.open(CoreApi::FileOpenWrite);
        QVERIFY(!source.restorer.restore(writing));
    }

    void anEmptyContactListMakesAValidBackup()
    {
        BackupSide source;
        BackupSide target;
        MemoryBackupFile file(packed(source));
        QVERIFY(!file.data().isEmpty());
        file.open(CoreApi::FileOpenRead);
        QSignalSpy progress(&target.restorer, &StorageRestorerInterface::progressChanged);
        QVERIFY(target.restorer.restore(file));
        QVERIFY(target.list().isEmpty());
        // Completion must be reported even with no contacts to step through, so progress cannot
        // depend on a contact being restored.
        QCOMPARE(progress.last().at(0).value<qint8>(), qint8(100));
    }
};

// Q_OBJECT in a .cpp file needs its generated moc code included after the class definition, or the
// class's meta-object code is missing at link time.
ZORBEL_TEST(TstContactBackup)
#include "tst_contact_backup.moc"
