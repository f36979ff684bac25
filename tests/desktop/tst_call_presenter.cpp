/*
 * Plays whole calls against the presenter without a network or real waiting. A test sends call
 * states through the fake repository; the presenter answers with window signals, which
 * WindowSignals turns into text lines, and with requests, which the fake keeps as strings. Chat
 * openings, history answers and the wait timer stay pending until the test releases them. Each
 * test builds its own Fixture, so no state carries over. Within a test the order matters: a call
 * state makes a chat current, and clearCall has to release it before another chat can take its
 * place.
 */
#include "counting_core_service.h"
#include "fake_call_repository.h"
#include "fake_core_kit.h"
#include "interfaces/i_core_service.h"
#include "presenters/call_presenter.h"
#include "registered_repositories.h"
#include "registry/registry.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "stepped_timer.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace call_presenter_test {

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;

// These ids also appear as digits in the expected strings, for example "start 7" and "offline 9 No
// internet", so changing one means changing those strings too.
constexpr qint64 kSingleChat = 7;
constexpr qint64 kGroupChat = 8;
constexpr qint64 kOtherChat = 9;
constexpr qint64 kContact = 31;

// The account's online status as the test sets it.
class SwitchedCoreService : public CountingCoreService
{
    Q_OBJECT

public:
    // Reads the field on every call, so a test can go offline after the presenter has been built.
    CoreApi::OnlineStatus getAccountOnlineStatus() const override { return status; }
    CoreApi::OnlineStatus status = CoreApi::OnlineStatus::Online;
};

// The chat service whose open-chat answers the test gives when it likes.
class HeldOpenChatService : public SilentChatService
{
    Q_OBJECT

public:
    // Answers nothing by itself. The id and the delegate are stored together, so the answer at an
    // index belongs to the contact at the same index.
    void requestOpenSingleChat(qint64 contactId, Delegate<OpenChatResult, long long> answer) override
    {
        opened << contactId;
        answers.append(answer);
    }
    QList<qint64> opened;
    QList<Delegate<OpenChatResult, long long>> answers;
};

// The presenter over the fake call repository and the chat repository of a fake core, with two
// chats loaded, the account online and the wait timer stepped by hand.
struct Fixture
{
    // The lambdas return addresses of members of this fixture. Those members are declared before
    // root, so they are built before it and destroyed after it.
    Fixture()
        : repositories(kit)
        , root({[this] { return &chatService; },
                [] { return nullptr; },
                [] { return nullptr; },
                [] { return nullptr; },
                {},
                [this] { return &core; }})
    {
        // Registered before the presenter is built, so the repository can already be found while
        // the presenter's constructor runs.
        Registry::registerObject<ICallRepository>(calls);
        Chat *single = makeChat(kSingleChat, Chat::SingleChat, false);
        // The angle brackets show that the presenter passes a name on unchanged: chatName must
        // return the same characters, neither escaped nor stripped.
        single->setName("Alice <b>"_s);
        repositories.addChat(single);
        Chat *group = makeChat(kGroupChat, Chat::GroupChat, false);
        group->setName("Team"_s);
        repositories.addChat(group);
        repositories.addChat(makeChat(kOtherChat, Chat::SingleChat, false));
        presenter = std::make_unique<CallPresenter>();
        auto stepped = std::make_unique<SteppedTimer>();
        // The plain pointer is taken before the move, because stepped is null afterwards. The
        // presenter then owns the timer, so this pointer is valid only as long as the presenter
        // lives.
        timer = stepped.get();
        presenter->setTimer(std::move(stepped));
    }
    ~Fixture()
    {
        // The presenter has to go first, while the call repository still exists, since the next
        // line deletes that repository.
        presenter.reset();
        Registry::unregisterObject<ICallRepository>();
    }

    FakeCoreKit kit;
    RegisteredRepositories repositories;
    // The registry owns it and deletes it when it forgets it.
    FakeCallRepository *calls = new FakeCallRepository;
    SwitchedCoreService core;
    HeldOpenChatService chatService;
    ScopedClientRoot root;
    std::unique_ptr<CallPresenter> presenter;
    SteppedTimer *timer = nullptr;
};

// The window signals the presenter gave, as "<signal> <chat> <text>" lines.
struct WindowSignals
{
    explicit WindowSignals(CallPresenter &presenter)
    {
        // One generic lambda serves all eight signals because each carries a chat and a text. The
        // name is copied into the inner lambda, as the parameter is gone by the time a signal
        // arrives.
        const auto track = [&](auto signal, const QString &name) {
            QObject::connect(&presenter, signal, [this, name](Int64 chat, const QString &text) {
                // Trimming removes the space left by an empty text: an end of chat 7 without a
                // reason would read "ended 7 " and becomes "ended 7".
                lines << "%1 %2 %3"_s.arg(name).arg(chat.value()).arg(text).trimmed();
            });
        };
        track(&CallPresenter::incomingCall, "incoming"_s);
        track(&CallPresenter::outgoingCall, "outgoing"_s);
        track(&CallPresenter::callEnded, "ended"_s);
        track(&CallPresenter::establishingCall, "establishing"_s);
        track(&CallPresenter::callEstablished, "established"_s);
        track(&CallPresenter::reconnectingCall, "reconnecting"_s);
        track(&CallPresenter::continueCall, "continue"_s);
        track(&CallPresenter::offlineCall, "offline"_s);
        // A warning carries no chat id, so its line has only the text. It shares the list with the
        // other signals, which lets tests check their relative order.
        QObject::connect(&presenter, &CallPresenter::showWarning,
                         [this](const QString &text) { lines << "warning "_s + text; });
    }
    QStringList lines;
};

} // namespace call_presenter_test

using namespace call_presenter_test;

// The call window's presenter over a fake call repository: states to window signals and texts, the
// controls for the current call only, calls to a contact through the chat service with the wait
// stepped by hand, group-call participants, and calls of other chats while one is current.
class TstCallPresenter : public QObject
{
    Q_OBJECT

private slots:
    void stateToSignalAndText_data()
    {
        // The code column matters only for state 0, where it selects the reason in the "ended"
        // line. The text column is what state() returns, not what the signal carries.
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("text");
        QTest::newRow("outgoing") << 1 << 0 << "outgoing 7"_s
                                  << "Outgoing call"_s;
        QTest::newRow("incoming") << 2 << 0 << "incoming 7"_s
                                  << "Incoming call"_s;
        QTest::newRow("established") << 3 << 0 << "established 7"_s
                                     << "Call in progress"_s;
        // State 4 opens no window and leaves the state text empty, yet it still counts as one
        // state change.
        QTest::newRow("on hold") << 4 << 0 << QString() << QString();
        QTest::newRow("reconnecting") << 5 << 0 << "reconnecting 7"_s
                                      << "Restore connection"_s;
        // States 6 and 7 show the same text as an established call but use their own signal, so
        // the window can tell a resumed call from a new one.
        QTest::newRow("incoming after reconnect") << 6 << 0 << "continue 7"_s
                                                  << "Call in progress"_s;
        QTest::newRow("outgoing after reconnect") << 7 << 0 << "continue 7"_s
                                                  << "Call in progress"_s;
        QTest::newRow("establishing") << 8 << 0 << "establishing 7"_s
                                      << "Establishing connection"_s;
        QTest::newRow("ended busy") << 0 << 1 << "ended 7 Busy"_s
                                    << "Call ended"_s;
        // Codes 2 and 8 share the reason "Unknown error", while code 9 further down gives no
        // reason at all.
        QTest::newRow("ended unauthorized") << 0 << 2 << "ended 7 Unknown error"_s
                                            << "Call ended"_s;
        QTest::newRow("ended rejected") << 0 << 3 << "ended 7 Rejected"_s
                                        << "Call ended"_s;
        QTest::newRow("ended network") << 0 << 4 << "ended 7 No internet"_s
                                       << "Call ended"_s;
        QTest::newRow("ended no answer") << 0 << 6 << "ended 7 No answer"_s
                                         << "Call ended"_s;
        QTest::newRow("ended audio") << 0 << 8 << "ended 7 Unknown error"_s
                                     << "Call ended"_s;
        QTest::newRow("ended code 9") << 0 << 9 << "ended 7"_s
                                      << "Call ended"_s;
        QTest::newRow("state 9") << 9 << 0 << QString() << QString();
        QTest::newRow("state -1") << -1 << 0 << QString() << QString();
    }
    void stateToSignalAndText()
    {
        QFETCH(int, state);
        QFETCH(int, code);
        QFETCH(QString, signal);
        QFETCH(QString, text);
        Fixture f;
        WindowSignals seen(*f.presenter);
        QSignalSpy stateChanged(f.presenter.get(), &CallPresenter::stateChanged);
        // The expectation must be set before the state is sent. It is conditional because Qt Test
        // fails a test whose expected message never arrives, which would break the rows for
        // handled states.
        if (state < 0 || state > 8 || state == 4)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Call state isn't processing yet!"_s));
        f.calls->state(kSingleChat, CallState(state), CalledPartyReturnCode(code));
        QCOMPARE(stateChanged.count(), 1);
        QCOMPARE(seen.lines, signal.isEmpty() ? QStringList() : QStringList {signal});
        QCOMPARE(f.presenter->state(), text);
        // A single state on its own, even an end or an established call, sends nothing back to the
        // repository.
        QVERIFY(f.calls->requests.isEmpty());
    }

    // An incoming call makes its chat current with its name; controls act on it only.
    void incomingCallControls()
    {
        Fixture f;
        QSignalSpy names(f.presenter.get(), &CallPresenter::chatNameChanged);
        f.calls->state(kSingleChat, CallState::Incoming);
        QCOMPARE(f.presenter->chatId().value(), kSingleChat);
        QCOMPARE(f.presenter->chatType(), int(Chat::SingleChat));
        QCOMPARE(f.presenter->chatName(), "Alice <b>"_s);
        QVERIFY(names.count() >= 1);
        // The message names both ids: chat 7 is current and 9 was asked for. An ignored message is
        // used up by one match, so each refused control needs its own line.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("acceptCall Chat ID not match! Current: 7 requested: 9"_s));
        f.presenter->acceptCall(kOtherChat);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("toggleMute Chat ID not match!"_s));
        f.presenter->toggleMute(kOtherChat);
        QVERIFY(!f.presenter->muted());
        f.presenter->acceptCall(kSingleChat);
        // Attached after the refused toggle, so the count of 2 covers just the switch on and the
        // switch off.
        QSignalSpy muted(f.presenter.get(), &CallPresenter::mutedChanged);
        f.presenter->toggleMute(kSingleChat);
        QVERIFY(f.presenter->muted());
        f.presenter->toggleMute(kSingleChat);
        QVERIFY(!f.presenter->muted());
        QCOMPARE(muted.count(), 2);
        // Hanging up does not release the chat by itself: rejectCall right after it still finds 7
        // current and gets through.
        f.presenter->hangupCall(kSingleChat);
        f.presenter->rejectCall(kSingleChat);
        // The list is compared in full, so it also proves that the two refused controls for chat 9
        // sent no request.
        QCOMPARE(f.calls->requests,
                 (QStringList {"accept 7"_s, "mute 7 on"_s, "mute 7 off"_s, "hangup 7"_s, "reject 7"_s}));
    }

    // An ended call that was established asks the history for its newest record and tells the
    // window its length when the record is this chat's; one that never talked asks nothing.
    void anEndedTalkTellsItsLengthFromTheHistory_data()
    {
        QTest::addColumn<bool>("talked");
        QTest::addColumn<qint64>("recordChat");
        QTest::addColumn<QList<int>>("told");
        QTest::newRow("talked") << true << kSingleChat << QList<int> {40200};
        QTest::newRow("the newest record is another chat's") << true << kOtherChat << QList<int>();
        QTest::newRow("never talked") << false << kSingleChat << QList<int>();
    }
    void anEndedTalkTellsItsLengthFromTheHistory()
    {
        QFETCH(bool, talked);
        QFETCH(qint64, recordChat);
        QFETCH(QList<int>, told);
        Fixture f;
        QList<int> durations;
        // A length reported for any chat but 7 is stored as -1, which no row expects, so a wrong
        // chat id fails the comparison.
        connect(f.presenter.get(), &CallPresenter::callDuration,
                [&](Int64 chat, int ms) { durations << (chat.value() == kSingleChat ? ms : -1); });
        f.calls->state(kSingleChat, CallState::Outgoing);
        if (talked)
            f.calls->state(kSingleChat, CallState::Established);
        f.calls->state(kSingleChat, CallState::NoConnection);
        // Without an established state no list was requested, so there is no pending answer to
        // release and the test ends here.
        if (!talked) {
            QVERIFY(f.calls->listAnswers.isEmpty());
            return;
        }
        QCOMPARE(f.calls->requests.last(), "list '' 1"_s);
        // Two ids come back but only the first is followed up: {21, 20} leads to "record 21" and
        // no request for 20.
        f.calls->answerList(0, {21, 20});
        QCOMPARE(f.calls->requests.last(), "record 21"_s);
        CoreApi::CallRecordEntity record;
        record.id = 21;
        // This id decides the outcome: with 7 the length 40200 is told unchanged, with 9 nothing
        // is told.
        record.chatId = recordChat;
        record.duration = 40200;
        f.calls->answerRecord(record);
        // Lets queued deliveries run before the check; otherwise an empty list could merely mean
        // that the signal had not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(durations, told);
    }

    // clearCall ends the current call silently; later requests for it are refused.
    void clearCallDropsTheChat()
    {
        Fixture f;
        f.calls->state(kSingleChat, CallState::Outgoing);
        // Muting first gives clearCall something to reset; without it the later check of muted()
        // would prove nothing.
        f.presenter->toggleMute(kSingleChat);
        f.calls->state(kSingleChat, CallState::NoConnection);
        // Both spies start after the call has ended, so they count only what clearCall itself
        // emits.
        QSignalSpy stateChanged(f.presenter.get(), &CallPresenter::stateChanged);
        QSignalSpy muted(f.presenter.get(), &CallPresenter::mutedChanged);
        f.presenter->clearCall();
        QCOMPARE(stateChanged.count(), 0);
        QCOMPARE(muted.count(), 0);
        // The text of the ended call stays, while the chat id falls back to 0, the type to -1 and
        // mute to off, all without a signal.
        QCOMPARE(f.presenter->state(), "Call ended"_s);
        QCOMPARE(f.presenter->chatId().value(), qint64(0));
        QCOMPARE(f.presenter->chatType(), -1);
        QVERIFY(!f.presenter->muted());
        // Drops the earlier mute request, so that an empty list afterwards shows the hangup was
        // refused.
        f.calls->requests.clear();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("hangupCall Chat ID not match! Current: 0 requested: 7"_s));
        f.presenter->hangupCall(kSingleChat);
        QVERIFY(f.calls->requests.isEmpty());
        // A repeated end after the window went opens nothing.
        WindowSignals seen(*f.presenter);
        // The window line is still given for the repeated end, but the chat does not become
        // current again.
        f.calls->state(kSingleChat, CallState::NoConnection);
        QCOMPARE(seen.lines, QStringList {"ended 7"_s});
        QCOMPARE(f.presenter->chatId().value(), qint64(0));
    }

    // Starting a call: refused while one is current, a request when online, the offline window
    // with "No internet" otherwise.
    void startCall()
    {
        Fixture f;
        WindowSignals seen(*f.presenter);
        f.presenter->startCall(kSingleChat);
        QCOMPARE(f.calls->requests, QStringList {"start 7"_s});
        // Asking for a call does not make its chat current yet; that happens when the Outgoing
        // state arrives below.
        QCOMPARE(f.presenter->chatId().value(), qint64(0));
        f.calls->state(kSingleChat, CallState::Outgoing);
        // Both ways of starting are refused here: each adds one warning, and the contact's chat is
        // not even opened.
        f.presenter->startCall(kOtherChat);
        f.presenter->startCallByContactId(kContact);
        QCOMPARE(f.calls->requests, QStringList {"start 7"_s});
        QVERIFY(f.chatService.opened.isEmpty());
        QCOMPARE(seen.lines,
                 (QStringList {"outgoing 7"_s, "warning Another call in progress!"_s,
                               "warning Another call in progress!"_s}));
        // Releases chat 7, as otherwise the next start would end in the "Another call in
        // progress!" warning before the online status mattered.
        f.presenter->clearCall();

        f.core.status = CoreApi::OnlineStatus::Offline;
        seen.lines.clear();
        f.presenter->startCall(kOtherChat);
        QCOMPARE(seen.lines, QStringList {"offline 9 No internet"_s});
        // Offline, the chat becomes current at once, although no request was sent and no state
        // arrived. It therefore has to be cleared before the next attempt.
        QCOMPARE(f.presenter->chatId().value(), kOtherChat);
        f.presenter->clearCall();
        seen.lines.clear();
        f.presenter->startCallByContactId(kContact);
        // With only a contact known there is no chat id to report, so the line carries 0 and
        // nothing becomes current.
        QCOMPARE(seen.lines, QStringList {"offline 0 No internet"_s});
        QCOMPARE(f.presenter->chatId().value(), qint64(0));
        QCOMPARE(f.calls->requests, QStringList {"start 7"_s});
    }

    // A call to a contact opens its chat first: a timely answer calls, a failed one warns, and one
    // after the wait ran out warns once and calls nobody.
    void startCallByContactId_data()
    {
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("timely") << false << int(OpenChatResult::Opened) << QStringList {"start 7"_s} << QStringList();
        QTest::newRow("failed") << false << int(OpenChatResult::OpenFailed) << QStringList()
                                << QStringList {"warning Can't make call. Try again later."_s};
        // The chat does open in this row, but after the timeout. The single warning comes from the
        // timer, and the answer that follows adds neither a request nor a second line.
        QTest::newRow("late") << true << int(OpenChatResult::Opened) << QStringList()
                              << QStringList {"warning Can't make call. Server hasn't responded."_s};
    }
    void startCallByContactId()
    {
        QFETCH(bool, timedOut);
        QFETCH(int, result);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, lines);
        Fixture f;
        WindowSignals seen(*f.presenter);
        f.presenter->startCallByContactId(kContact);
        QCOMPARE(f.chatService.opened, QList<qint64> {kContact});
        // The wait is started once with 3000 and is already running when the request to open the
        // chat has gone out.
        QCOMPARE(f.timer->intervals, QList<int> {3000});
        QVERIFY(f.timer->isActive());
        // Firing before the answer is released plays the case where the wait runs out first.
        if (timedOut)
            f.timer->fire();
        // The answer supplies the chat id, 7, and this is where the "start 7" of the timely row
        // comes from; the contact id 31 is used only for opening.
        f.chatService.answers.first()(OpenChatResult(result), kSingleChat);
        // The answer comes through the presenter's event queue.
        QCoreApplication::processEvents();
        QCOMPARE(f.calls->requests, requests);
        QCOMPARE(seen.lines, lines);
        // The timer must be at rest in every row, whether an answer stopped it or it ran out.
        QVERIFY(!f.timer->isActive());
    }

    // Established in a group chat asks for the participants once; each is listed once and leaves.
    void groupCallMembers()
    {
        Fixture f;
        // A single chat is established first to show that it asks for no participants.
        f.calls->state(kSingleChat, CallState::Outgoing);
        f.calls->state(kSingleChat, CallState::Established);
        QVERIFY(!f.calls->requests.contains("members 7"_s));
        // Chat 8 can become current only after 7 is released, since states of other chats are
        // ignored during a call.
        f.presenter->clearCall();

        QSignalSpy type(f.presenter.get(), &CallPresenter::chatTypeChanged);
        f.calls->state(kGroupChat, CallState::Incoming);
        QVERIFY(type.count() >= 1);
        QCOMPARE(f.presenter->chatType(), int(Chat::GroupChat));
        f.calls->state(kGroupChat, CallState::Established);
        QCOMPARE(f.calls->requests.count("members 8"_s), 1);
        QAbstractItemModel *members = f.presenter->contactModel();
        // The model holds 41 and 42 after this. The repeated 42 and 41 add no rows, and 43 and 44
        // are dropped because they come for chat 9, so the count stays at 2.
        emit f.calls->groupCallMembers(kGroupChat, {41, 42});
        emit f.calls->groupCallMembers(kGroupChat, {42});
        emit f.calls->groupCallMemberConnected(kGroupChat, 41);
        emit f.calls->groupCallMemberConnected(kOtherChat, 43);
        emit f.calls->groupCallMembers(kOtherChat, {44});
        QCOMPARE(members->rowCount(), 2);
        // The same 43 that was ignored for chat 9 is accepted for chat 8, giving 3 rows.
        emit f.calls->groupCallMemberConnected(kGroupChat, 43);
        QCOMPARE(members->rowCount(), 3);
        // Leaving is matched by chat too: 41 leaving chat 9 changes nothing, while 41 leaving chat
        // 8 brings the count from 3 back to 2.
        emit f.calls->groupCallMemberDisconnected(kOtherChat, 41);
        emit f.calls->groupCallMemberDisconnected(kGroupChat, 41);
        QCOMPARE(members->rowCount(), 2);
        f.presenter->clearCall();
        // The model fetched at the start is emptied, not replaced, so a view can keep its pointer
        // across calls.
        QCOMPARE(members->rowCount(), 0);
    }

    // While a call is current another chat's states change nothing: a second incoming call keeps
    // the first chat, and the other call's end does not end this one.
    void otherCallIgnored()
    {
        Fixture f;
        WindowSignals seen(*f.presenter);
        f.calls->state(kSingleChat, CallState::Incoming);
        f.calls->state(kOtherChat, CallState::Incoming);
        // Busy would show as "ended 9 Busy" if it got through; the final list has no such line.
        f.calls->state(kOtherChat, CallState::NoConnection, CalledPartyReturnCode::Busy);
        QCOMPARE(f.presenter->chatId().value(), kSingleChat);
        QCOMPARE(f.presenter->state(), "Incoming call"_s);
        // The first call must still move on normally after the other chat's states were ignored.
        f.calls->state(kSingleChat, CallState::Established);
        QCOMPARE(seen.lines, (QStringList {"incoming 7"_s, "established 7"_s}));
        // For chat 0 there is no record: nothing becomes current and no window opens.
        f.presenter->clearCall();
        seen.lines.clear();
        // The previous call was cleared first, so this state is turned down because of its id and
        // not because a call is current.
        f.calls->state(0, CallState::Incoming);
        QCOMPARE(f.presenter->chatId().value(), qint64(0));
        QVERIFY(seen.lines.isEmpty());
    }
};

ZORBEL_TEST(TstCallPresenter)
#include "tst_call_presenter.moc"
