#include "core/network/command_stream.h"
#include "test_registry.h"

#include <QtTest>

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
        CommandStream stream(0x0B1B, 0);
        stream << quint64(0x8000000000000001ULL) << QByteArray("ab") << QString(QStringLiteral("é")) << true;
        QCOMPARE(stream.data(),
                 QByteArray::fromHex("0b1b0015"
                                     "8000000000000001"
                                     "000000026162"
                                     "0000000200e9"
                                     "01"));
    }

    void toPairSplitsCommandFromPayload()
    {
        CommandStream stream(0x8B25, 0);
        stream << quint64(7) << qint8(-1);
        const QPair<quint16, QByteArray> pair = stream.toPair();
        QCOMPARE(pair.first, quint16(0x8B25));
        QCOMPARE(pair.second, QByteArray::fromHex("0000000000000007ff"));
    }

    // Past 65535 bytes the 16-bit field would wrap; the writer says so before anyone sends it.
    void oversizedPayloadIsFlagged()
    {
        CommandStream stream(0x0A14, 0);
        const QByteArray body(65536, '\0');
        stream.writeRawData(body.constData(), body.size());
        QCOMPARE(stream.payloadSize(), 65536);
        QVERIFY(!stream.fitsFrame());
    }
};

ZORBEL_TEST(TstCommandStream)
#include "tst_command_stream.moc"
