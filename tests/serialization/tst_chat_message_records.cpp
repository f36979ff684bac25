/*
 * Checks the chat, message and file records: their field tables, defaults, round trips, reading of
 * older versions, exact JSON text and behaviour on broken input. The helpers file(), message() and
 * chat() build one filled state, which encode() and decode() from the fixture carry through an
 * encoding. A test slot with a partner ending in _data runs once per row of that partner, here
 * once per encoding.
 */
#include "serialization/chat_message_records.h"
#include "serialization_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace serialization_test;
using Messenger::ChatUserInfoData;
using Messenger::ChatUserInfoData_v1;
using Messenger::FileData_v1;
using Messenger::MetaDataItem;
using Messenger::SerializedChatMessageData_v1;
using Messenger::SerializedChatMessageData_v2;
using Messenger::Uuid;

namespace {

// An encoding added here is picked up by the round trip tests and the older version test alike.
void addEncodingRows()
{
    QTest::addColumn<DataSerializer::Type>("type");
    QTest::newRow("qdatastream") << DataSerializer::QDataStreamType;
    QTest::newRow("jsonstream") << DataSerializer::JsonStreamType;
    QTest::newRow("json") << DataSerializer::JsonType;
}

// Renders a field table in its stored order, one entry per field. The field muted becomes "bool
// muted@2": type name, name, then the version that brought the field in. The part before the @ is
// also the key that fieldByKey() takes.
QStringList fieldNames(const Messenger::_SerializedData &record)
{
    QStringList names;
    for (const auto &field : record.fieldTable().fields)
        names << QString::fromLatin1(field.typeName + ' ' + field.name) + QLatin1Char('@')
                + QString::number(field.version);
    return names;
}

FileData_v1 file(const QByteArray &id, int metaItems)
{
    FileData_v1 result;
    result.fileId = id;
    result.url = "https://files.example.org/" + id;
    // Beyond 32 bits, so a size narrowed on the way would not compare equal.
    result.size = 1234567890123ll;
    for (int i = 0; i < metaItems; ++i)
        result.metaData.append(MetaDataItem {"key" + QByteArray::number(i), "text/plain", "v\x00\xff"});
    return result;
}

// Derives the values from the id, so that messages in a list can be told apart. For id 5 the
// sender's message id is -5, the sender "user-5" and the creation time 1600000000005. fileList
// stays absent until the caller sets it.
SerializedChatMessageData_v2 message(qint64 id)
{
    SerializedChatMessageData_v2 result;
    result.messageId = id;
    result.senderMessageId = -id;
    result.senderId = "user-" + QByteArray::number(id);
    result.created = 1600000000000 + id;
    // The explicit length keeps the zero byte and the one after it; without it the text would end
    // after two bytes.
    result.message = QByteArray("\x01\x02\x00\x03", 4);
    result.encrypted = true;
    result.changed = 1700000000000 + id;
    return result;
}

// The three messages cover the three states of an optional list: filled, present but empty, and
// absent. Tests rely on this order and on the id 222222 of the middle message.
ChatUserInfoData chat()
{
    ChatUserInfoData result;
    result.chatId = 42;
    result.changed = 1650000000000;
    result.unreadMessageCount = 3;
    SerializedChatMessageData_v2 withFiles = message(111111);
    withFiles.fileList = QList<FileData_v1> {file("f1", 2), file("f2", 0)};
    SerializedChatMessageData_v2 withEmptyFiles = message(222222);
    withEmptyFiles.fileList = QList<FileData_v1> {};
    result.lastMessages = QList<SerializedChatMessageData_v2> {withFiles, withEmptyFiles, message(333333)};
    result.firstMessageId = 7;
    result.firstServiceMessageId = Uuid(0x1234567890abcdefull, 0x8000000000000001ull);
    result.lastServiceMessageId = Uuid(1, 2);
    result.lastReadMessageId = 8;
    result.maxReadMessageId = 9;
    result.maxReadMessageUserId = "peer";
    result.muted = true;
    return result;
}

// The same list field, written by a holder of the older message class and read by one of the newer.
class OldMessages_v1 : public Messenger::SerializedData<OldMessages_v1>
{
public:
    std::optional<QList<SerializedChatMessageData_v1>> items;

    static void registerFields(FieldRegistrar<OldMessages_v1> &fields)
    {
        fields.add<&OldMessages_v1::items>("items", "SerializedChatMessageList");
    }
};

// Registers the same field name and type name as OldMessages_v1, so writer and reader differ in
// the class of the list items alone.
class NewMessages_v1 : public Messenger::SerializedData<NewMessages_v1>
{
public:
    std::optional<QList<SerializedChatMessageData_v2>> items;

    static void registerFields(FieldRegistrar<NewMessages_v1> &fields)
    {
        fields.add<&NewMessages_v1::items>("items", "SerializedChatMessageList");
    }
};

} // namespace

// Q_OBJECT in a .cpp file needs the moc output included after the class, which the last line of
// the file does.
class TstChatMessageRecords : public QObject
{
    Q_OBJECT

private slots:
    // Pins the names, order and version of the registered fields. The strings are the registered
    // type names, not C++ types, and the version 2 fields follow those of version 1.
    void versionsAndFieldTables()
    {
        QCOMPARE(FileData_v1().dataVersion(), 1u);
        QCOMPARE(SerializedChatMessageData_v1().dataVersion(), 1u);
        QCOMPARE(SerializedChatMessageData_v2().dataVersion(), 2u);
        QCOMPARE(ChatUserInfoData_v1().dataVersion(), 1u);
        QCOMPARE(ChatUserInfoData().dataVersion(), 2u);
        QCOMPARE(fieldNames(FileData_v1()),
                 QStringList({QStringLiteral("FileId fileId@1"), QStringLiteral("QByteArray url@1"),
                              QStringLiteral("int64_t size@1"), QStringLiteral("MetaData metaData@1")}));
        QCOMPARE(fieldNames(SerializedChatMessageData_v2()),
                 QStringList({QStringLiteral("MessageId messageId@1"), QStringLiteral("MessageId senderMessageId@1"),
                              QStringLiteral("UserId senderId@1"), QStringLiteral("TimeStamp created@1"),
                              QStringLiteral("QByteArray message@1"), QStringLiteral("bool encrypted@1"),
                              QStringLiteral("FileList fileList@1"), QStringLiteral("TimeStamp changed@2")}));
        QCOMPARE(fieldNames(ChatUserInfoData()),
                 QStringList({QStringLiteral("ChatId chatId@1"), QStringLiteral("TimeStamp changed@1"),
                              QStringLiteral("int64_t unreadMessageCount@1"),
                              QStringLiteral("SerializedChatMessageList lastMessages@1"),
                              QStringLiteral("MessageId firstMessageId@1"),
                              QStringLiteral("ServiceMessageId firstServiceMessageId@1"),
                              QStringLiteral("ServiceMessageId lastServiceMessageId@1"),
                              QStringLiteral("MessageId lastReadMessageId@1"),
                              QStringLiteral("MessageId maxReadMessageId@1"),
                              QStringLiteral("UserId maxReadMessageUserId@1"), QStringLiteral("bool muted@2")}));
        // A key must lead to the member inside this very object. One key belongs to version 2 and
        // one to version 1, so both parts of the table are tried.
        ChatUserInfoData record;
        QCOMPARE(record.fieldByKey("bool muted"), static_cast<void *>(&record.muted));
        QCOMPARE(record.fieldByKey("UserId maxReadMessageUserId"), static_cast<void *>(&record.maxReadMessageUserId));
    }

    void defaultChatState()
    {
        const ChatUserInfoData record;
        QCOMPARE(record.firstServiceMessageId, Uuid::Invalid);
        QCOMPARE(record.lastServiceMessageId, Uuid::Invalid);
        // Six integer fields are checked through their sum.
        QCOMPARE(record.chatId + record.changed + record.unreadMessageCount + record.firstMessageId
                     + record.lastReadMessageId + record.maxReadMessageId,
                 0);
        QVERIFY(record.maxReadMessageUserId.isEmpty());
        QVERIFY(!record.lastMessages);
        QVERIFY(!record.muted);
    }

    void chatStateRoundTrips_data() { addEncodingRows(); }
    void chatStateRoundTrips()
    {
        QFETCH(DataSerializer::Type, type);
        const ChatUserInfoData sent = chat();
        ChatUserInfoData received;
        QVERIFY(decode(type, encode(type, sent), &received));
        QVERIFY(received == sent);
        // Absent and empty are checked one by one, so the test does not lean on operator== to tell
        // them apart.
        QVERIFY(received.lastMessages->at(1).fileList);
        QVERIFY(received.lastMessages->at(1).fileList->isEmpty());
        QVERIFY(!received.lastMessages->at(2).fileList);

        const ChatUserInfoData defaults;
        // Starts out filled, so decoding has to overwrite old values too: the three messages must
        // be gone and muted must be false again.
        ChatUserInfoData receivedDefaults = sent;
        QVERIFY(decode(type, encode(type, defaults), &receivedDefaults));
        QVERIFY(receivedDefaults == defaults);
    }

    void fileRoundTrips_data() { addEncodingRows(); }
    void fileRoundTrips()
    {
        QFETCH(DataSerializer::Type, type);
        const FileData_v1 sent = file("id", 3);
        FileData_v1 received;
        QVERIFY(decode(type, encode(type, sent), &received));
        QVERIFY(received == sent);
    }

    // An older writer's message or chat leaves the later fields at their defaults.
    void olderVersionsLeaveNewFieldsAtDefaults_data() { addEncodingRows(); }
    void olderVersionsLeaveNewFieldsAtDefaults()
    {
        QFETCH(DataSerializer::Type, type);
        // Assigning a version 2 message to a version 1 object slices off changed, here
        // 1700000000005, so the writer never sees it.
        SerializedChatMessageData_v1 oldMessage = message(5);
        oldMessage.fileList = QList<FileData_v1> {file("x", 1)};
        OldMessages_v1 old;
        old.items = QList<SerializedChatMessageData_v1> {oldMessage, message(6)};
        NewMessages_v1 received;
        QVERIFY(decode(type, encode(type, old), &received));
        QCOMPARE(received.items->size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The cast selects the version 1 comparison, which leaves changed out; the next line
            // checks that field by itself.
            QVERIFY(static_cast<const SerializedChatMessageData_v1 &>(received.items->at(i)) == old.items->at(i));
            QCOMPARE(received.items->at(i).changed, 0);
        }

        // Sliced in the same way: chat() sets muted to true, but the old record has no such field,
        // so the reader must end up with false.
        ChatUserInfoData_v1 oldChat = chat();
        ChatUserInfoData newChat;
        QVERIFY(decode(type, encode(type, oldChat), &newChat));
        QVERIFY(static_cast<const ChatUserInfoData_v1 &>(newChat) == oldChat);
        QVERIFY(!newChat.muted);
    }

    // The text form shows names, order and the version each item carries.
    void writtenShape()
    {
        // The version comes first, then the fields in registered order. An empty list is written
        // as an object with a count of 0.
        const QByteArray bare = encode(DataSerializer::JsonType, FileData_v1());
        QCOMPARE(bare, QByteArray(R"({"__data_version__":1,"fileId":"","url":"","size":0,"metaData":{"count":0}})"));

        // With fileList absent, null is written in its place, so the field still shows up in the
        // text.
        SerializedChatMessageData_v2 one;
        one.messageId = 1;
        QCOMPARE(encode(DataSerializer::JsonType, one),
                 QByteArray(R"({"__data_version__":2,"messageId":1,"senderMessageId":0,"senderId":"","created":0,)"
                            R"("message":"","encrypted":false,"fileList":null,"changed":0})"));

        ChatUserInfoData state;
        // Present but empty, which must give a count of 0 and not the null of an absent list.
        state.lastMessages = QList<SerializedChatMessageData_v2> {};
        QVERIFY(encode(DataSerializer::JsonType, state).contains(R"("lastMessages":{"count":0},)"));
    }

    // The second of three messages breaks: the first stays, the read fails.
    void failingItemKeepsWhatCameBefore()
    {
        QByteArray text = encode(DataSerializer::JsonType, chat());
        // Makes sure the replacement below has something to hit. The opening quote in the pattern
        // keeps it from matching senderMessageId.
        QVERIFY(text.contains(R"("messageId":222222)"));
        text.replace(R"("messageId":222222)", R"("messageId":"x")");
        ChatUserInfoData received;
        QVERIFY(!decode(DataSerializer::JsonType, text, &received));
        QVERIFY(received.lastMessages);
        // The broken second message is not kept and the third is never reached.
        QCOMPARE(received.lastMessages->size(), 1);
        QVERIFY(received.lastMessages->at(0) == chat().lastMessages->at(0));
    }

    // Every cut of a binary chat state is refused, never read past its end.
    void everyTruncationFails()
    {
        const QByteArray bytes = encode(DataSerializer::QDataStreamType, chat());
        // Begins with empty input and stops one byte short of the full length, which would decode.
        // Each cut gets a fresh record, and the failure message names the cut.
        for (int cut = 0; cut < bytes.size(); ++cut) {
            ChatUserInfoData received;
            QVERIFY2(!decode(DataSerializer::QDataStreamType, bytes.left(cut), &received),
                     qPrintable(QString::number(cut)));
        }
    }
};

ZORBEL_TEST(TstChatMessageRecords)
#include "tst_chat_message_records.moc"
