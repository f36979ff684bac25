/*
 * Runs a ChatsModel against a recorded server and checks how requests to join or find a chat
 * become server calls, and how answers and arriving chats become result events. A test stores the
 * chats it needs, starts the model, attaches a ChatsModelEvents that turns signals into text
 * lines, makes a request and then emits the server's answer by hand. Join, URL and channel
 * requests draw their numbers from one count starting at 1, so the order of requests in a test
 * decides which number an answer must carry. What was sent is read from the call log of
 * groupChats, what was reported from the recorded lines.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace chats_model_test;
using Role = CoreApi::ChatMemberRole;
using JoinResult = GroupChatServerApiInterface::JoinToChatResult;
using LinkedResult = GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult;

namespace {

// This id and the key below are also written out as text in the channel links further down
// (chid=4801&key=90017), so a change here must be made there too.
constexpr qint64 kServerChat = 4801;
constexpr qint64 kKey = 90017;
// Short enough to let a wait run out within a test. Checks that nothing more comes sleep for two
// or three times this, and checks that something comes allow twenty times, 1200 ms, for slow
// machines.
constexpr int kWaitMs = 60;
const QString kReferrer = QStringLiteral("https://referrer.test/post");
const QString kPage = QStringLiteral("https://pages.test/article");

// The chat information the server gives of kServerChat: the user and Alice in it.
ChatInfoParams serverChat(bool temporary = false)
{
    ChatInfoParams params = chatInfo(QStringLiteral("Linked"), {serverMember(kMyHash), serverMember(kAliceHash)});
    params.temporary = temporary;
    return params;
}

} // namespace

// Chats joined by server id and key or got by URL, the waits until they are built, temporary
// chats joined for real, and the channels the server asks the client to follow.
class TstChatsModelJoins : public QObject
{
    Q_OBJECT

    // The model with a short configured wait for the chats the server has accepted.
    static bool start(ChatsModelFixture &f)
    {
        // The wait is stored before the model starts, and the && keeps a failed write from
        // starting a model whose wait the tests did not choose.
        return f.storages.settings->setValue(ChatsModel::kTimingsSection, ChatsModel::kJoinWaitKey, kWaitMs, false)
            && f.start();
    }

    // The chat arrives: its information answers a request, as after the server's join.
    static void build(ChatsModelFixture &f, qint64 serverId = kServerChat)
    {
        f.answerGroupInfo(serverId, groupInfo("Linked", {serverMember(kMyHash), serverMember(kAliceHash)}));
    }

    // The result lines only, without the chats' own announcements.
    static QStringList results(const ChatsModelEvents &seen)
    {
        QStringList found;
        for (const QString &line : seen.lines) {
            // The first word of a line is its event name, so "joinResult 5 0" is kept and "myRole
            // 5 1" is dropped. The order of the lines stays as recorded.
            if (line.section(QLatin1Char(' '), 0, 0).endsWith(QLatin1String("Result")))
                found.append(line);
        }
        return found;
    }

private slots:
    // The server's Ok does not end a join. The result carries the chat's local id, which exists
    // only after the chat is built, so the model has to hold the join between the two.
    void aJoinEndsWhenItsChatIsBuilt()
    {
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestJoinToChat(kServerChat, kKey, kReferrer, false);
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestJoinToChat")),
                 (QList<QVariantList> {{quint64(1), kServerChat, kKey, kReferrer, false}}));
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        // Accepted once: the same answer again is no second answer.
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        // Two answers have come but no chat, so there is nothing to report yet.
        QCOMPARE(seen.named(QStringLiteral("joinResult")), QStringList());
        build(f);

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServerChat);
        QVERIFY(chat);
        QCOMPARE(seen.named(QStringLiteral("joinResult")),
                 QStringList {QStringLiteral("joinResult %1 0").arg(chat->id)});
        // Its timer is gone with it.
        QTest::qWait(3 * kWaitMs);
        // 180 ms have passed and the 60 ms wait would have run out. A timer left running would
        // have added a second result.
        QCOMPARE(seen.named(QStringLiteral("joinResult")).size(), 1);
    }

    // When the chat stays away, the wait itself ends the join, with chat id 0 because there is no
    // local chat to name, and code 4.
    void aJoinWhoseChatNeverComesEndsOnce()
    {
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestJoinToChat(kServerChat, kKey, QString(), false);
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);

        // The macro keeps the event loop turning while it polls, which the model's timer needs in
        // order to fire. All lines are compared, so no other event may come with the result.
        QTRY_COMPARE_WITH_TIMEOUT(seen.lines, lines({"joinResult 0 4"}), 20 * kWaitMs);
        QTest::qWait(2 * kWaitMs);
        // The chat arrives after the join was given up. It must not bring the join back and report
        // a success after the failure.
        build(f);
        QCOMPARE(seen.named(QStringLiteral("joinResult")), lines({"joinResult 0 4"}));
    }

    // Both joins wait for the same server id under the numbers 1 and 2. One arriving chat has to
    // end both, with one result for each request and the same local id.
    void twoJoinsOfOneChatEndTogether()
    {
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestJoinToChat(kServerChat, kKey, QString(), false);
        f.model->requestJoinToChat(kServerChat, kKey, kReferrer, false);
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        emit f.groupChats->callbackJoinToChatResult(2, JoinResult::Ok);
        build(f);

        const qint64 id = f.chatOnServer(kServerChat)->id;
        QCOMPARE(seen.named(QStringLiteral("joinResult")), forChat(lines({"joinResult %1 0", "joinResult %1 0"}), id));
    }

    // Each row gives the user's role in a stored chat and what a join then does. Code 3 is the
    // answer to someone already in the chat and needs no server call, hence 0 requests. In events,
    // %1 stands for the local chat id.
    void joiningAChatAlreadyHeld_data()
    {
        QTest::addColumn<int>("myRole"); // -1: not a member
        QTest::addColumn<bool>("onlyLooking");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("roleAfter"); // -1: still not a member
        QTest::newRow("a member") << int(Role::User) << false << lines({"joinResult %1 3"}) << 0 << int(Role::User);
        QTest::newRow("an admin") << int(Role::Admin) << false << lines({"joinResult %1 3"}) << 0 << int(Role::Admin);
        // Sent again, and answered at once: the chat is here already. The user is a member again
        // before the answer, and what changed while out is asked for.
        QTest::newRow("excluded") << int(Role::Excluded) << false << lines({"myRole %1 1", "joinResult %1 0"}) << 1
                                  << int(Role::User);
        // A user missing from the member list is treated like an excluded one: the join goes to
        // the server and its Ok puts the user into the list.
        QTest::newRow("not among the members")
            << -1 << false << lines({"myRole %1 1", "joinResult %1 0"}) << 1 << int(Role::User);
        // Only looking at the chat lets no one in.
        QTest::newRow("excluded, only looking")
            << int(Role::Excluded) << true << lines({"joinResult %1 0"}) << 1 << int(Role::Excluded);
        QTest::newRow("not among the members, only looking") << -1 << true << lines({"joinResult %1 0"}) << 1 << -1;
    }

    void joiningAChatAlreadyHeld()
    {
        QFETCH(int, myRole);
        QFETCH(bool, onlyLooking);
        QFETCH(QStringList, events);
        QFETCH(int, requests);
        QFETCH(int, roleAfter);
        ChatsModelFixture f;
        QList<MemberInfo> members {member(kAlice)};
        // For -1 the user is left out and Alice is the only member. The value is never turned into
        // a Role.
        if (myRole >= 0)
            members.append(member(kMyId, Role(myRole)));
        // The chat is stored before the start, so the model finds it as one it already holds.
        const qint64 id = f.addGroup(kServerChat, members);
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestJoinToChat(kServerChat, kKey, kReferrer, onlyLooking);
        // The answer finds the user's role as it will stay.
        Role roleAtAnswer = Role::Excluded;
        bool answeredAsMember = false;
        // The role is read inside the signal, because reading it afterwards could not tell whether
        // the membership was restored before or after the answer. The connection is made after the
        // request, so the immediate answer in the member rows is not caught here, and the checks
        // below use these values only when a request was sent.
        connect(f.model.get(), &ChatsModel::callbackJoinToChatResult, &seen,
                [&](qint64 chatId, CoreApi::GetChatResult) {
                    answeredAsMember
                        = f.model->getChatMemberRoleInChat(chatId, kMyId, roleAtAnswer) == ChatsModelResult::Ok;
                });
        // In the member rows no request has the number 1, so this answer must add no line to the
        // events expected.
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);

        QCOMPARE(seen.lines, forChat(events, id));
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestJoinToChat")), requests);
        // The key and referrer are kept on the chat by a look as well as by a join, so a later
        // join for real can use them.
        if (requests == 1) {
            QCOMPARE(f.model->getChatById(id)->joinKey, kKey);
            QCOMPARE(f.model->getChatById(id)->joinReferrer, kReferrer);
            QCOMPARE(answeredAsMember, roleAfter >= 0);
            if (roleAfter >= 0)
                QCOMPARE(int(roleAtAnswer), roleAfter);
        }
        // Only a real join that went to the server asks for changes missed while the user was out.
        // A look leaves the membership alone and asks for nothing.
        const bool rejoined = !onlyLooking && requests == 1;
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestCheckAndGetChatInfoIfChanged")), rejoined ? 1 : 0);
        // Kept: the next start finds the user where the join left them.
        QCOMPARE(f.stored(id).members.contains(kMyId), roleAfter >= 0);
        if (roleAfter >= 0)
            QCOMPARE(int(f.stored(id).members.value(kMyId).role), roleAfter);
        // Joined once, a second join finds the user a member.
        if (rejoined) {
            // The request is answered with code 3 at once, which shows that the restored
            // membership is what the model itself now goes by.
            f.model->requestJoinToChat(kServerChat, kKey, kReferrer, false);
            QCOMPARE(seen.named(QStringLiteral("joinResult")).last(), QStringLiteral("joinResult %1 3").arg(id));
        }
    }

    // The server id belongs to a single chat here, so the model refuses the join itself with code
    // 5 and chat id 0, and the server is not asked.
    void aSingleOrPrivateChatIsNoChatToJoin()
    {
        ChatsModelFixture f;
        const qint64 single = f.addSingle(kAlice);
        // The second single chat is given the server id that the join will name, under the local
        // id just after the first one.
        QVERIFY(f.chats().addNewSingleChatWithId(single + 1, kServerChat, kAlice, {}));
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestJoinToChat(kServerChat, kKey, QString(), false);

        QCOMPARE(seen.lines, lines({"joinResult 0 5"}));
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestJoinToChat")), 0);
    }

    // Only a network error gives code 4, the same code as a wait that ran out. The other two
    // failures give code 5.
    void aRefusedJoinEndsAtOnce_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("event");
        QTest::newRow("did not get through") << int(JoinResult::NetworkError) << QStringLiteral("joinResult 0 4");
        QTest::newRow("refused") << int(JoinResult::UrlError1) << QStringLiteral("joinResult 0 5");
        QTest::newRow("failed") << int(JoinResult::UnknownError) << QStringLiteral("joinResult 0 5");
    }

    void aRefusedJoinEndsAtOnce()
    {
        QFETCH(int, result);
        QFETCH(QString, event);
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestJoinToChat(kServerChat, kKey, QString(), false);
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult(result));
        // The refusal has used up request 1, so a later Ok for it counts for nothing. Number 9 was
        // never given out, and the chat built after that finds no join waiting. One result must
        // remain.
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        emit f.groupChats->callbackJoinToChatResult(9, JoinResult::Ok);
        build(f);

        QCOMPARE(seen.named(QStringLiteral("joinResult")), QStringList {event});
    }

    // Three different requests depend on the same chat. If it cannot be stored, each must fail at
    // once with the code of its own kind instead of sitting out its wait.
    void aChatThatCannotBeBuiltEndsEveryWait()
    {
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);
        // The join is request 1 and the URL request is 2, as the answers below expect. Both are
        // accepted and wait for the chat, while the lookup by URL is still open and will bring the
        // chat's information.
        f.model->requestJoinToChat(kServerChat, kKey, QString(), false);
        f.model->requestGetOrCreateChatByUrl(kPage, QString(), false);
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        emit f.groupChats->callbackCreateOrJoinNewGroupChatResult(2, LinkedResult::Ok, kServerChat);
        f.model->requestChatByUrl(kPage);
        // Inserts must fail from here on, before the information arrives, so that the chat gets as
        // far as being built and breaks when it is stored.
        QVERIFY(f.failInsertsInto(QStringLiteral("Chats")));

        emit f.groupChats->callbackGetLinkedChatInfoByUrlResult(LinkedResult::Ok, kServerChat, serverChat());

        // The lines are compared without running the event loop, so no timer can have produced
        // them.
        QCOMPARE(seen.lines, lines({"joinResult 0 5", "getOrCreateResult 0 4", "chatByUrlResult 0 3"}));
    }

    // An Ok leads to a result whether the chat is held already or arrives later. In the failure
    // rows there is no chat, and %1 becomes 0.
    void getOrCreateByUrl_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("event"); // %1: the chat's id
        QTest::newRow("the chat is here") << 0 << true << QStringLiteral("getOrCreateResult %1 0");
        QTest::newRow("the chat comes later") << 0 << false << QStringLiteral("getOrCreateResult %1 0");
        QTest::newRow("the server's 4") << int(LinkedResult::UrlError5) << false
                                        << QStringLiteral("getOrCreateResult %1 1");
        QTest::newRow("another failure") << int(LinkedResult::DbError) << false
                                         << QStringLiteral("getOrCreateResult %1 4");
    }

    void getOrCreateByUrl()
    {
        QFETCH(int, result);
        QFETCH(bool, held);
        QFETCH(QString, event);
        ChatsModelFixture f;
        if (held)
            QVERIFY(f.addGroup(kServerChat, {member(kMyId), member(kAlice)}) != 0);
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestGetOrCreateChatByUrl(kPage, kReferrer, true);
        // The last argument, true, is the wish only to look at the chat and is passed on to the
        // server unchanged.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestCreateOrJoinNewGroupChat")),
                 (QList<QVariantList> {{quint64(1), kPage, kReferrer, qint64(0x7D), true}}));
        emit f.groupChats->callbackCreateOrJoinNewGroupChatResult(1, LinkedResult(result), kServerChat);
        // The request was settled or accepted by the first answer. In the failure rows this late
        // Ok must not start a new wait.
        emit f.groupChats->callbackCreateOrJoinNewGroupChatResult(1, LinkedResult::Ok, kServerChat);
        if (!held && result == 0)
            build(f);

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServerChat);
        // Without a chat the id is 0, so the row for a database error expects "getOrCreateResult 0
        // 4".
        QCOMPARE(seen.named(QStringLiteral("getOrCreateResult")), QStringList {event.arg(chat ? chat->id : 0)});
        QCOMPARE(bool(chat), result == 0);
        // A chat held before the request also takes over the URL and the referrer it was asked for
        // with.
        if (held) {
            QCOMPARE(chat->joinUrl, kPage);
            QCOMPARE(chat->joinReferrer, kReferrer);
        }
    }

    void aGetOrCreateNotYetAnsweredIsNoWaitForTheDeviceBot()
    {
        ChatsModelFixture f;
        // Server id 0 makes this a chat the server does not know.
        const qint64 local = f.addGroup(0, {member(kMyId)});
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);
        f.model->requestGetOrCreateChatByUrl(kPage, QString(), false);

        // A local chat is announced under server id 0, the id of a wait not yet answered.
        emit f.model->callbackGroupChatAdded(local);
        QCOMPARE(seen.named(QStringLiteral("getOrCreateResult")), QStringList());

        // Here even the accepted request has server id 0. The announcement of the local chat
        // matches that number but must not end the wait, so the request runs out and reports code
        // 4.
        emit f.groupChats->callbackCreateOrJoinNewGroupChatResult(1, LinkedResult::Ok, 0);
        emit f.model->callbackGroupChatAdded(local);
        QCOMPARE(seen.named(QStringLiteral("getOrCreateResult")), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(seen.named(QStringLiteral("getOrCreateResult")), lines({"getOrCreateResult 0 4"}),
                                  20 * kWaitMs);
    }

    void aTemporaryChatJoinedForReal_data()
    {
        QTest::addColumn<bool>("byServerId");
        QTest::newRow("by server id") << true;
        QTest::newRow("by URL") << false;
    }

    // The look is request 1, the lookup that brings the chat is 2 and the join for real is 3. The
    // way the chat was looked at decides which server call the real join uses.
    void aTemporaryChatJoinedForReal()
    {
        QFETCH(bool, byServerId);
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);
        // The look and the real join go through the same server call and differ only in the last
        // argument.
        const QString look
            = byServerId ? QStringLiteral("requestJoinToChat") : QStringLiteral("requestCreateOrJoinNewGroupChat");

        // Looked at first: the chat comes as temporary.
        if (byServerId) {
            f.model->requestJoinToChat(kServerChat, kKey, kReferrer, true);
            emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        } else {
            f.model->requestGetOrCreateChatByUrl(kPage, kReferrer, true);
            emit f.groupChats->callbackCreateOrJoinNewGroupChatResult(1, LinkedResult::Ok, kServerChat);
        }
        f.model->requestChatByUrl(kPage);
        emit f.groupChats->callbackGetLinkedChatInfoByUrlResult(LinkedResult::Ok, kServerChat, serverChat(true));
        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServerChat);
        QVERIFY(chat && chat->temporary);
        // The chat remembers which way it was reached, and the real join depends on this.
        QCOMPARE(chat->joinByServerId, byServerId);

        f.model->requestJoinTemporaryChat(chat->id);
        const QVariantList join = f.groupChats->log.lastCall(look);
        // The key or URL and the referrer come from the earlier look, since the caller passes only
        // the local id. The final false makes it a real join.
        if (byServerId)
            QCOMPARE(join, (QVariantList {quint64(3), kServerChat, kKey, kReferrer, false}));
        else
            QCOMPARE(join, (QVariantList {quint64(3), kPage, kReferrer, qint64(0x7D), false}));
        if (byServerId)
            emit f.groupChats->callbackJoinToChatResult(3, JoinResult::Ok);
        else
            emit f.groupChats->callbackCreateOrJoinNewGroupChatResult(3, LinkedResult::Ok, kServerChat);
        // The chat stops being temporary once the user is in it.
        emit f.serviceMessages->callbackYouAdded(kServerChat, kMyHash, serverChat(), [] {});

        const QString looked
            = byServerId ? QStringLiteral("joinResult %1 0") : QStringLiteral("getOrCreateResult %1 0");
        // The real join reports only temporaryResult. If it also counted as an ordinary join or
        // URL request, a second result of that kind would appear here.
        QCOMPARE(results(seen),
                 (QStringList {looked.arg(chat->id), QStringLiteral("chatByUrlResult %1 0").arg(chat->id),
                               QStringLiteral("temporaryResult %1 0").arg(chat->id)}));
        QVERIFY(!chat->temporary);
    }

    // Code 2 covers both an unknown id and a temporary chat with nothing to join by. Code 5 is for
    // a chat that is not temporary.
    void aTemporaryJoinIsChecked_data()
    {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<int>("result");
        QTest::newRow("unknown") << QStringLiteral("unknown") << 2;
        QTest::newRow("not temporary") << QStringLiteral("held") << 5;
        QTest::newRow("nothing to join by") << QStringLiteral("temporary") << 2;
    }

    void aTemporaryJoinIsChecked()
    {
        QFETCH(QString, chat);
        QFETCH(int, result);
        ChatsModelFixture f;
        const qint64 held = f.addGroup(kServerChat + 1, {member(kMyId)});
        QVERIFY(start(f));
        // A plain lookup by URL makes the temporary chat. Neither a join by server id nor a URL
        // request came before it, so the chat has no way to be joined.
        f.model->requestChatByUrl(kPage);
        emit f.groupChats->callbackGetLinkedChatInfoByUrlResult(LinkedResult::Ok, kServerChat, serverChat(true));
        // The recorder is attached only now, so the result of the lookup above is not among the
        // lines compared.
        ChatsModelEvents seen(*f.model);
        const qint64 id = chat == QLatin1String("held") ? held
            : chat == QLatin1String("temporary")        ? f.chatOnServer(kServerChat)->id
                                                        : 999;
        // The lookup has left a call in the log. Clearing it lets the last check show that a
        // rejected join sends nothing.
        f.groupChats->log.clear();

        f.model->requestJoinTemporaryChat(id);

        QCOMPARE(seen.lines, QStringList {QStringLiteral("temporaryResult %1 %2").arg(id).arg(result)});
        QCOMPARE(f.groupChats->log.calls().size(), 0);
    }

    void aChatFoundByUrl_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("event"); // %1: the chat's id
        QTest::newRow("found and built") << 0 << QStringLiteral("chatByUrlResult %1 0");
        QTest::newRow("the server's 4") << int(LinkedResult::UrlError5) << QStringLiteral("chatByUrlResult %1 2");
        QTest::newRow("a database error") << int(LinkedResult::DbError) << QStringLiteral("chatByUrlResult %1 3");
        QTest::newRow("failed") << int(LinkedResult::UnknownError) << QStringLiteral("chatByUrlResult %1 3");
    }

    void aChatFoundByUrl()
    {
        QFETCH(int, result);
        QFETCH(QString, event);
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);

        f.model->requestChatByUrl(kPage);
        QCOMPARE(f.groupChats->log.lastCall(QStringLiteral("requestGetLinkedChatInfoByUrl")).value(0).toString(),
                 kPage);
        // The answer carries no request number. Full chat information is passed in the failure
        // rows too, and the model must go by the result and build no chat from it.
        emit f.groupChats->callbackGetLinkedChatInfoByUrlResult(LinkedResult(result), kServerChat, serverChat());

        const std::shared_ptr<_Chat> chat = f.chatOnServer(kServerChat);
        QCOMPARE(bool(chat), result == 0);
        QCOMPARE(seen.named(QStringLiteral("chatByUrlResult")), QStringList {event.arg(chat ? chat->id : 0)});
    }

    // Here %1 is the URL asked about, not a chat id. A failure must report zero comments and no
    // vCards, even though the answer carries 7 and 2.
    void commentsInfoByUrl_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("event");
        QTest::newRow("found") << 0 << QStringLiteral("commentsResult %1 0 count=7 vCards=2");
        QTest::newRow("the server's 4") << int(LinkedResult::UrlError5)
                                        << QStringLiteral("commentsResult %1 2 count=0 vCards=0");
        QTest::newRow("the server's 5") << int(LinkedResult::UnknownError)
                                        << QStringLiteral("commentsResult %1 4 count=0 vCards=0");
        QTest::newRow("the server's 1") << int(LinkedResult::DbError)
                                        << QStringLiteral("commentsResult %1 3 count=0 vCards=0");
    }

    void commentsInfoByUrl()
    {
        QFETCH(int, result);
        QFETCH(QString, event);
        ChatsModelFixture f;
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);
        ChatCommentsInfoParams params;
        params.commentsCount = 7;
        params.lastCommentsVCards
            = {{kAliceHash, QByteArrayLiteral("vcard-a")}, {kBobHash, QByteArrayLiteral("vcard-b")}};

        f.model->requestChatCommentsInfoByUrl(kPage);
        // The number the model chose is read from its own call, so the test does not depend on how
        // it is counted.
        const quint64 opaque
            = f.groupChats->log.lastCall(QStringLiteral("requestGetChatCommentsInfoByUrl")).value(1).toULongLong();
        // An answer with another number is ignored, and so is the repeat of the right one further
        // down, which leaves a single line.
        emit f.groupChats->callbackGetChatCommentsInfoByUrlResult(LinkedResult(result), opaque + 1, kServerChat,
                                                                  params);
        emit f.groupChats->callbackGetChatCommentsInfoByUrlResult(LinkedResult(result), opaque, kServerChat, params);
        emit f.groupChats->callbackGetChatCommentsInfoByUrlResult(LinkedResult(result), opaque, kServerChat, params);

        QCOMPARE(seen.lines, QStringList {event.arg(kPage)});
    }

    void aChatsJoinLink()
    {
        ChatsModelFixture f;
        const qint64 id = f.addGroup(kServerChat, {member(kMyId)});
        QVERIFY(start(f));
        ChatsModelEvents seen(*f.model);
        const QString link = QStringLiteral("https://join.test/4801/90017");

        // An id the model does not hold is answered with code 1 straight away. Only the second
        // request reaches the server.
        f.model->requestChatJoinUrl(999);
        f.model->requestChatJoinUrl(id);
        // The request number is 0, so answers are matched by the server id of the chat. That is
        // why the answer for the next server id, which no chat has, leaves no line.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestJoinUrl")),
                 (QList<QVariantList> {{quint64(0), kServerChat}}));
        emit f.groupChats->callbackJoinUrlResult(kServerChat, GroupChatServerApiInterface::JoinUrlResult::Ok, link);
        emit f.groupChats->callbackJoinUrlResult(kServerChat + 1, GroupChatServerApiInterface::JoinUrlResult::Ok, link);
        // Unlike a join, this is not settled by its first answer: a second one for the same chat
        // is reported too. The failure has an empty link, so its line ends with a space.
        emit f.groupChats->callbackJoinUrlResult(kServerChat, GroupChatServerApiInterface::JoinUrlResult::NetworkError,
                                                 QString());

        QCOMPARE(seen.lines,
                 (QStringList {QStringLiteral("joinUrlResult 999 1 "),
                               QStringLiteral("joinUrlResult %1 0 %2").arg(id).arg(link),
                               QStringLiteral("joinUrlResult %1 2 ").arg(id)}));
    }

    // Each channel in the list is either joined by the id and key in its link, sent to the server
    // to be resolved, marked as done or skipped. The mark is a setting under the channel's own
    // text and keeps it from being joined again.
    void theChannelListIsJoinedOncePerChannel()
    {
        ChatsModelFixture f;
        const QString joined = QStringLiteral("zorbel:opench?chid=4802&key=5");
        const QString marked = QStringLiteral("https://channels.test/marked");
        QVERIFY(f.addGroup(4802, {member(kMyId)}) != 0);
        QVERIFY(start(f));
        QVERIFY(f.storages.settings->setValue(ChatsModel::kAutoJoinChannelsSection, marked, true, false));
        // The first link is joined directly and the second is resolved. The third is marked
        // already and the fourth names a held chat. The next three are malformed: a letter in the
        // id, no id, and a key with a sign. They are dropped without a request. The last has its
        // scheme in capitals, so it is not read as an internal link but resolved like a web
        // address.
        const QStringList channels {QStringLiteral("zorbel:opench?chid=4801&key=90017"),
                                    QStringLiteral("https://channels.test/news"),
                                    marked,
                                    joined,
                                    QStringLiteral("zorbel:opench?chid=48x1&key=1"),
                                    QStringLiteral("zorbel:opench?key=1"),
                                    QStringLiteral("zorbel:opench?chid=1&key=+2"),
                                    QStringLiteral("ZORBEL:opench?chid=4803&key=3")};
        ChatsModelEvents seen(*f.model);

        // Offline the list waits for the next online edge.
        emit f.serviceInfo->callbackChannelsToSubscribeReceived(channels);
        QCOMPARE(f.groupChats->log.calls().size(), 0);
        f.dispatcher->setOnlineState(true);

        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestJoinToChat")),
                 (QList<QVariantList> {{quint64(1), kServerChat, kKey, QString(), false}}));
        // The numbers 2 and 3 follow the join's 1 in the order of the list.
        const QList<QVariantList> resolved = f.groupChats->log.callsNamed(QStringLiteral("requestWhichUrl"));
        QCOMPARE(resolved,
                 (QList<QVariantList> {{quint64(2), QByteArrayLiteral("https://channels.test/news")},
                                       {quint64(3), QByteArrayLiteral("ZORBEL:opench?chid=4803&key=3")}}));
        // The channel already joined is only marked.
        QCOMPARE(f.storages.settings->getValue(ChatsModel::kAutoJoinChannelsSection, joined), QVariant(true));
        QCOMPARE(seen.lines, QStringList());

        // Joined once its chat is here, the channel is marked by the next pass, which sends nothing.
        emit f.groupChats->callbackJoinToChatResult(1, JoinResult::Ok);
        build(f);
        QCOMPARE(results(seen), QStringList {QStringLiteral("joinResult %1 0").arg(f.chatOnServer(kServerChat)->id)});
        // Neither the server's Ok nor the result of the join marks the channel. With the chat
        // still to come at the time of the answer, the mark is left to the next pass over the
        // list.
        QVERIFY(!f.storages.settings->getValue(ChatsModel::kAutoJoinChannelsSection, channels.first()).isValid());
        f.dispatcher->setOnlineState(false);
        f.dispatcher->setOnlineState(true);
        emit f.serviceInfo->callbackChannelsToSubscribeReceived({channels.first(), joined, marked});
        QCOMPARE(f.storages.settings->getValue(ChatsModel::kAutoJoinChannelsSection, channels.first()), QVariant(true));
        // The counts are those of the first pass, so neither the new online edge nor the new list
        // has sent anything.
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestJoinToChat")), 1);
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestWhichUrl")), 2);
    }

    void aResolvedChannelIsJoined()
    {
        ChatsModelFixture f;
        const QString news = QStringLiteral("https://channels.test/news");
        // Only Alice is in the stored chat, so the chat is here but the user still has to be let
        // in.
        QVERIFY(f.addGroup(kServerChat, {member(kAlice)}) != 0);
        QVERIFY(start(f));
        f.dispatcher->setOnlineState(true);
        // Equal entries are not merged. The three become requests 1 to 3, one for each kind of
        // answer tried below.
        emit f.serviceInfo->callbackChannelsToSubscribeReceived({news, news, news});
        CoreApi::IVUrlInfo internal;
        internal.url = QStringLiteral("zorbel:opench?chid=4801&key=90017");
        internal.type = 2;
        CoreApi::IVUrlInfo bad = internal;
        // Without its key the link cannot be used for a join.
        bad.url = QStringLiteral("zorbel:opench?chid=4801");
        CoreApi::IVUrlInfo page = internal;
        page.type = 1;

        emit f.groupChats->callbackWhichUrlResult(1, GroupChatServerApiInterface::WhichUrlResult::Ok, internal);
        // The expected message has to be announced before the signal that causes it, and the test
        // fails if it does not come.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("Bad internal URL returned from server")));
        emit f.groupChats->callbackWhichUrlResult(2, GroupChatServerApiInterface::WhichUrlResult::Ok, bad);
        emit f.groupChats->callbackWhichUrlResult(3, GroupChatServerApiInterface::WhichUrlResult::Ok, page);
        // Request 1 has been answered already. A second join here would show up in the comparison
        // below.
        emit f.groupChats->callbackWhichUrlResult(1, GroupChatServerApiInterface::WhichUrlResult::Ok, internal);

        // Of the four answers only the first leads to a join, numbered 4 after the three
        // resolutions. The bad link, the page of type 1 and the repeat lead to none.
        QCOMPARE(f.groupChats->log.callsNamed(QStringLiteral("requestJoinToChat")),
                 (QList<QVariantList> {{quint64(4), kServerChat, kKey, QString(), false}}));
        // The user was not in the chat: the server's yes marks the channel, which is here already,
        // and makes the user a member.
        ChatsModelEvents seen(*f.model);
        emit f.groupChats->callbackJoinToChatResult(4, JoinResult::Ok);
        // The mark is stored under the address from the list, not under the internal link it was
        // resolved to, because later lists will name the channel by that address.
        QCOMPARE(f.storages.settings->getValue(ChatsModel::kAutoJoinChannelsSection, news), QVariant(true));
        QCOMPARE(seen.lines, forChat(lines({"myRole %1 1", "joinResult %1 0"}), f.chatOnServer(kServerChat)->id));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
ZORBEL_TEST(TstChatsModelJoins)
#include "tst_chats_model_joins.moc"
