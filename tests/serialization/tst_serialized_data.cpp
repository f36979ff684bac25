#include "serialization_fixture.h"
#include "test_registry.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace serialization_test;

namespace {

// Constructed nowhere else, so the concurrent test below is the first use of both classes.
class Raced_v1 : public Messenger::SerializedData<Raced_v1>
{
public:
    quint32 a = 0;
    QByteArray b;

    static void registerFields(FieldRegistrar<Raced_v1> &fields)
    {
        fields.add<&Raced_v1::a>("a", "quint32");
        fields.add<&Raced_v1::b>("b", "QByteArray");
    }
};

class Raced_v2 : public Messenger::SerializedVersion<Raced_v2, Raced_v1>
{
public:
    qint64 c = 0;

    static void registerFields(FieldRegistrar<Raced_v2> &fields) { fields.add<&Raced_v2::c>("c", "qint64"); }
};

QStringList serializedDataFieldNames(const Messenger::_SerializedData &record)
{
    QStringList names;
    for (const auto &field : record.fieldTable().fields)
        names << QString::fromLatin1(field.name) + QLatin1Char('@') + QString::number(field.version);
    return names;
}

void serializedDataAddEncodingRows()
{
    QTest::addColumn<DataSerializer::Type>("type");
    QTest::newRow("qdatastream") << DataSerializer::QDataStreamType;
    QTest::newRow("jsonstream") << DataSerializer::JsonStreamType;
    QTest::newRow("json") << DataSerializer::JsonType;
}

} // namespace

class TstSerializedData : public QObject
{
    Q_OBJECT

private slots:
    void typeNamesAndMimeTypes()
    {
        QCOMPARE(DataSerializer::typeFromString(QStringLiteral("JSON")), DataSerializer::JsonType);
        QCOMPARE(DataSerializer::typeFromString(QStringLiteral("QDataStream")), DataSerializer::QDataStreamType);
        QCOMPARE(DataSerializer::typeFromString(QStringLiteral("jsonstream")), DataSerializer::JsonStreamType);
        QCOMPARE(DataSerializer::typeFromString(QStringLiteral("xml")), DataSerializer::UnknownType);
        for (auto type : {DataSerializer::QDataStreamType, DataSerializer::JsonStreamType, DataSerializer::JsonType})
            QCOMPARE(DataSerializer::typeFromMIME(DataSerializer::mimeType(type)), type);
        QCOMPARE(DataSerializer::mimeType(DataSerializer::JsonStreamType), QByteArray("application/json+stream"));
        QCOMPARE(DataSerializer::typeFromMIME("application/json; charset=utf-8"), DataSerializer::UnknownType);
        QVERIFY(DataSerializer::mimeType(DataSerializer::Type(5)).isEmpty());
        QVERIFY(!DataSerializer::create(DataSerializer::Type(5)));
        QVERIFY(!DataDeserializer::create(DataSerializer::UnknownType));
    }

    void chainVersionsAndFieldOrder()
    {
        QCOMPARE(Chain_v1().dataVersion(), 1u);
        QCOMPARE(Chain_v3().dataVersion(), 3u);
        QCOMPARE(
            serializedDataFieldNames(Chain_v3()),
            QStringList({QStringLiteral("a@1"), QStringLiteral("b@2"), QStringLiteral("c@3"), QStringLiteral("d@3")}));
        QCOMPARE(serializedDataFieldNames(Chain_v1()), QStringList({QStringLiteral("a@1")}));
    }

    void fieldByKeyFindsTheMember()
    {
        Chain_v3 record;
        QCOMPARE(record.fieldByKey("QByteArray b"), static_cast<void *>(&record.b));
        QCOMPARE(static_cast<const Chain_v3 &>(record).fieldByKey("quint32 a"), static_cast<const void *>(&record.a));
        QVERIFY(!record.fieldByKey("quint32 b"));
        QVERIFY(!record.fieldByKey("b"));
    }

    void manyConstructionsRegisterOnce()
    {
        for (int i = 0; i < 1000; ++i)
            Chain_v2 record;
        QCOMPARE(Chain_v2().fieldTable().fields.size(), size_t(2));
        QVERIFY(Chain_v2().fieldsRegistered());
    }

    void firstConstructionOnManyThreadsRegistersOnce()
    {
        std::atomic<int> waiting {8};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&waiting] {
                --waiting;
                while (waiting.load() > 0) { }
                Raced_v2 record;
                record.c = 1;
            });
        }
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(serializedDataFieldNames(Raced_v2()),
                 QStringList({QStringLiteral("a@1"), QStringLiteral("b@1"), QStringLiteral("c@2")}));
        QCOMPARE(Raced_v2().fieldTable().index.size(), 3);
    }

    void roundTripKeepsEveryKindOfField_data() { serializedDataAddEncodingRows(); }
    void roundTripKeepsEveryKindOfField()
    {
        QFETCH(DataSerializer::Type, type);
        const Rich_v1 sent = richSample();
        Rich_v1 received;
        QVERIFY(decode(type, encode(type, sent), &received));
        QVERIFY(received == sent);

        const Rich_v1 defaults;
        Rich_v1 receivedDefaults;
        QVERIFY(decode(type, encode(type, defaults), &receivedDefaults));
        QVERIFY(receivedDefaults == defaults);
    }

    void newerReaderLeavesUnsentFieldsAtDefaults_data() { serializedDataAddEncodingRows(); }
    void newerReaderLeavesUnsentFieldsAtDefaults()
    {
        QFETCH(DataSerializer::Type, type);
        Chain_v2 sent;
        sent.a = 7;
        sent.b = "bee";
        Chain_v3 received;
        QVERIFY(decode(type, encode(type, sent), &received));
        QCOMPARE(received.a, 7u);
        QCOMPARE(received.b, QByteArray("bee"));
        QCOMPARE(received.c, false);
        QVERIFY(received.d.isEmpty());
    }

    void olderReaderOnNewerRecord_data()
    {
        QTest::addColumn<DataSerializer::Type>("type");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("errorNoted");
        QTest::newRow("qdatastream") << DataSerializer::QDataStreamType << false << false;
        QTest::newRow("jsonstream") << DataSerializer::JsonStreamType << true << true;
        QTest::newRow("json") << DataSerializer::JsonType << true << false;
    }
    void olderReaderOnNewerRecord()
    {
        QFETCH(DataSerializer::Type, type);
        QFETCH(bool, accepted);
        QFETCH(bool, errorNoted);
        Chain_v3 sent;
        sent.a = 9;
        sent.b = "x";
        sent.c = true;
        const QByteArray bytes = encode(type, sent);
        std::unique_ptr<DataDeserializer> reader(DataDeserializer::create(type));
        QVERIFY(reader->initialize(bytes.constData(), bytes.size()));
        Chain_v2 received;
        QCOMPARE(received.deserialize(reader.get(), nullptr), accepted);
        QCOMPARE(received.a, 9u);
        QCOMPARE(received.b, QByteArray("x"));
        if (accepted)
            QCOMPARE(reader->isError(), errorNoted);
    }

    void listCountBeyondTheDataFails_data() { serializedDataAddEncodingRows(); }
    void listCountBeyondTheDataFails()
    {
        QFETCH(DataSerializer::Type, type);
        Rich_v1 sent = richSample();
        QByteArray bytes = encode(type, sent);
        // Claim a third item where only two were written.
        if (type == DataSerializer::QDataStreamType) {
            const int at = bytes.indexOf(QByteArray("\x7b\x00\x02\x7b\x00\x00\x00\x01", 8));
            QVERIFY(at > 0);
            bytes[at + 2] = 3;
        } else {
            QVERIFY(bytes.contains("\"items\":{\"count\":2"));
            bytes.replace("\"items\":{\"count\":2", "\"items\":{\"count\":3");
        }
        Rich_v1 received;
        QVERIFY(!decode(type, bytes, &received));
    }
};

ZORBEL_TEST(TstSerializedData)
#include "tst_serialized_data.moc"
