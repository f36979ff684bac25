/*
 * Checks the bytes CommandStream builds for a frame: a two-byte command code, a two-byte payload
 * length, then the payload, all big-endian. Some tests compare against frames written out in hex.
 * The data-driven encoding test runs the same writes through a plain QDataStream and expects
 * identical output. The rest cover splitting a frame back into code and payload, and the
 * 65535-byte limit that the length field sets. Each test builds its own stream, so none depends on
 * another's order.
 */
#include "core/network/command_stream.h"
#include "test_registry.h"

#include <QtTest>

#include <functional>

using FrameWrite = std::function<void(CommandStream &)>;
using ReferenceWrite = std::function<void(QDataStream &)>;
// Test data columns travel through QVariant, which needs both function types known to the
// meta-type system.
Q_DECLARE_METATYPE(FrameWrite)
Q_DECLARE_METATYPE(ReferenceWrite)

namespace {

// One row whose fields are written once into a frame and once into Qt's own stream.
template<typename Write> void addRow(const char *name, Write write)
{
    // The callers pass lambdas with an auto parameter, so one body is instantiated for both stream
    // types and the two columns can't drift apart.
    QTest::newRow(name) << FrameWrite(write) << ReferenceWrite(write);
}

} // namespace

class TstCommandStream : public QObject
{
    Q_OBJECT
private slots:
    void keepAliveIsFourBytes()
    {
        CommandStream stream(0x0815, 0);
        QCOMPARE(stream.data(), QByteArray::fromHex("08150000"));
    }

    void lengthFieldCarriesWhatWasWritten_data()
    {
        QTest::addColumn<quint16>("declared");
        QTest::addColumn<int>("payload");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("declared 0, 17 written") << quint16(0) << 17 << QByteArray::fromHex("0b1b0011");
        QTest::newRow("declared right") << quint16(17) << 17 << QByteArray::fromHex("0b1b0011");
        // The declared size doesn't reach the wire: 40 declared and 3 written gives 0003.
        QTest::newRow("declared too large") << quint16(40) << 3 << QByteArray::fromHex("0b1b0003");
        QTest::newRow("largest payload") << quint16(0) << 65535 << QByteArray::fromHex("0b1bffff");
    }

    void lengthFieldCarriesWhatWasWritten()
    {
        QFETCH(quint16, declared);
        QFETCH(int, payload);
        QFETCH(QByteArray, header);
        CommandStream stream(0x0B1B, declared);
        const QByteArray body(payload, '\x5a');
        stream.writeRawData(body.constData(), body.size());
        QVERIFY(stream.fitsFrame());
        const QByteArray frame = stream.data();
        QCOMPARE(frame.left(4), header);
        QCOMPARE(frame.mid(4), body);
    }

    // Fields go out in the protocol's QDataStream form: version 16, big-endian.
    void fieldsUseTheProtocolEncoding()
    {
        // The length counts 8 bytes for the integer, 4 + 2 for the byte array, 4 + 2 for the one
        // UTF-16 unit of the string and 1 for the bool: 21, or 0x15.
        CommandStream stream(0x0B1B, 0);
        stream << quint64(0x8000000000000001ULL) << QByteArray("ab") << QString(QStringLiteral("é")) << true;
        QCOMPARE(stream.data(),
                 QByteArray::fromHex("0b1b0015"
                                     "8000000000000001"
                                     "000000026162"
                                     "0000000200e9"
                                     "01"));
    }

    // The fields written by hand come out as Qt's own stream writes them: alone, mixed with fields
    // only the stream writes, and after a writer took the stream itself.
    void fieldsWrittenByHandMatchQtsStream_data()
    {
        // Null and empty byte arrays count as different input, since Qt writes length ffffffff for
        // null and 00000000 for empty.
        QTest::addColumn<FrameWrite>("viaFrame");
        QTest::addColumn<ReferenceWrite>("viaQt");
        addRow("signed and unsigned of each width", [](auto &s) {
            s << qint8(-2) << quint8(0xfe) << qint16(-3) << quint16(0xfffd) << qint32(-4) << quint32(0xfffffffc)
              << qint64(-5) << quint64(0x8000000000000005ULL);
        });
        addRow("bools", [](auto &s) { s << true << false; });
        addRow("null, empty and filled byte arrays",
               [](auto &s) { s << QByteArray() << QByteArray("") << QByteArray("\0x", 2); });
        addRow("a string between ids",
               [](auto &s) { s << quint64(7) << QStringLiteral("name") << quint64(8) << QByteArray("b"); });
        addRow("a list and a double after bytes", [](auto &s) {
            s << QByteArray("a") << QList<qint64> {1, -1} << 0.5 << qint32(9) << QByteArray();
        });
        // This row needs two separate lambdas because only CommandStream has stream(). Fields
        // written after that call must land behind the ones Qt's stream wrote.
        QTest::newRow("the whole stream taken in the middle") << FrameWrite([](CommandStream &s) {
            s << quint64(1);
            s.stream() << QStringLiteral("x") << quint16(2);
            s << quint8(3) << QByteArray("tail");
        }) << ReferenceWrite([](QDataStream &s) {
            s << quint64(1) << QStringLiteral("x") << quint16(2) << quint8(3) << QByteArray("tail");
        });
    }

    void fieldsWrittenByHandMatchQtsStream()
    {
        QFETCH(FrameWrite, viaFrame);
        QFETCH(ReferenceWrite, viaQt);
        CommandStream frame(0x0857, 0);
        viaFrame(frame);
        QByteArray payload;
        QDataStream reference(&payload, QIODevice::WriteOnly);
        reference.setVersion(QDataStream::Qt_5_4);
        reference.setByteOrder(QDataStream::BigEndian);
        viaQt(reference);
        // The expected header is built without CommandStream, its length taken from the reference
        // payload, so a wrong length field fails the row too.
        QByteArray header(CommandStream::kHeaderSize, '\0');
        qToBigEndian(quint16(0x0857), header.data());
        qToBigEndian(quint16(payload.size()), header.data() + 2);
        QCOMPARE(frame.data().toHex(), (header + payload).toHex());
    }

    void toPairSplitsCommandFromPayload()
    {
        CommandStream stream(0x8B25, 0);
        // Eight bytes of id and one of ff for -1; the payload half starts after the header.
        stream << quint64(7) << qint8(-1);
        const QPair<quint16, QByteArray> pair = stream.toPair();
        QCOMPARE(pair.first, quint16(0x8B25));
        QCOMPARE(pair.second, QByteArray::fromHex("0000000000000007ff"));
    }

    // Past 65535 bytes the 16-bit field would wrap; the writer says so before anyone sends it.
    void oversizedPayloadIsFlagged()
    {
        CommandStream stream(0x0A14, 0);
        // One byte over the limit: 65536 cut to 16 bits is 0, which would announce an empty
        // payload.
        const QByteArray body(65536, '\0');
        stream.writeRawData(body.constData(), body.size());
        QCOMPARE(stream.payloadSize(), 65536);
        QVERIFY(!stream.fitsFrame());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file.
ZORBEL_TEST(TstCommandStream)
#include "tst_command_stream.moc"
