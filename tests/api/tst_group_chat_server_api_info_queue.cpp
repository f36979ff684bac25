#include "group_chat_api_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace group_chat_test;

namespace {

GetGroupChatResultParamsV4 named(const QByteArray &name)
{
    GetGroupChatResultParamsV4 params;
    params.chatName = name;
    return params;
}

// The group ids of the information commands sent, with their request ids.
QList<QPair<quint64, qint64>> infoCommands(GroupChatApiFixture &fixture)
{
    QList<QPair<quint64, qint64>> commands;
    for (const auto &call : fixture.sentCalls())
        if (call.name == QLatin1String("sendGetGroupChatV4"))
            commands.append({call.arguments.at(0).value<quint64>(), call.arguments.at(1).value<qint64>()});
    return commands;
}

} // namespace

class TstGroupChatServerApiInfoQueue : public QObject
{
    Q_OBJECT

private slots:
    void schedulingTheSameGroupAgainKeepsItsOldestRow()
    {
        GroupChatApiFixture fixture;
        fixture.api->scheduleGroupChatInfoRequests({5, 6, 5});
        const QList<qint64> first = fixture.rowIds(Tag::GetGroupChatInfo);
        QCOMPARE(fixture.rows(Tag::GetGroupChatInfo), (QList<QByteArray> {"5", "6"}));
        fixture.api->scheduleGroupChatInfoRequests({-6});
        fixture.api->scheduleGroupChatInfoRequests({6});
        QCOMPARE(fixture.rows(Tag::GetGroupChatInfo), (QList<QByteArray> {"5", "6", "-6"}));
        QCOMPARE(fixture.rowIds(Tag::GetGroupChatInfo).mid(0, 2), first);
        QCOMPARE(fixture.log->lines.count(QStringLiteral("callbackGroupsScheduled")), 3);
        QVERIFY(fixture.sentCalls().isEmpty());
    }

    void knownGroupsLeaveTheQueueAndOneCommandGoesOut()
    {
        GroupChatApiFixture fixture;
        fixture.api->scheduleGroupChatInfoRequests({5, 6});
        const qint64 rowOf6 = fixture.rowIds(Tag::GetGroupChatInfo).at(1);
        fixture.api->sendPendingGroupChatInfoRequests({5});
        QCOMPARE(infoCommands(fixture), (QList<QPair<quint64, qint64>> {{quint64(rowOf6), 6}}));

        // Group 6 arrives and the caller holds both: the queue empties and nothing more goes out.
        emit fixture.connection->callbackGetGroupChatV4Result(rowOf6, 0, 6, named("six"));
        fixture.api->sendPendingGroupChatInfoRequests({5, 6});
        QVERIFY(fixture.rows(Tag::GetGroupChatInfo).isEmpty());
        fixture.api->sendPendingGroupChatInfoRequests({});
        QVERIFY(infoCommands(fixture).isEmpty());
    }

    void aGroupInFlightIsNotSentTwice()
    {
        GroupChatApiFixture fixture;
        fixture.api->scheduleGroupChatInfoRequests({5});
        fixture.api->sendPendingGroupChatInfoRequests({});
        fixture.api->sendPendingGroupChatInfoRequests({});
        fixture.api->requestGetGroupChatInfoV4(5, fixture.rowIds(Tag::GetGroupChatInfo).at(0));
        QCOMPARE(infoCommands(fixture).size(), 1);
    }

    void anAnswerReportsItsRowThenAsksForTheNext()
    {
        GroupChatApiFixture fixture;
        fixture.api->scheduleGroupChatInfoRequests({5});
        const qint64 row = fixture.rowIds(Tag::GetGroupChatInfo).at(0);
        fixture.api->sendPendingGroupChatInfoRequests({});
        QCOMPARE(infoCommands(fixture).size(), 1);
        fixture.log->lines.clear();
        emit fixture.connection->callbackGetGroupChatV4Result(row, 0x400000020000001bULL, 5, named("five"));
        QCOMPARE(fixture.log->lines,
                 (QStringList {QStringLiteral("callbackGetGroupChatInfoV4Result "
                                              "GroupChatServerApiInterface::GroupChatInfoResult::UserNotExist %1 5 "
                                              "{\"five\"}")
                                   .arg(row),
                               QStringLiteral("callbackGroupsScheduled")}));
        // The caller decides about the row.
        QCOMPARE(fixture.rows(Tag::GetGroupChatInfo), QList<QByteArray> {"5"});
        fixture.api->removeGroupchatInfoRequestByCachedId(row);
        QVERIFY(fixture.rows(Tag::GetGroupChatInfo).isEmpty());
    }

    void anAnswerOutsideTheQueueHasNoCachedId()
    {
        GroupChatApiFixture fixture;
        fixture.api->requestGetGroupChatInfoV4(77, 77);
        QCOMPARE(infoCommands(fixture), (QList<QPair<quint64, qint64>> {{77, 77}}));
        emit fixture.connection->callbackGetGroupChatV4Result(77, 0, 77, named("g"));
        QCOMPARE(
            fixture.log->lines.value(0),
            QStringLiteral("callbackGetGroupChatInfoV4Result GroupChatServerApiInterface::GroupChatInfoResult::Ok 0 "
                           "77 {\"g\"}"));
        // Answered, so the same id may go out again.
        fixture.api->requestGetGroupChatInfoV4(77, 77);
        QCOMPARE(infoCommands(fixture).size(), 1);
    }

    // Lost, timed out or refused for want of a sign-in: the row stays and the group goes out again
    // at the next scheduling of the same run. A request still waiting keeps its mark.
    void connectionFailuresLetTheGroupGoOutAgain_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<int>("resent");
        QTest::newRow("lost") << quint64(0x4000001000000004ULL) << QStringList() << 1;
        QTest::newRow("timed out") << quint64(0x4000001000000007ULL)
                                   << QStringList {QStringLiteral("callbackGroupsScheduled")} << 1;
        QTest::newRow("not signed in") << quint64(0x4000001000000011ULL) << QStringList() << 1;
        QTest::newRow("same id waiting") << quint64(0x4000001000000001ULL) << QStringList() << 0;
    }

    void connectionFailuresLetTheGroupGoOutAgain()
    {
        QFETCH(quint64, code);
        QFETCH(QStringList, emitted);
        QFETCH(int, resent);
        GroupChatApiFixture fixture;
        fixture.api->scheduleGroupChatInfoRequests({5});
        const qint64 row = fixture.rowIds(Tag::GetGroupChatInfo).at(0);
        fixture.api->sendPendingGroupChatInfoRequests({});
        QCOMPARE(infoCommands(fixture).size(), 1);
        fixture.log->lines.clear();
        emit fixture.connection->callbackGetGroupChatV4Result(row, code, 0, {});
        QCOMPARE(fixture.log->lines, emitted);
        QCOMPARE(fixture.rowIds(Tag::GetGroupChatInfo), QList<qint64> {row});
        fixture.api->sendPendingGroupChatInfoRequests({});
        QCOMPARE(infoCommands(fixture).size(), resent);
    }

    void theQueueSurvivesARestartAndResumesAtSignIn()
    {
        GroupChatApiFixture fixture;
        fixture.api->scheduleGroupChatInfoRequests({5});
        fixture.api->sendPendingGroupChatInfoRequests({});
        QCOMPARE(infoCommands(fixture).size(), 1);
        const qint64 row = fixture.rowIds(Tag::GetGroupChatInfo).at(0);

        fixture.restart();
        fixture.api->sendPendingGroupChatInfoRequests({});
        QVERIFY(infoCommands(fixture).isEmpty());
        fixture.signIn();
        QCOMPARE(fixture.log->lines.count(QStringLiteral("callbackGroupsScheduled")), 1);
        fixture.api->sendPendingGroupChatInfoRequests({});
        QCOMPARE(infoCommands(fixture), (QList<QPair<quint64, qint64>> {{quint64(row), 5}}));
    }

    void theGroupListIsAskedForAtEachSignInUntilSomethingIsScheduled()
    {
        GroupChatApiFixture fixture;
        fixture.signIn();
        QCOMPARE(fixture.sentNames(), QStringList {QStringLiteral("sendGetUserGroupChats")});
        // Every group of the list is known: nothing scheduled, so the next sign-in asks again.
        emit fixture.connection->callbackGetUserGroupChatsResult(0, 0, {5});
        fixture.api->sendPendingGroupChatInfoRequests({5});
        fixture.signIn();
        QCOMPARE(fixture.sentNames(), QStringList {QStringLiteral("sendGetUserGroupChats")});

        fixture.api->scheduleGroupChatInfoRequests({6});
        fixture.api->sendPendingGroupChatInfoRequests({5, 6});
        fixture.signIn();
        QVERIFY(fixture.sentNames().isEmpty());
    }

    void aRowThatIsNoNumberFetchesGroupZero()
    {
        GroupChatApiFixture fixture;
        const qint64 row = fixture.storage->addNewRequest(Tag::GetGroupChatInfo, "abc");
        fixture.signIn();
        fixture.api->sendPendingGroupChatInfoRequests({});
        QCOMPARE(infoCommands(fixture), (QList<QPair<quint64, qint64>> {{quint64(row), 0}}));
    }
};

ZORBEL_TEST(TstGroupChatServerApiInfoQueue)
#include "tst_group_chat_server_api_info_queue.moc"
