/*
 * Checks the chat-message requests of FrontendConnection from both ends: the bytes a call puts on
 * the wire and the signal a server answer turns into. Data rows carry a request number;
 * messagesIssue() turns it into a call with fixed arguments and answerSignal() names the signal to
 * spy on, so one slot body serves many commands. Outgoing requests are read from
 * connection_->frames, and receive() plays the server by handing in a code and a payload. The
 * opaque id ties the two together: a request issued here holds a watchdog under its id until the
 * answer or the time-out.
 */
#include "command_test_fixture.h"
#include "test_registry.h"

#include <QtTest>

namespace {

// The numbers travel as plain int in the data tables, and refusedAndDuplicateRequests_data() walks
// them from LastReadPtr to DeleteOne, so the values must stay contiguous with those two at the
// ends. A value placed between them without a case of its own falls into the default branches
// below and would be tested as a one-message deletion.
enum MessagesRequest {
    LastReadPtr,
    UnreadCount,
    ServiceReadPtrs,
    Horizons,
    NonSecret,
    Preview,
    RenewToken,
    DeleteNone,
    DeleteOne,
};

// The arguments are fixed because requestFrames_data() spells out their bytes: 77 appears there as
// 4d and 1000 as 3e8. Changing a literal here means changing its row too. The id is left to the
// caller, so the same call can be repeated under a waiting id or made before sign-in.
void messagesIssue(FrontendConnection &connection, int request, quint64 opaque)
{
    switch (request) {
    case LastReadPtr:
        connection.updateChatLastReadPtr(opaque, 77, 1000);
        break;
    case UnreadCount:
        connection.getChatUnreadMessageCount(opaque, 77);
        break;
    case ServiceReadPtrs:
        // The empty second text has to go out as a bare zero length with no bytes after it; these
        // are the last four bytes of the expected frame.
        connection.sendSetChatsLastReadServiceMessageForDevice(opaque, {{5, "ab"}, {6, ""}});
        break;
    case Horizons:
        connection.sendMoveChatDeviceHorizons(opaque, {{3, 9, QStringLiteral("x")}});
        break;
    // The texts are all different, so a swapped pair changes the frame. On the wire the letters
    // come as a, g, c, b, e, f, d, with the flag after a and value2 after g; the numbers in the
    // field names do not give the stream order.
    case NonSecret: {
        NonSecretChatMessage message;
        message.value1 = 1;
        message.data1 = "a";
        message.value2 = 2;
        message.data2 = "b";
        message.data3 = "c";
        message.data4 = "d";
        message.data5 = "e";
        message.data6 = "f";
        message.flag = true;
        message.data7 = "g";
        connection.sendNonSecretChatMessage(opaque, message);
        break;
    }
    case Preview:
        connection.sendGetPreviewForUrl(opaque, "u", 10);
        break;
    case RenewToken:
        connection.sendSMAPIRenewToken(opaque);
        break;
    // An empty list is no reason to hold the request back: its frame still goes out, with the flag
    // and a count of zero.
    case DeleteNone:
        connection.sendDeleteMessages(opaque, {}, true);
        break;
    default:
        connection.sendDeleteMessages(opaque, {{"h", 4}}, false);
        break;
    }
}

// The answer signal of each request, as the spy's signature text.
QByteArray answerSignal(int request)
{
    // The texts must match the signal names letter for letter, callbacket included, because the
    // spy is found by text at run time and the compiler does not check them. Both deletion
    // requests fall to the default and share one signal.
    switch (request) {
    case LastReadPtr:
        return "callbackUpdateChatLastReadPtrResult";
    case UnreadCount:
        return "callbackGetChatUnreadMessageCountResult";
    case ServiceReadPtrs:
        return "callbacketSetChatsLastReadServiceMessageForDevice";
    case Horizons:
        return "callbackMoveChatDeviceHorizonsResult";
    case NonSecret:
        return "callbackSendNonSecretChatMessageResult";
    case Preview:
        return "callbackGetPreviewForUrlResult";
    case RenewToken:
        return "callbackSMAPIRenewTokenResult";
    default:
        return "callbackDeleteMessagesResult";
    }
}

} // namespace

class TstFrontendConnectionMessages : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void requestFrames_data()
    {
        // The rows below cast to int because QtTest wants the streamed value to have exactly the
        // column's type; a bare enum value would not match.
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        // The frames read as a two-byte code, a two-byte payload length and the payload, all
        // big-endian. Here the length 0018 is 24: the id, 77 and 1000 at eight bytes each. It
        // leaves out the four bytes of the heading, and a row whose payload changes size needs a
        // new length.
        QTest::newRow("last read pointer") << int(LastReadPtr)
                                           << hex("08560018"
                                                  "8000000000000005"
                                                  "000000000000004d"
                                                  "00000000000003e8");
        QTest::newRow("unread count") << int(UnreadCount)
                                      << hex("08570010"
                                             "8000000000000005"
                                             "000000000000004d");
        // A list goes out as a four-byte count and its entries, a byte text as a four-byte length
        // and its bytes. The length 0026 is 38: 8 for the id, 4 for the count, 8 + 4 + 2 for the
        // entry 5 with "ab" and 8 + 4 for the entry 6 with no text.
        QTest::newRow("service read pointers, in list order") << int(ServiceReadPtrs)
                                                              << hex("086b0026"
                                                                     "8000000000000005"
                                                                     "00000002"
                                                                     "0000000000000005"
                                                                     "00000002"
                                                                     "6162"
                                                                     "0000000000000006"
                                                                     "00000000");
        // This text is a QString, so "x" goes out as UTF-16, 0078, and the length before it counts
        // bytes and not characters: 2 for one letter.
        QTest::newRow("horizons") << int(Horizons)
                                  << hex("08690022"
                                         "8000000000000005"
                                         "00000001"
                                         "0000000000000003"
                                         "0000000000000009"
                                         "00000002"
                                         "0078");
        QTest::newRow("non-secret message, in the record's stream order") << int(NonSecret)
                                                                          << hex("0a15003c"
                                                                                 "8000000000000005"
                                                                                 "0000000000000001"
                                                                                 "0000000161"
                                                                                 "01"
                                                                                 "0000000167"
                                                                                 "0000000000000002"
                                                                                 "0000000163"
                                                                                 "0000000162"
                                                                                 "0000000165"
                                                                                 "0000000166"
                                                                                 "0000000164");
        QTest::newRow("preview: url, then the caller's time-out") << int(Preview)
                                                                  << hex("0b520011"
                                                                         "8000000000000005"
                                                                         "0000000175"
                                                                         "0000000a");
        QTest::newRow("token renewal") << int(RenewToken)
                                       << hex("0b550008"
                                              "8000000000000005");
        // The flag is the last argument of the call but comes before the list on the wire. With
        // the id and the zero count that makes 8 + 1 + 4 = 13, the 000d of the heading.
        QTest::newRow("delete nothing, everywhere") << int(DeleteNone)
                                                    << hex("0c09000d"
                                                           "8000000000000005"
                                                           "01"
                                                           "00000000");
        QTest::newRow("delete one, here") << int(DeleteOne)
                                          << hex("0c09001a"
                                                 "8000000000000005"
                                                 "00"
                                                 "00000001"
                                                 "0000000168"
                                                 "0000000000000004");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        messagesIssue(*connection_, request, kOpaque);
        // Comparing the whole list also covers the number of frames: a request sent twice or in
        // two parts fails here.
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void refusedAndDuplicateRequests_data()
    {
        QTest::addColumn<int>("request");
        // The request number is part of the row name because DeleteNone and DeleteOne have the
        // same answer signal and would otherwise give two rows of one name.
        for (int request = LastReadPtr; request <= DeleteOne; ++request)
            QTest::newRow(QByteArray(answerSignal(request) + QByteArray::number(request)).constData()) << request;
    }

    // Before the certificate sign-in nothing goes out; a second request under a waiting id
    // neither. Either way the answer signal comes at once with the failure's empty extras.
    void refusedAndDuplicateRequests()
    {
        QFETCH(int, request);
        const auto spy = refusedThenDuplicate(
            answerSignal(request), [&](quint64 opaque) { messagesIssue(*connection_, request, opaque); }, 5);
        // A check that fails inside the helper leaves only the helper, so the slot has to stop by
        // itself before it dereferences the spy.
        if (!spy)
            return;
        for (const QList<QVariant> &arguments : qAsConst(*spy)) {
            // Requests answered with just the id and the result have no third argument. Where
            // there is one, it must be the number 0 for the unread count and an empty byte array
            // for the others.
            if (arguments.size() > 2)
                QCOMPARE(arguments.at(2), request == UnreadCount ? QVariant(qlonglong(0)) : QVariant(QByteArray()));
        }
    }

    void freshOpaqueReachesTheAnswer()
    {
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackUpdateChatLastReadPtrResult);
        // Zero makes the connection choose an id. The caller cannot know it beforehand, so the
        // test reads it back from the frame.
        connection_->updateChatLastReadPtr(0, 77, 1000);
        QCOMPARE(connection_->frames.size(), 1);
        // Skips the code and the length, so that the stream starts at the id. QDataStream reads
        // big-endian by default, which is the order of the frame.
        QDataStream frame(connection_->frames.at(0).mid(4));
        quint64 opaque = 0;
        frame >> opaque;
        QVERIFY(opaque != 0);
        QVERIFY(connection_->hasWatchDog(opaque));
        // The answer code is the request code with its top bit set: 0856 becomes 8856.
        receive(0x8856, answerPayload(opaque, 0));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), opaque);
        QVERIFY(!connection_->hasWatchDog(opaque));
    }

    void answers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QVariantList>("expected");
        // Has to be unsigned: the id is 0x8000000000000005, and answers() compares texts, where a
        // signed value would read as a negative number.
        const QVariant opaque = qulonglong(kOpaque);
        QTest::newRow("last read pointer")
            << int(LastReadPtr) << quint16(0x8856) << answerPayload(kOpaque, 0) << QVariantList {opaque, qulonglong(0)};
        QTest::newRow("unread count") << int(UnreadCount) << quint16(0x8857)
                                      << answerPayload(kOpaque, 0, hex("000000000000000c"))
                                      << QVariantList {opaque, qulonglong(0), qlonglong(12)};
        // Three of the count's eight bytes are there. They are not used as a smaller number; the
        // count reads 0 and the result is kept.
        QTest::newRow("unread count cut inside the count")
            << int(UnreadCount) << quint16(0x8857) << answerPayload(kOpaque, 0, hex("000000"))
            << QVariantList {opaque, qulonglong(0), qlonglong(0)};
        QTest::newRow("service read pointers refused")
            << int(ServiceReadPtrs) << quint16(0x886B) << answerPayload(kOpaque, 0x27)
            << QVariantList {opaque, qulonglong(0x27)};
        QTest::newRow("horizons") << int(Horizons) << quint16(0x8869) << answerPayload(kOpaque, 0)
                                  << QVariantList {opaque, qulonglong(0)};
        QTest::newRow("non-secret message")
            << int(NonSecret) << quint16(0x8A15) << answerPayload(kOpaque, 3) << QVariantList {opaque, qulonglong(3)};
        // The bytes are handed on undecoded. Read as a byte array they would claim a length of 3
        // with one byte following, yet all five must arrive.
        QTest::newRow("preview: every byte after the result")
            << int(Preview) << quint16(0x8B52) << answerPayload(kOpaque, 0, hex("0000000361"))
            << QVariantList {opaque, qulonglong(0), hex("0000000361")};
        QTest::newRow("preview ending after the result") << int(Preview) << quint16(0x8B52) << answerPayload(kOpaque, 0)
                                                         << QVariantList {opaque, qulonglong(0), QByteArray()};
        // A non-zero result does not keep the token from being read; the listener gets both.
        QTest::newRow("token with a failure")
            << int(RenewToken) << quint16(0x8B55) << answerPayload(kOpaque, 5, hex("00000003746f6b"))
            << QVariantList {opaque, qulonglong(5), QByteArray("tok")};
        // The length claims 2147483647 bytes and three follow. The token comes out empty and not
        // as the "tok" that is there.
        QTest::newRow("token longer than the bytes left")
            << int(RenewToken) << quint16(0x8B55) << answerPayload(kOpaque, 0, hex("7fffffff746f6b"))
            << QVariantList {opaque, qulonglong(0), QByteArray()};
        QTest::newRow("deletion") << int(DeleteOne) << quint16(0x8C09) << answerPayload(kOpaque, 0)
                                  << QVariantList {opaque, qulonglong(0)};
    }

    void answers()
    {
        QFETCH(int, request);
        QFETCH(quint16, code);
        QFETCH(QByteArray, payload);
        QFETCH(QVariantList, expected);
        const auto spy = spyOn(connection_.get(), answerSignal(request));
        // The request goes first so that there is a watchdog for the answer to remove.
        messagesIssue(*connection_, request, kOpaque);
        receive(code, payload);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(spy->at(0).at(i).toString(), expected.at(i).toString());
        // Comparing texts hides the number type, since a signed and an unsigned 0 both read "0".
        // The type of the last argument is therefore checked on its own.
        QCOMPARE(spy->at(0).at(expected.size() - 1).userType(), expected.last().userType());

        // An answer nobody waits for any more still reaches the listeners.
        receive(code, payload);
        QCOMPARE(spy->size(), 2);
    }

    void answerCutAfterAnyField_data()
    {
        QTest::addColumn<quint16>("code");
        for (quint16 code : {0x8856, 0x8857, 0x8869, 0x886A, 0x886B, 0x8A15, 0x8B52, 0x8B55, 0x8C09})
            QTest::newRow(QByteArray::number(code, 16).constData()) << code;
    }

    void answerCutAfterAnyField()
    {
        QFETCH(quint16, code);
        // The twelve bytes after the result suit several layouts: as a list of chats they hold one
        // entry, 12; as a byte array they begin with a length of 1. Cutting at each byte therefore
        // also cuts inside counts, lengths and values.
        const QByteArray whole = answerPayload(kOpaque, 0, hex("00000001000000000000000c"));
        for (int length = 0; length <= whole.size(); ++length)
            receive(code, whole.left(length));
        QVERIFY(connection_->skipped.isEmpty());
    }

    void unreadServiceChatsHaveNoWatchdog_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QList<qint64>>("chats");
        QTest::newRow("two chats") << hex("00000002"
                                          "0000000000000007"
                                          "0000000000000008")
                                   << QList<qint64>({7, 8});
        QTest::newRow("none") << hex("00000000") << QList<qint64>();
        // One cut entry empties the whole list, the complete 7 included. The modified-chats answer
        // differs: it keeps the records read before the cut.
        QTest::newRow("second chat cut") << hex("00000002"
                                                "0000000000000007"
                                                "00000000")
                                         << QList<qint64>();
        QTest::newRow("count above the bytes left") << hex("7fffffff"
                                                           "0000000000000007")
                                                    << QList<qint64>();
        QTest::newRow("no list") << QByteArray() << QList<qint64>();
    }

    void unreadServiceChatsHaveNoWatchdog()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QList<qint64>, chats);
        QSignalSpy results(connection_.get(),
                           &FrontendConnectionInterface::callbackGetChatsWithUnreadServiceMessageForDeviceResult);
        // The id goes in by pointer because startRequest() can write a chosen one back. The 60000
        // ms keep a time-out from removing the watchdog during the test.
        quint64 opaque = kOpaque;
        QVERIFY(connection_->startRequest(&opaque, 60000));
        receive(0x886A, answerPayload(kOpaque, 0, rest));
        // Unlike the answers above, this one leaves a request waiting under the same id untouched,
        // although its signal goes out.
        QVERIFY(connection_->hasWatchDog(kOpaque));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(2).value<QList<qint64>>(), chats);
    }

    void unansweredHorizonMoveTimesOut()
    {
        // Has to be set before the request is sent, because the wait begins with the sending. One
        // millisecond makes the time-out come at once; the 5000 below is only the limit for seeing
        // it.
        FrontendConnection::commandTimeout = 1;
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackMoveChatDeviceHorizonsResult);
        connection_->sendMoveChatDeviceHorizons(kOpaque, {});
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
    }
};

ZORBEL_TEST(TstFrontendConnectionMessages)
#include "tst_frontend_connection_messages.moc"
