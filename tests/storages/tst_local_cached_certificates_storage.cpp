/*
 * Tests a cache of keys kept in a database: key sets looked up by chat id in ChatKeysCacheOut, and
 * records looked up by header hash in ChatKeysCacheIn. The helpers build a record of each sort
 * that the storage accepts, and data functions then spoil one field at a time to find the border
 * between stored and refused. Tests open a storage on a fixture of their own and compare its
 * answers with the rows the fixture counts. Migration is tested by opening a second storage on the
 * same fixture, and failed writes by triggers that refuse inserts.
 */
#include "container_database_fixture.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/utils/corethread.h"
#include "open_storage.h"
#include "stored_version_helpers.h"
#include "test_registry.h"

#include <QtTest>

#include <memory>

using CoreApi::LocalCachedCertificatesStorage;
using CoreApi::ApiV2::CachedCertificatesInfo;
using CoreApi::ApiV2::CachedPublicHeaderInfo;
using CoreApi::ApiV2::DevicesInfo;

namespace {

// A public header of `count` entries: the count word, the key ids, and with an ephemeral key its
// length byte, the key, the entry size and `entryBytes` bytes of entries.
QByteArray publicHeader(int count, bool withEphemeralKey, int entrySize = 62, int entryBytes = -1)
{
    QByteArray header;
    // The count is written high byte first, and its top bit says that an ephemeral key follows.
    // Two entries with a key give 0x8002, so the bytes 80 02. A count must stay below 0x8000 or it
    // would run into that bit.
    const quint16 word = quint16(count | (withEphemeralKey ? 0x8000 : 0));
    header.append(char(word >> 8)).append(char(word & 0xff));
    header.append(QByteArray(20 * count, '\x11'));
    if (withEphemeralKey) {
        header.append(char(33)).append(QByteArray(33, '\x02'));
        header.append(char(entrySize));
        // A negative `entryBytes` asks for a length that agrees with the size byte. For
        // publicHeader(2, true) that is 62 * 2 = 124 bytes, and the whole header has 2 + 40 + 1 +
        // 33 + 1 + 124 = 201.
        header.append(QByteArray(entryBytes < 0 ? entrySize * count : entryBytes, '\x33'));
    }
    return header;
}

// A key set that passes isValid() as it stands, so that a test which changes one field can put a
// refusal down to that field. Keep it valid when the rules change, or the refusals prove nothing.
CachedCertificatesInfo completeKeySet(qint64 chatId)
{
    CachedCertificatesInfo info;
    info.chatId = chatId;
    info.key = QByteArray(32, 'k');
    info.aad = QByteArray(16, 'a');
    info.timeStamp = 1700000000123;
    info.encodedPublicHeader = publicHeader(2, true);
    info.devicesInfo.ownDeviceIds = {11, 12};
    info.devicesInfo.receiverDeviceIds = {21};
    info.devicesInfo.memberDeviceIds = {{QByteArray("member"), {31, 32}}};
    info.knownCertificates = {"-----BEGIN CERTIFICATE-----\none", "-----BEGIN CERTIFICATE-----\ntwo"};
    info.knownCertsHash = -42;
    return info;
}

CachedPublicHeaderInfo usableHeaderInfo(char hashByte = 'h')
{
    return {QByteArray(32, hashByte), QByteArray(32, 'k'), QByteArray(16, 'a'), 1700000000456};
}

} // namespace

class TstLocalCachedCertificatesStorage : public QObject
{
    Q_OBJECT

private slots:
    void keySetsThatAreNotValidAreRefused_data()
    {
        QTest::addColumn<CachedCertificatesInfo>("info");
        QTest::addColumn<bool>("valid");
        const CachedCertificatesInfo complete = completeKeySet(5);
        // Works on a copy, so a change made for one row does not leak into the next.
        auto changed = [&complete](auto change) {
            CachedCertificatesInfo info = complete;
            change(info);
            return info;
        };
        // Chat id, key, aad, certificates and devices keep their defaults here. Rows that are
        // valid all the same show that with `ownDevicesOnly` set these fields are not required.
        auto ownDevicesOnly = [](const QByteArray &header) {
            CachedCertificatesInfo info;
            info.ownDevicesOnly = true;
            info.encodedPublicHeader = header;
            return info;
        };
        QTest::newRow("complete") << complete << true;
        QTest::newRow("chat id 0") << changed([](auto &i) { i.chatId = 0; }) << false;
        QTest::newRow("no certificates") << changed([](auto &i) { i.knownCertificates.clear(); }) << false;
        QTest::newRow("no header") << changed([](auto &i) { i.encodedPublicHeader.clear(); }) << false;
        QTest::newRow("aad of 15 bytes") << changed([](auto &i) { i.aad.chop(1); }) << false;
        QTest::newRow("key of 33 bytes") << changed([](auto &i) { i.key.append('k'); }) << false;
        QTest::newRow("no devices") << changed([](auto &i) { i.devicesInfo = DevicesInfo(); }) << false;
        QTest::newRow("only member devices") << changed([](auto &i) {
            i.devicesInfo.ownDeviceIds.clear();
            i.devicesInfo.receiverDeviceIds.clear();
        }) << true;
        QTest::newRow("time stamp 0") << changed([](auto &i) { i.timeStamp = 0; }) << false;
        // The header promises 2 * 62 = 124 bytes of entries. One byte fewer and, in the next row,
        // one byte more are both refused, so the length must match exactly.
        QTest::newRow("entries cut short") << changed([](auto &i) { i.encodedPublicHeader.chop(1); }) << false;
        QTest::newRow("entries too long") << changed([](auto &i) { i.encodedPublicHeader.append('x'); }) << false;
        QTest::newRow("own devices, one entry, no ephemeral key") << ownDevicesOnly(publicHeader(1, false)) << true;
        QTest::newRow("own devices, one entry, empty ephemeral key") << ownDevicesOnly([] {
            QByteArray header = publicHeader(1, false);
            // Sets the top bit of the count word by hand; the low byte still says 1. Then come a
            // key length of 0, an entry size of 4 and four bytes of entry, so an empty key is
            // accepted when the sizes agree.
            header[0] = char(0x80);
            return header.append(char(0)).append(char(4)).append("wrap");
        }()) << true;
        // Two key ids need 2 + 40 = 42 bytes. Cutting at 30 leaves the second id with 8 of its 20
        // bytes.
        QTest::newRow("own devices, key ids cut") << ownDevicesOnly(publicHeader(2, false).left(30)) << false;
        QTest::newRow("own devices, header of one byte") << ownDevicesOnly(QByteArray(1, '\0')) << false;
        // The limit lies between this row and the next: 2999 passes and 3000 does not. Both
        // headers have lengths that agree with their count, so the count alone decides; entries of
        // one byte keep them small.
        QTest::newRow("own devices, 2999 entries") << ownDevicesOnly(publicHeader(2999, true, 1)) << true;
        QTest::newRow("own devices, 3000 entries") << ownDevicesOnly(publicHeader(3000, true, 1)) << false;
        // The flag announces an ephemeral key, but 22 bytes hold just the count word and one key
        // id, so even the key's length byte is absent.
        QTest::newRow("own devices, nothing after the key ids")
            << ownDevicesOnly(publicHeader(1, true).left(22)) << false;
    }

    void keySetsThatAreNotValidAreRefused()
    {
        QFETCH(CachedCertificatesInfo, info);
        QFETCH(bool, valid);
        QCOMPARE(info.isValid(), valid);

        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        // The expected message has to be announced before the call that logs it. QTest fails the
        // test if it does not come, so it is announced for the invalid rows alone.
        if (!valid)
            QTest::ignoreMessage(QtCriticalMsg, "ERROR: certs info not valided");
        QCOMPARE(storage->updateChatCertificatesInfo(info), valid);
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheOut")), valid ? 1LL : 0LL);
    }

    void keySetsRoundTripAndReplaceTheirChatsRow()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        // A chat without a row gives a record with chat id -1. An answer of 0 would be ambiguous,
        // since the own certificates are read under that id.
        const CachedCertificatesInfo absent = storage->getCachedCertificatesInfoByChatId(5);
        QCOMPARE(absent.chatId, -1LL);
        QVERIFY(!absent.isValid());

        CachedCertificatesInfo info = completeKeySet(5);
        // Set so that the check further down, which expects false, can show that the flag does not
        // come back from the database.
        info.updateNeeded = true;
        QVERIFY(storage->updateChatCertificatesInfo(info));
        // Another chat is written between the two writes for chat 5. Three writes leave two rows,
        // so the second write for a chat replaces its row and adds none.
        QVERIFY(storage->updateChatCertificatesInfo(completeKeySet(6)));
        info.key = QByteArray(32, 'n');
        QVERIFY(storage->updateChatCertificatesInfo(info));

        const CachedCertificatesInfo read = storage->getCachedCertificatesInfoByChatId(5);
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheOut")), 2LL);
        QCOMPARE(read.chatId, info.chatId);
        QCOMPARE(read.key, info.key);
        QCOMPARE(read.aad, info.aad);
        QCOMPARE(read.timeStamp, info.timeStamp);
        QCOMPARE(read.encodedPublicHeader, info.encodedPublicHeader);
        QCOMPARE(read.devicesInfo.ownDeviceIds, info.devicesInfo.ownDeviceIds);
        QCOMPARE(read.devicesInfo.receiverDeviceIds, info.devicesInfo.receiverDeviceIds);
        QCOMPARE(read.devicesInfo.memberDeviceIds, info.devicesInfo.memberDeviceIds);
        QCOMPARE(read.knownCertificates, info.knownCertificates);
        QCOMPARE(read.knownCertsHash, info.knownCertsHash);
        QCOMPARE(read.updateNeeded, false);
        QVERIFY(read.isValid());
    }

    // The blobs are given with an explicit length of 5, because a length taken from the text would
    // stop at the first zero byte. The devices blob likewise claims one entry and has a single
    // byte after the count. Damaged lists must not cost the row its other columns.
    void damagedListColumnsReadAsEmptyLists()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        QVERIFY(storage->updateChatCertificatesInfo(completeKeySet(5)));
        // A count of three entries followed by one byte.
        QVERIFY(fixture.run(QStringLiteral("UPDATE ChatKeysCacheOut SET knownCertificates = ?, devicesInfo = ?"),
                            {QByteArray("\0\0\0\3x", 5), QByteArray("\0\0\0\1\0", 5)}));

        const CachedCertificatesInfo read = storage->getCachedCertificatesInfoByChatId(5);

        QVERIFY(read.knownCertificates.isEmpty());
        QVERIFY(read.devicesInfo.isEmpty());
        QCOMPARE(read.key, QByteArray(32, 'k'));
        QVERIFY(!read.isValid());
    }

    void ownCertificatesKeepTheirHashAndList()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        QCOMPARE(storage->getOwnCertificatesKnownHash(), quint64(0));

        // The hash is unsigned: one with its top bit set must come back unchanged.
        const quint64 hash = 0xfedcba9876543210ULL;
        QVERIFY(storage->updateOwnCertificatesInfo(0x1234, {"old"}));
        QVERIFY(storage->updateOwnCertificatesInfo(hash, {"own one", "own two"}));
        QVERIFY(storage->updateChatCertificatesInfo(completeKeySet(5)));

        QCOMPARE(storage->getOwnCertificatesKnownHash(), hash);
        // The own certificates lie in the same table as the chats' key sets, under chat id 0. That
        // is why clearing the table below also resets the known hash to 0.
        const CachedCertificatesInfo own = storage->getCachedCertificatesInfoByChatId(0);
        QCOMPARE(own.chatId, 0LL);
        QCOMPARE(own.knownCertificates, (QList<QByteArray> {"own one", "own two"}));

        QVERIFY(storage->clearAllOutCache());
        QCOMPARE(storage->getOwnCertificatesKnownHash(), quint64(0));
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheOut")), 0LL);
    }

    void publicHeaderInfoIsStoredOnlyWhenUsable_data()
    {
        QTest::addColumn<CachedPublicHeaderInfo>("info");
        QTest::addColumn<bool>("usable");
        auto changed = [](auto change) {
            CachedPublicHeaderInfo info = usableHeaderInfo();
            change(info);
            return info;
        };
        QTest::newRow("usable") << usableHeaderInfo() << true;
        QTest::newRow("hash of 31 bytes") << changed([](auto &i) { i.headerHash.chop(1); }) << false;
        QTest::newRow("key of 31 bytes") << changed([](auto &i) { i.key.chop(1); }) << false;
        QTest::newRow("aad of 17 bytes") << changed([](auto &i) { i.aad.append('a'); }) << false;
        QTest::newRow("time stamp 0") << changed([](auto &i) { i.timeStamp = 0; }) << false;
        // A time stamp of 0 is refused but -1 is stored, so the check asks whether a time is set,
        // not whether it is positive.
        QTest::newRow("negative time stamp") << changed([](auto &i) { i.timeStamp = -1; }) << true;
    }

    void publicHeaderInfoIsStoredOnlyWhenUsable()
    {
        QFETCH(CachedPublicHeaderInfo, info);
        QFETCH(bool, usable);
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        if (!usable)
            QTest::ignoreMessage(QtCriticalMsg, "ERROR: public header info not valided");
        QCOMPARE(storage->updatePublicHeaderInfo(info), usable);
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheIn")), usable ? 1LL : 0LL);
        if (!usable)
            return;

        // Same header hash with another key: the second write must replace the row, so the count
        // stays at 1.
        CachedPublicHeaderInfo replacement = info;
        replacement.key = QByteArray(32, 'r');
        QVERIFY(storage->updatePublicHeaderInfo(replacement));
        const CachedPublicHeaderInfo read = storage->getPublicHeaderInfoByHeaderHash(info.headerHash);
        QCOMPARE(read.headerHash, info.headerHash);
        QCOMPARE(read.key, replacement.key);
        QCOMPARE(read.aad, info.aad);
        QCOMPARE(read.timeStamp, info.timeStamp);
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheIn")), 1LL);
    }

    void lookupOfAMissingOrMisSizedHashGivesAnEmptyRecord_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QString>("log"); // empty: none
        QTest::newRow("not stored") << QByteArray(32, 'x') << QString();
        QTest::newRow("empty hash") << QByteArray() << QStringLiteral("ERROR: bad header hash size: 0");
        QTest::newRow("31 bytes") << QByteArray(31, 'h') << QStringLiteral("ERROR: bad header hash size: 31");
        // The first 32 bytes equal the stored hash, so this row would find the record if the
        // lookup cut the hash to size instead of refusing it.
        QTest::newRow("33 bytes") << QByteArray(32, 'h').append('h')
                                  << QStringLiteral("ERROR: bad header hash size: 33");
    }

    void lookupOfAMissingOrMisSizedHashGivesAnEmptyRecord()
    {
        QFETCH(QByteArray, hash);
        QFETCH(QString, log);
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        QVERIFY(storage->updatePublicHeaderInfo(usableHeaderInfo('h')));
        if (!log.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(log));

        const CachedPublicHeaderInfo read = storage->getPublicHeaderInfoByHeaderHash(hash);

        QVERIFY(read.headerHash.isEmpty());
        QVERIFY(read.key.isEmpty());
        QVERIFY(read.aad.isEmpty());
        QCOMPARE(read.timeStamp, 0LL);
    }

    // Opening drops the rows of ChatKeysCacheOut when the stored version is below 2 or absent. At
    // version 2 both rows stay, the own one and that of chat 5. ChatKeysCacheIn keeps its row in
    // all four cases.
    void migrationByStoredVersion_data()
    {
        QTest::addColumn<int>("stored"); // -1: no version row
        QTest::addColumn<qint64>("outRowsLeft");
        QTest::newRow("unversioned") << -1 << 0LL;
        QTest::newRow("version 0") << 0 << 0LL;
        QTest::newRow("version 1") << 1 << 0LL;
        QTest::newRow("version 2") << 2 << 2LL;
    }

    void migrationByStoredVersion()
    {
        QFETCH(int, stored);
        QFETCH(qint64, outRowsLeft);
        ContainerDatabaseFixture fixture;
        {
            // The scope ends this storage before the version is changed, so that the one opened
            // next on the same fixture has to read the altered version and migrate.
            auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
            QVERIFY(storage);
            QVERIFY(storage->updateOwnCertificatesInfo(7, {"own"}));
            QVERIFY(storage->updateChatCertificatesInfo(completeKeySet(5)));
            QVERIFY(storage->updatePublicHeaderInfo(usableHeaderInfo()));
        }
        if (stored < 0)
            QVERIFY(fixture.run(QStringLiteral("DELETE FROM storageMigrationVersionsTable WHERE key = ?"),
                                {QStringLiteral("LocalCachedCertificatesStorage")}));
        else
            QVERIFY(stored_version::write(fixture, QStringLiteral("LocalCachedCertificatesStorage"), stored));

        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);

        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheOut")), outRowsLeft);
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheIn")), 1LL);
        QCOMPARE(stored_version::read(fixture, QStringLiteral("LocalCachedCertificatesStorage")), 2);
    }

    void callersOnOtherThreadsWaitForTheStoragesThread()
    {
        ContainerDatabaseFixture fixture;
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::CryptoServiceThread);
        QVERIFY(thread);
        // The storage is bound to a pool thread while the test runs on its own, so the direct
        // calls below cross threads and must have their results ready on return. The blocking
        // calls by name would deadlock if both threads were the same.
        LocalCachedCertificatesStorage storage(thread, fixture.database());
        QVERIFY(storage.initialize());

        QVERIFY(storage.updatePublicHeaderInfo(usableHeaderInfo()));
        QCOMPARE(storage.getPublicHeaderInfoByHeaderHash(usableHeaderInfo().headerHash).key, QByteArray(32, 'k'));
        QVERIFY(storage.updateOwnCertificatesInfo(99, {"own"}));
        quint64 hash = 0;
        QVERIFY(QMetaObject::invokeMethod(&storage, "getOwnCertificatesKnownHash", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(quint64, hash)));
        QCOMPARE(hash, quint64(99));
        CachedPublicHeaderInfo byName;
        // Invocation by name compares type names as text, so the return type is written with its
        // full namespace although a using declaration shortens it elsewhere.
        QVERIFY(QMetaObject::invokeMethod(&storage, "getPublicHeaderInfoByHeaderHash", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(CoreApi::ApiV2::CachedPublicHeaderInfo, byName),
                                          Q_ARG(QByteArray, usableHeaderInfo().headerHash)));
        QCOMPARE(byName.aad, QByteArray(16, 'a'));
        storage.deinitialize();
    }

    void failedWritesAnswerFalseAndLeaveTheRows()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedCertificatesStorage>(fixture);
        QVERIFY(storage);
        QVERIFY(storage->updatePublicHeaderInfo(usableHeaderInfo()));
        // RAISE(ABORT) undoes the statement it interrupts, so a replacement made in one statement
        // gets its old row back. Deleting and inserting in two statements without a transaction
        // would lose the 'k' key that is read at the end.
        QVERIFY(fixture.run(QStringLiteral("CREATE TRIGGER refuseIn BEFORE INSERT ON ChatKeysCacheIn "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(fixture.run(QStringLiteral("CREATE TRIGGER refuseOut BEFORE INSERT ON ChatKeysCacheOut "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

        CachedPublicHeaderInfo replacement = usableHeaderInfo();
        replacement.key = QByteArray(32, 'r');
        QVERIFY(!storage->updatePublicHeaderInfo(replacement));
        QVERIFY(!storage->updateChatCertificatesInfo(completeKeySet(5)));
        QVERIFY(!storage->updateOwnCertificatesInfo(1, {"own"}));

        QVERIFY(storage->lastError().text().contains(QStringLiteral("refused")));
        QCOMPARE(storage->getPublicHeaderInfoByHeaderHash(replacement.headerHash).key, QByteArray(32, 'k'));
        QCOMPARE(fixture.rows(QStringLiteral("ChatKeysCacheOut")), 0LL);
    }
};

ZORBEL_TEST(TstLocalCachedCertificatesStorage)
#include "tst_local_cached_certificates_storage.moc"
