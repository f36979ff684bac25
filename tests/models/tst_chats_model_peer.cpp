/*
 * Runs the chats model over the real group chat API and a signed-in connection to a test peer, so
 * that requests and answers make the whole trip. For each test init() builds the fixture, the API
 * and the model, in that order, and signs in last; cleanup() takes them down from the model to the
 * connection. The tests start an operation, wait in the event loop for its outcome, and then
 * compare the model, its storage and the state the peer reports about itself.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include "core/api/groupchatserverapi/group_chat_server_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace chats_model_test;

namespace {

// An upper limit and not a delay: the waiting macros run the event loop and return as soon as
// their condition holds.
constexpr int kPeerWaitMs = 5000;
constexpr quint64 kSerial = 0x0A0B0C0D0E0F1081ULL;

} // namespace

// The chats model over the real group chat API and a connection signed in to the stateful test
// peer; the other neighbours are the fakes of the model's tests. Everything runs on the test's
// thread.
class TstChatsModelPeer : public SignedInPeerTest
{
    Q_OBJECT

    std::unique_ptr<ChatsModelFixture> f_;
    // Shared with the model. The test keeps its own reference so that cleanup() can still
    // deinitialize the API once the model is gone.
    std::shared_ptr<GroupChatServerAPI> api_;

private slots:
    void init()
    {
        QVERIFY(p_.prepare(kSerial));
        p_.connection->setFrameSink({});
        f_ = std::make_unique<ChatsModelFixture>();
        // The account holds the hash as hex text, the model works with raw bytes. Without this the
        // user would not be recognised as kMyId among the members that the peer sends.
        f_->contacts->setMyHash(
            QByteArray::fromHex(p_.account.value(QStringLiteral("user_hash")).toString().toLatin1()));
        // Uses the storage of cached requests that belongs to the fixture, so the fixture has to
        // exist first and to outlast the API's work.
        api_ = std::make_shared<GroupChatServerAPI>(nullptr, p_.connection, f_->storages.cachedRequests);
        QVERIFY(api_->initialize());
        // Takes the place of the fixture's usual start(): the model gets the real API here, and
        // fakes or the fixture's storages for the rest. It is initialized before signing in, so
        // that it hears whatever the sign-in sets off.
        f_->model = std::make_shared<ChatsModel>(nullptr, f_->dispatcher, api_, f_->serviceMessages, f_->storages.chats,
                                                 f_->contacts, f_->storages.settings, f_->serviceInfo);
        QVERIFY(f_->model->initialize());
        // Signed in, the API asks for the user's groups: none yet, so that only the message
        // below makes the model ask for the group.
        QSignalSpy listed(api_.get(), &GroupChatServerApiInterface::callbackGetUserGroupChatsResult);
        // The spy is connected before this call, so the list of groups cannot slip by unseen.
        QVERIFY(p_.signIn());
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, kPeerWaitMs);
        QCOMPARE(listed.at(0).at(0).value<QList<quint64>>(), QList<quint64>());
    }

    // The order matters: the model goes first because it uses the API, and the connection is
    // closed last because the API uses it. The check on api_ covers an init() that failed before
    // the API was made.
    void cleanup()
    {
        f_.reset();
        if (api_)
            api_->deinitialize();
        api_.reset();
        p_.close();
    }

    // The second request is made before the event loop has run, so the first cannot have been
    // answered yet. Both callers must still be told of one and the same chat, and the peer must
    // hold only one.
    void twoOpensOfOneContactShareTheServersSingleChat()
    {
        QStringList answers;
        // Makes a delegate that puts the caller's name before the result and the chat id, so that
        // the two answers can be told apart and their order checked.
        const auto caller = [&answers](const QString &name) {
            return Delegate<CoreApi::OpenSingleChatResult, qint64>::direct(
                [&answers, name](CoreApi::OpenSingleChatResult result, qint64 chatId) {
                    answers.append(QStringLiteral("%1 %2 %3").arg(name).arg(int(result)).arg(chatId));
                });
        };

        f_->model->requestOpenSingleChatV2(kAlice, caller(QStringLiteral("first")));
        f_->model->requestOpenSingleChatV2(kAlice, caller(QStringLiteral("second")));

        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, kPeerWaitMs);
        const std::shared_ptr<_Chat> chat = f_->model->getSingleChatByContactId(kAlice);
        QVERIFY(chat);
        QCOMPARE(
            answers,
            (QStringList {QStringLiteral("first 0 %1").arg(chat->id), QStringLiteral("second 0 %1").arg(chat->id)}));
        const QJsonArray singles = p_.send({{QStringLiteral("op"), QStringLiteral("groups_state")}})
                                       .value(QStringLiteral("single_chats"))
                                       .toArray();
        QCOMPARE(singles.size(), 1);
        QVERIFY(chat->idOnServer != 0);
        // The peer writes ids as strings; read with toLongLong they keep all 64 bits, where a
        // double is exact only up to 2^53.
        QCOMPARE(singles.at(0).toObject().value(QStringLiteral("chat_id")).toString().toLongLong(), chat->idOnServer);
        QCOMPARE(f_->stored(chat->id).idOnServer, chat->idOnServer);
    }

    void aMessageOfAnUnknownGroupBuildsItFromTheServersAnswer()
    {
        const QString me = p_.account.value(QStringLiteral("user_hash")).toString();
        const QByteArray bob(32, 'b');
        // The group is created on the peer behind the model's back, with the user as admin and Bob
        // as a plain member. Bob's description is given in hex, 626f62, and is expected back as
        // the text bob.
        const QJsonObject made
            = p_.send({{QStringLiteral("op"), QStringLiteral("group")},
                       {QStringLiteral("name"), QStringLiteral("Team")},
                       {QStringLiteral("avatar"), QStringLiteral("0102")},
                       {QStringLiteral("members"),
                        QJsonArray {QJsonObject {{QStringLiteral("hash"), me}, {QStringLiteral("admin"), true}},
                                    QJsonObject {{QStringLiteral("hash"), QString::fromLatin1(bob.toHex())},
                                                 {QStringLiteral("description_hex"), QStringLiteral("626f62")}}}}});
        const qint64 groupId = made.value(QStringLiteral("group_id")).toString().toLongLong();
        QVERIFY(groupId != 0);

        // The signal brings nothing but the server's group id, so the name, avatar and members
        // checked below must have come from the peer's answer.
        emit f_->serviceMessages->callbackMessageFromUnknownGroupChat(groupId);

        QTRY_VERIFY_WITH_TIMEOUT(f_->chatOnServer(groupId), kPeerWaitMs);
        const std::shared_ptr<_Chat> chat = f_->chatOnServer(groupId);
        QCOMPARE(chat->chatName, QStringLiteral("Team"));
        QCOMPARE(chat->chatAvatar, QByteArray::fromHex("0102"));
        // Bob was never added to the contacts by this test; the id they give for his hash must be
        // the one under which the model has stored him.
        const qint64 bobId = f_->contacts->getId(bob);
        QCOMPARE(sortedKeys(chat->members), (QList<qint64> {kMyId, bobId}));
        QCOMPARE(chat->members.value(kMyId).role, CoreApi::ChatMemberRole::Admin);
        QCOMPARE(chat->members.value(bobId).role, CoreApi::ChatMemberRole::User);
        QCOMPARE(chat->members.value(bobId).description, QStringLiteral("bob"));
        // The service messages are told once that the group now exists.
        QCOMPARE(f_->serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{groupId, true}}));

        // Stored: the next run finds it with its members.
        QVERIFY(f_->restart());
        const std::shared_ptr<_Chat> stored = f_->chatOnServer(groupId);
        QVERIFY(stored);
        QCOMPARE(stored->chatName, QStringLiteral("Team"));
        // The shared pointer keeps the chat of the first run alive over the restart, so the
        // members read from storage can be compared with those built from the answer.
        QCOMPARE(stored->members, chat->members);
    }

    void aGroupIsMadeRenamedAndAnotherJoinedByLink()
    {
        ChatsModelEvents seen(*f_->model);
        // Picks out the events of one kind, so that others raised along the way do not disturb the
        // comparison.
        const auto named = [&seen](const char *word) { return seen.named(QString::fromLatin1(word)); };
        // Asks the peer afresh on each call, so it shows the present state. A group that is not
        // there gives an empty object, on which the later comparisons fail instead of crashing.
        const auto peerGroup = [this](qint64 groupId) {
            const QJsonArray groups = p_.send({{QStringLiteral("op"), QStringLiteral("groups_state")}})
                                          .value(QStringLiteral("groups"))
                                          .toArray();
            for (const QJsonValue &group : groups) {
                if (group.toObject().value(QStringLiteral("group_id")).toString().toLongLong() == groupId)
                    return group.toObject();
            }
            return QJsonObject();
        };

        // The local id is returned at once, while the server's id is known only after the result
        // has arrived; that is why idOnServer is read after the wait.
        const qint64 id = f_->model->requestCreateGroupChatV4({}, QStringLiteral("Made here"), {}, {}, {});
        QTRY_COMPARE_WITH_TIMEOUT(named("createResult"), QStringList {QStringLiteral("createResult %1 0").arg(id)},
                                  kPeerWaitMs);
        const qint64 made = f_->model->getChatById(id)->idOnServer;
        QVERIFY(made != 0);
        QCOMPARE(f_->stored(id).idOnServer, made);

        // The space in front and the line break at the end must be gone both in storage and on the
        // peer: " Renamed\r\n" becomes "Renamed".
        f_->model->requestUpdateChatName(id, QStringLiteral(" Renamed\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(named("renameResult"), QStringList {QStringLiteral("renameResult %1 0").arg(id)},
                                  kPeerWaitMs);
        QCOMPARE(f_->stored(id).chatName, QStringLiteral("Renamed"));
        QCOMPARE(peerGroup(made).value(QStringLiteral("name_hex")).toString(),
                 QString::fromLatin1(QByteArrayLiteral("Renamed").toHex()));

        // Another group, which the user is not in, joined by its link's id and key.
        const QByteArray bob(32, 'b');
        const qint64 other
            = p_.send({{QStringLiteral("op"), QStringLiteral("group")},
                       {QStringLiteral("name"), QStringLiteral("Elsewhere")},
                       {QStringLiteral("key"), QStringLiteral("777")},
                       {QStringLiteral("members"),
                        QJsonArray {QJsonObject {{QStringLiteral("hash"), QString::fromLatin1(bob.toHex())},
                                                 {QStringLiteral("admin"), true}}}}})
                  .value(QStringLiteral("group_id"))
                  .toString()
                  .toLongLong();
        QVERIFY(other != 0);
        // The key has to match the one the group was made with, 777, given there as a string and
        // here as a number.
        f_->model->requestJoinToChat(other, 777, QStringLiteral("https://referrer.test/"), false);
        // Its first message makes the model ask for it; the join ends once it is built.
        emit f_->serviceMessages->callbackMessageFromUnknownGroupChat(other);

        QTRY_VERIFY_WITH_TIMEOUT(f_->chatOnServer(other), kPeerWaitMs);
        const std::shared_ptr<_Chat> joined = f_->chatOnServer(other);
        // The result names the local id that the chat got when it was built, which is why the chat
        // is waited for first.
        QTRY_COMPARE_WITH_TIMEOUT(named("joinResult"), QStringList {QStringLiteral("joinResult %1 0").arg(joined->id)},
                                  kPeerWaitMs);
        QCOMPARE(joined->chatName, QStringLiteral("Elsewhere"));
        QCOMPARE(joined->members.value(kMyId).role, CoreApi::ChatMemberRole::User);
        const QString me = p_.account.value(QStringLiteral("user_hash")).toString();
        // Joining has to have reached the peer as well, so the user's hash is looked for in the
        // group's member list there.
        bool memberOnPeer = false;
        for (const QJsonValue &member : peerGroup(other).value(QStringLiteral("members")).toArray())
            memberOnPeer = memberOnPeer || member.toObject().value(QStringLiteral("hash")).toString() == me;
        QVERIFY(memberOnPeer);
    }
};

ZORBEL_TEST(TstChatsModelPeer)
#include "tst_chats_model_peer.moc"
