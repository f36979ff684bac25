#include "serialization/qdatastream_serializer.h"
#include "serialization_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace serialization_test;
using Messenger::QDataStreamDeserializer;
using Messenger::QDataStreamSerializer;

namespace {

QByteArray written(const QDataStreamSerializer &writer)
{
    return QByteArray(writer.data(), int(writer.size()));
}

} // namespace

class TstQDataStreamEncoding : public QObject
{
    Q_OBJECT

private slots:
    void recordBytes_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("x");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("absent") << std::optional<QByteArray>()
                                << QByteArray::fromHex("7b 00000001 0000000000000005 1e 7d");
        QTest::newRow("present") << std::optional<QByteArray>("ab")
                                 << QByteArray::fromHex("7b 00000001 0000000000000005 1c 00000002 6162 7d");
    }
    void recordBytes()
    {
        QFETCH(std::optional<QByteArray>, x);
        QFETCH(QByteArray, expected);
        Small_v1 record;
        record.id = 5;
        record.x = x;
        QCOMPARE(encode(DataSerializer::QDataStreamType, record), expected);
        Small_v1 back;
        QVERIFY(decode(DataSerializer::QDataStreamType, expected, &back));
        QCOMPARE(back.id, 5);
        QCOMPARE(back.x, x);
    }

    void listBytesKeepNullApartFromEmpty()
    {
        QDataStreamSerializer writer;
        QVERIFY(writer.initialize());
        QVERIFY(Messenger::serialize_wrapper(&writer, "items", QList<QByteArray> {"ab", QByteArray(), QByteArray("")}));
        const QByteArray expected = QByteArray::fromHex("7b 0003 00000002 6162 ffffffff 00000000 7d");
        QCOMPARE(written(writer), expected);

        QDataStreamDeserializer reader;
        QVERIFY(reader.initialize(expected.constData(), expected.size()));
        QList<QByteArray> items;
        QVERIFY(Messenger::deserialize_wrapper(&reader, "items", &items));
        QCOMPARE(items.size(), 3);
        QVERIFY(items.at(1).isNull());
        QVERIFY(!items.at(2).isNull());
        QVERIFY(items.at(2).isEmpty());
    }

    void emptyListIsFourBytes()
    {
        QDataStreamSerializer writer;
        QVERIFY(writer.initialize());
        QVERIFY(Messenger::serialize_wrapper(&writer, "items", QList<quint32>()));
        QCOMPARE(written(writer), QByteArray::fromHex("7b 0000 7d"));
    }

    void anyNonZeroBoolByteIsTrue()
    {
        const QByteArray bytes = QByteArray::fromHex("02");
        QDataStreamDeserializer reader;
        QVERIFY(reader.initialize(bytes.constData(), bytes.size()));
        bool value = false;
        QVERIFY(reader.deserialize("b", &value));
        QVERIFY(value);
    }

    void wrongMarkerFailsWithoutBreakingTheStream()
    {
        const QByteArray bytes = QByteArray::fromHex("7d 1d 7b");
        QDataStreamDeserializer reader;
        QVERIFY(reader.initialize(bytes.constData(), bytes.size()));
        QVERIFY(!reader.beginGroup(nullptr));
        bool isNull = false;
        QVERIFY(!reader.deserializeNull("x", &isNull));
        QVERIFY(!reader.isError());
        QVERIFY(reader.beginGroup(nullptr));
    }

    void emptyInputIsRefused()
    {
        QDataStreamDeserializer reader;
        QVERIFY(!reader.initialize("", 0));
        QVERIFY(!reader.initialize(nullptr, 4));
        Small_v1 record;
        QVERIFY(!record.deserialize(&reader, nullptr));
    }

    void byteArrayLongerThanTheDataFailsEmpty()
    {
        const QByteArray bytes = QByteArray::fromHex("fffffffe 6162");
        QDataStreamDeserializer reader;
        QVERIFY(reader.initialize(bytes.constData(), bytes.size()));
        QByteArray value("old");
        QVERIFY(!reader.deserialize("v", &value));
        QVERIFY(value.isEmpty());
        QVERIFY(reader.isError());
        quint8 next = 0;
        QVERIFY(!reader.deserialize("n", &next));
    }

    void everyTruncationFails()
    {
        const QByteArray full = encode(DataSerializer::QDataStreamType, richSample());
        QVERIFY(full.startsWith('\x7b') && full.endsWith('\x7d'));
        for (int length = 1; length < full.size(); ++length) {
            Rich_v1 record;
            QVERIFY2(!decode(DataSerializer::QDataStreamType, full.left(length), &record),
                     qPrintable(QString::number(length)));
        }
    }
};

ZORBEL_TEST(TstQDataStreamEncoding)
#include "tst_qdatastream_encoding.moc"
