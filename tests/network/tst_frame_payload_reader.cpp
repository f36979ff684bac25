#include "core/network/frame_payload_reader.h"
#include "test_registry.h"

#include <QtTest>

namespace {

// Frames' payloads one after another, as the socket holds them once their headers are read.
QByteArray payloads(const QList<QByteArray> &each)
{
    QByteArray all;
    for (const QByteArray &payload : each)
        all += payload;
    return all;
}

} // namespace

class TstFramePayloadReader : public QObject
{
    Q_OBJECT
private slots:
    // Each payload reads whole from its first byte, though the last handler read past its end,
    // and a payload a handler kept is still its own after the next one came.
    void eachPayloadStreamsFromItsStart()
    {
        QByteArray wire = payloads({QByteArray::fromHex("0000000000000007"), QByteArray::fromHex("00000002"),
                                    QByteArray(), QByteArray::fromHex("ffff")});
        QBuffer device(&wire);
        device.open(QIODevice::ReadOnly);
        FramePayloadReader reader;
        QList<QByteArray> kept;
        quint64 first = 0;
        reader.read(&device, 8, [&](const QByteArray &payload, QDataStream &stream) {
            kept.append(payload);
            stream >> first;
        });
        quint32 second = 0;
        quint64 pastTheEnd = 0;
        reader.read(&device, 4, [&](const QByteArray &payload, QDataStream &stream) {
            kept.append(payload);
            stream >> second >> pastTheEnd;
            QCOMPARE(stream.status(), QDataStream::ReadPastEnd);
        });
        reader.read(&device, 0, [&](const QByteArray &payload, QDataStream &stream) {
            QVERIFY(payload.isEmpty());
            QCOMPARE(stream.status(), QDataStream::Ok);
            qint8 nothing = 0;
            stream >> nothing;
            QCOMPARE(stream.status(), QDataStream::ReadPastEnd);
        });
        qint16 last = 0;
        reader.read(&device, 2, [&](const QByteArray &, QDataStream &stream) {
            QCOMPARE(stream.status(), QDataStream::Ok);
            stream >> last;
        });
        QCOMPARE(first, quint64(7));
        QCOMPARE(second, quint32(2));
        QCOMPARE(last, qint16(-1));
        QCOMPARE(kept, (QList<QByteArray> {QByteArray::fromHex("0000000000000007"), QByteArray::fromHex("00000002")}));
    }

    // A handler that reads the next frames before it returns (a nested event loop does) leaves
    // its own payload and stream where they were.
    void aNestedReadLeavesTheOuterPayloadAlone()
    {
        QByteArray wire = payloads({QByteArray::fromHex("0000000100000002"), QByteArray::fromHex("00000003"),
                                    QByteArray::fromHex("00000004")});
        QBuffer device(&wire);
        device.open(QIODevice::ReadOnly);
        FramePayloadReader reader;
        QList<quint32> order;
        const auto readOne = [&order](const QByteArray &, QDataStream &stream) {
            quint32 value = 0;
            stream >> value;
            order.append(value);
        };
        reader.read(&device, 8, [&](const QByteArray &payload, QDataStream &stream) {
            readOne(payload, stream);
            reader.read(&device, 4, readOne);
            QCOMPARE(payload, QByteArray::fromHex("0000000100000002"));
            readOne(payload, stream);
        });
        reader.read(&device, 4, readOne);
        QCOMPARE(order, (QList<quint32> {1, 3, 2, 4}));
    }
};

ZORBEL_TEST(TstFramePayloadReader)
#include "tst_frame_payload_reader.moc"
