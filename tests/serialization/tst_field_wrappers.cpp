#include "serialization/field_wrappers.h"
#include "serialization_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace serialization_test;
using Messenger::Error;
using Messenger::MetaDataItem;
using Messenger::StringPair;
using Messenger::Uuid;

namespace {

class Carrier_v1 : public Messenger::SerializedData<Carrier_v1>
{
public:
    Error error;
    Uuid id;
    StringPair pair;
    MetaDataItem item;

    static void registerFields(FieldRegistrar<Carrier_v1> &fields)
    {
        fields.add<&Carrier_v1::error>("error", "Error");
        fields.add<&Carrier_v1::id>("id", "Uuid");
        fields.add<&Carrier_v1::pair>("pair", "StringPair");
        fields.add<&Carrier_v1::item>("item", "MetaDataItem");
    }
};

Carrier_v1 sample()
{
    Carrier_v1 record;
    record.error.setCategory(Error::Category(4));
    record.error.setCode(-404);
    record.error.setString("not found");
    record.error.setDebugInformation("server said so");
    record.id = Uuid(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
    record.pair = {"name", "value"};
    record.item = {"key", "text/plain", "payload"};
    return record;
}

} // namespace

class TstFieldWrappers : public QObject
{
    Q_OBJECT

private slots:
    void roundTripInEveryEncoding_data()
    {
        QTest::addColumn<DataSerializer::Type>("type");
        QTest::newRow("binary stream") << DataSerializer::QDataStreamType;
        QTest::newRow("streamed json") << DataSerializer::JsonStreamType;
        QTest::newRow("json") << DataSerializer::JsonType;
    }

    void roundTripInEveryEncoding()
    {
        QFETCH(DataSerializer::Type, type);
        const Carrier_v1 record = sample();
        const QByteArray bytes = encode(type, record);
        QVERIFY(!bytes.isEmpty());
        Carrier_v1 back;
        QVERIFY(decode(type, bytes, &back));
        QCOMPARE(back.error.category(), record.error.category());
        QCOMPARE(back.error.code(), -404);
        QCOMPARE(back.error.string(), QByteArray("not found"));
        // Debug information stays on the machine that had it.
        QVERIFY(!bytes.contains("server said so"));
        QCOMPARE(back.id, record.id);
        QCOMPARE(back.pair.name, QByteArray("name"));
        QCOMPARE(back.pair.value, QByteArray("value"));
        QCOMPARE(back.item.key, QByteArray("key"));
        QCOMPARE(back.item.mimeType, QByteArray("text/plain"));
        QCOMPARE(back.item.value, QByteArray("payload"));
    }

    void groupsAndFieldNamesInJson()
    {
        const QByteArray json = encode(DataSerializer::JsonType, sample());
        QVERIFY2(json.contains("\"error\":{\"category\":4,\"code\":4294966892,\"string\":"), json.constData());
        QVERIFY2(json.contains("\"id\":{\"t\":81985529216486895,\"c\":18364758544493064720}"), json.constData());
        QVERIFY(json.contains("\"pair\":{\"name\":"));
        QVERIFY(json.contains("\"item\":{\"key\":"));
    }

    void negativeCodesTravelAsTheirUnsignedPattern()
    {
        Carrier_v1 back;
        QVERIFY(
            decode(DataSerializer::JsonType,
                   "{\"error\":{\"category\":1,\"code\":-3,\"string\":\"\"},\"id\":{\"t\":1,\"c\":2},"
                   "\"pair\":{\"name\":\"\",\"value\":\"\"},\"item\":{\"key\":\"\",\"mimeType\":\"\",\"value\":\"\"},"
                   "\"__data_version__\":1}",
                   &back));
        QCOMPARE(back.error.code(), -3);
        QCOMPARE(back.id, Uuid(1, 2));
        QVERIFY(
            !decode(DataSerializer::JsonType,
                    "{\"error\":{\"category\":1,\"code\":4294967296,\"string\":\"\"},\"id\":{\"t\":1,\"c\":2},"
                    "\"pair\":{\"name\":\"\",\"value\":\"\"},\"item\":{\"key\":\"\",\"mimeType\":\"\",\"value\":\"\"},"
                    "\"__data_version__\":1}",
                    &back));
    }

    void truncatedFieldsFailAndLeaveTheTarget()
    {
        const QByteArray bytes = encode(DataSerializer::QDataStreamType, sample());
        for (int length = 0; length < bytes.size(); length += 7) {
            Carrier_v1 back;
            QVERIFY(!decode(DataSerializer::QDataStreamType, bytes.left(length), &back));
        }
    }
};

ZORBEL_TEST(TstFieldWrappers)
#include "tst_field_wrappers.moc"
