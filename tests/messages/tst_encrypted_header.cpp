/*
 * Builds header blocks with HeaderProcessor, writes them to disk as files "0" and "1", whole or
 * damaged, and checks what the parser and the push decryption make of them. The usual path is
 * makeBlocks, placeBlocks, parse, then a comparison of result code, attributes, block states and
 * log. The message key reaches the reader either through the public header in "0" or through a
 * stored record found by that header's SHA-256. The certificate storage is shared by the whole
 * class, so a record stored by one test is still there for the next, while every placed item gets
 * a directory of its own.
 */
#include "account_storages_fixture.h"
#include "core/api/messages/header_processor.h"
#include "log_capture.h"
#include "message_crypto_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace CoreApi::ApiV2;
using namespace message_crypto_test;

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Addressed to device_a as an own certificate and device_b as a known one; device_c is in neither
// list, which some tests rely on. The lengths matter too, because pushCopies cuts at fixed
// offsets: 4 (length) + 2 + 13 + 14 + 9 (three names with their lengths) + 4 + 72 (two receivers)
// + 4 = 122, where the thumbnail's bytes start. One more letter in fileName would move that offset
// and all later ones.
std::shared_ptr<PendingUpload> fullUpload()
{
    auto upload = std::make_shared<PendingUpload>();
    upload->attributes.fileName = "notes.txt";
    upload->attributes.mimeType = "text/plain";
    upload->attributes.senderDisplayName = "Alice";
    upload->attributes.thumbnail = QByteArray(300, 't');
    upload->attributes.content = QByteArray(200, 'x');
    // Eight different bytes, so a value that loses half its width or gets its bytes out of place
    // cannot compare equal.
    upload->attributes.messageAttributes = 0x0102030405060708;
    upload->attributes.previewUrl = "https://example.org/";
    upload->attributes.previewData = QByteArray::fromHex("00010203");
    upload->destination.receivers = {QByteArray(32, 'r'), QByteArray(32, 's')};
    upload->destination.ownCerts = {makeSharedX509(certificatePem("device_a"))};
    upload->certificatesInfo.knownCertificates = {certificatePem("device_b")};
    return upload;
}

// Decrypts block "1" as written by the writer, without the parser.
QByteArray plainOf(const MessageEncryptor &encryptor, const QByteArray &cipher)
{
    // Key, AAD and IV are set before reinitCypher. If the setup fails the result is an empty
    // array, which padding() notices through its size comparison.
    MessageDecryptor decryptor;
    decryptor.setKey(encryptor.key());
    decryptor.setAad(encryptor.aad());
    decryptor.setIv(encryptor.iv());
    return decryptor.reinitCypher() ? decryptor.decryptBlock(cipher, encryptor.tag()) : QByteArray();
}

// One message's blocks "0" and "1" as the writer lays them out.
struct MessageBlocks
{
    QByteArray publicHeader;
    QByteArray encryptedHeader;
    // Kept beside the blocks because the tests compare its key and AAD with stored records, or
    // build such records from them.
    MessageEncryptor encryptor;
};

bool makeBlocks(MessageBlocks &blocks, const std::shared_ptr<PendingUpload> &upload)
{
    // The public header has to come first, since block "1" starts with its SHA-256.
    // createPublicHeader leaves the encoded bytes in the upload, and they are copied from there.
    if (!HeaderProcessor::createPublicHeader(blocks.encryptor, upload))
        return false;
    blocks.publicHeader = upload->certificatesInfo.encodedPublicHeader;
    // Encrypting in a statement of its own matters: the tag belongs to the finished encryption,
    // and the order in which the operands of the + chain are evaluated is not something to rely
    // on. The result is 32 bytes of hash, 16 of IV, the ciphertext and 16 of tag, so ciphertext
    // starts at offset 48.
    const QByteArray cipher = HeaderProcessor::createEncryptedHeader(blocks.encryptor, upload);
    blocks.encryptedHeader = sha256(blocks.publicHeader) + blocks.encryptor.iv() + cipher + blocks.encryptor.tag();
    return !cipher.isEmpty();
}

// The form QDataStream gives a byte array: a big-endian 32-bit length, then the bytes. "abc"
// becomes 00 00 00 03 61 62 63. Built by hand so that the expected input does not depend on the
// writer under test. A null array comes out like an empty one, as four zero bytes; the null marker
// ffffffff has to be written out separately.
QByteArray byteString(const QByteArray &bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

// Signed, so that a count of -1 can be written; it becomes ff ff ff ff.
QByteArray int32(qint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian<qint32>(value, out.data());
    return out;
}

} // namespace

class TstEncryptedHeader : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountStoragesFixture> storages_;
    std::unique_ptr<QTemporaryDir> downloads_;
    // Grows with each placed item, so blocks left by an earlier test or data row do not turn up
    // under a later item.
    qint64 nextDownloadId_ = 1;

    // Writes the given blocks to <downloads>/<downloadId>/ and returns the item that describes
    // them. A null array means the block is absent and leaves no file; an empty array that is not
    // null would create an empty file.
    std::shared_ptr<FileForDeviceExInternal2> placeBlocks(const QByteArray &publicHeader,
                                                          const QByteArray &encryptedHeader)
    {
        auto item = std::make_shared<FileForDeviceExInternal2>();
        item->downloadId = nextDownloadId_++;
        // Neither number is written into the blocks. The round-trip test expects 44 and 55 in the
        // attributes, so the parser has to take them from the item.
        item->chatId = 44;
        item->senderMessageId = 55;
        const QString dir = downloads_->filePath(QString::number(item->downloadId));
        QDir().mkpath(dir);
        // The QFile is local to the lambda and closes on return, so a block is completely on disk
        // before the parser opens it.
        const auto write = [&dir](const char *name, const QByteArray &bytes) {
            QFile file(dir + QLatin1Char('/') + QLatin1String(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        if (!publicHeader.isNull())
            write("0", publicHeader);
        if (!encryptedHeader.isNull())
            write("1", encryptedHeader);
        return item;
    }

    // Repeats the path that placeBlocks builds; the two have to change together.
    QString blockPath(const std::shared_ptr<FileForDeviceExInternal2> &item, const char *name) const
    {
        return downloads_->filePath(QString::number(item->downloadId) + QLatin1Char('/') + QLatin1String(name));
    }

    ParseResult parse(const std::shared_ptr<FileForDeviceExInternal2> &item, MessageDownloadAttributes &attributes,
                      const char *device = "device_b")
    {
        // A new decryptor for each call: no key is carried over from an earlier parse, so a
        // success without block "0" can be credited to the stored record.
        MessageDecryptor decryptor;
        // The reader owns this one key pair, filed under the device's subject key id. A device
        // without an entry in the public header can therefore read a message only through the
        // storage.
        const OwnEcKeys keys {{subjectKeyId(device), privateKeyPem(device)}};
        return HeaderProcessor::parseEncryptedHeader(item, attributes, decryptor, keys, downloads_->path(),
                                                     storages_->cachedCertificates);
    }

private slots:
    // One container for the class: every test's header has a hash of its own.
    void initTestCase()
    {
        storages_ = std::make_unique<AccountStoragesFixture>();
        // A failure here makes Qt Test skip the remaining test functions, so none of them runs
        // with a null fixture.
        QVERIFY(storages_->isReady());
        downloads_ = std::make_unique<QTemporaryDir>();
    }

    void cleanupTestCase()
    {
        storages_.reset();
        downloads_.reset();
    }

    // Fields 1 to 11 padded to whole blocks; the length field counts all but itself.
    void padding_data()
    {
        QTest::addColumn<int>("textSize");
        QTest::addColumn<int>("plainSize");
        QTest::addColumn<int>("lengthField");
        // With no text the fields, length field included, take 46 bytes and are padded to 48, and
        // 48 - 4 = 44. With 18 bytes of text they fill 64 exactly and no extra block is added; one
        // byte more takes the plaintext to 80.
        QTest::newRow("46 bytes") << 0 << 48 << 44;
        QTest::newRow("64 bytes") << 18 << 64 << 60;
        QTest::newRow("65 bytes") << 19 << 80 << 76;
    }

    void padding()
    {
        QFETCH(int, textSize);
        QFETCH(int, plainSize);
        QFETCH(int, lengthField);
        auto upload = std::make_shared<PendingUpload>();
        upload->attributes.content = QByteArray(textSize, 'x');
        MessageEncryptor encryptor;
        // The argument is evaluated before the body of plainOf runs, so the IV and tag read there
        // are those of this encryption.
        const QByteArray plain = plainOf(encryptor, HeaderProcessor::createEncryptedHeader(encryptor, upload));
        QCOMPARE(plain.size(), plainSize);
        QCOMPARE(qFromBigEndian<qint32>(plain.constData()), lengthField);
        // The two bytes after the length field hold 1; the hand-made plaintexts further down start
        // with the same 0001.
        QCOMPARE(qFromBigEndian<qint16>(plain.constData() + 4), qint16(1));
    }

    void parsesWhatWasWrittenAndCachesTheKey()
    {
        MessageBlocks blocks;
        auto upload = fullUpload();
        QVERIFY(makeBlocks(blocks, upload));
        auto item = placeBlocks(blocks.publicHeader, blocks.encryptedHeader);
        MessageDownloadAttributes attributes;
        QCOMPARE(parse(item, attributes), ResultSuccess);
        QCOMPARE(attributes.fileName, upload->attributes.fileName);
        QCOMPARE(attributes.mimeType, upload->attributes.mimeType);
        QCOMPARE(attributes.senderDisplayName, upload->attributes.senderDisplayName);
        QCOMPARE(attributes.receivers, upload->destination.receivers);
        QCOMPARE(attributes.thumbnail, upload->attributes.thumbnail);
        QCOMPARE(attributes.content, upload->attributes.content);
        QCOMPARE(attributes.messageAttributes, upload->attributes.messageAttributes);
        QCOMPARE(attributes.previewUrl, upload->attributes.previewUrl);
        QCOMPARE(attributes.previewData, upload->attributes.previewData);
        QCOMPARE(attributes.chatId, qint64(44));
        QCOMPARE(attributes.senderMessageId, qint64(55));

        // A successful parse stores the unwrapped key under the header's hash. The record must
        // carry the writer's key and AAD, or later messages with this header could not be
        // decrypted from it.
        const CachedPublicHeaderInfo cached
            = storages_->cachedCertificates->getPublicHeaderInfoByHeaderHash(sha256(blocks.publicHeader));
        QVERIFY(cached.isUsable());
        QCOMPARE(cached.key, blocks.encryptor.key());
        QCOMPARE(cached.aad, blocks.encryptor.aad());

        // The next message with that header needs neither block "0" nor an own key.
        auto next = placeBlocks(QByteArray(), blocks.encryptedHeader);
        MessageDownloadAttributes again;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        // device_c has no entry in this header, so success here cannot come from unwrapping a key.
        QCOMPARE(parse(next, again, "device_c"), ResultSuccess);
        QCOMPARE(again.content, upload->attributes.content);
        QVERIFY(log.lines.contains(QStringLiteral("<<<<<<<<<<<<<<<<<Using cached data for decrypting!")));
    }

    void recordWithoutTimeStampIsNotUsed()
    {
        MessageBlocks blocks;
        QVERIFY(makeBlocks(blocks, fullUpload()));
        const QByteArray hash = sha256(blocks.publicHeader);
        // Key and AAD are deliberately wrong and the time stamp is 0. If the parser used this
        // record, decryption would fail instead of returning ResultSuccess.
        CachedPublicHeaderInfo stale {hash, QByteArray(32, 'k'), QByteArray(16, 'a'), 0};
        // The storage refuses it as well; nothing usable is stored under the hash.
        storages_->cachedCertificates->updatePublicHeaderInfo(stale);
        auto item = placeBlocks(blocks.publicHeader, blocks.encryptedHeader);
        MessageDownloadAttributes attributes;
        QCOMPARE(parse(item, attributes), ResultSuccess);
        const CachedPublicHeaderInfo stored = storages_->cachedCertificates->getPublicHeaderInfoByHeaderHash(hash);
        // The parse has replaced whatever stood under the hash with a usable record holding the
        // real key.
        QVERIFY(stored.timeStamp != 0);
        QCOMPARE(stored.key, blocks.encryptor.key());
    }

    void missingPublicHeaderIsAskedFor()
    {
        MessageBlocks blocks;
        QVERIFY(makeBlocks(blocks, fullUpload()));
        auto item = placeBlocks(QByteArray(), blocks.encryptedHeader);
        // Marks block "0" as present, so the 0 checked below must have been set by the parser.
        item->blockStates[0] = 1;
        MessageDownloadAttributes attributes;
        QCOMPARE(parse(item, attributes), ResultUnencryptedHeaderNeedLoaded);
        // The hash comes from the first 32 bytes of block "1", since there is no block "0" to
        // compute it from.
        QCOMPARE(item->headerHash, sha256(blocks.publicHeader));
        // An absent entry would read as 9, so this comparison asks for an entry that really is 0.
        QCOMPARE(item->blockStates.value(0, 9), quint16(0));
        QVERIFY(attributes.mimeType.isEmpty());
    }

    void publicHeaderOfAnotherMessageIsFetchedAgain()
    {
        MessageBlocks blocks;
        QVERIFY(makeBlocks(blocks, fullUpload()));
        // The changed public header no longer matches the hash at the start of block "1". The
        // parser is expected to drop the file as well as reset its state.
        auto item = placeBlocks(flipped(blocks.publicHeader, 3), blocks.encryptedHeader);
        MessageDownloadAttributes attributes;
        QCOMPARE(parse(item, attributes), ResultHashFailed);
        QCOMPARE(item->blockStates.value(0, 9), quint16(0));
        QVERIFY(!QFile::exists(blockPath(item, "0")));
    }

    void undecryptableHeaderFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("flipped ciphertext") << "cipher";
        QTest::newRow("flipped tag") << "tag";
        QTest::newRow("another device's key") << "device";
    }

    void undecryptableHeaderFails()
    {
        QFETCH(QString, fault);
        MessageBlocks blocks;
        QVERIFY(makeBlocks(blocks, fullUpload()));
        QByteArray encrypted = blocks.encryptedHeader;
        // Offset 60 is past the 32 bytes of hash and 16 of IV, so it hits byte 12 of the
        // ciphertext and leaves the header hash intact.
        if (fault == QLatin1String("cipher"))
            encrypted = flipped(encrypted, 60);
        // The last byte of the block belongs to the tag.
        if (fault == QLatin1String("tag"))
            encrypted = flipped(encrypted, encrypted.size() - 1);
        QByteArray publicHeader = blocks.publicHeader;
        const char *device = "device_b";
        if (fault == QLatin1String("device")) {
            // device_c's private key under device_b's id: the unwrap "succeeds" with a wrong key.
            device = "device_c";
            const QByteArray idB = subjectKeyId("device_b");
            publicHeader.replace(publicHeader.indexOf(idB), 20, subjectKeyId("device_c"));
            // The public header was changed, so block "1" needs its new hash. Without this the
            // parse would stop at ResultHashFailed and not get as far as decrypting.
            encrypted.replace(0, 32, sha256(publicHeader));
        }
        auto item = placeBlocks(publicHeader, encrypted);
        MessageDownloadAttributes attributes;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QCOMPARE(parse(item, attributes, device), ResultParseFailed);
        QVERIFY(log.lines.contains(QStringLiteral("Unable to decrypt block")));
        QVERIFY(attributes.mimeType.isEmpty());
    }

    void shortEncryptedHeaders_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logLine");
        const QString invalid = QStringLiteral("Invalid header data 31 < 32");
        const QString noData = QStringLiteral("No header data");
        // The last 16 bytes count as the tag: 47 - 16 = 31 is one short of a hash. 48 leaves the
        // hash alone, 56 adds half an IV, 64 a whole IV with no ciphertext after it.
        QTest::newRow("47 bytes") << 47 << true << int(ResultParseFailed) << invalid;
        QTest::newRow("48 bytes, cached") << 48 << true << int(ResultParseFailed) << noData;
        QTest::newRow("56 bytes, cached") << 56 << true << int(ResultParseFailed) << noData;
        QTest::newRow("64 bytes, cached") << 64 << true << int(ResultParseFailed) << noData;
        QTest::newRow("48 bytes, block 0") << 48 << false << int(ResultParseFailed) << noData;
        QTest::newRow("64 bytes, block 0") << 64 << false << int(ResultParseFailed) << noData;
    }

    void shortEncryptedHeaders()
    {
        QFETCH(int, size);
        QFETCH(bool, cached);
        QFETCH(int, result);
        QFETCH(QString, logLine);
        MessageBlocks blocks;
        QVERIFY(makeBlocks(blocks, fullUpload()));
        const QByteArray hash = sha256(blocks.publicHeader);
        // Time stamp 1 makes the record usable. In the cached rows block "0" is then left out, so
        // the key can come only from the storage.
        if (cached)
            QVERIFY(storages_->cachedCertificates->updatePublicHeaderInfo(
                {hash, blocks.encryptor.key(), blocks.encryptor.aad(), 1}));
        // The hash, then as much of IV and ciphertext as fits, then the 16 last bytes as the tag.
        const QByteArray block = (hash + QByteArray(64, 'i')).left(size - 16) + QByteArray(16, 'T');
        auto item = placeBlocks(cached ? QByteArray() : blocks.publicHeader, block);
        item->blockStates[1] = 1;
        MessageDownloadAttributes attributes;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QCOMPARE(int(parse(item, attributes)), result);
        QVERIFY2(log.lines.contains(logLine), qPrintable(log.lines.join(QLatin1Char('\n'))));
        // Too short to hold a hash, the block gets its state reset to 0. From 48 bytes on the
        // parse fails too, but the state stays at the 1 set above.
        QCOMPARE(item->blockStates.value(1), quint16(size < 48 ? 0 : 1));
    }

    // The plaintext verifies but its own length field lies; nothing is read from it.
    void malformedPlaintexts_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("under 4 bytes") << QByteArray("abc") << QStringLiteral("EncryptedHeaderSize size <  4");
        // 2 + 26 = 28 bytes follow the length field, which claims 29; the log reports the 28.
        QTest::newRow("length past the plaintext")
            << (int32(29) + QByteArray::fromHex("0001") + QByteArray(26, '\0'))
            << QStringLiteral("Invalid decrypted block data (unexpected size) 28");
        QTest::newRow("huge length") << (int32(0x7fffffff) + QByteArray(12, '\0'))
                                     << QStringLiteral("Invalid decrypted block data (unexpected size) 12");
    }

    void malformedPlaintexts()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QString, logLine);
        MessageEncryptor encryptor;
        // Mixing the plaintext into the hash gives each row its own record, so one row's key is
        // not looked up for another.
        const QByteArray hash = sha256(QByteArray("a header of its own ") + plain);
        QVERIFY(storages_->cachedCertificates->updatePublicHeaderInfo({hash, encryptor.key(), encryptor.aad(), 1}));
        // Encrypted before the block is put together, because the tag is read from the encryptor
        // afterwards.
        const QByteArray cipher = encryptor.encryptBlock(plain);
        auto item = placeBlocks(QByteArray(), hash + encryptor.iv() + cipher + encryptor.tag());
        MessageDownloadAttributes attributes;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QCOMPARE(parse(item, attributes), ResultParseFailed);
        QVERIFY2(log.lines.contains(logLine), qPrintable(log.lines.join(QLatin1Char('\n'))));
        QVERIFY(attributes.mimeType.isEmpty() && attributes.chatId == 0);
    }

    void missingEncryptedHeaderIsFetchedAgain()
    {
        auto item = placeBlocks(QByteArray(), QByteArray());
        MessageDownloadAttributes attributes;
        QCOMPARE(parse(item, attributes), ResultIOFailed);
        // No state was set on this item, and the default of 9 tells a missing entry from the
        // expected 0.
        QCOMPARE(item->blockStates.value(1, 9), quint16(0));
    }

    void readBrokenQByteArray_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("null");
        QTest::newRow("whole") << byteString("abc") << false << QByteArray("abc") << false;
        // An empty and a null QByteArray compare equal, which is why a separate column says
        // whether the result must be null.
        QTest::newRow("empty") << byteString("") << false << QByteArray() << false;
        QTest::newRow("null") << QByteArray::fromHex("ffffffff") << false << QByteArray() << true;
        // Seven bytes are the length field, which states 6, and three bytes of payload; those
        // three are kept and the cut is reported.
        QTest::newRow("cut") << byteString("abcdef").left(7) << true << QByteArray("abc") << false;
        QTest::newRow("huge stated length")
            << (QByteArray::fromHex("7ffffff0") + "xyz") << true << QByteArray("xyz") << false;
        // 1048581 bytes are stated and 1048578 are there, so what lies beyond the first 0x100000
        // bytes has to be kept too.
        QTest::newRow("over one step") << byteString(QByteArray(0x100000 + 5, 'q')).left(4 + 0x100000 + 2) << true
                                       << QByteArray(0x100000 + 2, 'q') << false;
        // Two bytes cannot hold a length: the result is null, and this does not count as a cut
        // array.
        QTest::newRow("no length") << QByteArray::fromHex("0000") << false << QByteArray() << true;
    }

    void readBrokenQByteArray()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cut);
        QFETCH(QByteArray, expected);
        QFETCH(bool, null);
        QDataStream stream(bytes);
        stream.setVersion(QDataStream::Qt_5_4);
        // Starts with content, so a reader that leaves the output untouched is caught in the empty
        // and null rows.
        QByteArray out = "stale";
        QCOMPARE(HeaderProcessor::readBrokenQByteArray(stream, out), cut);
        QCOMPARE(out, expected);
        QCOMPARE(out.isNull(), null);
    }

    // The receiver count comes from the sender: it never sizes an allocation.
    void receiverCounts_data()
    {
        QTest::addColumn<qint32>("count");
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("read");
        QTest::newRow("two") << 2 << 2 << 2;
        // An impossible count yields no receivers, although two well-formed ones follow. A count
        // of 3 with two present keeps those two.
        QTest::newRow("negative") << -1 << 2 << 0;
        QTest::newRow("huge") << 0x7fffffff << 2 << 0;
        QTest::newRow("one more than present") << 3 << 2 << 2;
    }

    void receiverCounts()
    {
        QFETCH(qint32, count);
        QFETCH(int, present);
        QFETCH(int, read);
        // fillAttributes takes the plaintext without its length field, so this starts at the two
        // bytes 0001, followed by file name, MIME type, sender name and the receiver count.
        QByteArray plain
            = QByteArray::fromHex("0001") + byteString("f") + byteString("m") + byteString("s") + int32(count);
        for (int i = 0; i < present; ++i)
            plain += byteString(QByteArray(8, char('a' + i)));
        MessageDownloadAttributes attributes;
        attributes.content = "stale";
        HeaderProcessor::fillAttributes(plain, attributes, nullptr);
        QCOMPARE(attributes.mimeType, QByteArray("m"));
        QCOMPARE(attributes.receivers.size(), read);
        if (read == present && count == present) {
            QCOMPARE(attributes.receivers.last(), QByteArray(8, 'b'));
        } else {
            // What follows a cut reads as empty.
            QVERIFY(attributes.thumbnail.isEmpty());
            QVERIFY(attributes.content.isEmpty());
        }
    }

    void pushCopies_data()
    {
        QTest::addColumn<int>("cutAt"); // -1: the whole copy
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("decrypted");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("seen"); // "all", "none", "before thumbnail", "text cut"
        // A truncated copy of fullUpload's block "1" (hash 32, IV 16) yields its size - 64 plaintext
        // bytes: the thumbnail's 300 bytes start at 122 of them, the text's 200 at 426.
        QTest::newRow("whole") << -1 << false << true << false << "all";
        // -2 stands for the whole copy with the last byte of its tag flipped. The copy is not
        // declared truncated, so the tag is checked and decryption fails.
        QTest::newRow("whole, flipped tag") << -2 << false << false << false << "none";
        // 64 - 64 leaves no plaintext at all, which counts as a failure. One byte more succeeds,
        // though a single byte is too short even for the length field and no attribute is filled.
        QTest::newRow("64 bytes") << 64 << true << false << false << "none";
        QTest::newRow("65 bytes") << 65 << true << true << false << "none";
        // 200 bytes of plaintext reach 78 bytes into the thumbnail. A partial thumbnail is
        // dropped, not delivered, and the fields before it stay.
        QTest::newRow("cut in the thumbnail") << 48 + 200 + 16 << true << true << true << "before thumbnail";
        QTest::newRow("cut in the text") << 48 + 526 + 16 << true << true << true << "text cut";
    }

    void pushCopies()
    {
        QFETCH(int, cutAt);
        QFETCH(bool, truncated);
        QFETCH(bool, decrypted);
        QFETCH(bool, broken);
        QFETCH(QString, seen);
        MessageBlocks blocks;
        auto upload = fullUpload();
        QVERIFY(makeBlocks(blocks, upload));
        QByteArray copy = blocks.encryptedHeader;
        if (cutAt == -2)
            copy = flipped(copy, copy.size() - 1);
        else if (cutAt >= 0)
            copy = copy.left(cutAt);
        const CachedPublicHeaderInfo info {sha256(blocks.publicHeader), blocks.encryptor.key(), blocks.encryptor.aad(),
                                           1};
        MessageDownloadAttributes attributes;
        // Unlike the parse of a downloaded item, decrypting a push copy must leave the caller's
        // chat id alone.
        attributes.chatId = 9;
        // Starts as the opposite of the expected value, so the comparison holds only if
        // decryptPushMessage writes the flag.
        bool brokenFlag = !broken;
        QCOMPARE(HeaderProcessor::decryptPushMessage(copy, truncated, info, attributes, &brokenFlag), decrypted);
        QCOMPARE(attributes.chatId, qint64(9));
        if (!decrypted) {
            QVERIFY(attributes.mimeType.isEmpty());
            return;
        }
        QCOMPARE(brokenFlag, broken);
        if (seen == QLatin1String("all")) {
            QCOMPARE(attributes.content, upload->attributes.content);
            QCOMPARE(attributes.previewData, upload->attributes.previewData);
        } else if (seen == QLatin1String("none")) {
            QVERIFY(attributes.fileName.isEmpty());
            QVERIFY(attributes.mimeType.isEmpty());
            QVERIFY(attributes.receivers.isEmpty());
        } else if (seen == QLatin1String("before thumbnail")) {
            QCOMPARE(attributes.receivers, upload->destination.receivers);
            QVERIFY(attributes.thumbnail.isEmpty());
            QVERIFY(attributes.content.isEmpty());
        } else {
            QCOMPARE(attributes.thumbnail, upload->attributes.thumbnail);
            // The copy ends 100 bytes into the text; its last 32 are dropped.
            QCOMPARE(attributes.content, QByteArray(100 - 32, 'x'));
            // This field comes after the text, so the cut leaves it at 0.
            QCOMPARE(attributes.messageAttributes, qint64(0));
        }
    }

    // A push copy is decrypted with a record the caller found; it never stores one.
    void pushCopyNeedsAUsableRecord()
    {
        MessageBlocks blocks;
        QVERIFY(makeBlocks(blocks, fullUpload()));
        MessageDownloadAttributes attributes;
        // Hash, key and AAD are right; the time stamp of 0 is all that makes the record unusable.
        CachedPublicHeaderInfo info {sha256(blocks.publicHeader), blocks.encryptor.key(), blocks.encryptor.aad(), 0};
        QVERIFY(!HeaderProcessor::decryptPushMessage(blocks.encryptedHeader, false, info, attributes, nullptr));
        QVERIFY(!storages_->cachedCertificates->getPublicHeaderInfoByHeaderHash(info.headerHash).isUsable());
    }
};

ZORBEL_TEST(TstEncryptedHeader)
#include "tst_encrypted_header.moc"
