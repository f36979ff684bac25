/*
 * Checks that login key pairs and chat horizons survive an export into a password-protected blob
 * and the import back. A test stores the account's record, initializes the fixture's model,
 * imports a golden, altered or freshly exported blob and reads the stored pairs and horizons back.
 * Imported horizons stay in the settings until a move sent while online is accepted, so some tests
 * switch the dispatcher's state and play the server's answers. The record has to be stored before
 * the model is initialized.
 */
#include "key_export_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

using namespace key_export_test;
using CoreApi::KeysImportResult;

class TstKeyExport : public QObject
{
    Q_OBJECT

private slots:
    // A blob made without the client (make_golden.py) imports; its pair is stored as Expired with
    // the subject key identifier its certificate carries, its horizons wait for the server.
    void goldenBlobImports()
    {
        KeyExportFixture f;
        // The account's own pair, stored before the model comes up. The two pairs counted below
        // are this one and the imported one, which comes last.
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(goldenBlob(), kPassword), KeysImportResult::Ok);

        const QList<KeyPair> pairs = f.storedLoginPairs();
        QCOMPARE(pairs.size(), 2);
        const KeyPair imported = pairs.last();
        QCOMPARE(imported.state, CoreApi::CertificateState::Expired);
        QVERIFY(imported.reqId < 0);
        QCOMPARE(imported.privateKey, dataFile("login_key.pem"));
        QCOMPARE(imported.certificate, dataFile("login_cert.pem"));
        QCOMPARE(imported.subjectKeyId.toHex(), QByteArray("19579ffeac73a745b63aedea076dcba3a5bcb234"));

        QCOMPARE(account_stored_values::decodeCachedHorizons(f.storedHorizons().toByteArray()), kGoldenHorizons);
        QVERIFY(f.horizonMoves().isEmpty()); // offline
    }

    // With the golden salt and IV the export is the golden blob, byte for byte: Qt's key order,
    // compact text, the derivation, the MAC and the cipher all agree with the independent tools.
    void exportWithPinnedRandomIsGolden()
    {
        KeyExportFixture f;
        f.storeGoldenKeySet();
        f.storeGoldenChats();
        QVERIFY(f.initialize());
        // Kept in a named variable so that it lives through the export; an unnamed temporary would
        // end at its own semicolon.
        const PinnedRandom pinned(kGoldenSalt, kGoldenIv);
        QCOMPARE(f.model->exportKeysAndChatsHorizonsIntoEncryptedData(kPassword).toHex(), goldenBlob().toHex());
    }

    void exportsDifferAndBothImport()
    {
        KeyExportFixture f;
        f.storeGoldenKeySet();
        f.storeGoldenChats();
        QVERIFY(f.initialize());
        const QByteArray first = f.model->exportKeysAndChatsHorizonsIntoEncryptedData(kPassword);
        const QByteArray second = f.model->exportKeysAndChatsHorizonsIntoEncryptedData(kPassword);
        QCOMPARE(first.size(), second.size());
        // A blob holds 16 bytes of salt, 16 of IV, 32 of MAC and the ciphertext from byte 64 on.
        // The content is the same both times, so the sizes agree, while fresh salt and IV change
        // the ciphertext.
        QVERIFY(first.left(16) != second.left(16));
        QVERIFY(first.mid(16, 16) != second.mid(16, 16));
        QVERIFY(first.mid(64) != second.mid(64));

        KeyExportFixture other;
        other.storeKeySet("login cert");
        QVERIFY(other.initialize());
        QCOMPARE(other.model->importKeyPairsAndChatsHorizons(first, kPassword), KeysImportResult::Ok);
        QCOMPARE(other.model->importKeyPairsAndChatsHorizons(second, kPassword), KeysImportResult::Ok);
        QCOMPARE(other.storedLoginPairs().size(), 2); // its own and the one pair, once
    }

    void badBlobs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        // names, results and the case labels in badBlobs() belong together by index, 0 to 12. A
        // new kind needs an entry at the same position in all three, as the loop takes its length
        // from names alone.
        const char *const names[]
            = {"79 bytes",           "wrong password",     "flipped MAC byte", "cut ciphertext", "no version",
               "version 2",          "version 2, bad MAC", "another login",    "no key pairs",   "no horizons",
               "pair not an object", "derivation fails",   "not an object"};
        // The results also fix the order of the checks. Cut ciphertext answers like a wrong
        // password and not like a bad MAC, so decryption fails first; version 2 with a bad MAC
        // answers DataCorrupted, so the MAC is checked before the version.
        const KeysImportResult results[] = {KeysImportResult::DataCorrupted, KeysImportResult::PasswordMismatch,
                                            KeysImportResult::DataCorrupted, KeysImportResult::PasswordMismatch,
                                            KeysImportResult::DataCorrupted, KeysImportResult::VersionNotSupported,
                                            KeysImportResult::DataCorrupted, KeysImportResult::AccountMismatch,
                                            KeysImportResult::DataCorrupted, KeysImportResult::DataCorrupted,
                                            KeysImportResult::DataCorrupted, KeysImportResult::InternalError,
                                            KeysImportResult::DataCorrupted};
        for (int i = 0; i < int(sizeof names / sizeof *names); ++i)
            QTest::newRow(names[i]) << i << int(results[i]);
    }

    // Every failed check answers its result and writes nothing.
    void badBlobs()
    {
        QFETCH(int, kind);
        QFETCH(int, expected);
        KeyExportFixture f;
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        const QByteArray golden = goldenBlob();
        QByteArray blob;
        QString password = kPassword;
        bool failingDerivation = false;
        switch (kind) {
        case 0:
            // Salt, IV and MAC take 64 bytes, which leaves 15 for the ciphertext. The length has
            // to be refused before the key is derived.
            blob = golden.left(79);
            failingDerivation = true; // a derivation would answer InternalError
            break;
        case 1:
            blob = golden;
            password = QStringLiteral("correct horse battery stapler");
            break;
        case 2:
            blob = golden;
            // Flips one bit inside the MAC, which covers bytes 32 to 63; salt, IV and ciphertext
            // stay intact, so decryption still works.
            blob[40] = char(blob[40] ^ 0x01);
            break;
        case 3:
            blob = golden.left(golden.size() - 5);
            break;
        case 4:
            // An Undefined value removes the key from a QJsonObject. f.blob() encrypts the altered
            // text anew with a matching MAC, so the import gets as far as the content checks.
            blob = f.blob(goldenTextWith(QStringLiteral("version"), QJsonValue::Undefined));
            break;
        case 5:
            blob = f.blob(goldenTextWith(QStringLiteral("version"), 2));
            break;
        case 6:
            blob = f.blob(goldenTextWith(QStringLiteral("version"), 2));
            // The second byte of the MAC. The blob now has two faults, and the answer must be the
            // one for the MAC.
            blob[33] = char(blob[33] ^ 0x80);
            break;
        case 7:
            blob = f.blob(goldenTextWith(QStringLiteral("login"), QStringLiteral("Alice@example.org")));
            break;
        case 8:
            blob = f.blob(goldenTextWith(QStringLiteral("key_pairs"), QJsonArray()));
            break;
        case 9:
            blob = f.blob(goldenTextWith(QStringLiteral("horizons"), QJsonArray()));
            break;
        case 10:
            blob = f.blob(goldenTextWith(QStringLiteral("key_pairs"), QJsonArray {QStringLiteral("pair")}));
            break;
        case 11:
            blob = golden;
            failingDerivation = true;
            break;
        case 12:
            blob = f.blob("[1,2]");
            break;
        }
        // The replacement is static, so it is not tied to this fixture and would reach every later
        // derivation in the process.
        if (failingDerivation)
            KeyExportBlob::setKeyDerivationForTests(
                [](const QByteArray &, const QByteArray &, unsigned char *, std::size_t) { return false; });
        const KeysImportResult result = f.model->importKeyPairsAndChatsHorizons(blob, password);
        // Put back before the comparisons: a failing QCOMPARE returns from the function at once
        // and would leave the failing derivation in place for the tests that follow.
        KeyExportBlob::setKeyDerivationForTests({});
        QCOMPARE(int(result), expected);
        // The one pair is the account's own. An invalid QVariant means that no horizons were
        // stored at all.
        QCOMPARE(f.storedLoginPairs().size(), 1);
        QVERIFY(!f.storedHorizons().isValid());
    }

    // A second import skips every pair it already holds and still takes the horizons over.
    void secondImportStoresNothingTwice()
    {
        KeyExportFixture f;
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(goldenBlob(), kPassword), KeysImportResult::Ok);
        // Clears what the first import left, so horizons found at the end can only come from the
        // second one.
        f.settings().clearSection(QStringLiteral("CachedHorizons"));
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(goldenBlob(), kPassword), KeysImportResult::Ok);
        QCOMPARE(f.storedLoginPairs().size(), 2);
        QCOMPARE(account_stored_values::decodeCachedHorizons(f.storedHorizons().toByteArray()), kGoldenHorizons);
    }

    // Online the move goes at once; offline at the next return online, also after a restart.
    void horizonsGoOutWhenOnline()
    {
        KeyExportFixture f;
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        // Online before the import, so the import itself has to send the move. Argument 0 of the
        // recorded call is the request id, argument 1 the horizons.
        f.dispatcher->setOnlineState(true);
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(goldenBlob(), kPassword), KeysImportResult::Ok);
        QTRY_COMPARE(f.horizonMoves().size(), 1);
        QCOMPARE(f.horizonMoves().first().at(1).value<QList<ChatFirstMessagesInfo>>(), kGoldenHorizons);

        KeyExportFixture g;
        g.storeKeySet("login cert");
        QVERIFY(g.initialize());
        QCOMPARE(g.model->importKeyPairsAndChatsHorizons(goldenBlob(), kPassword), KeysImportResult::Ok);
        QVERIFY(g.horizonMoves().isEmpty());
        // After the restart the pending horizons can only come from the storage, not from the
        // model's memory.
        g.reinitialize();
        g.dispatcher->setOnlineState(true);
        QTRY_COMPARE(g.horizonMoves().size(), 1);
        QCOMPARE(g.horizonMoves().first().at(1).value<QList<ChatFirstMessagesInfo>>(), kGoldenHorizons);
    }

    // A refused move keeps them pending; an accepted one moves the chats' horizons and forgets them.
    // Only the answer to the move last sent counts: another request's settles nothing.
    void moveAnswers()
    {
        KeyExportFixture f;
        f.storeGoldenChats();
        // Overrides the golden value for chat 1. The blob's horizon is message 12, so 30 or 12
        // tells at each step whether the move has been applied.
        f.storages.chats->setChatFirstMessages(1, 30, QStringLiteral("svc-30"));
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(goldenBlob(), kPassword), KeysImportResult::Ok);
        f.dispatcher->setOnlineState(true);
        QTRY_COMPARE(f.horizonMoves().size(), 1);
        const quint64 first = f.horizonMoves().first().at(0).value<quint64>();

        // An accepting answer under an id that is not the pending move's. Horizon and stored value
        // must both stay.
        emit f.connection->callbackMoveChatDeviceHorizonsResult(first + 1, 0);
        QVERIFY(f.storedHorizons().isValid());
        QCOMPARE(f.storages.chats->getChatFirstMessages(1).firstMessageId, qint64(30));

        emit f.connection->callbackMoveChatDeviceHorizonsResult(first, 0x4000001000000007ULL);
        QVERIFY(f.storedHorizons().isValid());
        QCOMPARE(f.storages.chats->getChatFirstMessages(1).firstMessageId, qint64(30));

        // The refused move is not sent again by itself in this test; the return online sends it,
        // under a new id.
        f.dispatcher->setOnlineState(false);
        f.dispatcher->setOnlineState(true);
        QTRY_COMPARE(f.horizonMoves().size(), 2);
        const quint64 second = f.horizonMoves().last().at(0).value<quint64>();
        emit f.connection->callbackMoveChatDeviceHorizonsResult(second, 0);
        QVERIFY(!f.storedHorizons().isValid());
        const ChatFirstMessagesInfo moved = f.storages.chats->getChatFirstMessages(1);
        QCOMPARE(moved.firstMessageId, qint64(12));
        QCOMPARE(moved.firstServiceMessageId, QStringLiteral("svc-12"));
        f.dispatcher->setOnlineState(false);
        f.dispatcher->setOnlineState(true);
        // There is no event to wait for when nothing should happen, so pending events are run once
        // to give an unwanted third move its chance before the count.
        QCoreApplication::processEvents();
        QCOMPARE(f.horizonMoves().size(), 2);
    }

    // Pairs whose certificates carry no subject key id are told apart by their certificates: two
    // such pairs are both stored, and a second import of them stores neither again.
    void pairsWithoutSubjectKeyIdAreNotMerged()
    {
        KeyExportFixture f;
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        // Counted and not assumed, so the checks below speak only of the pairs this test adds.
        const int before = f.storedLoginPairs().size();
        QJsonArray pairs;
        for (const char *certificate : {"first certificate", "second certificate"}) {
            QJsonObject pair = QJsonDocument::fromJson(goldenText())
                                   .object()
                                   .value(QStringLiteral("key_pairs"))
                                   .toArray()
                                   .first()
                                   .toObject();
            // The rest of each pair is copied from the golden one, private key included, so only
            // the certificate sets the two apart. Matching on the empty id would take the second
            // for the first and end at before + 1.
            pair.insert(QStringLiteral("subjectKeyId"), QString());
            pair.insert(QStringLiteral("certificate"), QString::fromLatin1(certificate));
            pairs.append(pair);
        }
        const QByteArray blob = f.blob(goldenTextWith(QStringLiteral("key_pairs"), pairs));
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(blob, kPassword), KeysImportResult::Ok);
        QCOMPARE(f.storedLoginPairs().size(), before + 2);
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(blob, kPassword), KeysImportResult::Ok);
        QCOMPARE(f.storedLoginPairs().size(), before + 2);
    }

    // A pair that cannot be stored undoes the pairs stored before it and takes no horizon; the
    // record is as before, so a later import stores every pair.
    void failedInsertRollsBack()
    {
        KeyExportFixture f;
        f.storeKeySet("login cert");
        QVERIFY(f.initialize());
        QJsonArray pairs = QJsonDocument::fromJson(goldenText()).object().value(QStringLiteral("key_pairs")).toArray();
        QJsonObject second = pairs.first().toObject();
        // An id of its own keeps this pair from being skipped as already held, so its insert
        // really is tried. The certificate text is what the trigger looks for.
        second.insert(QStringLiteral("subjectKeyId"), QStringLiteral("0102"));
        second.insert(QStringLiteral("certificate"), QStringLiteral("second certificate"));
        pairs.append(second);
        const QByteArray blob = f.blob(goldenTextWith(QStringLiteral("key_pairs"), pairs));
        // Lets the golden pair in and refuses the second, so there is an insert to undo.
        // RAISE(ABORT) takes back only the failing statement; the pair stored before it goes only
        // if the import rolls back. The cast is there because SQLite never finds a BLOB equal to a
        // text.
        QVERIFY(run(f.storages.database(),
                    QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AccountKeys WHEN CAST(NEW.loginCert AS "
                                   "TEXT) = 'second certificate' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")));

        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(blob, kPassword), KeysImportResult::InternalError);
        QCOMPARE(f.storedLoginPairs().size(), 1);
        QVERIFY(!f.storedHorizons().isValid());

        QVERIFY(run(f.storages.database(), QStringLiteral("DROP TRIGGER refuse")));
        QCOMPARE(f.model->importKeyPairsAndChatsHorizons(blob, kPassword), KeysImportResult::Ok);
        // The account's own pair, the golden one and the second one.
        QCOMPARE(f.storedLoginPairs().size(), 3);
    }
};

ZORBEL_TEST(TstKeyExport)
#include "tst_key_export.moc"
