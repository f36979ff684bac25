/*
 * Lets a test feed the controller input step by step and read its reactions as plain strings. The
 * constructor seeds the fakes, builds the controller on them, initializes everything and only then
 * starts recording. From there a test changes the dispatcher's state, rings, starts calls or moves
 * the clock, and compares `events` and `answers`. Work that goes through the event loop shows up
 * only after a turn of it, which ring and advance take by themselves and start does not.
 */
#pragma once

#include "../calls/fake_call_timers.h"
#include "fake_call_model.h"
#include "fake_chat_info.h"
#include "fake_chats_model.h"
#include "fake_contact_id_hash_converter.h"
#include "fake_contacts_model.h"
#include "fake_network_manager.h"
#include "fake_platform.h"
#include "fake_user_messages_model.h"

#include "core/controllers/callcontroller.h"
#include "core/state_dispatcher.h"
#include "core/utils/corethread.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

// The calls controller on the test's thread over fakes of its models, the real state dispatcher and
// a fake clock. `events` lists, in order, what the controller did to the outside: the network holds
// and releases ("hold calls_5", "release calls_5") and its signals ("state 5 NoConnection
// NoConnection NetworkError", "state2 Outgoing NoConnection RingingFailed UnknownError 5",
// "incoming 5", "incomingViaPush 5", "groupStarted 6", "groupEnded 6").
//
// Known people: contact 7 (kPeerHash) with single chat 5; contact 8 (kOtherHash) with single chat
// 9; group chat 6 with server id 600.
class CallControllerWorld
{
public:
    static constexpr qint64 kPeer = 7;
    static constexpr qint64 kPeerChat = 5;
    static constexpr qint64 kOther = 8;
    static constexpr qint64 kOtherChat = 9;
    static constexpr qint64 kGroupChat = 6;
    static constexpr qint64 kGroupServerId = 600;
    static QByteArray peerHash() { return QByteArray(16, 'p'); }
    static QByteArray otherHash() { return QByteArray(16, 'o'); }

    // Without a UI interchange thread no list or record is ever delivered. A call model given
    // replaces the fake one for the controller (calls then hears nothing).
    explicit CallControllerWorld(CoreApi::CallController::Timings timings = CoreApi::CallController::Timings(),
                                 std::shared_ptr<CoreThread> uiThread = nullptr,
                                 std::shared_ptr<CallModelInterface> callModel = nullptr)
        : dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , calls(std::make_shared<FakeCallModel>())
        , chats(std::make_shared<FakeChatsModel>())
        , chatInfo(std::make_shared<FakeChatInfo>())
        , messages(std::make_shared<FakeUserMessagesModel>())
        , converter(std::make_shared<FakeContactIdHashConverter>())
        , contacts(std::make_shared<FakeContactsModel>(converter))
        , network(std::make_shared<FakeNetworkManager>())
        , timers(std::make_shared<FakeCallTimers>())
        , directThread(pool.thread(CoreThreadPool::DirectConnectionThread))
    {
        // The people and chats go in before the controller exists, so whatever it looks up while
        // initializing already finds them.
        converter->addContact(kPeer, peerHash());
        converter->addContact(kOther, otherHash());
        chats->addChat(kPeerChat, CoreApi::Single, {kPeer});
        chats->addChat(kOtherChat, CoreApi::Single, {kOther});
        chats->addChat(kGroupChat, CoreApi::Group, {kPeer, kOther});
        chatInfo->addChat(kGroupChat, kGroupServerId);

        // A given callModel goes to the controller alone: the constructor still initializes
        // `calls`, but never the given model, so `ready` says nothing about that one.
        controller = std::make_shared<CoreApi::CallController>(
            nullptr, std::make_shared<FakePlatform>(), directThread, std::move(uiThread), dispatcher,
            callModel ? callModel : calls, chats, messages, contacts, converter, chatInfo, network);
        // The fake clock and the timings are set before initialize, so the controller already has
        // them when it starts up.
        controller->setTimers(timers);
        controller->setTimings(timings);
        // The chain stops at the first failure and leaves everything after it uninitialized. The
        // controller comes last because it works on all the others.
        ready = dispatcher->initialize() && calls->initialize() && chats->initialize() && messages->initialize()
            && converter->initialize() && contacts->initialize() && network->initialize() && controller->initialize();
        // Connected after initialize, so signals sent while starting up are not in `events`.
        record();
    }

    // Runs while all members are still alive. `events` is declared after `controller` and is
    // destroyed before it, so what the controller signals while shutting down has to be signalled
    // here, where the recording lambdas can still append.
    ~CallControllerWorld() { controller->deinitialize(); }

    // The constructor calls neither this nor openContainer: until a test does, the dispatcher
    // stays in the states it starts with.
    void setOnline(bool online) { dispatcher->setOnlineState(online); }
    void openContainer() { dispatcher->setContainerOpenState(true); }
    void advance(qint64 ms)
    {
        // Timers first, then the event loop, so that what an expired timer queued is delivered
        // before the test looks.
        timers->advance(ms);
        QCoreApplication::processEvents();
    }
    static void settle()
    {
        // Several turns, so that work queued by a handler of an earlier turn is delivered too.
        // processEvents does not wait when nothing is pending, so this is no wait for another
        // thread.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // A start whose answers land in `answers` as "<chat> <result>".
    void start(qint64 chatId)
    {
        // The delegate is direct: the answer is appended where the controller gives it, without a
        // queued hop, so it can be there as soon as this returns. An answer that depends on a
        // timer or on queued work needs advance or settle first.
        controller->startNewVoiceCall(chatId,
                                      CoreApi::CallController::StartNewCallDelegate::direct(
                                          [this](qint64 chat, CoreApi::StartNewCallResult result) {
                                              answers << QString::number(chat) + QLatin1Char(' ')
                                                      + CoreApi::callEnumName(result);
                                          }));
    }

    // The call model hands over a one-to-one call, as its queued signal arrives.
    void ring(const QByteArray &loginHash, CallId callId)
    {
        // Goes out through the fake, so it reaches the controller only in a world built without a
        // call model of its own. With peerHash() the caller is contact 7, whose single chat is 5.
        emit calls->callbackIncomingCall(CallEndPoint(loginHash), callId, utility::optional<QDateTime>());
        settle();
    }

    QStringList eventsLike(const QString &prefix) const
    {
        // The prefix becomes part of a regular expression, unescaped. "state" finds both the
        // "state 5 ..." and the "state2 ..." entries, while "state " with its space finds only the
        // first kind.
        return events.filter(QRegularExpression(QLatin1Char('^') + prefix));
    }

    // Declared before `directThread`, which the constructor takes from it, and destroyed after all
    // the other members.
    CoreThreadPool pool;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakeCallModel> calls;
    std::shared_ptr<FakeChatsModel> chats;
    std::shared_ptr<FakeChatInfo> chatInfo;
    std::shared_ptr<FakeUserMessagesModel> messages;
    // Has to stay above `contacts`, whose construction uses it: members are initialized in the
    // order of declaration.
    std::shared_ptr<FakeContactIdHashConverter> converter;
    std::shared_ptr<FakeContactsModel> contacts;
    std::shared_ptr<FakeNetworkManager> network;
    std::shared_ptr<FakeCallTimers> timers;
    std::shared_ptr<CoreThread> directThread;
    std::shared_ptr<CoreApi::CallController> controller;
    // True only when the whole initialize chain succeeded; a test checks it before anything else.
    bool ready = false;
    // Nothing here empties this list or `answers`, so a test interested in one step clears them
    // before it.
    QStringList events;
    QStringList answers;

private:
    // Lambdas connected without a context object run inside the emit, so entries from the network
    // and the controller keep their true order. They hold a plain this, so neither sender may
    // signal once the world is gone.
    void record()
    {
        using CoreApi::CallController;
        using CoreApi::callEnumName;
        QObject::connect(network.get(), &NetworkManagerInterface::sigNeedHoldCurrentNetwork,
                         [this](const QString &tag) { events << QStringLiteral("hold ") + tag; });
        QObject::connect(network.get(), &NetworkManagerInterface::sigCanSwitchCurrentNetwork,
                         [this](const QString &tag) { events << QStringLiteral("release ") + tag; });
        QObject::connect(controller.get(), &CallController::callbackStateVoiceChanged,
                         [this](qlonglong chat, CoreApi::CallState previous, CoreApi::CallState state,
                                CoreApi::CalledPartyReturnCode code) {
                             events << QStringList {QStringLiteral("state"), QString::number(chat),
                                                    callEnumName(previous), callEnumName(state), callEnumName(code)}
                                           .join(QLatin1Char(' '));
                         });
        // Follows the signal's own argument order, which puts the chat last, whereas a "state"
        // entry has it right after the word.
        QObject::connect(controller.get(), &CallController::callbackStateVoiceChanged2,
                         [this](CoreApi::CallDirection direction, CoreApi::CallState2 previous,
                                CoreApi::CallState2 state, CoreApi::CallError error, qlonglong chat) {
                             events << QStringList {QStringLiteral("state2"), callEnumName(direction),
                                                    callEnumName(previous),   callEnumName(state),
                                                    callEnumName(error),      QString::number(chat)}
                                           .join(QLatin1Char(' '));
                         });
        QObject::connect(controller.get(), &CallController::callbackIncomingCall,
                         [this](qlonglong chat) { events << QStringLiteral("incoming %1").arg(chat); });
        QObject::connect(controller.get(), &CallController::callbackIncomingCallViaPush,
                         [this](qlonglong chat) { events << QStringLiteral("incomingViaPush %1").arg(chat); });
        // Carries the signal's string id, not a chat number.
        QObject::connect(controller.get(), &CallController::callbackIncomingCallViaPushDropped,
                         [this](const QString &id) { events << QStringLiteral("pushDropped ") + id; });
        QObject::connect(controller.get(), &CallController::callbackGroupCallStarted,
                         [this](qlonglong chat) { events << QStringLiteral("groupStarted %1").arg(chat); });
        QObject::connect(controller.get(), &CallController::callbackGroupCallEnded,
                         [this](qlonglong chat) { events << QStringLiteral("groupEnded %1").arg(chat); });
    }
};
