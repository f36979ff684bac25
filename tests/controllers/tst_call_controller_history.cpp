/*
 * Checks how call records, chat messages and lists are kept in step by the call controller. A
 * call's data travels as text inside a chat message: the tests write it, hand it over through the
 * chat model's signal or a direct query, and look at the record that results and the message id it
 * is linked to. The list tests give World a separate interchange thread, so lists and records
 * arrive later through the catcher classes and are waited for with the QTRY macros. The group call
 * tests start a call by signal first, because the controller keeps members only for a call it
 * knows.
 */
#include "../calls/call_model_fixture.h"
#include "../calls/python_helper.h"
#include "call_controller_world.h"
#include "test_registry.h"

#include "core/controllers/call_service_message_data.h"
#include "core/datamodels/calls_record_view_model.h"

#include <QtTest>

using CoreApi::CallResult;
using CoreApi::MessageType;
using World = CallControllerWorld;
using zorbel::calls::readCallServiceMessageData;
using zorbel::calls::writeCallServiceMessageData;

namespace {

// What the independent writer (tests/calls/python/call_service_data.py) makes for the busy call.
const QString kGolden = QStringLiteral(R"({"data":"AAAAAAAljtICJVF7AQAA/egAAAAC","id":"1f2e3d"})");

// The start time behind kGolden. Together with the id 1f2e3d, the duration 65000 and the busy
// result it has to give exactly that text, so none of these can change alone. The 123 milliseconds
// show that fractions of a second are kept.
QDateTime goldenStart()
{
    return QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0, 123), Qt::UTC);
}

// Leaves id and messageId unset. A test that needs a stored id or a link to a message fills them
// in itself.
CacheCallInfo record(qint64 chatId, const QString &callId, CallResult result, bool incoming)
{
    CacheCallInfo info;
    info.chatId = chatId;
    info.callId = callId;
    info.callResult = result;
    info.isIncoming = incoming;
    info.dateTime = goldenStart();
    info.duration = 65000;
    return info;
}

// The message text another client writes for its record of a call.
QString dataOf(const QString &callId, CallResult result, qint32 duration = 65000)
{
    // Also used with values out of range, such as result 9 or duration -5, to make well-formed
    // text that the reader has to turn down.
    return writeCallServiceMessageData(callId, goldenStart(), duration, result);
}

// The ids a calls list holds, first to last.
QList<qint64> idsOf(const std::shared_ptr<CoreApi::RecordListDataViewModel> &list)
{
    // An index without an id becomes -1, so a gap shows up as a plain difference in the
    // comparison.
    QList<qint64> ids;
    for (qint64 index = 0; index < list->getItemCount(); ++index)
        ids << list->getRecordIdByAbsoluteIndex(index).value_or(-1);
    return ids;
}

// Holds the latest list only and is null until one is delivered, which is what the tests wait for.
// A test that makes a second request has to reset it first, or the wait would pass at once on the
// old list.
class ListCatcher : public CoreApi::GetRecordListDataViewModelListener
{
public:
    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &model) override { list = model; }
    std::shared_ptr<CoreApi::RecordListDataViewModel> list;
};

// Appends each delivery instead of keeping the last one, so a record delivered twice, or after its
// request was cancelled, can be seen.
class RecordCatcher : public CoreApi::GetCallRecordListener
{
public:
    void then(const CoreApi::CallRecordEntity &record, const std::shared_ptr<CoreApi::CancellationToken> &) override
    {
        records << record.id;
    }
    QList<qint64> records;
};

} // namespace

// The call history side of the calls API and the group calls: service messages that link chat
// messages to call records, lists, records, deletion, and the members of a running group call.
class TstCallControllerHistory : public QObject
{
    Q_OBJECT

private slots:
    void theServiceMessageDataIsWhatThePeerWrites_data()
    {
        QTest::addColumn<QString>("callId");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("result");
        // These are the inputs of kGolden, so this row is also compared with the fixed text below.
        // The other rows are compared only with the script's output.
        QTest::newRow("busy") << QStringLiteral("1f2e3d") << goldenStart() << 65000 << 2;
        QTest::newRow("answered, long") << QStringLiteral("7fffffffffffffff")
                                        << QDateTime(QDate(2031, 2, 28), QTime(23, 59, 59, 999), Qt::UTC) << 86400000
                                        << 1;
        QTest::newRow("not answered") << QStringLiteral("a") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) << 0
                                      << 3;
    }
    void theServiceMessageDataIsWhatThePeerWrites()
    {
        QFETCH(QString, callId);
        QFETCH(QDateTime, start);
        QFETCH(int, duration);
        QFETCH(int, result);
        QString failure;
        // The script gets the same values as text. The format keeps the milliseconds but has no
        // time zone, and the start of each row is in UTC.
        const QByteArray peer = runCallsPython(QStringLiteral("call_service_data.py"),
                                               {callId, start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                                                QString::number(duration), QString::number(result)},
                                               &failure);
        // Empty output means the script gave nothing to compare, and the message then shows the
        // reason it reported.
        QVERIFY2(!peer.isEmpty(), qPrintable(failure));
        // The text must match character for character, so the order of the keys, the spacing and
        // the encoding count as well as the values.
        const QString written = writeCallServiceMessageData(callId, start, duration, CallResult(result));
        QCOMPARE(written, QString::fromLatin1(peer));
        if (callId == QStringLiteral("1f2e3d"))
            QCOMPARE(written, kGolden);

        // Reading back checks the other direction. The call id is returned apart from the values,
        // so it can be there when they are not.
        const auto read = readCallServiceMessageData(written);
        QCOMPARE(read.callId, callId);
        QVERIFY(read.values);
        QCOMPARE(read.values->start, start);
        QCOMPARE(read.values->duration, duration);
        QCOMPARE(read.values->result, CallResult(result));
    }

    void damagedDataGivesNoValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("callId");
        // In the first two rows no id can be read, so the call id is empty. In the rest the id is
        // sound and only the data is bad, so the id must still come back.
        QTest::newRow("no JSON") << QStringLiteral("call 1f2e3d") << QString();
        QTest::newRow("id of another type") << QStringLiteral(R"({"data":"AAAA","id":12})") << QString();
        QTest::newRow("data not Base64") << QStringLiteral(R"({"data":"**","id":"a"})") << QStringLiteral("a");
        // The data begins like that of kGolden and then breaks off, so it is valid Base64 but ends
        // before the last field.
        QTest::newRow("short stream") << QStringLiteral(R"({"data":"AAAAAAAljtI=","id":"a"})") << QStringLiteral("a");
        // Here and in the next row the data can be read in full, and it is the range check on a
        // single value that rejects it.
        QTest::newRow("result 9") << dataOf(QStringLiteral("a"), CallResult(9)) << QStringLiteral("a");
        QTest::newRow("negative duration")
            << dataOf(QStringLiteral("a"), CallResult::Failed, -5) << QStringLiteral("a");
    }
    void damagedDataGivesNoValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, callId);
        const auto read = readCallServiceMessageData(text);
        QCOMPARE(read.callId, callId);
        QVERIFY(!read.values);
    }

    void theOtherPartysBusyCallIsStoredAsMissedAndLinked()
    {
        World world;
        QVERIFY(world.ready);
        // Collects what the controller hands back: a function that is to be called with the
        // message's id once the message is stored.
        QList<std::function<void(qint64)>> continuations;
        // The other party writes the call from its own side, as outgoing and busy. The message
        // time is left null, so the start checked below can only come from the data.
        emit world.chats->callbackChatCallService(
            World::kPeerChat, dataOf(QStringLiteral("c1"), CallResult::OutgoingBusy), QDateTime(),
            MessageType::Incoming, [&continuations](std::function<void(qint64)> next) { continuations << next; });
        QCOMPARE(world.calls->records.size(), 1);
        const CacheCallInfo stored = world.calls->records.first();
        QVERIFY(stored.isIncoming);
        // The view is turned round: the caller's OutgoingBusy is this user's IncomingMissed.
        // Storing it unchanged would show the user an outgoing call never made.
        QCOMPARE(stored.callResult, CallResult::IncomingMissed);
        QCOMPARE(stored.chatId, World::kPeerChat);
        QCOMPARE(stored.dateTime, goldenStart());

        QCOMPARE(continuations.size(), 1);
        // The record exists before the message has an id. Only this call, with 777, links the two.
        continuations.first()(777);
        QCOMPARE(world.calls->records.first().messageId, qint64(777));
    }

    // A record is made or relinked only for a single chat's message, of the chat's own call, with
    // values in range, from the other party or the user's other device.
    void aServiceMessageMakesOrLinksARecordOnlyWhenItMay_data()
    {
        // The last two columns are the outcome: how many records there are afterwards, and the
        // message id of the record that was there before. 555 means it was relinked, 1 that it was
        // left alone.
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QString>("callId");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("records");
        QTest::addColumn<qint64>("knownMessageId");
        QTest::newRow("a known call is relinked only")
            << World::kPeerChat << QStringLiteral("known") << 1 << 0 << 1 << qint64(555);
        // The call id matches, but the record belongs to another chat. A message there must not
        // take over its link.
        QTest::newRow("another chat's record")
            << World::kOtherChat << QStringLiteral("known") << 1 << 0 << 1 << qint64(1);
        QTest::newRow("a group chat") << World::kGroupChat << QStringLiteral("new") << 1 << 0 << 1 << qint64(1);
        QTest::newRow("result 9") << World::kPeerChat << QStringLiteral("new") << 9 << 0 << 1 << qint64(1);
        QTest::newRow("a service message type")
            << World::kPeerChat << QStringLiteral("new") << 1 << 3 << 1 << qint64(1);
        // The one row that adds a record. The call is new and comes from the user's own device, so
        // the known record keeps message id 1.
        QTest::newRow("the user's other device")
            << World::kPeerChat << QStringLiteral("new") << 1 << 2 << 2 << qint64(1);
    }
    void aServiceMessageMakesOrLinksARecordOnlyWhenItMay()
    {
        QFETCH(qint64, chatId);
        QFETCH(QString, callId);
        QFETCH(int, result);
        QFETCH(int, type);
        QFETCH(int, records);
        QFETCH(qint64, knownMessageId);
        World world;
        QVERIFY(world.ready);
        CacheCallInfo known = record(World::kPeerChat, QStringLiteral("known"), CallResult::OutgoingAnswered, false);
        known.id = 1;
        known.messageId = 1;
        world.calls->records.insert(1, known);
        int stored = 0;
        // Plays the part of the chat side: it counts the continuation and at once reports 555 as
        // the id of the stored message.
        emit world.chats->callbackChatCallService(chatId, dataOf(callId, CallResult(result)), QDateTime(),
                                                  MessageType(type), [&stored](std::function<void(qint64)> next) {
                                                      ++stored;
                                                      next(555);
                                                  });
        // The message itself is passed on exactly once in every row, even where no record is made
        // or linked. Otherwise a refused message would be lost from the chat.
        QCOMPARE(stored, 1);
        QCOMPARE(world.calls->records.size(), records);
        QCOMPARE(world.calls->records.value(1).messageId, knownMessageId);
        // A call from the user's other device is not turned round: it stays outgoing, unlike the
        // same data sent by the other party.
        if (records == 2) {
            QVERIFY(!world.calls->records.last().isIncoming);
            QCOMPARE(world.calls->records.last().messageId, qint64(555));
        }
    }

    void aRecordIsFoundOrMadeFromMessageDataElseThePlaceholder()
    {
        World world;
        QVERIFY(world.ready);
        // Message 900 belongs to a chat and 901 to none. The chat is what a new record needs
        // beyond the data itself.
        world.messages->messageChats.insert(900, World::kPeerChat);
        const QString data = dataOf(QStringLiteral("c7"), CallResult::OutgoingAnswered);
        // The plain query only looks and makes nothing, so it is still empty here and the record
        // below is truly new.
        QVERIFY(!world.controller->getCallRecordByServiceMessageData(data));

        // Without a chat no record can be made, so a placeholder comes back: id 0, incoming and
        // failed. Callers can tell it from a stored record by the id.
        const CoreApi::CallRecordEntity unknownMessage
            = world.controller->getOrCreateCallRecordByServiceMessageData(data, 901);
        QCOMPARE(unknownMessage.id, qint64(0));
        QCOMPARE(unknownMessage.callResult, CallResult::Failed);
        QVERIFY(unknownMessage.isIncoming);

        // With the chat known, the record is made and linked to message 900, and OutgoingAnswered
        // in the data becomes IncomingAnswered. The last check finds the same record again by its
        // call id.
        const CoreApi::CallRecordEntity made = world.controller->getOrCreateCallRecordByServiceMessageData(data, 900);
        QVERIFY(made.id != 0);
        QCOMPARE(made.messageId, qint64(900));
        QCOMPARE(made.callResult, CallResult::IncomingAnswered);
        QCOMPARE(world.controller->getCallRecordByServiceMessageData(data)->id, made.id);
    }

    void anOutgoingCallSendsItsServiceMessageUnlessItHasNoCallId()
    {
        World world;
        QVERIFY(world.ready);
        // Built from the same values as kGolden, so the text that is sent can be compared with it
        // directly.
        CacheCallInfo call = record(World::kPeerChat, QStringLiteral("1f2e3d"), CallResult::OutgoingBusy, false);
        call.id = 4;
        world.calls->records.insert(4, call);
        emit world.calls->callbackNewOutgoingCallHistoryItem(call);
        // The same call without an id is told a second time. Other devices could not match such a
        // message to a call, so the log must still show one message.
        call.callId.clear();
        emit world.calls->callbackNewOutgoingCallHistoryItem(call);
        const QList<QVariantList> sent = world.chats->log.callsNamed(QStringLiteral("sendChatCallService"));
        QCOMPARE(sent, (QList<QVariantList> {QVariantList {World::kPeerChat, kGolden, true}}));
        // Sending also links the stored record to its new message, which deletion relies on later.
        QVERIFY(world.calls->records.value(4).messageId != 0);
    }

    void deletingARecordRemovesItsMessageOnlyWhenItHasOne()
    {
        World world;
        QVERIFY(world.ready);
        CacheCallInfo linked = record(World::kPeerChat, QStringLiteral("a"), CallResult::IncomingMissed, true);
        linked.messageId = 70;
        world.calls->records.insert(1, linked);
        world.calls->records.insert(2, record(World::kPeerChat, QStringLiteral("b"), CallResult::Failed, true));
        // Record 2 has no message, so only the record goes. It is deleted first, so the count of 0
        // cannot be hidden by the removal made for record 1.
        world.controller->deleteCallHistoryRecord(2);
        QCOMPARE(world.messages->log.callCount(QStringLiteral("markMessagesRemoved")), 0);
        world.controller->deleteCallHistoryRecord(1);
        QCOMPARE(world.messages->log.lastCall(QStringLiteral("markMessagesRemoved")),
                 (QVariantList {World::kPeerChat, QVariantList {qint64(70)}}));
        QVERIFY(world.calls->records.isEmpty());
    }

    void aMissedCallsListTakesOnlyMissedCallsAndPagesOn()
    {
        // Declared before the World so that it is destroyed after it: the World's controller uses
        // one of the pool's threads until its end. The same order is kept in the other list tests.
        CoreThreadPool pool;
        World world(CoreApi::CallController::Timings(), pool.thread(CoreThreadPool::UIInterchangeThread));
        QVERIFY(world.ready);
        for (qint64 id = 1; id <= 5; ++id)
            world.calls->records.insert(
                id, record(World::kPeerChat, QString::number(id), CallResult::IncomingMissed, true));
        // The newest record is an answered call. It must be left out without using up a place on
        // the page, so a page of 3 holds 5, 4 and 3.
        world.calls->records.insert(6,
                                    record(World::kPeerChat, QStringLiteral("6"), CallResult::IncomingAnswered, true));
        auto catcher = std::make_shared<ListCatcher>();
        world.controller->requestCallsDataVM(CoreApi::CallSelectType::Missed, 3, catcher);
        QTRY_VERIFY(catcher->list);
        QCOMPARE(idsOf(catcher->list), (QList<qint64> {5, 4, 3}));

        // Three more are asked for and only two are left. They join the end of the same list
        // object, and the short page is no error.
        world.controller->requestMore(3, catcher->list);
        QTRY_COMPARE(idsOf(catcher->list), (QList<qint64> {5, 4, 3, 2, 1}));

        // The answered call 8 is told before the missed call 7, so when 7 shows up, the full
        // comparison also proves that 8 was passed over. Neither has a stored record: the list
        // takes the id and the result from the signal.
        emit world.calls->callbackNewCallHistoryItem(8, true, CallResult::IncomingAnswered);
        emit world.calls->callbackNewCallHistoryItem(7, true, CallResult::IncomingMissed);
        QTRY_COMPARE(idsOf(catcher->list), (QList<qint64> {7, 5, 4, 3, 2, 1}));
        emit world.calls->callbackCallHistoryRecordDeleted(4);
        QTRY_COMPARE(idsOf(catcher->list), (QList<qint64> {7, 5, 3, 2, 1}));
    }

    // The same on the real call model and calls storage in a container, newest start first.
    void aMissedCallsListOnTheCallsStorageTakesOnlyMissedCalls()
    {
        // Declared first so that the call model and its storage outlive the World that uses them.
        CallModelFixture f;
        QVERIFY(f.ready);
        CoreThreadPool pool;
        World world(CoreApi::CallController::Timings(), pool.thread(CoreThreadPool::UIInterchangeThread), f.model);
        QVERIFY(world.ready);
        QList<qint64> missed;
        for (int minute = 0; minute < 4; ++minute) {
            // Minutes 1 and 3 are missed incoming calls, 0 and 2 are answered outgoing ones, so
            // the storage has to filter between neighbours.
            CacheCallInfo info
                = record(World::kPeerChat, QStringLiteral("c%1").arg(minute),
                         minute % 2 ? CallResult::IncomingMissed : CallResult::OutgoingAnswered, minute % 2 != 0);
            // Each start is a minute after the one before, which makes the order by start time
            // unambiguous.
            info.dateTime = goldenStart().addSecs(60 * minute);
            QVERIFY(f.model->storeCallInHistory(info));
            // The id is read only after storing, since record() does not set it. Prepending gives
            // newest first, so the call of minute 3 stands before that of minute 1.
            if (minute % 2)
                missed.prepend(info.id);
        }
        auto catcher = std::make_shared<ListCatcher>();
        world.controller->requestCallsDataVM(CoreApi::CallSelectType::Missed, 10, catcher);
        QTRY_VERIFY(catcher->list);
        QCOMPARE(idsOf(catcher->list), missed);

        // As with the fake model, the call to be ignored is told first, and the new id goes to the
        // front of the stored ones.
        emit f.model->callbackNewCallHistoryItem(900, true, CallResult::IncomingAnswered);
        emit f.model->callbackNewCallHistoryItem(901, true, CallResult::IncomingMissed);
        QTRY_COMPARE(idsOf(catcher->list), QList<qint64> {901} + missed);
    }

    void moreOfAnEmptyListIsTheFirstPage()
    {
        CoreThreadPool pool;
        World world(CoreApi::CallController::Timings(), pool.thread(CoreThreadPool::UIInterchangeThread));
        QVERIFY(world.ready);
        auto catcher = std::make_shared<ListCatcher>();
        world.controller->requestCallsDataVM(CoreApi::CallSelectType::All, 3, catcher);
        QTRY_VERIFY(catcher->list);
        // The record is added without a signal, so the open list stays empty and only the next
        // request can find it.
        world.calls->records.insert(1, record(World::kPeerChat, QStringLiteral("1"), CallResult::Failed, false));
        // Forgets the calls made by the first request, so the counts below belong to requestMore()
        // alone.
        world.calls->log.clear();
        // An empty list has no last record to go on from, so the controller asks for the first
        // page again. The model is asked before requestMore() returns, and only the list's update
        // is waited for.
        world.controller->requestMore(3, catcher->list);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("getLocalCallIds")), 1);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("getMoreLocalCallIds")), 0);
        QTRY_COMPARE(idsOf(catcher->list), QList<qint64> {1});
    }

    void theFilterIgnoresCaseAndDropsUnnamedChats()
    {
        CoreThreadPool pool;
        World world(CoreApi::CallController::Timings(), pool.thread(CoreThreadPool::UIInterchangeThread));
        QVERIFY(world.ready);
        // The name of a single chat comes from the contact, that of a group from the chat itself.
        // One of each is set up, so both sources are covered.
        world.chatInfo->addChat(World::kPeerChat, 500).single = true;
        world.converter->addContact(World::kPeer, World::peerHash(), [] {
            FakeContactIdHashConverter::Contact named;
            named.name = QStringLiteral("ALICE Smith");
            return named;
        }());
        world.chats->chats[World::kGroupChat].name = QStringLiteral("Team");
        world.calls->records.insert(1, record(World::kPeerChat, QStringLiteral("1"), CallResult::Failed, false));
        world.calls->records.insert(2, record(World::kGroupChat, QStringLiteral("2"), CallResult::Failed, false));
        // Chat 404 is not known anywhere and so has no name. Its record must stay out even when
        // the filter text is empty.
        world.calls->records.insert(3, record(404, QStringLiteral("3"), CallResult::Failed, false));
        auto catcher = std::make_shared<ListCatcher>();
        world.controller->requestCallsDataVMFiltered(QStringLiteral("alice"), CoreApi::CallSelectType::All, 10,
                                                     catcher);
        QTRY_VERIFY(catcher->list);
        QCOMPARE(idsOf(catcher->list), QList<qint64> {1});
        // Without this the wait below would pass at once on the list of the first request.
        catcher->list.reset();
        world.controller->requestCallsDataVMFiltered(QString(), CoreApi::CallSelectType::All, 10, catcher);
        QTRY_VERIFY(catcher->list);
        QCOMPARE(idsOf(catcher->list), (QList<qint64> {2, 1}));
    }

    void aDisposedRequestDeliversNothingAndAMissingRecordIsInvalidated()
    {
        CoreThreadPool pool;
        World world(CoreApi::CallController::Timings(), pool.thread(CoreThreadPool::UIInterchangeThread));
        QVERIFY(world.ready);
        world.calls->records.insert(1, record(World::kPeerChat, QStringLiteral("1"), CallResult::Failed, false));
        QList<qint64> invalidated;
        QObject::connect(world.controller.get(), &CoreApi::CallController::callbackCallHistoryRecordInvalidated,
                         [&invalidated](qlonglong id) { invalidated << id; });
        auto catcher = std::make_shared<RecordCatcher>();
        // Disposed before the interchange thread can deliver, so record 1 must not arrive through
        // this request.
        world.controller->requestCallRecordData(1, catcher)->dispose();
        // There is no record 2. The signal that it is invalid comes although the request was
        // disposed, because it concerns the record and not this one caller.
        world.controller->requestCallRecordData(2, catcher)->dispose();
        // The token is held in a variable while the test waits, so that this request stays open
        // until its record arrives.
        const auto kept = world.controller->requestCallRecordData(1, catcher);
        QTRY_COMPARE(catcher->records, QList<qint64> {1});
        QCOMPARE(invalidated, QList<qint64> {2});
        // Gives a late delivery from the disposed request time to arrive. It would appear as a
        // second 1 in the list.
        World::settle();
        QCOMPARE(catcher->records, QList<qint64> {1});
    }

    void recordRequestsLetGoAreNotKeptAndTheRestAreCancelledTogether()
    {
        CoreThreadPool pool;
        World world(CoreApi::CallController::Timings(), pool.thread(CoreThreadPool::UIInterchangeThread));
        QVERIFY(world.ready);
        world.calls->records.insert(1, record(World::kPeerChat, QStringLiteral("1"), CallResult::Failed, false));
        auto catcher = std::make_shared<RecordCatcher>();
        // The tokens are dropped at once. That does not cancel the requests, but the controller
        // must not go on keeping them, or its list would grow with each record shown.
        for (int request = 0; request < 5; ++request)
            world.controller->requestCallRecordData(1, catcher);
        const auto held = world.controller->requestCallRecordData(1, catcher);
        QCOMPARE(world.controller->keptCallRecordRequests(), 1);

        // Comes before the deliveries are let through. It reaches only the request whose token is
        // held, so 5 of the 6 requests still deliver.
        world.controller->cancelAllCallsRequests();
        QCOMPARE(world.controller->keptCallRecordRequests(), 0);
        World::settle();
        QTRY_COMPARE(catcher->records.size(), 5);
        // A sixth delivery would come from the cancelled request, so the count is checked once
        // more after a further pass.
        World::settle();
        QCOMPARE(catcher->records.size(), 5);
    }

    void groupCallMembersAreTheKnownThenTheAddedInOrder()
    {
        World world;
        QVERIFY(world.ready);
        // Loads wait until the test answers them one by one, which lets it fail one in the middle.
        world.converter->loadMode = FakeContactIdHashConverter::LoadMode::Later;
        // The call has to be running first: for a chat without one the question is answered at
        // once with an empty list.
        emit world.calls->callbackWeAreGroupCallInitiator(World::kGroupChat, QDateTime::currentDateTimeUtc());
        QList<QList<qint64>> answers;
        const auto ask = [&] {
            world.controller->getGroupCallMembers(World::kGroupChat,
                                                  CoreApi::CallsGeneratedInterface::GroupCallMembersDelegate::direct(
                                                      [&answers](const QList<qint64> &ids) { answers << ids; }));
        };
        ask();
        // The second question replaces the delegate of the first, so one answer is expected in the
        // end, not two.
        ask();
        // Known and unknown hashes are mixed on purpose, so that the order of the answer cannot
        // simply be the order of this list. The call is named by its server id here, while the
        // question used the chat id.
        emit world.calls->callbackGroupCallActiveMembers(
            World::kGroupServerId,
            {QByteArray("new-1"), World::peerHash(), QByteArray("new-2"), World::otherHash(), QByteArray("new-3")});
        // Two of the members are known already, but no partial answer is given while the three new
        // ones are still being loaded.
        QVERIFY(answers.isEmpty());
        QVERIFY(world.converter->answerNextLoad());
        // A member whose load fails is left out. It must neither block the answer nor make it
        // fail.
        QVERIFY(world.converter->failNextLoad());
        QVERIFY(world.converter->answerNextLoad());
        QCOMPARE(answers.size(), 1);
        // The known contacts come first, in the order they were named, then the two of the three
        // new ones that were loaded, which makes 4.
        QCOMPARE(answers.first().mid(0, 2), (QList<qint64> {World::kPeer, World::kOther}));
        QCOMPARE(answers.first().size(), 4);
        // The new contacts have ids that rise as they are added, so this shows that they keep
        // their order.
        QVERIFY(answers.first().at(2) < answers.first().at(3));
    }

    void aChatWithoutAGroupCallHasNoMembersAtOnce()
    {
        World world;
        QVERIFY(world.ready);
        QList<QList<qint64>> answers;
        world.controller->getGroupCallMembers(World::kGroupChat,
                                              CoreApi::CallsGeneratedInterface::GroupCallMembersDelegate::direct(
                                                  [&answers](const QList<qint64> &ids) { answers << ids; }));
        // The answer is given within the call itself, and the call model is not asked, so a caller
        // never waits for a call that does not exist.
        QCOMPARE(answers, QList<QList<qint64>> {QList<qint64>()});
        QCOMPARE(world.calls->log.callCount(QStringLiteral("getGroupCallMembers")), 0);
    }

    void groupCallsStartEndAndTellOfTheirMembers()
    {
        World world;
        QVERIFY(world.ready);
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(1700000000000);
        // Starting a call as its initiator does three things: the call is remembered with its
        // start, the chat gets its message, and the call model learns that message's id.
        emit world.calls->callbackWeAreGroupCallInitiator(World::kGroupChat, started);
        QCOMPARE(world.controller->checkIfGroupCallExists(World::kGroupChat), utility::optional<QDateTime>(started));
        QCOMPARE(world.chats->log.callCount(QStringLiteral("sendConferenceCallStarted")), 1);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("updateActiveCallMessageId")), 1);

        QList<QVariantList> members;
        QObject::connect(world.controller.get(), &CoreApi::CallController::callbackGroupCallMemberConnected,
                         [&members](qlonglong chat, qlonglong contact) {
                             members << QVariantList {chat, contact, true};
                         });
        QObject::connect(world.controller.get(), &CoreApi::CallController::callbackGroupCallMemberDisconnected,
                         [&members](qlonglong chat, qlonglong contact) {
                             members << QVariantList {chat, contact, false};
                         });
        emit world.calls->callbackGroupCallMemberConnected(World::kGroupChat, World::peerHash());
        // From here on an unknown hash cannot be turned into a contact, so the stranger is not
        // told of at all. The known contact after it needs no adding and still comes through.
        world.converter->addingFails = true;
        emit world.calls->callbackGroupCallMemberConnected(World::kGroupChat, QByteArray("stranger"));
        emit world.calls->callbackGroupCallMemberDisconnected(World::kGroupChat, World::otherHash());
        QCOMPARE(members,
                 (QList<QVariantList> {QVariantList {World::kGroupChat, World::kPeer, true},
                                       QVariantList {World::kGroupChat, World::kOther, false}}));

        world.events.clear();
        // The end names the call by its server id, which is mapped back to chat 6. The unknown
        // 12345 has no chat and is told with 0.
        emit world.calls->callbackGroupCallEnded(World::kGroupServerId);
        emit world.calls->callbackGroupCallEnded(12345);
        QCOMPARE(world.events, (QStringList {QStringLiteral("groupEnded 6"), QStringLiteral("groupEnded 0")}));
        QVERIFY(!world.controller->checkIfGroupCallExists(World::kGroupChat));
    }
};

ZORBEL_TEST(TstCallControllerHistory)
#include "tst_call_controller_history.moc"
