#include "frontend_connection_probe.h"
#include "login_material.h"
#include "peer_accounts.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;

constexpr int kGroupsPeerWaitMs = 5000;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1021ULL;
constexpr quint64 kGroupsPeerNotFound = 0x400000020000001CULL;
constexpr qint64 kGroupsPeerProperties = 0x1001;
const QByteArray kMemberB(32, 'b');
const QByteArray kMemberC(32, 'c');

FrontendConnection::Timings testTimings()
{
    FrontendConnection::Timings timings;
    timings.keepAliveMs = 1000;
    timings.foregroundReconnectMs = 3600000;
    timings.backgroundReconnectMs = 3600000;
    return timings;
}

QList<QByteArray> hashesOf(const QList<GroupChatMemberInfo> &members)
{
    QList<QByteArray> hashes;
    for (const GroupChatMemberInfo &member : members)
        hashes.append(member.loginHash);
    return hashes;
}

} // namespace

// A group chat's life against the stateful test peer, with the client's own commands only:
// created, read, renamed, a member added and one removed, deleted for all.
class TstFrontendConnectionGroupsOverPeer : public PeerTestFixture
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;

    // The signal's arguments once it came, after the request was sent.
    template<typename Signal, typename Send> QList<QVariant> answerOf(Signal signal, Send send)
    {
        QSignalSpy spy(connection_.get(), signal);
        send();
        if (!spy.wait(kGroupsPeerWaitMs) && spy.isEmpty())
            return {};
        return spy.takeFirst();
    }

    GetGroupChatResultParamsV4 readGroup(qint64 groupId, quint64 *result)
    {
        const QList<QVariant> answer = answerOf(&FrontendConnectionInterface::callbackGetGroupChatV4Result,
                                                [&] { connection_->sendGetGroupChatV4(0, groupId); });
        *result = answer.isEmpty() ? ~0ULL : answer.at(1).value<quint64>();
        return answer.isEmpty() ? GetGroupChatResultParamsV4() : answer.at(3).value<GetGroupChatResultParamsV4>();
    }

private slots:
    void initTestCase()
    {
        startPeer();
        // As the chats model and the group chat API register them.
        qRegisterMetaType<GetGroupChatResultParamsV4>("GetGroupChatResultParamsV4");
        qRegisterMetaType<QList<quint64>>("QList<quint64>");
    }

    void init()
    {
        QVERIFY(resetPeer());
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kSerial, "77");
        QVERIFY(peer_.registerAccount(kSerial, material.certificatePem));
        QVERIFY(peer_.enableStatefulMode());
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        connection_->setFrameSink({});
        connection_->setTimings(testTimings());
        connection_->setDisconnectWaitMs(2000);
        connection_->prepareForCertLogin(1, "desk", "unique", "Linux", "someone@example.org", material.privateKeyPem,
                                         material.certificatePem);
        connection_->connectToServer();
        QVERIFY(
            QTest::qWaitFor([this] { return connection_->getClientState() == State::StateOnline; }, kGroupsPeerWaitMs));
    }

    void cleanup()
    {
        if (connection_)
            connection_->doDeinitialize();
        connection_.reset();
    }

    void groupLifetime()
    {
        // The certificate's common name names the signed-in user.
        const QByteArray self = QCryptographicHash::hash("login", QCryptographicHash::Sha256);

        QList<QVariant> answer = answerOf(&FrontendConnectionInterface::callbackNewGroupChatV4Result, [&] {
            connection_->sendNewGroupChatV4(0x71, "Team", QByteArray(70000, 'B'), "small", {{kMemberB, "bee"}},
                                            kGroupsPeerProperties, "me");
        });
        QCOMPARE(answer.size(), 3);
        QCOMPARE(answer.at(0).value<quint64>(), 0x71ULL);
        QCOMPARE(answer.at(1).value<quint64>(), 0ULL);
        const qint64 groupId = answer.at(2).value<qlonglong>();
        QVERIFY(groupId != 0);

        quint64 result = 0;
        GetGroupChatResultParamsV4 group = readGroup(groupId, &result);
        QCOMPARE(result, 0ULL);
        QCOMPARE(group.chatName, QByteArray("Team"));
        QCOMPARE(group.avatar, QByteArray("small"));
        QCOMPARE(group.properties, kGroupsPeerProperties);
        QCOMPARE(hashesOf(group.members), QList<QByteArray>({self, kMemberB}));
        QCOMPARE(group.members.at(0).role, CoreApi::ChatMemberRole::Admin);
        QCOMPARE(group.members.at(1).role, CoreApi::ChatMemberRole::User);
        QVERIFY(group.members.at(1).accepted);
        QCOMPARE(group.members.at(1).description, QByteArray("bee"));

        // The big avatar went up in pieces and comes back joined from its parts.
        answer = answerOf(&FrontendConnectionInterface::callbackGetGroupAvatarV2Result,
                          [&] { connection_->sendGetGroupAvatarV2(0, groupId); });
        QCOMPARE(answer.size(), 4);
        QCOMPARE(answer.at(1).value<quint64>(), 0ULL);
        QCOMPARE(answer.at(3).toByteArray(), QByteArray(70000, 'B'));

        answer = answerOf(&FrontendConnectionInterface::callbackGetUserGroupChatsResult,
                          [&] { connection_->sendGetUserGroupChats(0); });
        QCOMPARE(answer.size(), 3);
        QVERIFY(answer.at(2).value<QList<quint64>>().contains(quint64(groupId)));

        answer = answerOf(&FrontendConnectionInterface::callbackUpdateGroupChatNameResult,
                          [&] { connection_->sendUpdateGroupName(0, groupId, "Renamed"); });
        QCOMPARE(answer.value(1).value<quint64>(), 0ULL);
        answer = answerOf(&FrontendConnectionInterface::callbackAddNewGroupChatUserResult,
                          [&] { connection_->sendAddNewGroupChatUserV2(0, groupId, kMemberC, "sea"); });
        QCOMPARE(answer.value(1).value<quint64>(), 0ULL);
        answer = answerOf(&FrontendConnectionInterface::callbackExcludeGroupChatUserResult,
                          [&] { connection_->sendDeleteGroupChatUser(0, groupId, kMemberB); });
        QCOMPARE(answer.value(1).value<quint64>(), 0ULL);
        answer = answerOf(&FrontendConnectionInterface::callbackExcludeGroupChatUserResult,
                          [&] { connection_->sendDeleteGroupChatUser(0, groupId, kMemberB); });
        QCOMPARE(answer.value(1).value<quint64>(), kGroupsPeerNotFound);

        group = readGroup(groupId, &result);
        QCOMPARE(result, 0ULL);
        QCOMPARE(group.chatName, QByteArray("Renamed"));
        QCOMPARE(hashesOf(group.members), QList<QByteArray>({self, kMemberC}));
        QCOMPARE(group.members.at(1).description, QByteArray("sea"));

        answer = answerOf(&FrontendConnectionInterface::callbackDeleteChatForAllResult,
                          [&] { connection_->sendDeleteChatForAll(0, groupId); });
        QCOMPARE(answer.value(1).value<quint64>(), 0ULL);
        group = readGroup(groupId, &result);
        QCOMPARE(result, kGroupsPeerNotFound);
        QVERIFY(group.members.isEmpty());
        QCOMPARE(connection_->watchDogCount(), 0);
    }
};

ZORBEL_TEST(TstFrontendConnectionGroupsOverPeer)
#include "tst_frontend_connection_groups_peer.moc"
