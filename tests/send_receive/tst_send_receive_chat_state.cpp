/*
 * Checks how chat state, mainly read pointers, travels between the api, the request storage and
 * the connection. Moving a pointer writes a row and sends a request whose id is the row's id; a
 * successful answer deletes the row, and a row still present is sent again after a restart. The
 * remaining tests cover unreadable rows, the mapping of connection results to api results, and
 * calls and notifications that are passed through. The storage outlives a restart of the fixture,
 * and the resend happens when the dispatcher goes online, so tests put leftover rows in place
 * before that.
 */
#include "chat_state_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace CoreApi::ApiV2;
using ApiResult = MessageSendReceiverApiInterface::ChatMessagesApiResult;
using Pointers = QList<QPair<qint64, QByteArray>>;
using Tag = ChatStateFixture::Tag;

namespace {

// The first three results are reported to the api's user as ConnectionError and the other two as
// Error. For a stored pointer the difference does not matter: any failure tried here keeps the
// row.
constexpr quint64 kNotSent = 0x4000001000000004ULL;
constexpr quint64 kLostAfterSending = 0x4000001000000007ULL;
constexpr quint64 kNotSignedIn = 0x4000001000000011ULL;
constexpr quint64 kSameIdWaits = 0x4000001000000001ULL;
constexpr quint64 kServerRefused = 0x4000002000000001ULL;

const QString kReadPointerRequest = QStringLiteral("updateChatLastReadPtr");
const QString kServicePointersRequest = QStringLiteral("sendSetChatsLastReadServiceMessageForDevice");

// The rows as the storage keeps them: big-endian, chat 42 read up to message 7, and chat 42's
// service messages read up to "svc-1".
const QByteArray kChatPointerRow = QByteArray::fromHex("000000000000002a"
                                                       "0000000000000007");
// A 32-bit pair count comes first, then for each pair a 64-bit chat id, a 32-bit length and that
// many bytes: here 1 pair, chat 42, 5 bytes.
const QByteArray kServicePointerRow = QByteArray::fromHex("00000001"
                                                          "000000000000002a"
                                                          "00000005"
                                                          "7376632d31");

// Moves chat 42's pointer (tag 18) or its service-message pointer (tag 20).
void movePointer(ChatStateFixture &f, int tag)
{
    // The values match the row constants above and the ones checkPointerRequest looks for, so the
    // three have to be changed together.
    if (tag == Tag::ChatLastReadPointer)
        f.api->updateChatLastReadPtr(42, 7);
    else
        f.api->updateServiceMessageReadPointers({{42, QByteArrayLiteral("svc-1")}});
}

QString requestOf(int tag)
{
    return tag == Tag::ChatLastReadPointer ? kReadPointerRequest : kServicePointersRequest;
}

// Checks one request for chat 42's pointer and returns its opaque.
quint64 checkPointerRequest(const QVariantList &call, int tag)
{
    // Returns 0 when the request holds other values. Callers compare the result with a row id, so
    // wrong contents and a wrong id both fail that one comparison.
    if (tag == Tag::ChatLastReadPointer) {
        if (call.at(1).toULongLong() != 42 || call.at(2).toLongLong() != 7)
            return 0;
    } else if (call.at(1).value<Pointers>() != Pointers {{42, QByteArrayLiteral("svc-1")}}) {
        return 0;
    }
    return call.at(0).toULongLong();
}

// Plays the server's answer by emitting the signal that belongs to the tag; the opaque selects the
// row that the answer is about.
void answer(ChatStateFixture &f, int tag, quint64 opaque, quint64 result)
{
    if (tag == Tag::ChatLastReadPointer)
        emit f.connection->callbackUpdateChatLastReadPtrResult(opaque, result);
    else
        emit f.connection->callbacketSetChatsLastReadServiceMessageForDevice(opaque, result);
}

// Keeps the order of the calls, so a comparison also checks the order in which the requests were
// sent.
QList<quint64> opaquesOf(const QList<QVariantList> &calls)
{
    QList<quint64> opaques;
    for (const auto &call : calls)
        opaques.append(call.at(0).toULongLong());
    return opaques;
}

} // namespace

class TstSendReceiveChatState : public QObject
{
    Q_OBJECT

private slots:
    // Crosses five answers with the two pointer kinds, ten rows in all. Only the confirmed answer
    // deletes the row; even a refusal by the server leaves it for another try.
    void readPointerRowLivesUntilTheServerConfirmsIt_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<bool>("kept");
        const QList<std::tuple<const char *, quint64, bool>> answers {
            {"confirmed", 0, false},
            {"not sent", kNotSent, true},
            {"lost after sending", kLostAfterSending, true},
            {"not signed in", kNotSignedIn, true},
            {"refused by the server", kServerRefused, true},
        };
        for (const int tag : {int(Tag::ChatLastReadPointer), int(Tag::ServiceMessageReadPointer)}) {
            for (const auto &[name, result, kept] : answers)
                QTest::addRow("tag %d, %s", tag, name) << tag << result << kept;
        }
    }

    // Takes one pointer through its whole life: stored and sent, answered, and after a restart
    // either gone or sent again and confirmed.
    void readPointerRowLivesUntilTheServerConfirmsIt()
    {
        QFETCH(int, tag);
        QFETCH(quint64, result);
        QFETCH(bool, kept);
        ChatStateFixture f;
        QVERIFY(f.initialize());

        movePointer(f, tag);
        const auto rows = f.rows(Tag(tag));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).request, tag == Tag::ChatLastReadPointer ? kChatPointerRow : kServicePointerRow);
        const auto sent = f.calls(requestOf(tag));
        QCOMPARE(sent.size(), 1);
        // The row id is the request's opaque, so the answer finds its row again.
        QCOMPARE(checkPointerRequest(sent.at(0), tag), quint64(rows.at(0).id));

        // The row count is read right after this, so deleting or keeping the row must be settled
        // by then.
        answer(f, tag, quint64(rows.at(0).id), result);
        QCOMPARE(f.rows(Tag(tag)).size(), kept ? 1 : 0);

        // A restart on the same container, then the online edge: a kept row goes out again.
        QVERIFY(f.restart());
        // Forgets the calls made so far, so that the counts below concern the resend alone.
        f.connection->clearCalls();
        // Connected after the restart, so that it listens to the api in use from then on.
        QSignalSpy confirmed(f.api.get(), &MessageSendReceiverApiInterface::callbackUpdateChatLastReadPtrResult);
        f.dispatcher->setOnlineState(true);
        // The confirmed case expects no call, which cannot be waited for; pending work is flushed
        // first so that the zero means something.
        QVERIFY(f.flush());
        if (!kept) {
            QCOMPARE(f.connection->callCount(requestOf(tag)), 0);
            return;
        }
        const auto again = f.calls(requestOf(tag));
        QCOMPARE(again.size(), 1);
        // The repeat keeps the old row's id, which lets its answer find the same row after the
        // restart.
        QCOMPARE(checkPointerRequest(again.at(0), tag), quint64(rows.at(0).id));
        // Sending again does not use up the row. Until the confirmation below it would survive
        // another restart.
        QCOMPARE(f.rows(Tag(tag)).size(), 1);
        answer(f, tag, quint64(rows.at(0).id), 0);
        QVERIFY(f.rows(Tag(tag)).isEmpty());
        if (tag == Tag::ChatLastReadPointer) {
            QCOMPARE(confirmed.size(), 1);
            // This test does not name the chat again after the restart, so 42 must come from the
            // stored row.
            QCOMPARE(confirmed.at(0).at(0).toLongLong(), 42);
            QCOMPARE(confirmed.at(0).at(1).value<ApiResult>(), ApiResult::Success);
        }
    }

    // A newer pointer neither replaces nor merges with an earlier one of the same chat; both are
    // stored, sent in order and answered separately.
    void twoReadPointersOfOneChatAreTwoRequests()
    {
        ChatStateFixture f;
        QVERIFY(f.initialize());
        QSignalSpy results(f.api.get(), &MessageSendReceiverApiInterface::callbackUpdateChatLastReadPtrResult);
        f.api->updateChatLastReadPtr(42, 7);
        f.api->updateChatLastReadPtr(42, 9);
        const auto rows = f.rows(Tag::ChatLastReadPointer);
        QCOMPARE(rows.size(), 2);
        const auto sent = f.calls(kReadPointerRequest, 2);
        // The requests leave in the order of their rows, so the server sees message 7 before
        // message 9.
        QCOMPARE(opaquesOf(sent), (QList<quint64> {quint64(rows.at(0).id), quint64(rows.at(1).id)}));
        QCOMPARE(sent.at(1).at(2).toLongLong(), 9);

        // Each answer removes its own row only.
        emit f.connection->callbackUpdateChatLastReadPtrResult(quint64(rows.at(1).id), 0);
        const auto left = f.rows(Tag::ChatLastReadPointer);
        QCOMPARE(left.size(), 1);
        // The later request was confirmed first, so the row still there has to be the earlier one;
        // answers are matched by id and not by arrival.
        QCOMPARE(left.at(0).id, rows.at(0).id);
        emit f.connection->callbackUpdateChatLastReadPtrResult(quint64(rows.at(0).id), 0);
        QVERIFY(f.rows(Tag::ChatLastReadPointer).isEmpty());

        // A repeated answer no longer names a chat.
        emit f.connection->callbackUpdateChatLastReadPtrResult(quint64(rows.at(0).id), 0);
        // The repeated answer is still reported, but its row is gone, so the chat id it carries is
        // 0 instead of 42.
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).at(0).toLongLong(), 42);
        QCOMPARE(results.at(1).at(0).toLongLong(), 42);
        QCOMPARE(results.at(2).at(0).toLongLong(), 0);
    }

    // The empty map is a case of its own: it still produces a stored row, holding just a zero
    // count, and a request.
    void serviceReadPointersAreStoredAsGiven_data()
    {
        QTest::addColumn<Pointers>("pointers");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("none") << Pointers() << QByteArray::fromHex("00000000");
        QTest::newRow("one chat") << Pointers {{42, "svc-1"}} << kServicePointerRow;
        // Pairs in the hash's own order: either order is a valid row.
        QTest::newRow("two chats") << Pointers {{42, "svc-1"}, {-3, ""}} << QByteArray();
    }

    void serviceReadPointersAreStoredAsGiven()
    {
        QFETCH(Pointers, pointers);
        QFETCH(QByteArray, row);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        // The api takes a QHash, whose iteration order is unspecified. With two entries the bytes
        // of the row are therefore not fixed in advance.
        QHash<qint64, QByteArray> hash;
        for (const auto &pointer : pointers)
            hash.insert(pointer.first, pointer.second);
        f.api->updateServiceMessageReadPointers(hash);

        const auto rows = f.rows(Tag::ServiceMessageReadPointer);
        QCOMPARE(rows.size(), 1);
        const auto sent = f.calls(kServicePointersRequest);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0).toULongLong(), quint64(rows.at(0).id));
        auto given = sent.at(0).at(1).value<Pointers>();
        // An empty expected row marks the two-chat case, where the order is open; the other cases
        // can be compared exactly.
        if (!row.isEmpty()) {
            QCOMPARE(rows.at(0).request, row);
            QCOMPARE(given, pointers);
            return;
        }
        const QByteArray first = QByteArray::fromHex("000000000000002a"
                                                     "00000005")
            + "svc-1";
        // Chat id -3 is stored in two's complement over 64 bits, so negative ids keep their sign
        // in the row.
        const QByteArray second = QByteArray::fromHex("fffffffffffffffd"
                                                      "00000000");
        // The count must be 2 and both pairs complete; only their order may vary.
        QVERIFY(rows.at(0).request == QByteArray::fromHex("00000002") + first + second
                || rows.at(0).request == QByteArray::fromHex("00000002") + second + first);
        // Both lists are sorted so that the pairs sent are compared as a set, whatever order the
        // hash gave them.
        std::sort(given.begin(), given.end());
        std::sort(pointers.begin(), pointers.end());
        QCOMPARE(given, pointers);
    }

    // Each row breaks the format in its own way, and in three of them a complete first pair is
    // present. It must not be sent by itself: a row is read whole or treated as empty.
    void unreadableServicePointerRowsGoOutEmpty_data()
    {
        QTest::addColumn<QByteArray>("row");
        const QByteArray pair = QByteArray::fromHex("000000000000002a"
                                                    "00000005")
            + "svc-1";
        // The count claims 2,147,483,647 pairs while one pair of 17 bytes follows, so it cannot be
        // relied on for a loop or an allocation.
        QTest::newRow("count beyond the bytes") << QByteArray::fromHex("7fffffff") + pair;
        QTest::newRow("negative count") << QByteArray::fromHex("ffffffff") + pair;
        // The count says two, but the second pair stops after 10 of its 17 bytes: the chat id is
        // complete and the length has only two of its four bytes.
        QTest::newRow("second pair cut short") << QByteArray::fromHex("00000002") + pair + pair.left(10);
        QTest::newRow("no count") << QByteArray::fromHex("0000");
    }

    void unreadableServicePointerRowsGoOutEmpty()
    {
        QFETCH(QByteArray, row);
        ChatStateFixture f;
        // Written before initialize(), so the client meets the row the way it would meet one left
        // over from an earlier run.
        const qint64 id = f.storages.cachedRequests->addNewRequest(Tag::ServiceMessageReadPointer, row);
        QVERIFY(id > 0);
        QVERIFY(f.initialize());
        f.dispatcher->setOnlineState(true);
        const auto sent = f.calls(kServicePointersRequest);
        QCOMPARE(sent.size(), 1);
        // The request is sent under the row's own id even though its contents were unreadable;
        // without that the confirmation could not clear the row.
        QCOMPARE(sent.at(0).at(0).toULongLong(), quint64(id));
        QVERIFY(sent.at(0).at(1).value<Pointers>().isEmpty());
        // The server's confirmation still clears it.
        emit f.connection->callbacketSetChatsLastReadServiceMessageForDevice(quint64(id), 0);
        QVERIFY(f.rows(Tag::ServiceMessageReadPointer).isEmpty());
    }

    void unreadableChatPointerRowIsDroppedAndTheRestSent()
    {
        ChatStateFixture f;
        // Cut to 12 of 16 bytes, which leaves the chat id whole and the message id half there. It
        // is stored ahead of the good row, so stopping at the first bad row would lose the good
        // one.
        QVERIFY(f.storages.cachedRequests->addNewRequest(Tag::ChatLastReadPointer, kChatPointerRow.left(12)) > 0);
        const qint64 good = f.storages.cachedRequests->addNewRequest(Tag::ChatLastReadPointer, kChatPointerRow);
        QVERIFY(f.initialize());
        f.dispatcher->setOnlineState(true);
        QVERIFY(f.flush());
        const auto sent = f.connection->callsNamed(kReadPointerRequest);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(checkPointerRequest(sent.at(0), Tag::ChatLastReadPointer), quint64(good));
        const auto rows = f.rows(Tag::ChatLastReadPointer);
        // The unreadable row has left the storage without being sent, while the good one waits for
        // its confirmation. This differs from service pointers, whose unreadable rows are sent
        // empty.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).id, good);
    }

    // Zero is success, the three connection troubles become ConnectionError, and other values,
    // such as a plain 1, fall through to Error.
    void answersMapTheConnectionsResult_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::addColumn<ApiResult>("mapped");
        QTest::newRow("success") << quint64(0) << ApiResult::Success;
        QTest::newRow("not sent") << kNotSent << ApiResult::ConnectionError;
        QTest::newRow("lost after sending") << kLostAfterSending << ApiResult::ConnectionError;
        QTest::newRow("not signed in") << kNotSignedIn << ApiResult::ConnectionError;
        QTest::newRow("same id still waits") << kSameIdWaits << ApiResult::Error;
        QTest::newRow("refused by the server") << kServerRefused << ApiResult::Error;
        QTest::newRow("one") << quint64(1) << ApiResult::Error;
    }

    // Emits one answer of each kind with the same result, so the four signals must agree on the
    // mapping. No request precedes them, so the result has to be passed on even for ids the client
    // never used.
    void answersMapTheConnectionsResult()
    {
        QFETCH(quint64, result);
        QFETCH(ApiResult, mapped);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        using Api = MessageSendReceiverApiInterface;
        QSignalSpy counts(f.api.get(), &Api::callbackChatUnreadMessageCount);
        QSignalSpy pointers(f.api.get(), &Api::callbackUpdateChatLastReadPtrResult);
        QSignalSpy serviceChats(f.api.get(), &Api::callbackChatsWithUnreadServiceMessageForDeviceResult);
        QSignalSpy modified(f.api.get(), &Api::callbackModifiedChatsInfo);

        emit f.connection->callbackGetChatUnreadMessageCountResult(55, result, 9);
        emit f.connection->callbackUpdateChatLastReadPtrResult(12345, result);
        emit f.connection->callbackGetChatsWithUnreadServiceMessageForDeviceResult(1, result, {3, 4});
        emit f.connection->callbackGetModifiedChatsInfoV4Result(1, result, std::nullopt);

        QCOMPARE(counts.size(), 1);
        // The count answer brings back the id it was sent under as the chat id, which works
        // because requestsReachTheConnection expects the chat id to serve as request id.
        QCOMPARE(counts.at(0).at(0).toLongLong(), 55);
        QCOMPARE(counts.at(0).at(1).value<ApiResult>(), mapped);
        QCOMPARE(counts.at(0).at(2).toLongLong(), 9);
        QCOMPARE(pointers.size(), 1);
        QCOMPARE(pointers.at(0).at(1).value<ApiResult>(), mapped);
        // The list is handed on as it came, whatever the result.
        QCOMPARE(serviceChats.size(), 1);
        QCOMPARE(serviceChats.at(0).at(0).value<ApiResult>(), mapped);
        QCOMPARE(serviceChats.at(0).at(1).value<QList<qint64>>(), (QList<qint64> {3, 4}));
        QCOMPARE(modified.size(), 1);
        QCOMPARE(modified.at(0).at(0).value<ApiResult>(), mapped);
    }

    void requestsReachTheConnection()
    {
        ChatStateFixture f;
        QVERIFY(f.initialize());
        f.api->getChatUnreadMessageCount(55);
        const auto count = f.calls(QStringLiteral("getChatUnreadMessageCount"));
        QCOMPARE(count.size(), 1);
        // The chat id is passed twice, as the request's id and as its argument, so the answer
        // alone is enough to tell which chat was counted.
        QCOMPARE(count.at(0).at(0).toULongLong(), 55u);
        QCOMPARE(count.at(0).at(1).toULongLong(), 55u);

        const QDateTime since = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        f.api->getModifiedChatsInfoV2(since);
        f.api->getModifiedChatsInfoV2(since);
        const auto modified = f.calls(QStringLiteral("getModifiedChatsInfoV4"), 2);
        QCOMPARE(modified.size(), 2);
        QCOMPARE(modified.at(0).at(1).toDateTime(), since);
        // Two requests with equal arguments still need different ids, otherwise their answers
        // could not be told apart.
        QVERIFY(modified.at(0).at(0).toULongLong() != modified.at(1).at(0).toULongLong());
    }

    // The rows sit right at the boundary: an equal time is not forwarded, one millisecond more is.
    // The comparison is therefore strict.
    void modifiedChatsTimestampMovesOnlyForward_data()
    {
        QTest::addColumn<qint64>("updateMs");
        QTest::addColumn<bool>("forwarded");
        QTest::newRow("equal") << qint64(1700000000000) << false;
        QTest::newRow("one millisecond later") << qint64(1700000000001) << true;
        QTest::newRow("earlier") << qint64(1600000000000) << false;
    }

    void modifiedChatsTimestampMovesOnlyForward()
    {
        QFETCH(qint64, updateMs);
        QFETCH(bool, forwarded);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        const QString name = QStringLiteral("setModifiedChatsInfoTimestamp");
        const QDateTime stored = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        // The set call is passed on without a comparison and fixes the time that the update below
        // is measured against.
        f.api->setModifiedChatsInfoTimestamp(stored);
        QCOMPARE(f.calls(name).size(), 1);

        const QDateTime update = QDateTime::fromMSecsSinceEpoch(updateMs, Qt::UTC);
        f.api->updateModifiedChatsInfoTimestamp(update);
        // Two of the rows expect no second call, so pending work is run before the calls are
        // counted.
        QVERIFY(f.flush());
        const auto calls = f.connection->callsNamed(name);
        QCOMPARE(calls.size(), forwarded ? 2 : 1);
        // The last call shows which time the connection was left with, so a rejected update must
        // not have replaced the stored one.
        QCOMPARE(calls.last().at(0).toDateTime(), forwarded ? update : stored);
    }

    void readPointerNotificationPassesThroughUnchanged()
    {
        ChatStateFixture f;
        QVERIFY(f.initialize());
        QSignalSpy spy(f.api.get(), &MessageSendReceiverApiInterface::callbackChatReadPtrNotification);
        ReadPointerData pointer;
        // The numbers all differ, so two fields swapped on the way would be noticed.
        pointer.localChatId = 5;
        pointer.chatIdOnServer = 42;
        pointer.userHash = "peer-hash";
        pointer.lastReadMessageId = 77;
        pointer.pointerType = ReadPointerData::Outgoing;
        emit f.connection->callbackChatReadPtrNotification(pointer);
        QCOMPARE(spy.size(), 1);
        const auto got = spy.at(0).at(0).value<ReadPointerData>();
        QCOMPARE(got.localChatId, 5);
        QCOMPARE(got.chatIdOnServer, 42);
        QCOMPARE(got.userHash, QByteArray("peer-hash"));
        QCOMPARE(got.lastReadMessageId, 77);
        QCOMPARE(got.pointerType, ReadPointerData::Outgoing);
    }
};

ZORBEL_TEST(TstSendReceiveChatState)
#include "tst_send_receive_chat_state.moc"
