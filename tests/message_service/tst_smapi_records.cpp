// The answer records of the message service in all three encodings: what the service writes is
// what the client reads, older versions leave newer fields at their defaults, and a broken item
// keeps what came before it.
#include "../serialization/serialization_fixture.h"
#include "serialization/smapi/smapi_response_records.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

using namespace Messenger;

using serialization_test::decode;
using serialization_test::encode;

namespace {

// Equal when they write the same bytes: every field and list item takes part.
template<typename Record> void roundTrips(DataSerializer::Type type, const Record &record)
{
    const QByteArray bytes = encode(type, record);
    QVERIFY(!bytes.isEmpty());
    Record read;
    QVERIFY(decode(type, bytes, &read));
    QCOMPARE(encode(type, read), bytes);
}

FileData_v1 file()
{
    FileData_v1 file;
    file.fileId = "f-1";
    file.url = "https://files.example/1";
    file.size = 4096;
    file.metaData = {{"name", "text/plain", "a.txt"}};
    return file;
}

SerializedChatServiceMessageData_v1 smapiRecordsServiceMessage(qint64 textMessageId)
{
    SerializedChatServiceMessageData_v1 message;
    message.messageId = Uuid(0x1122334455667788ULL, 0x99aabbccddeeff00ULL);
    message.textMessageId = textMessageId;
    message.senderId = "user";
    message.senderMessageId = -5;
    message.created = 1700000000000;
    message.message = QByteArray("\x00\xff service", 10);
    message.encrypted = true;
    message.fileList = QList<FileData_v1> {file()};
    return message;
}

GetChatServiceMessagesResponseData serviceMessages()
{
    SerializedChatServiceMessagesByChatData_v1 chat;
    chat.chatId = 77;
    chat.messages = {smapiRecordsServiceMessage(1), smapiRecordsServiceMessage(2), smapiRecordsServiceMessage(3)};
    GetChatServiceMessagesResponseData response;
    response.messagesByChat = QList<SerializedChatServiceMessagesByChatData_v1> {chat};
    return response;
}

void addEncodingRows()
{
    QTest::addColumn<int>("type");
    QTest::newRow("binary stream") << int(DataSerializer::QDataStreamType);
    QTest::newRow("streamed JSON") << int(DataSerializer::JsonStreamType);
    QTest::newRow("JSON") << int(DataSerializer::JsonType);
}

} // namespace

class TstSmapiRecords : public QObject
{
    Q_OBJECT

private slots:
    void answersRoundTrip_data() { addEncodingRows(); }
    void answersRoundTrip()
    {
        QFETCH(int, type);
        const auto encoding = DataSerializer::Type(type);

        PostEncryptedChatMessageResponseData encrypted;
        encrypted.result = Error(Error::SMAPIService, 3, "mismatch");
        encrypted.messageId = std::numeric_limits<qint64>::max();
        encrypted.certificates = QList<QByteArray> {};
        roundTrips(encoding, encrypted);
        encrypted.certificates = QList<QByteArray> {"one", "two"};
        encrypted.created = -1;
        roundTrips(encoding, encrypted);

        PostChatServiceMessageResponseData service;
        service.serviceMessageId = Uuid(1, 2);
        service.haveMore = 0xffffffffu;
        roundTrips(encoding, service);

        PostChatMessageResponseData plain;
        plain.messageId = 9;
        plain.created = 10;
        roundTrips(encoding, plain);

        PostPrepareFileUploadResponseData upload;
        upload.fileId = "id";
        upload.uploadUrl = QByteArray();
        upload.httpHeaders = QList<StringPair> {{"x-a", "1"}, {"Content-Type", "application/octet-stream"}};
        upload.chunkSize = std::numeric_limits<quint64>::max();
        upload.uploadExpire = 1;
        roundTrips(encoding, upload);

        GetEncryptHeaderResponseData header;
        header.encryptHeader = QByteArray("\x00\x01\x02", 3);
        roundTrips(encoding, header);

        SerializedChatMessageData_v2 message;
        message.messageId = 5;
        message.fileList = QList<FileData_v1> {file(), FileData_v1()};
        message.changed = 6;
        GetChatMessagesByOffsetResponseData page;
        page.serializedMessages = QList<SerializedChatMessageData_v2> {message};
        page.haveMore = 1;
        roundTrips(encoding, page);

        roundTrips(encoding, serviceMessages());
        roundTrips(encoding, PostAmplitudeStatisticsEventDataResponse());
    }

    // The form the service writes, by hand: absent optionals are null, lists carry their count.
    void encryptedAnswerAsTheServiceWritesIt()
    {
        const QByteArray text = R"({"__data_version__":1,"result":{"category":0,"code":0,"string":""},)"
                                R"("senderMessageId":5,"messageId":9007199254740993,)"
                                R"("certificates":{"count":2,"0":"PEM-A","1":"PEM-B"},"created":null})";
        PostEncryptedChatMessageResponseData read;
        QVERIFY(decode(DataSerializer::JsonType, text, &read));
        QCOMPARE(read.senderMessageId, qint64(5));
        QCOMPARE(read.messageId, std::optional<qint64>(9007199254740993LL));
        QCOMPARE(read.certificates, std::optional<QList<QByteArray>>(QList<QByteArray> {"PEM-A", "PEM-B"}));
        QVERIFY(!read.created);
        QCOMPARE(encode(DataSerializer::JsonType, read), text);
    }

    void defaultsAreAbsent()
    {
        const QByteArray text = encode(DataSerializer::JsonType, PostPrepareFileUploadResponseData());
        QCOMPARE(text,
                 QByteArray(R"({"__data_version__":1,"result":{"category":0,"code":0,"string":""},)"
                            R"("fileId":null,"uploadUrl":null,"downloadUrl":null,"httpHeaders":null,)"
                            R"("startFrom":null,"chunkSize":null,"uploadExpire":null})"));
        const SerializedChatServiceMessageData_v1 message;
        QCOMPARE(message.messageId, Uuid::Invalid);
        QVERIFY(!message.fileList);
    }

    // An answer of the first version leaves the creation time absent.
    void olderAnswerLeavesNewFieldsAbsent_data() { addEncodingRows(); }
    void olderAnswerLeavesNewFieldsAbsent()
    {
        QFETCH(int, type);
        const auto encoding = DataSerializer::Type(type);
        PostChatMessageResponseData_v1 old;
        old.messageId = 3;
        PostChatMessageResponseData read;
        QVERIFY(decode(encoding, encode(encoding, old), &read));
        QCOMPARE(read.messageId, std::optional<qint64>(3));
        QVERIFY(!read.created);
        QCOMPARE(read.dataVersion(), quint32(2));
        QCOMPARE(old.dataVersion(), quint32(1));
        QCOMPARE(PostEncryptedChatMessageResponseData().dataVersion(), quint32(1));
    }

    // The second of three service messages breaks: the first stays, the read fails.
    void brokenItemKeepsWhatCameBefore()
    {
        QByteArray text = encode(DataSerializer::JsonType, serviceMessages());
        QVERIFY(text.contains(R"("textMessageId":2)"));
        text.replace(R"("textMessageId":2)", R"("textMessageId":"two")");
        GetChatServiceMessagesResponseData read;
        QVERIFY(!decode(DataSerializer::JsonType, text, &read));
        QVERIFY(read.messagesByChat);
        QCOMPARE(read.messagesByChat->size(), 0); // the chat item itself failed
        SerializedChatServiceMessagesByChatData_v1 chat;
        QByteArray chatText = encode(DataSerializer::JsonType, serviceMessages().messagesByChat->first());
        chatText.replace(R"("textMessageId":2)", R"("textMessageId":"two")");
        QVERIFY(!decode(DataSerializer::JsonType, chatText, &chat));
        QCOMPARE(chat.messages.size(), 1);
        QCOMPARE(chat.messages.first().textMessageId, qint64(1));
    }

    // Every cut of a binary answer is refused, never read past its end.
    void everyTruncationFails()
    {
        const QByteArray bytes = encode(DataSerializer::QDataStreamType, serviceMessages());
        for (int cut = 0; cut < bytes.size(); ++cut) {
            GetChatServiceMessagesResponseData read;
            QVERIFY2(!decode(DataSerializer::QDataStreamType, bytes.left(cut), &read),
                     qPrintable(QString::number(cut)));
        }
    }
};

ZORBEL_TEST(TstSmapiRecords)
#include "tst_smapi_records.moc"
