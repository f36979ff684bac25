/*
 * Runs whole calls through a call model and checks what they leave in the stored history, in the
 * settings and in the emitted signals. Each test builds its own fixture and checks that it is
 * ready, so no state passes from one test to the next. In most tests a call is started as incoming
 * or outgoing, may be moved through its states while the fixture's clock is advanced, and ends
 * with die(), after which the results are read back. Signal spies have to exist before the step
 * they watch, because they record only later emissions.
 */
#include "call_model_fixture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallResult;
using CoreApi::CallSelectType;
using CoreApi::CallState;

namespace {

// Shared by the tests as the chat, the peer and the settings section; the counter and the died
// markers are both looked up in that section.
const qint64 kChat = 31;
const CallEndPoint kPeer(QByteArray::fromHex("c1c2c3"));
const QString kSection = QStringLiteral("CallModel");

// The one stored call, or a default record when the history holds none or several.
CacheCallInfo onlyStoredCall(CallModelFixture &f)
{
    // The limit is 10 rather than 1 so that a duplicate shows: two rows give a size of 2 and
    // therefore the default record, which then fails the caller's checks just as an empty history
    // does.
    const QList<qint64> ids = f.calls->getLocalCallIds(CallSelectType::All, 10);
    if (ids.size() != 1)
        return {};
    return f.calls->getCallInfoByLocalID(ids.first()).value_or(CacheCallInfo());
}

// Brings the call through the states of an answered call: 1.5 s to establish, 2.5 s of talk.
void establish(CallModelFixture &f, DrivenCallContext &call)
{
    call.setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
    // The two spans differ on purpose. A duration counted from Establishing would come out as 4000
    // instead of the expected 2500.
    f.advance(1500);
    call.setCallState(CallState::Established, CalledPartyReturnCode::NoError);
    f.advance(2500);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TstCallHistory : public QObject
{
    Q_OBJECT
private slots:
    void endOfCallClassification_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("established");
        QTest::addColumn<CalledPartyReturnCode>("code");
        QTest::addColumn<CallResult>("result");
        using Code = CalledPartyReturnCode;
        // The result depends on direction, on whether there was talk, and on the code. Rejected
        // alone gives three results: IncomingMissed for an incoming call, Declined for an outgoing
        // one without talk, and OutgoingAnswered once there was talk.
        QTest::newRow("in, unanswered") << true << false << Code::NoAnswer << CallResult::IncomingMissed;
        QTest::newRow("in, rejected by us") << true << false << Code::Rejected << CallResult::IncomingMissed;
        QTest::newRow("in, busy") << true << false << Code::Busy << CallResult::IncomingMissed;
        QTest::newRow("in, network error") << true << false << Code::NetworkError << CallResult::Failed;
        QTest::newRow("in, talked") << true << true << Code::NoError << CallResult::IncomingAnswered;
        // Talk does not hide an error: a lost connection after an answered call still counts as
        // Failed, in both directions.
        QTest::newRow("in, talked, lost") << true << true << Code::NetworkError << CallResult::Failed;
        QTest::newRow("out, ended") << false << false << Code::NoError << CallResult::OutgoingNotAnswered;
        QTest::newRow("out, unanswered") << false << false << Code::NoAnswer << CallResult::OutgoingNotAnswered;
        QTest::newRow("out, busy") << false << false << Code::Busy << CallResult::OutgoingBusy;
        QTest::newRow("out, declined") << false << false << Code::Rejected << CallResult::Declined;
        QTest::newRow("out, audio failed") << false << false << Code::AudioFailed << CallResult::Failed;
        QTest::newRow("out, encryption failed") << false << false << Code::EncryptionFailed << CallResult::Failed;
        QTest::newRow("out, talked, rejected") << false << true << Code::Rejected << CallResult::OutgoingAnswered;
        QTest::newRow("out, talked, lost") << false << true << Code::UnknownError << CallResult::Failed;
    }
    void endOfCallClassification()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, established);
        QFETCH(CalledPartyReturnCode, code);
        QFETCH(CallResult, result);
        CallModelFixture f;
        QVERIFY(f.ready);
        // Taken before the call begins, so the later check proves that the record carries the
        // start time and not the end, which is 4000 ms later in the rows with talk.
        const qint64 startedAt = f.timers->nowMs();
        QSignalSpy items(f.model.get(), &CallModelInterface::callbackNewCallHistoryItem);
        QSignalSpy outgoing(f.model.get(), &CallModelInterface::callbackNewOutgoingCallHistoryItem);
        QSignalSpy missed(f.model.get(), &CallModelInterface::callbackTotalMissedCallsCountChanged);
        auto call = incoming ? f.ringIncoming(kChat, kPeer, 0xbeef) : f.startOutgoing(kChat, kPeer);
        // An outgoing call has no id until this point. The incoming one already rang with the same
        // value.
        call->setCallId(0xbeef);
        if (established)
            establish(f, *call);
        call->die(code);

        const CacheCallInfo stored = onlyStoredCall(f);
        QVERIFY(stored.id > 0);
        QCOMPARE(stored.callResult, result);
        QCOMPARE(stored.isIncoming, incoming);
        QCOMPARE(stored.chatId, kChat);
        // The numeric id is stored as lowercase hex text without a prefix, so 0xbeef becomes
        // "beef".
        QCOMPARE(stored.callId, QStringLiteral("beef"));
        QCOMPARE(stored.messageId, qint64(0));
        QCOMPARE(stored.dateTime.toMSecsSinceEpoch(), startedAt);
        QCOMPARE(stored.duration, established ? 2500 : 0);
        QCOMPARE(items.count(), 1);
        // Comparing the whole list fixes the number and order of the arguments as well: local id,
        // direction, result.
        QCOMPARE(items.at(0), (QVariantList {stored.id, incoming, QVariant::fromValue(result)}));
        QCOMPARE(outgoing.count(), incoming ? 0 : 1);
        // Only the result decides this, not the direction: an incoming call ended by NetworkError
        // is Failed and leaves the counter alone. A key that was never written also reads as 0
        // through toInt().
        const bool isMissed = result == CallResult::IncomingMissed;
        QCOMPARE(missed.count(), isMissed ? 1 : 0);
        QCOMPARE(f.storages.settings->getValue(kSection, QStringLiteral("TotalMissedCallsCountKey")).toInt(),
                 isMissed ? 1 : 0);
        QVERIFY(!f.state()->isRingingState());
        QVERIFY(!f.state()->isCallInProcessState());
    }

    void anUnauthorizedCallLeavesNothing()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        QSignalSpy items(f.model.get(), &CallModelInterface::callbackNewCallHistoryItem);
        QSignalSpy outgoing(f.model.get(), &CallModelInterface::callbackNewOutgoingCallHistoryItem);
        auto call = f.startOutgoing(kChat, kPeer);
        // The id is set so that its absence cannot be the reason why nothing is stored; the
        // Unauthorized code alone has to cause that.
        call->setCallId(0x10);
        call->die(CalledPartyReturnCode::Unauthorized);
        QCOMPARE(f.calls->getLocalCallIds(CallSelectType::All, 10), QList<qint64>());
        QCOMPARE(items.count(), 0);
        QCOMPARE(outgoing.count(), 0);
    }

    // Before the server names a call only a busy ending is kept, under an id of its own.
    void aCallWithoutServerId_data()
    {
        QTest::addColumn<CalledPartyReturnCode>("code");
        QTest::addColumn<bool>("stored");
        QTest::newRow("busy") << CalledPartyReturnCode::Busy << true;
        QTest::newRow("no answer") << CalledPartyReturnCode::NoAnswer << false;
    }
    void aCallWithoutServerId()
    {
        QFETCH(CalledPartyReturnCode, code);
        QFETCH(bool, stored);
        CallModelFixture f;
        QVERIFY(f.ready);
        QSignalSpy items(f.model.get(), &CallModelInterface::callbackNewCallHistoryItem);
        QSignalSpy outgoing(f.model.get(), &CallModelInterface::callbackNewOutgoingCallHistoryItem);
        // setCallId() is left out here, so the call dies without an id from the server.
        auto call = f.startOutgoing(kChat, kPeer);
        call->die(code);

        QCOMPARE(items.count(), stored ? 1 : 0);
        // The outgoing signal comes in both rows, even when nothing is stored. Its record then has
        // the id -1, while a stored call is offered with the id of its row.
        QCOMPARE(outgoing.count(), 1);
        const auto offered = outgoing.at(0).at(0).value<CacheCallInfo>();
        QCOMPARE(offered.chatId, kChat);
        if (stored) {
            const CacheCallInfo row = onlyStoredCall(f);
            QCOMPARE(row.callResult, CallResult::OutgoingBusy);
            // The generated id can't be known beforehand, so only its form is checked: 16
            // uppercase hex digits, unlike the short lowercase text of a server id such as "beef".
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(row.callId).hasMatch());
            QCOMPARE(offered.id, row.id);
        } else {
            QCOMPARE(f.calls->getLocalCallIds(CallSelectType::All, 10), QList<qint64>());
            QCOMPARE(offered.id, qint64(-1));
        }
    }

    void aServerCallIdOfZeroIsKept()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        // Zero is a valid id and must not be taken for a missing one, so both the record and the
        // died marker have to exist for it.
        auto call = f.ringIncoming(kChat, kPeer, 0);
        call->die(CalledPartyReturnCode::NoAnswer);
        QCOMPARE(onlyStoredCall(f).callId, QStringLiteral("0"));
        QVERIFY(f.model->checkWasDeclinedBefore(0));
    }

    void theMissedCountStartsAgainAfterAnErase()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        f.ringIncoming(kChat, kPeer, 0x1)->die(CalledPartyReturnCode::NoAnswer);
        f.ringIncoming(kChat, kPeer, 0x2)->die(CalledPartyReturnCode::NoAnswer);
        // Created after the two missed calls, so the first recorded signal is the one from the
        // erase.
        QSignalSpy missed(f.model.get(), &CallModelInterface::callbackTotalMissedCallsCountChanged);
        f.model->eraseTotalMissedCount();
        QCOMPARE(missed.takeFirst(), QVariantList {0});
        // The erase removes the key instead of writing 0, and the next missed call then counts as
        // 1, not 3.
        QVERIFY(!f.storages.settings->getValue(kSection, QStringLiteral("TotalMissedCallsCountKey")).isValid());
        f.ringIncoming(kChat, kPeer, 0x3)->die(CalledPartyReturnCode::NoAnswer);
        QCOMPARE(missed.takeFirst(), QVariantList {1});
    }

    // A call that died here is remembered for six hours, swept at the first online after them.
    void diedMarkersExpireAtOnline()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        f.ringIncoming(kChat, kPeer, 0xabc)->die(CalledPartyReturnCode::NoAnswer);
        QVERIFY(f.model->checkWasDeclinedBefore(0xabc));
        QVERIFY(f.storages.settings->getValue(kSection, QStringLiteral("WasDied_abc")).isValid());
        // A neighbouring id shows that the lookup matches the exact call and not just the presence
        // of some marker.
        QVERIFY(!f.model->checkWasDeclinedBefore(0xabd));

        // Five hours is still inside the limit, so going online now must keep the marker.
        f.advance(5 * 3600 * 1000);
        f.dispatcher->setOnlineState(true);
        QVERIFY(f.model->checkWasDeclinedBefore(0xabc));
        f.dispatcher->setOnlineState(false);
        // Together with the first five hours this makes 21,600,001 ms, one millisecond past six
        // hours. The marker still answers while offline, since time alone does not remove it.
        f.advance(3600 * 1000 + 1);
        QVERIFY(f.model->checkWasDeclinedBefore(0xabc));
        f.dispatcher->setOnlineState(true);
        QVERIFY(!f.model->checkWasDeclinedBefore(0xabc));
        // The missed count is not a marker: it stays.
        QCOMPARE(f.storages.settings->getValue(kSection, QStringLiteral("TotalMissedCallsCountKey")).toInt(), 1);
    }

    void noMarkerWhileTheContainerIsClosed()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        // Closed before the call dies, because the marker would otherwise be written at that
        // moment.
        f.dispatcher->setContainerOpenState(false);
        f.ringIncoming(kChat, kPeer, 0xabc)->die(CalledPartyReturnCode::NoAnswer);
        QVERIFY(!f.model->checkWasDeclinedBefore(0xabc));
    }

    // The peer's call service message came first and made a record of its own from its data: the
    // end of this side's call takes its place, with its message, and the history holds one call.
    void anEarlyRecordOfTheSameCallIsReplacedAtTheEnd()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.ringIncoming(kChat, kPeer, 0x1f);
        call->setCallId(0x1f);
        establish(f, *call);
        CacheCallInfo early;
        early.chatId = kChat;
        // This is 0x1f in the text form the model uses, which lets the ending call find this
        // record.
        early.callId = QStringLiteral("1f");
        early.messageId = 42;
        // Far from the real 2500, so the check below shows which side's duration was kept.
        early.duration = 9999;
        early.callResult = CallResult::IncomingAnswered;
        QVERIFY(f.model->storeCallInHistory(early));
        // Both spies start after the early record is stored, so they count only what the end of
        // the call does.
        QSignalSpy deleted(f.model.get(), &CallModelInterface::callbackCallHistoryRecordDeleted);
        QSignalSpy items(f.model.get(), &CallModelInterface::callbackNewCallHistoryItem);
        call->die(CalledPartyReturnCode::NoError);

        const CacheCallInfo stored = onlyStoredCall(f);
        QVERIFY(stored.id > 0);
        // The message id is carried over from the early record, while the duration comes from this
        // side's own call.
        QCOMPARE(stored.messageId, qint64(42));
        QCOMPARE(stored.duration, 2500);
        QCOMPARE(stored.callResult, CallResult::IncomingAnswered);
        QCOMPARE(f.model->getCallInfoByInitiatoGeneratedId(QStringLiteral("1f"))->id, stored.id);
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(0).toLongLong(), early.id);
        QCOMPARE(items.count(), 1);
    }

    void theTalkTimeCountsFromTheFirstEstablishment()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kChat, kPeer);
        call->setCallId(0x77);
        establish(f, *call);
        call->setCallState(CallState::Reconnecting, CalledPartyReturnCode::NoError);
        f.advance(1000);
        call->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        f.advance(1000);
        call->die(CalledPartyReturnCode::NoError);
        const CacheCallInfo stored = onlyStoredCall(f);
        QCOMPARE(stored.callResult, CallResult::OutgoingAnswered);
        // 2500 ms of talk, 1000 of reconnecting and 1000 after it. Restarting the count at the
        // second Established would give 1000, and the 1500 ms of establishing stay out.
        QCOMPARE(stored.duration, 4500);
    }

    void historyOperationsPassThrough()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        CacheCallInfo record;
        record.chatId = kChat;
        record.callId = QStringLiteral("1f");
        record.dateTime = QDateTime::fromMSecsSinceEpoch(5000);
        QVERIFY(f.model->storeCallInHistory(record));
        // Storing fills in the id of the record passed to it, and the calls below rely on that.
        QVERIFY(record.id > 0);
        QCOMPARE(f.model->getLocalCallIds(CallSelectType::All, 5), QList<qint64> {record.id});
        // Asks for what follows the given record; it is the only one, so the list is empty.
        QCOMPARE(f.model->getMoreLocalCallIds(record.id, CallSelectType::All, 5), QList<qint64>());
        QCOMPARE(f.model->getCallInfoByInitiatoGeneratedId(QStringLiteral("1f"))->id, record.id);
        QVERIFY(f.model->updateCallMessageId(record.id, 99));
        QCOMPARE(f.model->getCallInfoByLocalID(record.id)->messageId, qint64(99));
        // No call was started in this test, yet the update by chat is expected to succeed with
        // just the stored record there.
        QVERIFY(f.model->updateActiveCallMessageId(kChat, 100));

        QSignalSpy deleted(f.model.get(), &CallModelInterface::callbackCallHistoryRecordDeleted);
        QVERIFY(f.model->deleteChatCallHistoryRecords(kChat));
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(0).toLongLong(), record.id);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class.
ZORBEL_TEST(TstCallHistory)
#include "tst_call_history.moc"
