#include "serialization/json_deserializer.h"
#include "serialization/json_serializer.h"
#include "serialization/json_stream_deserializer.h"
#include "serialization_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace serialization_test;

namespace {

using Reader = std::unique_ptr<DataDeserializer>;

Reader readerOf(DataSerializer::Type type, const QByteArray &text)
{
    Reader reader(DataDeserializer::create(type));
    reader->initialize(text.constData(), text.size());
    return reader;
}

void addReaderRows()
{
    QTest::addColumn<DataSerializer::Type>("type");
    QTest::newRow("jsonstream") << DataSerializer::JsonStreamType;
    QTest::newRow("json") << DataSerializer::JsonType;
}

// Reads member "v" of a one-member object into the named target type.
bool readInto(DataSerializer::Type type, const QByteArray &target, const QByteArray &value)
{
    const QByteArray text = "{\"v\":" + value + '}';
    Reader reader = readerOf(type, text);
    if (!reader->beginGroup(nullptr))
        return false;
    auto read = [&reader](auto sample) {
        auto readValue = sample;
        return reader->deserialize("v", &readValue);
    };
    if (target == "bool")
        return read(false);
    if (target == "quint8")
        return read(quint8());
    if (target == "qint8")
        return read(qint8());
    if (target == "quint16")
        return read(quint16());
    if (target == "qint16")
        return read(qint16());
    if (target == "quint32")
        return read(quint32());
    if (target == "qint32")
        return read(qint32());
    if (target == "quint64")
        return read(quint64());
    if (target == "qint64")
        return read(qint64());
    return read(QByteArray());
}

} // namespace

class TstJsonEncoding : public QObject
{
    Q_OBJECT

private slots:
    void recordText_data()
    {
        QTest::addColumn<DataSerializer::Type>("type");
        QTest::addColumn<std::optional<QByteArray>>("x");
        QTest::addColumn<QByteArray>("expected");
        for (auto type : {DataSerializer::JsonStreamType, DataSerializer::JsonType}) {
            const QByteArray name = DataSerializer::mimeType(type);
            QTest::newRow((name + " absent").constData())
                << type << std::optional<QByteArray>() << QByteArray("{\"__data_version__\":1,\"id\":5,\"x\":null}");
            QTest::newRow((name + " present").constData())
                << type << std::optional<QByteArray>("ab")
                << QByteArray("{\"__data_version__\":1,\"id\":5,\"x\":\"ab\"}");
        }
    }
    void recordText()
    {
        QFETCH(DataSerializer::Type, type);
        QFETCH(std::optional<QByteArray>, x);
        QFETCH(QByteArray, expected);
        Small_v1 record;
        record.id = 5;
        record.x = x;
        QCOMPARE(encode(type, record), expected);
        Small_v1 back;
        QVERIFY(decode(type, expected, &back));
        QCOMPARE(back.x, x);
    }

    void listIsAnObjectWithCount()
    {
        Messenger::JsonSerializer writer;
        QVERIFY(writer.initialize());
        QVERIFY(writer.beginGroup(nullptr));
        QVERIFY(Messenger::serialize_wrapper(&writer, "items", QList<QByteArray> {"ab", ""}));
        QVERIFY(writer.endGroup());
        QCOMPARE(QByteArray(writer.data()), QByteArray("{\"items\":{\"count\":2,\"0\":\"ab\",\"1\":\"\"}}"));
        QCOMPARE(writer.size(), qint64(qstrlen(writer.data())));
    }

    void bytesAreEscapedOnlyWhereJsonNeedsIt()
    {
        Messenger::JsonStreamSerializer writer;
        QVERIFY(writer.initialize());
        QVERIFY(writer.beginGroup(nullptr));
        QVERIFY(writer.serialize("v", QByteArray("\"\\\n\x01\xc3\xa9/\x7f", 8)));
        QVERIFY(writer.endGroup());
        const QByteArray expected = "{\"v\":\"\\\"\\\\\\n\\u0001\xc3\xa9/\x7f\"}";
        QCOMPARE(QByteArray(writer.data(), int(writer.size())), expected);
    }

    void smallestInt64RoundTrips_data() { addReaderRows(); }
    void smallestInt64RoundTrips()
    {
        QFETCH(DataSerializer::Type, type);
        Rich_v1 record;
        record.s64 = std::numeric_limits<qint64>::min();
        const QByteArray text = encode(type, record);
        QVERIFY(text.contains("\"s64\":-9223372036854775808,"));
        Rich_v1 back;
        QVERIFY(decode(type, text, &back));
        QCOMPARE(back.s64, std::numeric_limits<qint64>::min());
    }

    void rangeAndKindRefusals_data()
    {
        QTest::addColumn<DataSerializer::Type>("type");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        struct Case
        {
            const char *target;
            const char *value;
            bool accepted;
        };
        const Case cases[] = {
            {"quint8", "255", true},          {"quint8", "256", false},
            {"quint8", "-1", false},          {"qint8", "-128", true},
            {"qint8", "128", false},          {"quint16", "65536", false},
            {"qint16", "-32769", false},      {"quint32", "4294967295", true},
            {"quint32", "4294967296", false}, {"qint32", "-2147483649", false},
            {"qint32", "2147483648", false},  {"qint64", "9223372036854775808", true},
            {"quint64", "-1", true},          {"quint64", "18446744073709551616", false},
            {"qint32", "1.0", false},         {"qint32", "1e2", false},
            {"qint32", "true", false},        {"qint32", "\"5\"", false},
            {"qint32", "null", false},        {"bool", "1", false},
            {"bool", "false", true},          {"QByteArray", "5", false},
            {"QByteArray", "{}", false},      {"QByteArray", "\"\"", true},
        };
        for (auto type : {DataSerializer::JsonStreamType, DataSerializer::JsonType}) {
            for (const Case &c : cases) {
                QTest::addRow("%s %s %s", DataSerializer::mimeType(type).constData(), c.target, c.value)
                    << type << QByteArray(c.target) << QByteArray(c.value) << c.accepted;
            }
        }
    }
    void rangeAndKindRefusals()
    {
        QFETCH(DataSerializer::Type, type);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        QCOMPARE(readInto(type, target, value), accepted);
    }

    void sixtyFourBitTargetsTakeTheBitPattern_data() { addReaderRows(); }
    void sixtyFourBitTargetsTakeTheBitPattern()
    {
        QFETCH(DataSerializer::Type, type);
        Reader reader = readerOf(type, "{\"a\":9223372036854775808,\"b\":-1}");
        QVERIFY(reader->beginGroup(nullptr));
        qint64 a = 0;
        quint64 b = 0;
        QVERIFY(reader->deserialize("a", &a));
        QVERIFY(reader->deserialize("b", &b));
        QCOMPARE(a, std::numeric_limits<qint64>::min());
        QCOMPARE(b, std::numeric_limits<quint64>::max());
    }

    void streamedReaderSkipsNestedMembers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("object passed over")
            << QByteArray("{\"__data_version__\":1,\"extra\":{\"id\":7},\"id\":5,\"x\":null}") << true;
        QTest::newRow("array passed over")
            << QByteArray("{\"__data_version__\":1,\"extra\":[1],\"id\":5,\"x\":null}") << false;
        QTest::newRow("key only nested") << QByteArray("{\"__data_version__\":1,\"extra\":{\"id\":7,\"x\":null}}")
                                         << false;
        QTest::newRow("out of order") << QByteArray("{\"id\":5,\"x\":null,\"__data_version__\":1}") << false;
    }
    void streamedReaderSkipsNestedMembers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        Small_v1 record;
        QCOMPARE(decode(DataSerializer::JsonStreamType, text, &record), accepted);
        if (accepted)
            QCOMPARE(record.id, 5);
    }

    void documentReaderTakesAnyOrder()
    {
        Small_v1 record;
        QVERIFY(
            decode(DataSerializer::JsonType, "{\"x\":\"ab\",\"extra\":[1],\"id\":5,\"__data_version__\":1}", &record));
        QCOMPARE(record.id, 5);
        QCOMPARE(record.x, std::optional<QByteArray>("ab"));
    }

    void documentReaderMissingMemberFails_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("in root") << QByteArray("{\"__data_version__\":1,\"x\":null}");
        QTest::newRow("in group") << QByteArray("{\"__data_version__\":1,\"inner\":{\"__data_version__\":1}}");
    }
    void documentReaderMissingMemberFails()
    {
        QFETCH(QByteArray, text);
        Small_v1 small;
        Rich_v1 rich;
        QVERIFY(!decode(DataSerializer::JsonType, text, &small) || !decode(DataSerializer::JsonType, text, &rich));
        Reader reader = readerOf(DataSerializer::JsonType, text);
        QVERIFY(reader->beginGroup(nullptr));
        qint64 id = 0;
        QVERIFY(!reader->deserialize("id", &id));
        QVERIFY(reader->isError());
    }

    void documentReaderRefusesNonObjectRoots_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("trailing") << QByteArray("{} x");
        QTest::newRow("deep") << QByteArray(100000, '[');
    }
    void documentReaderRefusesNonObjectRoots()
    {
        QFETCH(QByteArray, text);
        Messenger::JsonDeserializer reader;
        QVERIFY(!reader.initialize(text.constData(), text.size()));
        QVERIFY(reader.isError());
        QVERIFY(!reader.beginGroup(nullptr));
    }

    void everyTruncationFails_data() { addReaderRows(); }
    void everyTruncationFails()
    {
        QFETCH(DataSerializer::Type, type);
        const QByteArray full = encode(type, richSample());
        for (int length = 0; length < full.size(); ++length) {
            Rich_v1 record;
            QVERIFY2(!decode(type, full.left(length), &record), full.left(length).constData());
        }
    }
};

ZORBEL_TEST(TstJsonEncoding)
#include "tst_json_encoding.moc"
