/*
 * Feeds chat-list answers and message notifications into the connection and checks what its
 * signals carry, above all when the input is cut or announces more than it holds. encodedList()
 * builds the nested record lists, messagePayload() a whole message, and chunkPayload() wraps a
 * body with an id and a piece number before receive() hands it in. A message comes whole under
 * 0x085B or in pieces under 0x0860. Broken input still leads to a signal, with empty values for
 * what was lost.
 */
#include "command_test_fixture.h"
#include "test_registry.h"

#include "serialization/qdatastream_serializer.h"
#include "serialization/serialized_data.h"

#include <QtTest>

using ChatList = std::optional<QList<Messenger::ChatUserInfoData>>;
using MessageData = GetChatMessagesRawResult::MessageData;

namespace {

// The piece number of a body that comes in one piece. Split bodies count up from 0 and end with
// 127, as in modifiedChatsAnswerInParts().
constexpr quint8 kWholeBody = 0xFF;

// A record list in the byte-array form the server nests in its answers.
template<typename Record> QByteArray encodedList(const std::optional<QList<Record>> &list)
{
    // The parameter is an optional because this format tells an absent list from an empty one: the
    // rows further down use marker 1e for the first and marker 1c with count 0 for the second.
    Messenger::QDataStreamSerializer writer;
    writer.initialize();
    Messenger::serializeValue(&writer, "list", list);
    // Copies the bytes, because the writer that holds them ends with this function.
    return QByteArray(writer.data(), int(writer.size()));
}

Messenger::ChatUserInfoData chat(qint64 chatId, qint64 unread)
{
    // Only the chat id and the unread count differ between records; the other values set here are
    // shared, and the remaining fields keep their defaults.
    Messenger::ChatUserInfoData data;
    data.chatId = chatId;
    data.changed = 1700000000000;
    data.unreadMessageCount = unread;
    data.lastReadMessageId = 40;
    data.maxReadMessageUserId = "peer";
    data.muted = true;
    return data;
}

Messenger::FileData_v1 file(const QByteArray &url, qint64 size)
{
    Messenger::FileData_v1 data;
    // Derived from the url, so "u1" gets "id-u1". The file pairs that reach the listener hold just
    // url and size, so this value does not appear in the expected lists.
    data.fileId = "id-" + url;
    data.url = url;
    data.size = size;
    return data;
}

// Being in UTC, the value does not depend on the time zone of the machine, and its 10 ms show
// whether milliseconds survive the trip.
const QDateTime kSent = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);

// A 0x085B payload: chat 77, message 1000, then the given file bytes.
QByteArray messagePayload(const QByteArray &files)
{
    // The order of the arguments is the wire order. The files go in last as a byte array with a
    // length of its own, so damage inside the list leaves the fields before it readable.
    return streamed(qint64(77), qint64(1000), kSent, QByteArray("body"), QByteArray("sender"), qint64(55), true,
                    QByteArray("svc"), files);
}

} // namespace

class TstFrontendConnectionModifiedChats : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void modifiedChatsRequestFrame()
    {
        connection_->getModifiedChatsInfoV4(kOpaque, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        // The payload length 0019 is 25: the id takes 8 bytes, the date-time 13 and the last field
        // 4. QDataStream writes a QDateTime as the Julian day, here 0x253d8c or 2440588 for 1
        // January 1970, then the milliseconds of the day and a byte for the time spec, 1 for UTC.
        QCOMPARE(connection_->frames,
                 QList<QByteArray>({hex("08630019"
                                        "8000000000000005"
                                        "0000000000253d8c"
                                        "00000000"
                                        "01"
                                        "00000001")}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void modifiedChatsRequestRefusedBeforeSignIn()
    {
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackGetModifiedChatsInfoV4Result);
        connection_->storeClientState(FrontendConnectionInterface::StatePasswordLogin);
        connection_->getModifiedChatsInfoV4(5, QDateTime::currentDateTimeUtc());
        QVERIFY(connection_->frames.isEmpty());
        // Read right after the call without running the event loop, so the refusal has to be
        // reported before the call returns.
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QVERIFY(!results.at(0).at(2).value<ChatList>().has_value());
    }

    // The request waits the vCard time-out, not the command one.
    void modifiedChatsRequestTimesOutWithNoList()
    {
        FrontendConnection::getVcardTimeout = 1;
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackGetModifiedChatsInfoV4Result);
        connection_->getModifiedChatsInfoV4(kOpaque, QDateTime::currentDateTimeUtc());
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        QVERIFY(!results.at(0).at(2).value<ChatList>().has_value());
    }

    void modifiedChatsAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<ChatList>("expected");
        const QList<Messenger::ChatUserInfoData> two = {chat(1, 3), chat(2, 0)};
        const QByteArray twoBytes = encodedList(ChatList(two));
        // The body is the eight-byte result followed by the encoded list as a byte array, which
        // puts one more length in front of the marker.
        QTest::newRow("two chats") << streamed(quint64(0), twoBytes) << quint64(0) << ChatList(two);
        QTest::newRow("marker 0x1E: no list") << streamed(quint64(0), hex("1e")) << quint64(0) << ChatList();
        // A list that is present but empty: has_value() is true here, while the 1e row above
        // expects no list.
        QTest::newRow("marker 0x1C, count 0")
            << streamed(quint64(0), hex("1c7b00007d")) << quint64(0) << ChatList(QList<Messenger::ChatUserInfoData>());
        QTest::newRow("another marker") << streamed(quint64(0), hex("1d7b00007d")) << quint64(0) << ChatList();
        // QByteArray("") and not QByteArray(): QDataStream writes a null array as the length
        // ffffffff and an empty one as 0.
        QTest::newRow("empty byte array") << streamed(quint64(0), QByteArray("")) << quint64(0) << ChatList();
        // The count says three; the third record is cut, the two before it stay.
        QByteArray threeCut = twoBytes;
        // Four bytes come before the first record, and index 3 is the low byte of the count, so
        // the list now announces three records. chop(1) takes off the closing byte, which lets the
        // first ten bytes of another record, copied from behind the heading of a one-record list,
        // follow the second record directly.
        threeCut[3] = 3;
        threeCut.chop(1);
        threeCut += encodedList(ChatList({chat(3, 1)})).mid(4, 10);
        QTest::newRow("third record cut") << streamed(quint64(0), threeCut) << quint64(0) << ChatList(two);
        QTest::newRow("server failure, body ends after the result")
            << streamed(quint64(0x27)) << quint64(0x27) << ChatList();
        // Added by hand because streamed() would write the true length. This one claims 2147483647
        // bytes and a single byte follows.
        QTest::newRow("byte array longer than the bytes left")
            << streamed(quint64(0)) + hex("7fffffff1c") << quint64(0) << ChatList();
    }

    void modifiedChatsAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(quint64, result);
        QFETCH(ChatList, expected);
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackGetModifiedChatsInfoV4Result);
        connection_->getModifiedChatsInfoV4(kOpaque, QDateTime::currentDateTimeUtc());
        receive(0x8863, chunkPayload(kOpaque, kWholeBody, body));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), result);
        const ChatList chats = results.at(0).at(2).value<ChatList>();
        // A mismatch ends the slot here, so the dereference below is reached only when both sides
        // hold a list.
        QCOMPARE(chats.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*chats, *expected);
    }

    void modifiedChatsAnswerInParts()
    {
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackGetModifiedChatsInfoV4Result);
        connection_->getModifiedChatsInfoV4(kOpaque, QDateTime::currentDateTimeUtc());
        const QByteArray body = streamed(quint64(0), encodedList(ChatList({chat(9, 2)})));
        // The cuts fall inside fields: the first piece holds 5 of the 8 result bytes. Pieces have
        // to be joined before decoding, and until number 127 arrives there is neither a signal nor
        // an end to the waiting.
        receive(0x8863, chunkPayload(kOpaque, 0, body.left(5)));
        receive(0x8863, chunkPayload(kOpaque, 1, body.mid(5, 20)));
        QCOMPARE(results.size(), 0);
        QVERIFY(connection_->hasWatchDog(kOpaque));
        receive(0x8863, chunkPayload(kOpaque, 127, body.mid(25)));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(2).value<ChatList>(), ChatList({chat(9, 2)}));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void modifiedChatsV6Answer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("items");
        // In V6 the count stands directly after the result, with no byte array around the list as
        // in V4.
        QTest::newRow("no chats") << streamed(quint64(0), qint32(0)) << quint64(0) << 0;
        QTest::newRow("count above the bytes left") << streamed(quint64(3), qint32(0x7fffffff)) << quint64(3) << 0;
        QTest::newRow("cut after the result") << streamed(quint64(4)) << quint64(4) << 0;
        QTest::newRow("cut inside the result") << hex("000000") << quint64(0) << 0;
    }

    void modifiedChatsV6Answer()
    {
        QFETCH(QByteArray, body);
        QFETCH(quint64, result);
        QFETCH(int, items);
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackGetModifiedChatsInfoV6Result);
        // No request was issued, so the signal cannot depend on one waiting under this id.
        receive(0x8868, chunkPayload(kOpaque, kWholeBody, body));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), result);
        QCOMPARE(results.at(0).at(2).value<QList<ModifiedChatsInfoV6Item>>().size(), items);
    }

    void messageNotification_data()
    {
        using Files = QList<QPair<QByteArray, qint64>>;
        QTest::addColumn<QByteArray>("files");
        QTest::addColumn<Files>("expected");
        QTest::newRow("empty byte array") << QByteArray("") << Files();
        QTest::newRow("no list") << hex("1e") << Files();
        QTest::newRow("two files, in order")
            << encodedList(std::optional<QList<Messenger::FileData_v1>>({file("u1", 10), file("u2", 20)}))
            << Files({{"u1", 10}, {"u2", 20}});
        // The marker announces a list but the count is missing. The file list comes out empty,
        // while the other fields must still hold their values.
        QTest::newRow("list marker, then garbage") << hex("1c7b") << Files();
    }

    void messageNotification()
    {
        using Files = QList<QPair<QByteArray, qint64>>;
        QFETCH(QByteArray, files);
        // The Files alias is needed because QFETCH is a macro: the comma inside QPair would split
        // its arguments.
        QFETCH(Files, expected);
        QSignalSpy notifications(connection_.get(), &FrontendConnectionInterface::callbackChatMessageNotification);
        receive(0x085B, messagePayload(files));
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.at(0).at(0).toLongLong(), 77);
        const MessageData message = notifications.at(0).at(1).value<MessageData>();
        QCOMPARE(message.messageId, 1000);
        QCOMPARE(message.sentTimestamp, kSent);
        QCOMPARE(message.serializedMessageData, QByteArray("body"));
        QCOMPARE(message.senderHash, QByteArray("sender"));
        QCOMPARE(message.senderMessageId, 55);
        QVERIFY(message.secretChatMessage);
        QCOMPARE(message.serviceMessageId, QByteArray("svc"));
        QCOMPARE(message.files, expected);
    }

    // Whatever is cut off reads as zeros and empty values; the notification still goes out.
    void messageNotificationCutAfterAnyField()
    {
        QSignalSpy notifications(connection_.get(), &FrontendConnectionInterface::callbackChatMessageNotification);
        const QByteArray whole
            = messagePayload(encodedList(std::optional<QList<Messenger::FileData_v1>>({file("u", 1)})));
        // Runs through the lengths 0 to size - 1, which is why the number of signals equals
        // whole.size(). Even the empty payload gives a notification.
        for (int length = 0; length < whole.size(); ++length)
            receive(0x085B, whole.left(length));
        QCOMPARE(notifications.size(), whole.size());
        QCOMPARE(notifications.at(0).at(0).toLongLong(), 0);
        QCOMPARE(notifications.at(0).at(1).value<MessageData>().messageId, 0);
        // The last round lacks one byte. That makes the nested array shorter than its length says,
        // and the file list is lost entirely.
        QVERIFY(notifications.last().at(1).value<MessageData>().files.isEmpty());
    }

    void chunkedMessageNotificationAroundAWholeOne()
    {
        QSignalSpy notifications(connection_.get(), &FrontendConnectionInterface::callbackChatMessageNotification);
        const QByteArray body = messagePayload(QByteArray(""));
        // The first cut falls two bytes into the message id, since the chat id takes eight of the
        // ten.
        receive(0x0860, chunkPayload(0x42, 0, body.left(10)));
        receive(0x0860, chunkPayload(0x42, 1, body.mid(10, 10)));
        // A complete notification between two pieces has to go out at once and must not mix with
        // the twenty bytes already collected under 0x42.
        receive(0x085B, streamed(qint64(88), qint64(2000)));
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.at(0).at(0).toLongLong(), 88);
        receive(0x0860, chunkPayload(0x42, 127, body.mid(20)));
        QCOMPARE(notifications.size(), 2);
        QCOMPARE(notifications.at(1).at(0).toLongLong(), 77);
        const MessageData message = notifications.at(1).at(1).value<MessageData>();
        QCOMPARE(message.messageId, 1000);
        QCOMPARE(message.serviceMessageId, QByteArray("svc"));
        // The last piece has to release what was kept under 0x42; otherwise the collected bytes
        // would stay behind.
        QCOMPARE(connection_->openKeyedRecordCount(), 0);
    }

    void chunkedMessageNotificationInOnePiece()
    {
        QSignalSpy notifications(connection_.get(), &FrontendConnectionInterface::callbackChatMessageNotification);
        receive(0x0860, chunkPayload(0x42, kWholeBody, messagePayload(hex("1e"))));
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.at(0).at(1).value<MessageData>().senderHash, QByteArray("sender"));
    }

    void readPointerNotificationKeepsDefaults()
    {
        QSignalSpy notifications(connection_.get(), &FrontendConnectionInterface::callbackChatReadPtrNotification);
        // Three fields are sent: 0x10 is chat 16, the two bytes 75 spell "uu", and 0x20 is message
        // 32.
        receive(0x085C,
                hex("0000000000000010"
                    "00000002"
                    "7575"
                    "0000000000000020"));
        QCOMPARE(notifications.size(), 1);
        const ReadPointerData pointer = notifications.at(0).at(0).value<ReadPointerData>();
        QCOMPARE(pointer.chatIdOnServer, 16);
        QCOMPARE(pointer.userHash, QByteArray("uu"));
        QCOMPARE(pointer.lastReadMessageId, 32);
        // This field and the next two are not in the payload, so they show the values a
        // ReadPointerData starts with.
        QCOMPARE(pointer.localChatId, 0);
        QVERIFY(pointer.messageDateTime.isNull());
        QCOMPARE(pointer.pointerType, ReadPointerData::FromServer);
    }
};

ZORBEL_TEST(TstFrontendConnectionModifiedChats)
#include "tst_frontend_connection_modified_chats.moc"
