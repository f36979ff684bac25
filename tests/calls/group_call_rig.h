#pragma once

#include "call_rig.h"
#include "core/api/calls/group_call_connection.h"
#include "core/api/calls/group_call_initiator_context.h"
#include "core/api/calls/relay_connection.h"
#include "core/models/calls/chat_group_call_key_recipients.h"
#include "core/state_dispatcher.h"
#include "core/utils/make_shared_delete_later.h"
#include "fake_account_model.h"
#include "fake_call_timers.h"
#include "fake_chat_info.h"
#include "fake_frontend_connection.h"
#include "group_relay_process.h"
#include "test_certificates.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

// The account of one group-call party: its login and its RSA message key.
class GroupAccountModel : public FakeAccountModel
{
public:
    QString currentCredOrigin() override { return origin; }
    QByteArray messageDecryptionKey() override { return device.keyPem; }
    QString origin;
    TestDevice device;
};

// One party of a group call on the test thread: a recording frontend connection, the account with
// an RSA message key issued by the authority, the chats with the group, and one context on the
// fake clock. The key check runs on the real recipients check over FakeChatInfo.
struct GroupParty
{
    static constexpr qint64 kGroupServerId = 700;

    GroupParty(const std::shared_ptr<FakeCallTimers> &clock, const TestAuthority &root, const QString &login,
               quint64 deviceId)
        : frontend(std::make_shared<FakeFrontendConnection>())
        , account(std::make_shared<GroupAccountModel>())
        , chats(std::make_shared<FakeChatInfo>())
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , timers(clock)
        , device(deviceId)
    {
        account->origin = login;
        account->device = root.issue(true, deviceId);
        loginHash = hashOf(login);
        chats->addChat(7, kGroupServerId);
        recipients = std::make_shared<ChatGroupCallKeyRecipients>(
            nullptr, LazyPtr<ChatInfoInterface>([chats = chats] { return chats; }), account);
        trust = {root.certificatePem(), root.certificateDer()};
    }
    ~GroupParty()
    {
        if (context) {
            context->die(CoreApi::CalledPartyReturnCode::NoError);
            timers->advance(2000);
        }
        spies.reset();
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QByteArray hashOf(const QString &login)
    {
        return QCryptographicHash::hash(login.toUtf8(), QCryptographicHash::Sha256);
    }

    template<typename T> std::shared_ptr<T> make(std::shared_ptr<T> made)
    {
        made->setPrivateKey(account->messageDecryptionKey());
        made->setKeyRecipients(recipients);
        made->setKeyTrust(trust);
        made->connectToFc(frontend);
        made->initialize();
        context = made;
        spies = std::make_unique<ContextSpies>(made.get());
        made->markInitialState(false);
        return made;
    }
    GroupCallContextTiming timing() const
    {
        GroupCallContextTiming made;
        made.timers = timers;
        return made;
    }
    // A member's incoming context for the call.
    std::shared_ptr<GroupCallContext> ringFor(quint64 callId)
    {
        auto made = make_shared_delete_later<GroupCallContext>(CallEndPoint(kGroupServerId), nullptr, nullptr,
                                                               CallContextType::Incoming, timing());
        made->setIncomingCallId(callId);
        return make(made);
    }
    // An outgoing context, its StartGroupCall sent with this opaque.
    std::shared_ptr<GroupCallInitiatorContext> start(quint64 opaque = 0x51)
    {
        auto made = make_shared_delete_later<GroupCallInitiatorContext>(CallEndPoint(kGroupServerId), nullptr, nullptr,
                                                                        timing());
        made->setOpaque(opaque);
        made->setCurrentSessionLoginHash(loginHash);
        return make(made);
    }
    void setOnline(bool online)
    {
        dispatcher->setOnlineState(online);
        context->onStateChanged(dispatcher->getCurrentState());
    }
    // The count after a short settle: a test that expects a request waits for it (QTRY_COMPARE), as
    // it may come later than that on a loaded machine.
    int sent(const QString &name) const
    {
        QTest::qWait(5);
        return frontend->callCount(name);
    }
    // Empty when the request was not sent within 2 s.
    QVariantList lastSent(const QString &name) const
    {
        if (!QTest::qWaitFor([&] { return frontend->callCount(name) > 0; }, 2000))
            return {};
        return frontend->lastCall(name);
    }

    std::shared_ptr<FakeFrontendConnection> frontend;
    std::shared_ptr<GroupAccountModel> account;
    std::shared_ptr<FakeChatInfo> chats;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<ChatGroupCallKeyRecipients> recipients;
    std::shared_ptr<FakeCallTimers> timers;
    GroupCallKeyTrust trust;
    QByteArray loginHash;
    quint64 device;
    std::shared_ptr<GroupCallContext> context;
    std::unique_ptr<ContextSpies> spies;
};

// Brings a started connection's tunnel up against the stepped relay: the UDP test runs on the
// fake clock.
inline bool tunnelUp(GroupRelayProcess &relay, GroupParty &party)
{
    if (relay.takeLogin() == 0)
        return false;
    GroupCallConnection *connection = party.context->connection();
    if (!QTest::qWaitFor([&] {
            return connection->relayConnection() != nullptr && connection->relayConnection()->getTcpPeerPort() != 0;
        }))
        return false;
    for (int step = 0; step < 50 && connection->isVoiceStopped(); ++step) {
        party.timers->advance(20);
        QTest::qWait(5);
    }
    return !connection->isVoiceStopped();
}
