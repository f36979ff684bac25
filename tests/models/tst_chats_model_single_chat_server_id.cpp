#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace chats_model_test;
using OpenResult = CoreApi::OpenSingleChatResult;

namespace {

QList<QVariantList> serverOpens(const ChatsModelFixture &f)
{
    return f.groupChats->log.callsNamed(QStringLiteral("requestCreateOrJoinNewSingleChat"));
}

// The deletions sent to the server, for both users or for the user.
int serverDeletions(const ChatsModelFixture &f)
{
    return f.groupChats->log.callsNamed(QStringLiteral("requestDeleteChatForAll")).size()
        + f.groupChats->log.callsNamed(QStringLiteral("requestDeleteChat")).size();
}

int chatCount(const ChatsModelFixture &f)
{
    QList<qint64> ids;
    f.model->getChatsList(ids);
    return ids.size();
}

} // namespace

// A single chat made here for a received message is stored at once, without a server id, and then
// asks the server for it: the chat keeps its local id, its row and its member, and takes the
// server id in memory and in the storage, so a reply can go out in it.
class TstChatsModelSingleChatServerId : public QObject
{
    Q_OBJECT

private slots:
    void aReceivedChatTakesItsServerIdLater_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<qint64>("serverId");
        QTest::newRow("made by the server") << int(CoreApi::NewChatResult::Ok) << qint64(9200);
        QTest::newRow("refused") << int(CoreApi::NewChatResult::UnknownError) << qint64(0);
    }

    void aReceivedChatTakesItsServerIdLater()
    {
        QFETCH(int, answer);
        QFETCH(qint64, serverId);
        ChatsModelFixture f;
        QVERIFY(f.start());
        bool created = false;
        const qint64 chatId = f.model->getSingleChatId(kAliceHash, created);
        QVERIFY(created);
        QCOMPARE(f.model->getChatIdOnServer(chatId), qint64(0));
        QCOMPARE(f.stored(chatId).members.keys(), QList<qint64> {kAlice});
        QCOMPARE(serverOpens(f).size(), 1);
        QCOMPARE(serverOpens(f).first().value(0).toLongLong(), chatId);
        QCOMPARE(serverOpens(f).first().value(1).toByteArray(), kAliceHash);
        QCOMPARE(serverOpens(f).first().value(2).toLongLong(), 0x200LL);

        // An open while the server is asked is answered at once with the chat, and asks nothing.
        QStringList answers;
        f.model->requestOpenSingleChatV2(kAlice, Delegate<OpenResult, qint64>::direct([&](OpenResult r, qint64 id) {
                                             answers.append(QStringLiteral("%1 %2").arg(int(r)).arg(id));
                                         }));
        QCOMPARE(answers, QStringList {QStringLiteral("0 %1").arg(chatId)});
        QCOMPARE(serverOpens(f).size(), 1);

        emit f.groupChats->callbackNewSingleChatResult(chatId, 9200, CoreApi::NewChatResult(answer), 0, QByteArray());

        // The same chat either way; a refusal leaves it as it was.
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), chatId);
        QCOMPARE(f.model->getChatIdOnServer(chatId), serverId);
        QCOMPARE(f.stored(chatId).idOnServer, serverId);
        QCOMPARE(f.stored(chatId).members.keys(), QList<qint64> {kAlice});
        QCOMPARE(bool(f.chatOnServer(9200)), serverId != 0);
        QCOMPARE(f.model->getSingleChatId(kAliceHash, created), chatId);
        QVERIFY(!created);
        QCOMPARE(serverOpens(f).size(), 1);
    }
    // The server's answer to the model's own ask may be lost with the connection, or still be on
    // its way: the chat then first comes back named in the server's information about the chats
    // that changed, as a single chat with the same contact. That is the chat already here.
    void aReportedSingleChatIsTheOneMadeForAReceivedMessage_data()
    {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("answer lost with the connection") << true;
        QTest::newRow("answer still awaited") << false;
    }

    void aReportedSingleChatIsTheOneMadeForAReceivedMessage()
    {
        QFETCH(bool, answerLost);
        constexpr qint64 kServerChat = 5001;
        ChatsModelFixture f;
        QVERIFY(f.start());
        f.dispatcher->setOnlineState(true);
        bool created = false;
        const qint64 chatId = f.model->getSingleChatId(kAliceHash, created);
        QVERIFY(created);
        QStringList answers;
        const auto caller = [&answers](const QString &name) {
            return Delegate<OpenResult, qint64>::direct([&answers, name](OpenResult r, qint64 id) {
                answers.append(QStringLiteral("%1 %2 %3").arg(name).arg(int(r)).arg(id));
            });
        };
        f.model->requestOpenSingleChatV2(kAlice, caller(QStringLiteral("before")));
        QCOMPARE(answers, QStringList {QStringLiteral("before 0 %1").arg(chatId)});
        if (answerLost) {
            f.dispatcher->setOnlineState(false);
            f.dispatcher->setOnlineState(true);
        }
        const int chatsBefore = chatCount(f);
        const int createdBefore = f.serviceInfo->log.callsNamed(QStringLiteral("addAnalyticsEvent")).size();

        // The user's own entry carries the chat's muting, which the chat takes too.
        const GroupChatMemberInfo me = serverMember(kMyHash, CoreApi::ChatMemberRole::User, true, QByteArray(), true);
        f.answerGroupInfo(kServerChat, groupInfo(QByteArray(), {me, serverMember(kAliceHash)}, 0x200));

        QCOMPARE(chatCount(f), chatsBefore);
        QVERIFY(f.model->getChatById(chatId)->muted);
        QVERIFY(f.stored(chatId).muted);
        QCOMPARE(f.model->getGroupChatId(kServerChat), chatId);
        QCOMPARE(f.model->getChatIdOnServer(chatId), kServerChat);
        QCOMPARE(f.stored(chatId).idOnServer, kServerChat);
        QCOMPARE(f.stored(chatId).members.keys(), QList<qint64> {kAlice});
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), chatId);
        QVERIFY(f.model->isChatSingle(chatId));
        QCOMPARE(f.serviceInfo->log.callsNamed(QStringLiteral("addAnalyticsEvent")).size(), createdBefore);
        // What waited for the chat under its server id goes on with it.
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{kServerChat, true}}));
        // The ask still waiting for the server ends with it, and its late answer changes nothing.
        QVERIFY(!f.dispatcher->getCurrentState()->isFetchingGroupsDataState());
        emit f.groupChats->callbackNewSingleChatResult(chatId, kServerChat, CoreApi::NewChatResult::Ok, 0,
                                                       QByteArray());
        QCOMPARE(chatCount(f), chatsBefore);
        QCOMPARE(f.model->getGroupChatId(kServerChat), chatId);

        // A later open, or the report again, finds the same chat and asks the server nothing.
        f.model->requestOpenSingleChatV2(kAlice, caller(QStringLiteral("after")));
        QCOMPARE(answers.last(), QStringLiteral("after 0 %1").arg(chatId));
        f.answerGroupInfo(kServerChat,
                          groupInfo(QByteArray(), {serverMember(kMyHash), serverMember(kAliceHash)}, 0x200));
        QCOMPARE(chatCount(f), chatsBefore);
        QCOMPARE(serverOpens(f).size(), 1);

        // Across a restart the stored chat keeps the server id.
        QVERIFY(f.restart());
        QCOMPARE(f.model->getGroupChatId(kServerChat), chatId);
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), chatId);
    }

    // The server knows a single chat only by its id: one deleted here while that id is still asked
    // for is deleted on the server once the id came, and is not made again by the answer. An ask
    // lost with the connection is made again by the deletion.
    void aChatDeletedBeforeItsServerIdCameIsDeletedByIt_data()
    {
        QTest::addColumn<bool>("forAll");
        QTest::addColumn<bool>("askLost");
        QTest::addColumn<bool>("offlineAfter");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("sent");
        const auto ok = int(CoreApi::NewChatResult::Ok);
        QTest::newRow("for both") << true << false << false << ok << QStringLiteral("requestDeleteChatForAll");
        QTest::newRow("for the user") << false << false << false << ok << QStringLiteral("requestDeleteChat");
        QTest::newRow("for both, the ask lost")
            << true << true << false << ok << QStringLiteral("requestDeleteChatForAll");
        QTest::newRow("no id given") << true << false << false << int(CoreApi::NewChatResult::UnknownError)
                                     << QString();
        // The answer then finds no listener: the deletion is dropped with the ask.
        QTest::newRow("offline before the id came") << true << false << true << ok << QString();
    }

    void aChatDeletedBeforeItsServerIdCameIsDeletedByIt()
    {
        QFETCH(bool, forAll);
        QFETCH(bool, askLost);
        QFETCH(bool, offlineAfter);
        QFETCH(int, answer);
        QFETCH(QString, sent);
        ChatsModelFixture f;
        QVERIFY(f.start());
        f.dispatcher->setOnlineState(true);
        bool created = false;
        const qint64 chatId = f.model->getSingleChatId(kAliceHash, created);
        QVERIFY(created);
        if (askLost) {
            f.dispatcher->setOnlineState(false);
            f.dispatcher->setOnlineState(true);
        }
        QStringList answers;
        const auto deleted = [&answers](qint64 id, CoreApi::DeleteChatResult result) {
            answers.append(QStringLiteral("%1 %2").arg(id).arg(int(result)));
        };
        QObject::connect(f.model.get(), &ChatsModel::callbackChatDeletedForAllResult, deleted);
        QObject::connect(f.model.get(), &ChatsModel::callbackChatDeletedResult, deleted);
        if (forAll)
            f.model->requestDeleteChatForAll(chatId);
        else
            f.model->requestDeleteChat(chatId);

        // Gone here at once; nothing goes to the server without the id.
        QCOMPARE(answers, QStringList {QStringLiteral("%1 0").arg(chatId)});
        QCOMPARE(chatCount(f), 0);
        QCOMPARE(serverDeletions(f), 0);
        QCOMPARE(serverOpens(f).size(), askLost ? 2 : 1);
        if (offlineAfter) {
            f.dispatcher->setOnlineState(false);
            f.dispatcher->setOnlineState(true);
        }

        emit f.groupChats->callbackNewSingleChatResult(chatId, 9200, CoreApi::NewChatResult(answer), 0, QByteArray());

        QCOMPARE(chatCount(f), 0);
        QCOMPARE(f.stored(chatId).id, qint64(0));
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), qint64(0));
        QVERIFY(!f.chatOnServer(9200));
        QVERIFY(!f.dispatcher->getCurrentState()->isFetchingGroupsDataState());
        if (!sent.isEmpty())
            QCOMPARE(f.groupChats->log.callsNamed(sent), (QList<QVariantList> {{qint64(9200), chatId}}));
        QCOMPARE(serverDeletions(f), sent.isEmpty() ? 0 : 1);
    }

    // A chat that cannot take the server id is not replaced by a second one: what waited for the
    // chat is told it did not come.
    void aReportedSingleChatTheStorageCannotTakeMakesNoSecondChat()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        bool created = false;
        const qint64 chatId = f.model->getSingleChatId(kAliceHash, created);
        QVERIFY(created);
        QVERIFY(f.failEvery(QStringLiteral("UPDATE"), QStringLiteral("Chats")));

        f.answerGroupInfo(5001, groupInfo(QByteArray(), {serverMember(kMyHash), serverMember(kAliceHash)}, 0x200));

        QCOMPARE(chatCount(f), 1);
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), chatId);
        QCOMPARE(f.model->getGroupChatId(5001), qint64(0));
        QCOMPARE(f.stored(chatId).idOnServer, qint64(0));
        QCOMPARE(f.serviceMessages->log.callsNamed(QStringLiteral("groupChatCreated")),
                 (QList<QVariantList> {{qint64(5001), false}}));
    }
};

ZORBEL_TEST(TstChatsModelSingleChatServerId)
#include "tst_chats_model_single_chat_server_id.moc"
