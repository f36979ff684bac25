/*
 * Checks how HeaderProcessor builds, encodes and parses the public header that carries one wrapped
 * message key per recipient device. The layout under test is a big-endian count word with bit 15
 * as flag, n 20-byte key ids, a length byte L with the ephemeral point, then an entry size byte W
 * with n entries of W bytes. Creation tests start from real certificates and unwrap the result;
 * encoding and parsing tests use made-up parts so that sizes can be chosen freely. Parsing tests
 * write the bytes to a block file and hand over its SHA-256, because the digest must match before
 * the layout matters.
 */
#include "core/api/messages/header_processor.h"
#include "log_capture.h"
#include "message_crypto_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using namespace CoreApi::ApiV2;
using namespace message_crypto_test;

namespace {

// Needs at least two bytes. The casts through quint8 stop a high byte such as 0x80 from being
// sign-extended before the shift.
quint16 countWordOf(const QByteArray &header)
{
    return quint16((quint8(header.at(0)) << 8) | quint8(header.at(1)));
}

// Masks off the flag bit to get n, so 0x8003 gives three ids, cut at offsets 2, 22 and 42. It
// trusts the count word and does no length check, so pass it complete headers.
QList<QByteArray> keyIdsOf(const QByteArray &header)
{
    QList<QByteArray> ids;
    for (int i = 0; i < (countWordOf(header) & 0x7fff); ++i)
        ids.append(header.mid(2 + 20 * i, 20));
    return ids;
}

// Gives the raw 32 digest bytes, not hex; parsePublicHeader takes its expected digest in this
// form.
QByteArray publicHeaderSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A device certificate's subject CN is the hex form of its user's hash, so two devices of one user
// give the same value here.
QByteArray userHashOf(const char *device)
{
    return QByteArray::fromHex(getX509SubjectCN(makeSharedX509(certificatePem(device)).get()));
}

// The sender is the user of device_a even when own is empty. Receiving certificates are passed on
// as raw bytes, which lets a test mix in ones that don't parse.
std::shared_ptr<PendingUpload> uploadFor(const QList<const char *> &own, const QList<QByteArray> &receiving, bool group)
{
    auto upload = std::make_shared<PendingUpload>();
    for (const char *device : own)
        upload->destination.ownCerts.append(makeSharedX509(certificatePem(device)));
    upload->destination.senderHash = userHashOf("device_a");
    upload->certificatesInfo.knownCertificates = receiving;
    upload->attributes.isGroupChat = group;
    return upload;
}

// A key store with a single entry, mapping the device's 20-byte key id to its private key, so a
// parse can only match that device's entry.
OwnEcKeys ownKeysOf(const char *device)
{
    return {{subjectKeyId(device), privateKeyPem(device)}};
}

// A header of n entries with made-up ids and W-byte entries whose bytes name their index.
struct SyntheticHeader
{
    QList<QByteArray> ids;
    // Filler of the length a compressed P-256 point has; encoding and parsing only carry it, and
    // no key is derived from it in the tests that use it.
    QByteArray point = QByteArray(33, '\x02');
    QList<QByteArray> entries;
};

// Numbers are padded on the left, so id 7 is nineteen 'k' and a '7', and ids stay distinct.
// Entries are also cut to entrySize: with size 1, entry 12 becomes just "1", so entries are unique
// only when the size holds all digits.
SyntheticHeader synthetic(int count, int entrySize)
{
    SyntheticHeader header;
    for (int i = 0; i < count; ++i) {
        header.ids.append(QByteArray::number(i).rightJustified(20, 'k'));
        header.entries.append(QByteArray::number(i).rightJustified(entrySize, 'e', true));
    }
    return header;
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which QtTest runs once per
// row.
class TstPublicHeader : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // Each call overwrites the same file, so only the latest block exists at a time. The bytes are
    // flushed when the QFile goes out of scope, before the caller uses the path. A failed write
    // returns an empty path.
    QString writeBlock(const QByteArray &bytes)
    {
        const QString path = dir_.filePath(QStringLiteral("0"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void ownDevicesFirstThenReceivers()
    {
        // The unparsable and the RSA certificate sit between usable ones: they are left out
        // without failing the creation, and the order of the rest is kept.
        const QList<QByteArray> receiving {certificatePem("device_b"), QByteArray("-----BEGIN CERTIFICATE-----\nxx"),
                                           certificatePem("rsa"), certificatePem("device_c")};
        auto upload = uploadFor({"device_a"}, receiving, false);
        MessageEncryptor encryptor;
        QVERIFY(HeaderProcessor::createPublicHeader(encryptor, upload));

        const QByteArray header = upload->certificatesInfo.encodedPublicHeader;
        QCOMPARE(countWordOf(header), quint16(0x8003));
        QCOMPARE(keyIdsOf(header),
                 (QList<QByteArray> {subjectKeyId("device_a"), subjectKeyId("device_b"), subjectKeyId("device_c")}));
        // P-256: a 33-byte compressed point and entries of 54 + 8 bytes.
        QCOMPARE(quint8(header.at(62)), quint8(33));
        QCOMPARE(quint8(header.at(96)), quint8(62));
        // 97 is the offset of the first entry: 2 for the count word, 60 for three ids, 1 for L, 33
        // for the point and 1 for W. The whole header is 283 bytes.
        QCOMPARE(header.size(), 97 + 3 * 62);
        QVERIFY(upload->certificatesInfo.isWellFormedPublicHeader(header));
        const DevicesInfo &devices = upload->certificatesInfo.devicesInfo;
        QCOMPARE(devices.ownDeviceIds, QList<qint64> {0xa11ce});
        QCOMPARE(devices.receiverDeviceIds, (QList<qint64> {0xb0b01, 0xb0b02}));
        QVERIFY(devices.memberDeviceIds.isEmpty());

        // Every device finds its own entry and unwraps the message key and AAD.
        const QString path = writeBlock(header);
        // The block is written once and parsed three times, which also shows that a successful
        // parse leaves the file in place.
        for (const char *device : {"device_a", "device_b", "device_c"}) {
            MessageDecryptor decryptor;
            QCOMPARE(HeaderProcessor::parsePublicHeader(path, publicHeaderSha256(header), decryptor, ownKeysOf(device)),
                     ResultSuccess);
            QCOMPARE(decryptor.privateKeyPem(), privateKeyPem(device));
            // The parse only stores the wrapped key, ephemeral point and private key; init() does
            // the unwrap, so it must come after both the parse and setIv(). The IV is not
            // compared, so its value is arbitrary.
            decryptor.setIv(QByteArray(16, 'i'));
            QVERIFY(decryptor.init());
            QCOMPARE(decryptor.key(), encryptor.key());
            QCOMPARE(decryptor.aad(), encryptor.aad());
        }
    }

    // device_a is both an own and a receiving certificate here, yet it gets one entry and does not
    // count as a member. In a group the other devices are gathered per user in memberDeviceIds, so
    // device_b and device_c share one pair, and receiverDeviceIds stays empty.
    void groupSkipsTheOwnUsersReceivingCertificates()
    {
        const QList<QByteArray> receiving {certificatePem("device_a"), certificatePem("device_b"),
                                           certificatePem("device_c")};
        auto upload = uploadFor({"device_a"}, receiving, true);
        MessageEncryptor encryptor;
        QVERIFY(HeaderProcessor::createPublicHeader(encryptor, upload));
        const QByteArray header = upload->certificatesInfo.encodedPublicHeader;
        QCOMPARE(keyIdsOf(header),
                 (QList<QByteArray> {subjectKeyId("device_a"), subjectKeyId("device_b"), subjectKeyId("device_c")}));
        const DevicesInfo &devices = upload->certificatesInfo.devicesInfo;
        QCOMPARE(devices.ownDeviceIds, QList<qint64> {0xa11ce});
        QVERIFY(devices.receiverDeviceIds.isEmpty());
        QCOMPARE(devices.memberDeviceIds.size(), 1);
        QCOMPARE(devices.memberDeviceIds.first().first, userHashOf("device_b"));
        QCOMPARE(devices.memberDeviceIds.first().second, (QList<qint64> {0xb0b01, 0xb0b02}));
    }

    // Readers step through the ids 20 bytes at a time: an id of another length gets no entry.
    void keyIdOfAnotherLengthGetsNoEntry()
    {
        auto upload
            = uploadFor({}, {readData(QStringLiteral("short_ski_cert.pem")), certificatePem("device_b")}, false);
        MessageEncryptor encryptor;
        // The capture has to exist before the call whose messages it collects.
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QVERIFY(HeaderProcessor::createPublicHeader(encryptor, upload));
        QCOMPARE(keyIdsOf(upload->certificatesInfo.encodedPublicHeader), QList<QByteArray> {subjectKeyId("device_b")});
        QCOMPARE(upload->certificatesInfo.devicesInfo.receiverDeviceIds, QList<qint64> {0xb0b01});
        QVERIFY(log.lines.filter(QStringLiteral("subjectKeyId of unexpected size bypassed: 8")).size() == 1);
    }

    // RSA and unparsable certificates are bypassed, so they fail the creation only when nothing
    // usable remains. A certificate on another curve fails it outright, whichever curve comes
    // first: a header has room for one ephemeral point and one entry size.
    void creationFailures_data()
    {
        QTest::addColumn<QByteArrayList>("own");
        QTest::addColumn<QByteArrayList>("receiving");
        QTest::addColumn<QString>("logLine");
        const QString none = QStringLiteral("ERROR: 0 certs for encryption");
        const QString wrapFailed = QStringLiteral("ZBL_ECDH_encrypt_internal failed");
        QTest::newRow("no certificates") << QByteArrayList() << QByteArrayList() << none;
        QTest::newRow("only RSA") << QByteArrayList() << QByteArrayList {"rsa"}
                                  << QStringLiteral("createPublicHeader RSA Certificate bypassed");
        QTest::newRow("only unparsable") << QByteArrayList() << QByteArrayList {"garbage"} << none;
        QTest::newRow("mixed curves") << QByteArrayList {"device_a"} << QByteArrayList {"device_b", "p384"}
                                      << wrapFailed;
        QTest::newRow("P-384 first") << QByteArrayList() << QByteArrayList {"p384", "device_b"} << wrapFailed;
    }

    void creationFailures()
    {
        QFETCH(QByteArrayList, own);
        QFETCH(QByteArrayList, receiving);
        QFETCH(QString, logLine);
        auto upload = std::make_shared<PendingUpload>();
        for (const QByteArray &device : own)
            upload->destination.ownCerts.append(makeSharedX509(certificatePem(device.constData())));
        // "garbage" goes in as literal bytes instead of being looked up as a certificate name,
        // which gives the unparsable case.
        for (const QByteArray &device : receiving)
            upload->certificatesInfo.knownCertificates.append(device == "garbage" ? device
                                                                                  : certificatePem(device.constData()));
        // A marker value: a failed creation must leave the earlier header alone and publish no
        // device ids, even in the mixed rows where some certificates are usable.
        upload->certificatesInfo.encodedPublicHeader = "before";
        MessageEncryptor encryptor;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QVERIFY(!HeaderProcessor::createPublicHeader(encryptor, upload));
        QCOMPARE(upload->certificatesInfo.encodedPublicHeader, QByteArray("before"));
        QVERIFY(upload->certificatesInfo.devicesInfo.isEmpty());
        QVERIFY2(log.lines.contains(logLine), qPrintable(log.lines.join(QLatin1Char('\n'))));
    }

    // The count word keeps bit 15 for its flag: one entry more must not spill into it.
    void countWordLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("written");
        QTest::newRow("0x7fff") << 0x7fff << true;
        QTest::newRow("0x8000") << 0x8000 << false;
    }

    void countWordLimit()
    {
        QFETCH(int, count);
        QFETCH(bool, written);
        // One-byte entries keep this large header small. With 0x7fff entries the count word is
        // 0xffff; a count of 0x8000 would merge with the flag and read back as zero entries.
        const SyntheticHeader parts = synthetic(count, 1);
        const QByteArray header = HeaderProcessor::encodePublicHeader(parts.ids, parts.point, parts.entries);
        QCOMPARE(!header.isEmpty(), written);
        if (written)
            QCOMPARE(countWordOf(header), quint16(0x8000 | count));
    }

    void encodeRefusesLayoutsItCannotDescribe_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("entries of unequal length") << 0;
        QTest::newRow("entry over 255 bytes") << 1;
        QTest::newRow("19-byte id") << 2;
        QTest::newRow("256-byte ephemeral key") << 3;
        QTest::newRow("no entry") << 4;
    }

    void encodeRefusesLayoutsItCannotDescribe()
    {
        QFETCH(int, fault);
        SyntheticHeader parts = synthetic(3, 62);
        // Each fault breaks something the layout relies on: a single W for all entries, W and L
        // fitting in one byte (at most 255), ids read in steps of 20, and at least one entry. The
        // default case still has a 33-byte point but no ids or entries.
        switch (fault) {
        case 0:
            parts.entries[2].chop(1);
            break;
        case 1:
            parts = synthetic(2, 256);
            break;
        case 2:
            parts.ids[1].chop(1);
            break;
        case 3:
            parts.point = QByteArray(256, '\x02');
            break;
        default:
            parts = SyntheticHeader();
            break;
        }
        QVERIFY(HeaderProcessor::encodePublicHeader(parts.ids, parts.point, parts.entries).isEmpty());
    }

    // 2999 entries are read, the own one last at 4 + 20n + L + (n - 1)W; 3000 are refused.
    void entryLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("result");
        QTest::newRow("2999") << 2999 << int(ResultSuccess);
        QTest::newRow("3000") << 3000 << int(ResultParseFailed);
    }

    void entryLimit()
    {
        QFETCH(int, count);
        QFETCH(int, result);
        // Both counts fit the count word, so encoding succeeds and the limit is applied by the
        // parser alone. Seven bytes hold every index in full, so the last entry can't be mistaken
        // for another.
        const SyntheticHeader parts = synthetic(count, 7);
        const QByteArray header = HeaderProcessor::encodePublicHeader(parts.ids, parts.point, parts.entries);
        const QString path = writeBlock(header);
        MessageDecryptor decryptor;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QCOMPARE(int(HeaderProcessor::parsePublicHeader(path, publicHeaderSha256(header), decryptor,
                                                        {{parts.ids.last(), QByteArray("own key")}})),
                 result);
        if (result == ResultSuccess) {
            // For 2999 entries the own one starts at 4 + 59980 + 33 + 2998 * 7 = 81003 and takes
            // the last 7 bytes of the header.
            QCOMPARE(decryptor.wrappedKey(), header.mid(4 + 20 * count + 33 + (count - 1) * 7, 7));
            QCOMPARE(decryptor.wrappedKey(), parts.entries.last());
            QCOMPARE(decryptor.ephemeralPublicKey(), parts.point);
            QCOMPARE(decryptor.privateKeyPem(), QByteArray("own key"));
        } else {
            QVERIFY(log.lines.contains(QStringLiteral("decrypt FAILED!!! certificates LIMIT: 3000")));
            // A refused block is removed from disk, unlike one that parses.
            QVERIFY(!QFile::exists(path));
        }
    }

    void wrongDigestDeletesTheBlock()
    {
        const SyntheticHeader parts = synthetic(2, 7);
        const QByteArray header = HeaderProcessor::encodePublicHeader(parts.ids, parts.point, parts.entries);
        // The positions fall in the count word, in the second id (bytes 22 to 41) and in the last
        // entry. The block is written anew each time because the refusal deletes it.
        for (int index : {0, 30, header.size() - 1}) {
            const QString path = writeBlock(flipped(header, index));
            MessageDecryptor decryptor;
            QCOMPARE(HeaderProcessor::parsePublicHeader(path, publicHeaderSha256(header), decryptor,
                                                        {{parts.ids.first(), "k"}}),
                     ResultHashFailed);
            QVERIFY(!QFile::exists(path));
        }
    }

    // A directory can't be opened as a file, which gives the same result code as a wrong digest.
    // Only the log line and the path still being there tell the two apart.
    void unopenableBlockIsKept()
    {
        const QString path = dir_.filePath(QStringLiteral("directory"));
        QVERIFY(QDir().mkpath(path));
        MessageDecryptor decryptor;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QCOMPARE(HeaderProcessor::parsePublicHeader(path, QByteArray(32, 'h'), decryptor, {}), ResultHashFailed);
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(log.lines.contains(QStringLiteral("ERROR: open file: \"%1\"").arg(path)));
    }

    // Each layout has the right digest, so only the parse can refuse it.
    void malformedLayouts_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("ownIndex");
        QTest::addColumn<QString>("logLine");
        const SyntheticHeader parts = synthetic(3, 62);
        const QByteArray whole = HeaderProcessor::encodePublicHeader(parts.ids, parts.point, parts.entries);
        // Offset of the first entry, 97, for three ids and a 33-byte point.
        const int entries = 2 + 60 + 1 + 33 + 1;
        const QString size1 = QStringLiteral("Invalid headerdata size (1)");
        const QString size2 = QStringLiteral("Invalid headerdata size (2)");
        const QString notFound = QStringLiteral("Error: foundKeyIndex == -1");
        QTest::newRow("one byte") << whole.left(1) << 0 << size1;
        // A bare flagged count word is long enough to be read, but with no ids to search it ends
        // as "not found" and not as a size error.
        QTest::newRow("n = 0") << QByteArray::fromHex("8000") << 0 << notFound;
        QTest::newRow("no own id") << whole << -1 << notFound;
        // Keeps 32 bytes: id 0 is whole, id 1 has 10 of its 20 bytes, while the count word still
        // claims three.
        QTest::newRow("cut before the own id") << whole.left(2 + 20 + 10) << 1 << notFound;
        QTest::newRow("cut before L") << whole.left(62) << 0 << size2;
        QTest::newRow("cut in the ephemeral key") << whole.left(62 + 10) << 0 << size2;
        QTest::newRow("cut before W") << whole.left(62 + 34) << 0 << size2;
        QTest::newRow("cut before the entries") << whole.left(entries) << 0 << size2;
        // Entry 1 covers bytes 159 to 220; the cut leaves 220 bytes, one too few.
        QTest::newRow("cut in the own entry") << whole.left(entries + 62 + 61) << 1 << size2;
    }

    void malformedLayouts()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, ownIndex);
        QFETCH(QString, logLine);
        const SyntheticHeader parts = synthetic(3, 62);
        const QString path = writeBlock(header);
        // An index of -1 selects an id that no synthetic header contains, since those are padded
        // with 'k' and end in a digit.
        const QByteArray ownId = ownIndex < 0 ? QByteArray(20, 'z') : parts.ids.at(ownIndex);
        MessageDecryptor decryptor;
        LogCapture log(QStringLiteral("c.mesgs.*=true"));
        QCOMPARE(HeaderProcessor::parsePublicHeader(path, publicHeaderSha256(header), decryptor, {{ownId, "key"}}),
                 ResultParseFailed);
        QVERIFY2(log.lines.contains(logLine), qPrintable(log.lines.join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(path));
        // A refused header must not leave part of its key material in the decryptor.
        QVERIFY(decryptor.wrappedKey().isEmpty());
    }

    void acceptedShortLayouts()
    {
        const SyntheticHeader parts = synthetic(3, 62);
        const QByteArray whole = HeaderProcessor::encodePublicHeader(parts.ids, parts.point, parts.entries);
        // Later entries may be missing once the own one is whole.
        const QByteArray cutAfterOwn = whole.left(2 + 60 + 35 + 2 * 62);
        MessageDecryptor decryptor;
        QCOMPARE(HeaderProcessor::parsePublicHeader(writeBlock(cutAfterOwn), publicHeaderSha256(cutAfterOwn), decryptor,
                                                    {{parts.ids.at(1), "key"}}),
                 ResultSuccess);
        QCOMPARE(decryptor.wrappedKey(), parts.entries.at(1));

        // Without bit 15 no key material is read and the unwrap that follows fails.
        QByteArray unflagged = whole;
        // Only the high byte is cleared, so the count is still 3 and the own id is still found.
        // The digest is taken after this change, so it matches.
        unflagged[0] = char(0x00);
        MessageDecryptor bare;
        // The private key is a real one, so init() below fails for lack of wrapped key material
        // and not because of an unusable PEM.
        QCOMPARE(HeaderProcessor::parsePublicHeader(writeBlock(unflagged), publicHeaderSha256(unflagged), bare,
                                                    {{parts.ids.at(2), privateKeyPem("device_b")}}),
                 ResultSuccess);
        QVERIFY(bare.wrappedKey().isEmpty());
        bare.setIv(QByteArray(16, 'i'));
        QVERIFY(!bare.init());
    }

    // 6 is just past the last named value; it must print as invalid and not borrow a neighbour's
    // name.
    void parseResultPrintsItsName_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << 0 << "ResultSuccess";
        QTest::newRow("need loaded") << 5 << "ResultUnencryptedHeaderNeedLoaded";
        QTest::newRow("out of range") << 6 << "::CoreApi::ApiV2::ParseResult(<Invalid>)";
    }

    void parseResultPrintsItsName()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QString printed;
        // The temporary QDebug writes into the string by the end of this statement and may add a
        // trailing space, hence the trim below.
        QDebug(&printed) << ParseResult(value);
        QCOMPARE(printed.trimmed(), text);
        HeaderProcessor processor;
        // Lookup by string yields the unknown type unless that exact spelling is registered, so
        // this checks that the name without its namespace resolves to the same type id.
        QCOMPARE(QMetaType::type("ParseResult"), qMetaTypeId<ParseResult>());
    }
};

// The moc include that follows is required because a Q_OBJECT class is defined in this source file
// and not in a header.
ZORBEL_TEST(TstPublicHeader)
#include "tst_public_header.moc"
