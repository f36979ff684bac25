/*
 * Checks the relay's record format without a socket: how a record is padded and given its length,
 * how encryption runs on from one record to the next, and how a received stream is cut back into
 * records. Records are built and sealed in clear first, then encrypted as whole blocks by a cipher
 * object that carries its chain along. A Python script produces or recomputes the encrypted bytes,
 * so a mistake shared by sender and reader would still show.
 */
#include "core/api/calls/call_context_crypto.h"
#include "core/api/calls/relay_records.h"
#include "python_helper.h"
#include "test_registry.h"

#include <QDataStream>
#include <QTest>

namespace {

const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// newCrypto takes the IV for encrypting first and the one for decrypting second. The other end of
// the tunnel is made by swapping the two.
const QByteArray kIvOut = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
const QByteArray kIvIn = QByteArray::fromHex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");

// An empty result means that sealing was refused. It cannot be confused with a sealed record, as
// even an empty body gives one block of 16 bytes.
QByteArray sealed(quint16 type, const QByteArray &body)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    startRelayRecord(stream, type);
    stream.writeRawData(body.constData(), int(body.size()));
    if (!sealRelayRecord(record, stream))
        return {};
    return record;
}

// One record as the reader hands it over. The body still has its padding at the end, so fields are
// read from the front and the rest is ignored.
struct Received
{
    quint16 type;
    QByteArray body;
};

} // namespace

class TstRelayRecords : public QObject
{
    Q_OBJECT
private slots:
    // The padded size is the body plus the 4-byte header, rounded up to a multiple of 16, and the
    // length field is that size less 4. A body of 13 makes 17, which becomes 32 with length 28.
    void padsToWholeBlocks_data()
    {
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<int>("paddedSize");
        QTest::addColumn<int>("lengthField");
        QTest::newRow("empty body: one block") << 0 << 16 << 12;
        QTest::newRow("16 bytes stay 16") << 12 << 16 << 12;
        QTest::newRow("17 bytes become 32") << 13 << 32 << 28;
        QTest::newRow("32 bytes stay 32") << 28 << 32 << 28;
    }
    void padsToWholeBlocks()
    {
        QFETCH(int, bodySize);
        QFETCH(int, paddedSize);
        QFETCH(int, lengthField);
        const QByteArray record = sealed(RelayRecordType::KeepAlive, QByteArray(bodySize, '\x7f'));
        QCOMPARE(record.size(), paddedSize);
        QCOMPARE(record.left(2).toHex(), QByteArray("0815"));
        // The length is stored high byte first. The casts matter because char may be signed, and a
        // byte of 0x80 or more would then turn negative.
        QCOMPARE(int((quint8(record[2]) << 8) | quint8(record[3])), lengthField);
        QCOMPARE(record.mid(4 + bodySize), QByteArray(paddedSize - 4 - bodySize, '\0'));
    }

    void refusesARecordBeyondTheLengthField()
    {
        // 65536 bytes carry length 65532; the next block would need 65548, past the field.
        QCOMPARE(sealed(RelayRecordType::Hosts, QByteArray(65532, 'x')).size(), 65536);
        QVERIFY(sealed(RelayRecordType::Hosts, QByteArray(65533, 'x')).isEmpty());
    }

    // Type 0801, length 0008, then the eight bytes of the number, high byte first. This record is
    // not padded to a block.
    void loginRecordIsTwelveBytesInClear()
    {
        QCOMPARE(relayLoginRecord(0x0102030405060708ULL).toHex(), QByteArray("080100080102030405060708"));
    }

    // Each failing row breaks one of the three parts and leaves the others whole, so every check
    // is seen to work alone. Refusal shows as a null pointer.
    void newCryptoRefusesShortKeyMaterial_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv1");
        QTest::addColumn<QByteArray>("iv2");
        QTest::addColumn<bool>("made");
        QTest::newRow("whole") << kKey << kIvOut << kIvIn << true;
        QTest::newRow("key of 31") << kKey.left(31) << kIvOut << kIvIn << false;
        QTest::newRow("first IV of 15") << kKey << kIvOut.left(15) << kIvIn << false;
        QTest::newRow("second IV empty") << kKey << kIvOut << QByteArray() << false;
    }
    void newCryptoRefusesShortKeyMaterial()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv1);
        QFETCH(QByteArray, iv2);
        QFETCH(bool, made);
        QCOMPARE(CallContextCrypto::newCrypto(key, iv1, iv2) != nullptr, made);
    }

    // Empty input succeeds and leaves the output as it was, and so does refused input of 15 or 20
    // bytes. Success replaces the output instead of appending: 32 bytes, not 11 + 32.
    void cipherTakesOnlyWholeBlocks()
    {
        const auto crypto = CallContextCrypto::newCrypto(kKey, kIvOut, kIvIn);
        QByteArray out("untouched");
        QVERIFY(crypto->encrypt(QByteArray(), out));
        QCOMPARE(out, QByteArray("untouched"));
        QVERIFY(!crypto->encrypt(QByteArray(15, 'a'), out));
        QVERIFY(!crypto->decrypt(QByteArray(20, 'a'), out));
        QCOMPARE(out, QByteArray("untouched"));
        QVERIFY(crypto->encrypt(QByteArray(32, 'a'), out));
        QCOMPARE(out.size(), 32);
    }

    // The sender's records against the same records padded and encrypted by Python's library;
    // the chain runs on from record to record.
    void sentRecordsMatchAnIndependentCipher()
    {
        const QByteArray hostsBody = QByteArray::fromHex("00c0a8010502000fa0ff11");
        const QByteArray records[] = {sealed(RelayRecordType::KeepAlive, {}), sealed(RelayRecordType::Hosts, hostsBody),
                                      sealed(RelayRecordType::RelayForceTcp, {})};
        const auto crypto = CallContextCrypto::newCrypto(kKey, kIvOut, kIvIn);
        QByteArray stream;
        // One cipher object encrypts all three in order. A new one for each record would start
        // from the IV again and match only the first.
        for (const QByteArray &record : records) {
            QByteArray cipher;
            QVERIFY(crypto->encrypt(record, cipher));
            stream += cipher;
        }
        QString failure;
        const QByteArray expected = runCallsPython(QStringLiteral("relay_stream.py"),
                                                   {QStringLiteral("out"), QString::fromLatin1(kKey.toHex()),
                                                    QString::fromLatin1(kIvOut.toHex()), QStringLiteral("0815:"),
                                                    QStringLiteral("4014:") + QString::fromLatin1(hostsBody.toHex()),
                                                    QStringLiteral("0802:")},
                                                   &failure);
        QVERIFY2(!expected.isEmpty(), qPrintable(failure));
        QCOMPARE(stream.toHex(), expected);
        // The Hosts body has 11 bytes, 15 with its header, so it also fits one block.
        QCOMPARE(stream.size(), 16 + 16 + 16);
    }

    // The relay's bytes, made by Python, split at every offset into two reads: the same two
    // records come out every time, with their fields.
    void receivedStreamSplitAnywhereGivesTheSameRecords()
    {
        QString failure;
        const QByteArray hex = runCallsPython(
            QStringLiteral("relay_stream.py"),
            {QStringLiteral("in"), QString::fromLatin1(kKey.toHex()), QString::fromLatin1(kIvIn.toHex())}, &failure);
        QVERIFY2(!hex.isEmpty(), qPrintable(failure));
        const QByteArray bytes = QByteArray::fromHex(hex);
        // The first body has two 8-byte fields, 20 bytes with the header, and the second has 8 + 2
        // + 8 + 8, 30 with the header; both are padded to 32.
        QCOMPARE(bytes.size(), 32 + 32);
        // Both ends are included, so splits 0 and 64 also feed one empty read, which must return
        // Ok.
        for (int split = 0; split <= bytes.size(); ++split) {
            // The cipher and the reader keep state between reads, so every split needs new ones.
            const auto crypto = CallContextCrypto::newCrypto(kKey, kIvOut, kIvIn);
            RelayStreamReader reader;
            QList<Received> received;
            const auto dispatch = [&received](quint16 type, const QByteArray &body) {
                received.append({type, body});
                return true;
            };
            QCOMPARE(reader.feed(*crypto, bytes.left(split), dispatch), RelayStreamReader::Result::Ok);
            QCOMPARE(reader.feed(*crypto, bytes.mid(split), dispatch), RelayStreamReader::Result::Ok);
            QCOMPARE(reader.pendingBytes(), 0);
            QCOMPARE(received.size(), 2);
            QCOMPARE(received[0].type, quint16(RelayRecordType::StopRinging));
            QCOMPARE(received[1].type, quint16(RelayRecordType::RelayLoginResult));
            QDataStream stopRinging(received[0].body);
            stopRinging.setVersion(QDataStream::Qt_5_4);
            quint64 callId = 0, reason = 0;
            stopRinging >> callId >> reason;
            QCOMPARE(callId, quint64(0x1122334455667788ULL));
            QCOMPARE(reason, quint64(3));
            QDataStream loginResult(received[1].body);
            loginResult.setVersion(QDataStream::Qt_5_4);
            // Starts at -1 because the expected value is 0, and a field left unread would
            // otherwise pass.
            qint64 result = -1;
            qint16 port = 0;
            quint64 udpKey = 0, loginKey = 0;
            loginResult >> result >> port >> udpKey >> loginKey;
            QCOMPARE(result, qint64(0));
            QCOMPARE(port, qint16(30001));
            QCOMPARE(udpKey, quint64(0xA1A2A3A4A5A6A7A8ULL));
            QCOMPARE(loginKey, quint64(0x0102030405060708ULL));
        }
    }

    void aStoppedReadKeepsTheRestAndALongLengthWaits()
    {
        // The sender's first IV is the receiver's second, so what one encrypts the other can
        // decrypt.
        const auto sender = CallContextCrypto::newCrypto(kKey, kIvIn, kIvOut);
        const auto receiver = CallContextCrypto::newCrypto(kKey, kIvOut, kIvIn);
        QByteArray clear = sealed(RelayRecordType::PeerLost, {}) + sealed(RelayRecordType::PeerConnected, {});
        // A header whose length runs far past what has arrived: it waits, nothing is read past the end.
        clear += QByteArray::fromHex("4015fff0") + QByteArray(12, '\0');
        QByteArray cipher;
        QVERIFY(sender->encrypt(clear, cipher));
        RelayStreamReader reader;
        QList<quint16> types;
        // Returning false for PeerLost stops the feed after that record. PeerConnected, which came
        // in the same read, must not be dispatched yet.
        QCOMPARE(reader.feed(*receiver, cipher,
                             [&types](quint16 type, const QByteArray &) {
                                 types << type;
                                 return type != RelayRecordType::PeerLost;
                             }),
                 RelayStreamReader::Result::Stopped);
        QCOMPARE(types, QList<quint16>({RelayRecordType::PeerLost}));
        // No new bytes are given: the reader goes on with what it kept, and PeerLost is not
        // dispatched a second time.
        QCOMPARE(reader.feed(*receiver, {},
                             [&types](quint16 type, const QByteArray &) {
                                 types << type;
                                 return true;
                             }),
                 RelayStreamReader::Result::Ok);
        QCOMPARE(types, QList<quint16>({RelayRecordType::PeerLost, RelayRecordType::PeerConnected}));
        // The last header announces 0xfff0 = 65520 bytes of body but only 12 have come, so its 16
        // bytes stay pending.
        QCOMPARE(reader.pendingBytes(), 16);
    }
};

ZORBEL_TEST(TstRelayRecords)
#include "tst_relay_records.moc"
