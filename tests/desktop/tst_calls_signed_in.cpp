#include "platform/audio_device.h"
#include "repositories/call_repository.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tone_wav.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace calls_signed_in_test {

using CoreApi::CallState;
using zorbel::test::op;

constexpr int kCallsAnswerMs = SignedInCore::kAnswerMs;
constexpr int kCallsRate = 48000;
// Each side's voice: a steady tone, longer than all the calls together, since each start of the
// sound device captures its file from the beginning.
constexpr int kDesktopTone = 1000;
constexpr int kPeerTone = 440;
constexpr int kCallsCaptureSeconds = 90;
// What the peer hears of the desktop is judged on this much of its played file, starting this
// long after a change of the microphone: the mouth-to-ear delay stays well below it.
constexpr int kCallsJudgedMs = 1000;
constexpr int kCallsSettleMs = 1000;
const QString kPeerLogin = QStringLiteral("callpeer");
// The reasons the service ends the caller's ringing with when the callee refused, which the core
// reads as rejected (the base + 8) and busy (+ 7).
constexpr quint64 kCallsRefusalBase = 0x4000000300000008ULL;

double peerOf(const QJsonObject &line, const char *key)
{
    return line.value(QLatin1String(key)).toDouble();
}

// The frames a played WAV file holds so far (its writer appends in real time, so the header's
// sizes may lag), mono 16-bit after the "data" chunk's header.
QVector<qint16> playedFrames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const int data = bytes.indexOf("data");
    if (data < 0)
        return {};
    QVector<qint16> frames((bytes.size() - data - 8) / 2);
    std::memcpy(frames.data(), bytes.constData() + data + 8, size_t(frames.size()) * 2);
    return frames;
}

// The tone's amplitude (1 = full scale) in the frames [first, first + count), the median of its
// 50 ms windows, so that a late packet's gap does not decide; -1 when the file is shorter.
double toneLevel(const QVector<qint16> &frames, qint64 first, qint64 count, int frequency)
{
    constexpr int kWindow = kCallsRate / 20;
    if (first < 0 || first + count > frames.size())
        return -1;
    QList<double> levels;
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / kCallsRate);
    for (qint64 start = first; start + kWindow <= first + count; start += kWindow) {
        double previous = 0;
        double older = 0;
        for (int i = 0; i < kWindow; ++i) {
            const double current = frames.at(int(start + i)) / 32768.0 + coefficient * previous - older;
            older = previous;
            previous = current;
        }
        const double power = previous * previous + older * older - coefficient * previous * older;
        levels << 2.0 * std::sqrt(std::max(power, 0.0)) / kWindow;
    }
    std::sort(levels.begin(), levels.end());
    return levels.isEmpty() ? -1 : levels.at(levels.size() / 2);
}

// The call repository's call states of one chat, in arrival order.
struct CallStateLog
{
    struct Change
    {
        CallState prev;
        CallState next;
        CoreApi::CalledPartyReturnCode code;
    };

    CallStateLog(ICallRepository &repository, qint64 chatId)
    {
        QObject::connect(
            &repository, &ICallRepository::callStateChanged, &context,
            [this, chatId](qlonglong chat, CallState prev, CallState next, CoreApi::CalledPartyReturnCode code) {
                if (chat == chatId)
                    changes.append({prev, next, code});
            });
    }

    bool reached(CallState state) const
    {
        return std::any_of(changes.begin(), changes.end(),
                           [state](const Change &change) { return change.next == state; });
    }
    bool ended() const { return !changes.isEmpty() && changes.last().next == CallState::NoConnection; }
    // Each change goes on from where the one before left the call.
    bool chained() const
    {
        for (int i = 1; i < changes.size(); ++i) {
            if (changes.at(i).prev != changes.at(i - 1).next)
                return false;
        }
        return true;
    }
    QString shown() const
    {
        QStringList lines;
        for (const Change &change : changes)
            lines << QStringLiteral("%1->%2 (%3)").arg(int(change.prev)).arg(int(change.next)).arg(int(change.code));
        return lines.join(QStringLiteral(", "));
    }

    QList<Change> changes;
    QObject context;
};

// The history's answers as the core gives them, on its own thread.
class CallHistoryListener : public CoreApi::GetRecordListDataViewModelListener
{
public:
    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &model) override
    {
        const std::lock_guard<std::mutex> locker(lock_);
        lists_ << (model ? model->toRecordIdsArray() : QList<qint64>());
    }
    QList<QList<qint64>> lists() const
    {
        const std::lock_guard<std::mutex> locker(lock_);
        return lists_;
    }

private:
    mutable std::mutex lock_;
    QList<QList<qint64>> lists_;
};

class HistoryRecordCatcher : public CoreApi::GetCallRecordListener
{
public:
    void then(const CoreApi::CallRecordEntity &record, const std::shared_ptr<CoreApi::CancellationToken> &) override
    {
        const std::lock_guard<std::mutex> locker(lock_);
        records_ << record;
    }
    QList<CoreApi::CallRecordEntity> records() const
    {
        const std::lock_guard<std::mutex> locker(lock_);
        return records_;
    }

private:
    mutable std::mutex lock_;
    QList<CoreApi::CallRecordEntity> records_;
};

} // namespace calls_signed_in_test

using namespace calls_signed_in_test;

// The call repository over the real core of a signed-in account against the test service, whose
// call relay carries the calls to a headless client: both sound devices are WAV files, the
// desktop's through the File device the program takes from its environment. A call the desktop
// answers goes from ringing to active and back, its microphone's mute reaching what the other side
// hears; a call the desktop places is rejected; the history holds both, and a call's service
// message finds its record once; a group call lists its members. The steps run in order.
class TstCallsSignedIn : public QObject
{
    Q_OBJECT

    QString pathOf(const char *name) const { return directory_.filePath(QLatin1String(name)); }

    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats() const { return core_.api()->createChatsManager(); }

    // The desktop's id of the chat, other than besides, that the next message arrives in; 0 when
    // none came.
    qint64 nextMessageChat(qint64 besides, const std::function<void()> &send)
    {
        qint64 chat = 0;
        QObject context;
        connect(
            chats().get(), &CoreApi::ChatsGeneratedInterface::callbackMessageAdded3, &context,
            [&chat, besides](qlonglong chatId, qlonglong, bool) {
                if (chat == 0 && chatId != besides)
                    chat = chatId;
            },
            Qt::QueuedConnection);
        send();
        return QTest::qWaitFor([&chat] { return chat != 0; }, kCallsAnswerMs) ? chat : 0;
    }

    // The tone the peer heard of the desktop over the kCallsJudgedMs that begin kCallsSettleMs after now.
    double peerHearsNext()
    {
        const qint64 now = playedFrames(pathOf("peer-played.wav")).size();
        // The judged second is there once the peer has played it: a loaded or sanitized peer plays
        // behind the clock, so the wait is for its frames rather than for the time they take.
        const qint64 first = now + qint64(kCallsSettleMs) * kCallsRate / 1000;
        const qint64 count = qint64(kCallsJudgedMs) * kCallsRate / 1000;
        QVector<qint16> frames;
        const bool played = QTest::qWaitFor(
            [&] {
                frames = playedFrames(pathOf("peer-played.wav"));
                return frames.size() >= first + count;
            },
            kCallsAnswerMs);
        return played ? toneLevel(frames, first, count, kDesktopTone) : -1;
    }

    // The desktop's history record of that id, read through the repository.
    CoreApi::CallRecordEntity recordOf(qint64 id)
    {
        const auto listener = std::make_shared<HistoryRecordCatcher>();
        calls_->requestCallData(id, listener);
        if (!QTest::qWaitFor([&listener] { return !listener->records().isEmpty(); }, kCallsAnswerMs))
            return {};
        return listener->records().first();
    }

    QList<qint64> history(const QString &filter)
    {
        const auto listener = std::make_shared<CallHistoryListener>();
        calls_->requestCallList(filter, 100, nullptr, listener);
        if (!QTest::qWaitFor([&listener] { return !listener->lists().isEmpty(); }, kCallsAnswerMs))
            return {-1};
        return listener->lists().first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(directory_.isValid());
        QVERIFY(writeToneWav(pathOf("desktop-capture.wav"), kDesktopTone, kCallsCaptureSeconds));
        QVERIFY(writeToneWav(pathOf("peer-capture.wav"), kPeerTone, kCallsCaptureSeconds));
        QVERIFY2(core_.bringUp(true), qPrintable(core_.failure()));
        peer_ = core_.signedUpClient(kPeerLogin, pathOf("peer-capture.wav"), pathOf("peer-played.wav"));
        QVERIFY2(peer_, qPrintable(core_.failure()));
        calls_ = std::make_unique<CallRepository>(core_.api());
        // The peer's first text opens the single chat on both sides.
        peerChat_ = peer_->openChat(core_.login());
        QVERIFY(peerChat_ != 0);
        chat_ = nextMessageChat(0, [this] {
            peer_->command(op("send", {{"chat"_s, double(peerChat_)}, {"text"_s, "Shall we talk?"_s}}), kCallsAnswerMs);
        });
        QVERIFY(chat_ != 0);
        QList<qint64> members;
        postSyncCall(chats().get(), [&] { members = chats()->getChatMembersList(chat_).value; });
        members.removeAll(core_.selfContactId());
        QCOMPARE(members.size(), 1);
        peerContact_ = members.first();
    }

    void cleanupTestCase()
    {
        calls_.reset();
        if (peer_)
            peer_->quit();
    }

    // The peer calls: the desktop is told of the call, answers it, and the call goes from ringing
    // to established; muted, the peer hears silence, unmuted the desktop's tone again; hung up,
    // the call is over on both sides.
    void anAnsweredCallRingsThenGoesActiveAndBack()
    {
        CallStateLog states(*calls_, chat_);
        QObject context;
        QList<qint64> incoming;
        connect(calls_.get(), &ICallRepository::incomingCall, &context,
                [&incoming](qlonglong chat) { incoming << chat; });
        peer_->discardEvents();
        QVERIFY(!peer_->command(op("call", {{"chat"_s, double(peerChat_)}}), kCallsAnswerMs).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(incoming, QList<qint64> {chat_}, kCallsAnswerMs);
        QTRY_VERIFY_WITH_TIMEOUT(states.reached(CallState::Incoming), kCallsAnswerMs);
        QCOMPARE(states.changes.first().next, CallState::Incoming);

        calls_->requestAcceptCall(chat_);
        QTRY_VERIFY2_WITH_TIMEOUT(states.reached(CallState::Established), qPrintable(states.shown()), kCallsAnswerMs);
        QVERIFY(!peer_
                     ->takeEvent("call_callbackStateVoiceChanged"_s, kCallsAnswerMs,
                                 [](const QJsonObject &line) {
                                     return int(peerOf(line, "state")) == int(CallState::Established);
                                 })
                     .isEmpty());

        const double open = peerHearsNext();
        calls_->requestSetMicrophoneMute(chat_, true);
        const double muted = peerHearsNext();
        calls_->requestSetMicrophoneMute(chat_, false);
        const double unmuted = peerHearsNext();
        qInfo().noquote() << QStringLiteral("the peer hears the desktop's tone at %1, muted %2, unmuted %3")
                                 .arg(open)
                                 .arg(muted)
                                 .arg(unmuted);
        QVERIFY2(open > 0.05, qPrintable(QString::number(open)));
        QVERIFY2(muted >= 0 && muted < open / 5, qPrintable(QString::number(muted)));
        QVERIFY2(unmuted > 0.05, qPrintable(QString::number(unmuted)));

        calls_->requestHangupCall(chat_);
        QTRY_VERIFY2_WITH_TIMEOUT(states.ended(), qPrintable(states.shown()), kCallsAnswerMs);
        QVERIFY2(states.chained(), qPrintable(states.shown()));
        QVERIFY(!peer_
                     ->takeEvent("call_callbackStateVoiceChanged"_s, kCallsAnswerMs,
                                 [](const QJsonObject &line) {
                                     return int(peerOf(line, "state")) == int(CallState::NoConnection);
                                 })
                     .isEmpty());
        QCOMPARE(incoming.size(), 1);
    }

    // The desktop calls and the peer rejects: the call ends as rejected, and the start itself
    // answered nothing but the states.
    void aCallThePeerRejects()
    {
        QVERIFY(!core_.service()
                     .command(op("calls_config",
                                 {{"refusals"_s,
                                   QJsonObject {{"busy"_s, QString::number(kCallsRefusalBase + 7)},
                                                {"reject"_s, QString::number(kCallsRefusalBase + 8)}}}}),
                              kCallsAnswerMs)
                     .isEmpty());
        CallStateLog states(*calls_, chat_);
        peer_->discardEvents();
        calls_->requestStartCall(chat_);
        const QJsonObject ringing = peer_->takeEvent("call_callbackIncomingCall"_s, kCallsAnswerMs);
        QVERIFY2(!ringing.isEmpty(), qPrintable(states.shown()));
        QTRY_VERIFY_WITH_TIMEOUT(!states.changes.isEmpty(), kCallsAnswerMs);
        QCOMPARE(states.changes.first().next, CallState::Outgoing);
        QVERIFY(!peer_->command(op("reject", {{"chat"_s, peerOf(ringing, "chat")}}), kCallsAnswerMs).isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(states.ended(), qPrintable(states.shown()), kCallsAnswerMs);
        QVERIFY2(states.changes.last().code == CoreApi::CalledPartyReturnCode::Rejected, qPrintable(states.shown()));
        QVERIFY2(states.chained(), qPrintable(states.shown()));
        QVERIFY(!states.reached(CallState::Established));
    }

    // Both calls are in the history, newest first, with the peer's chat; a filter by the peer's
    // login keeps them, one that names nobody keeps none.
    void theHistoryHoldsTheCalls()
    {
        const QList<qint64> ids = history(QString());
        QCOMPARE(ids.size(), 2);
        const CoreApi::CallRecordEntity rejected = recordOf(ids.at(0));
        const CoreApi::CallRecordEntity answered = recordOf(ids.at(1));
        QCOMPARE(rejected.chatId, chat_);
        QCOMPARE(answered.chatId, chat_);
        QVERIFY(!rejected.isIncoming);
        QCOMPARE(rejected.callResult, CoreApi::CallResult::Declined);
        QVERIFY(answered.isIncoming);
        QCOMPARE(answered.callResult, CoreApi::CallResult::IncomingAnswered);
        QVERIFY(answered.duration > 0);
        QCOMPARE(history(kPeerLogin.left(5)), ids);
        QCOMPARE(history("nobody by this name"_s), QList<qint64>());
        answeredCall_ = answered.id;
    }

    // The answered call's service message names its record: the lookup finds it, once; data that
    // names no call is answered once, with none.
    void theRecordOfACallsServiceMessageIsFoundOnce()
    {
        QVERIFY(answeredCall_ != 0);
        CoreApi::CallRecordEntity record;
        QVERIFY(QTest::qWaitFor(
            [&] {
                record = recordOf(answeredCall_);
                return record.messageId != 0;
            },
            kCallsAnswerMs));
        QString data;
        postSyncCall(chats().get(), [&] { data = chats()->getMessageText(record.messageId).value; });
        QVERIFY(!data.isEmpty());

        QObject receiver;
        QList<utility::optional<CoreApi::CallRecordEntity>> found;
        const auto lookUp = [&](const QString &text) {
            calls_->requestCallRecordByServiceMessageData(
                text,
                {&receiver, [&found](const utility::optional<CoreApi::CallRecordEntity> &answer) { found << answer; }});
        };
        lookUp(data);
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, kCallsAnswerMs);
        QVERIFY(found.first().has_value());
        QCOMPARE(found.first()->id, answeredCall_);
        QCOMPARE(found.first()->messageId, record.messageId);
        lookUp(R"({"id":"4242424242"})"_s);
        lookUp("not the data of a call"_s);
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 3, kCallsAnswerMs);
        QTest::qWait(200);
        QCOMPARE(found.size(), 3);
        QVERIFY(!found.at(1).has_value());
        QVERIFY(!found.at(2).has_value());
        QCOMPARE(history(QString()).size(), 2);
    }

    // The peer starts a group call in a group with the desktop, who joins: the members the core
    // lists hold the peer.
    void aGroupCallListsItsMembers()
    {
        qint64 peerGroup = 0;
        const qint64 group = nextMessageChat(
            chat_, [&] { peerGroup = core_.groupStartedBy(*peer_, "Call group"_s, "Join the call"_s); });
        QVERIFY2(peerGroup != 0, qPrintable(core_.failure()));
        QVERIFY(group != 0 && group != chat_);
        CallStateLog states(*calls_, group);
        QObject context;
        QList<qint64> incoming;
        connect(calls_.get(), &ICallRepository::incomingCall, &context,
                [&incoming](qlonglong chat) { incoming << chat; });
        QList<QList<qint64>> members;
        connect(calls_.get(), &ICallRepository::groupCallMembers, &context,
                [&members, group](qlonglong chat, const QList<qint64> &ids) {
                    if (chat == group)
                        members << ids;
                });

        QVERIFY(!peer_->command(op("group_call", {{"chat"_s, double(peerGroup)}}), kCallsAnswerMs).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(incoming.contains(group), kCallsAnswerMs);
        calls_->requestAcceptCall(group);
        QTRY_VERIFY2_WITH_TIMEOUT(states.reached(CallState::Established), qPrintable(states.shown()), kCallsAnswerMs);
        calls_->requestGroupCallMembers(group);
        QTRY_COMPARE_WITH_TIMEOUT(members.size(), 1, kCallsAnswerMs);
        QVERIFY2(members.first().contains(peerContact_),
                 qPrintable(QStringLiteral("%1 members, the peer %2").arg(members.first().size()).arg(peerContact_)));

        calls_->requestHangupCall(group);
        QTRY_VERIFY2_WITH_TIMEOUT(states.ended(), qPrintable(states.shown()), kCallsAnswerMs);
        peer_->command(op("leave", {{"chat"_s, double(peerGroup)}}), kCallsAnswerMs);
    }

private:
    // Declared first: the desktop's sound files live there, and the core is made with them.
    QTemporaryDir directory_;
    SignedInCore core_ {desktop::fileAudioPlug(directory_.filePath(QStringLiteral("desktop-capture.wav")),
                                               directory_.filePath(QStringLiteral("desktop-played.wav")))};
    std::unique_ptr<zorbel::test::E2eClient> peer_;
    std::unique_ptr<CallRepository> calls_;
    qint64 peerChat_ = 0;
    qint64 chat_ = 0;
    qint64 peerContact_ = 0;
    qint64 answeredCall_ = 0;
};

ZORBEL_TEST(TstCallsSignedIn)
#include "tst_calls_signed_in.moc"
