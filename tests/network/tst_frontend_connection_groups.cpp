#include "command_test_fixture.h"
#include "test_registry.h"

#include <QtTest>

namespace {

enum GroupsRequest {
    Rename,
    AddUser,
    ExcludeUser,
    UpdateMembers,
    SetAdmin,
    SetMute,
    AcceptInvite,
    Unsubscribe,
    Close,
    ListGroups,
    Screenshot,
    GroupsRequestCount
};

const char *const kGroupsSignals[GroupsRequestCount] = {
    "callbackUpdateGroupChatNameResult",    "callbackAddNewGroupChatUserResult",  "callbackExcludeGroupChatUserResult",
    "callbackUpdateGroupChatMembersResult", "callbackSetGroupChatAdminResult",    "callbackSetGroupChatMuteResult",
    "callbackAcceptGroupChatInviteResult",  "callbackUnsubscribeGroupChatResult", "callbackCloseGroupChatResult",
    "callbackGetUserGroupChatsResult",      "callbackScreenshotTakenResult",
};

const quint16 kGroupsAnswerCodes[GroupsRequestCount]
    = {0x8B10, 0x8B1C, 0x8B03, 0x8B05, 0x8B18, 0x8B17, 0x8B15, 0x8B07, 0x8B04, 0x8B16, 0x8C0C};

constexpr qint64 kGroupsGroup = 77;

void groupsIssue(FrontendConnection &connection, int request, quint64 opaque)
{
    switch (request) {
    case Rename:
        connection.sendUpdateGroupName(opaque, kGroupsGroup, "nm");
        break;
    case AddUser:
        connection.sendAddNewGroupChatUserV2(opaque, kGroupsGroup, "hh", "d");
        break;
    case ExcludeUser:
        connection.sendDeleteGroupChatUser(opaque, kGroupsGroup, "hh");
        break;
    case UpdateMembers:
        connection.sendUpdateGroupChatMembers(opaque, kGroupsGroup, {{"a", "b"}}, {"c"});
        break;
    case SetAdmin:
        connection.sendSetGroupChatAdmin(opaque, kGroupsGroup, "hh", true);
        break;
    case SetMute:
        connection.sendSetGroupChatMute(opaque, kGroupsGroup, false);
        break;
    case AcceptInvite:
        connection.sendAcceptGroupChatInvite(opaque, kGroupsGroup);
        break;
    case Unsubscribe:
        connection.sendUnsubscribeGroupChat(opaque, kGroupsGroup);
        break;
    case Close:
        connection.sendCloseGroupChat(opaque, kGroupsGroup);
        break;
    case ListGroups:
        connection.sendGetUserGroupChats(opaque);
        break;
    default:
        connection.sendScreenshotTaken(opaque, kGroupsGroup, "hh");
        break;
    }
}

// What a failure report carries after the opaque and the result: group id 0 or an empty list.
bool groupsCarriesDefaults(const QList<QVariant> &arguments)
{
    for (int i = 2; i < arguments.size(); ++i) {
        const QVariant &value = arguments.at(i);
        if (value.userType() == qMetaTypeId<QList<quint64>>()) {
            if (!value.value<QList<quint64>>().isEmpty())
                return false;
        } else if (!isEmptyValue(value)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The group chat commands that carry only ids, login hashes, names and flags.
class TstFrontendConnectionGroups : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the group chat API registers it for its queued connections.
        qRegisterMetaType<QList<quint64>>("QList<quint64>");
    }

    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        const QByteArray head = hex("8000000000000005");
        const QByteArray group = hex("000000000000004d");
        QTest::newRow("rename") << int(Rename) << hex("0b100016") + head + group + hex("000000026e6d");
        QTest::newRow("add a member") << int(AddUser)
                                      << hex("0b1c001b") + head + group
                + hex("000000026868"
                      "0000000164");
        QTest::newRow("exclude a member") << int(ExcludeUser) << hex("0b030016") + head + group + hex("000000026868");
        QTest::newRow("members: pairs, then hashes") << int(UpdateMembers)
                                                     << hex("0b050027") + head + group
                + hex("00000001"
                      "0000000161"
                      "0000000162"
                      "00000001"
                      "0000000163");
        QTest::newRow("grant admin") << int(SetAdmin)
                                     << hex("0b180017") + head + group
                + hex("000000026868"
                      "01");
        QTest::newRow("unmute") << int(SetMute) << hex("0b170011") + head + group + hex("00");
        QTest::newRow("accept invite") << int(AcceptInvite) << hex("0b150010") + head + group;
        QTest::newRow("unsubscribe") << int(Unsubscribe) << hex("0b070010") + head + group;
        QTest::newRow("close") << int(Close) << hex("0b040010") + head + group;
        QTest::newRow("list: the opaque alone") << int(ListGroups) << hex("0b160008") + head;
        QTest::newRow("screenshot") << int(Screenshot) << hex("0c0c0016") + head + group + hex("000000026868");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        groupsIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void membersUpdateWithEmptyLists()
    {
        connection_->sendUpdateGroupChatMembers(kOpaque, kGroupsGroup, {}, {});
        QCOMPARE(connection_->frames,
                 QList<QByteArray>({hex("0b050018"
                                        "8000000000000005"
                                        "000000000000004d"
                                        "00000000"
                                        "00000000")}));
    }

    void refusedAndDuplicateRequests_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < GroupsRequestCount; ++request)
            QTest::newRow(kGroupsSignals[request]) << request;
    }

    // Signed in by password only, nothing goes out; a second request under a waiting id neither.
    // Either way the signal comes at once with the defaults, and the first request still gets
    // its answer.
    void refusedAndDuplicateRequests()
    {
        QFETCH(int, request);
        const auto spy = spyOn(connection_.get(), kGroupsSignals[request]);
        QVERIFY(spy);
        connection_->storeClientState(State::StatePasswordLogin);
        groupsIssue(*connection_, request, kOpaque);
        QVERIFY(connection_->frames.isEmpty());
        QVERIFY(!connection_->hasWatchDog(kOpaque));

        connection_->storeClientState(State::StateOnline);
        groupsIssue(*connection_, request, kOpaque);
        groupsIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames.size(), 1);
        QCOMPARE(spy->size(), 2);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QCOMPARE(spy->at(1).at(1).value<quint64>(), ClientResultCode::kOpaqueAlreadyWaiting);
        for (const QList<QVariant> &arguments : *spy) {
            QCOMPARE(arguments.at(0).value<quint64>(), kOpaque);
            QVERIFY(groupsCarriesDefaults(arguments));
        }
        QVERIFY(connection_->hasWatchDog(kOpaque));
        receive(kGroupsAnswerCodes[request], answerPayload(kOpaque, 0, hex("0000000000000000")));
        QCOMPARE(spy->size(), 3);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void answers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<qlonglong>("groupId");
        const QByteArray refused = hex("400000020000002d");
        for (const int request : {Rename, AddUser, ExcludeUser, SetAdmin, SetMute, Unsubscribe, Close, Screenshot})
            QTest::newRow(kGroupsSignals[request]) << request << refused << quint64(0x400000020000002DULL) << 0LL;
        QTest::newRow("members: a value before the result")
            << int(UpdateMembers) << hex("0000000000000009") + refused << quint64(0x400000020000002DULL) << 0LL;
        QTest::newRow("members: cut after the skipped value")
            << int(UpdateMembers) << hex("0000000000000009") << quint64(0) << 0LL;
        QTest::newRow("invite: group id, then result") << int(AcceptInvite)
                                                       << hex("0000000000000309"
                                                              "0000000000000000")
                                                       << quint64(0) << 777LL;
        QTest::newRow("invite refused") << int(AcceptInvite) << hex("0000000000000309") + refused
                                        << quint64(0x400000020000002DULL) << 777LL;
    }

    // The answer's fields as they come, the watchdog gone.
    void answers()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, rest);
        QFETCH(quint64, result);
        QFETCH(qlonglong, groupId);
        const auto spy = spyOn(connection_.get(), kGroupsSignals[request]);
        groupsIssue(*connection_, request, kOpaque);
        // Every payload here opens with the opaque alone; the rest follows it.
        receive(kGroupsAnswerCodes[request], hex("8000000000000005") + rest);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), result);
        if (request == AcceptInvite)
            QCOMPARE(spy->at(0).at(2).value<qlonglong>(), groupId);
    }

    void userGroupChats_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QList<quint64>>("expected");
        const QByteArray two = hex("00000002"
                                   "0000000000001389"
                                   "000000000000138a");
        QTest::newRow("two") << two << QList<quint64>({5001, 5002});
        QTest::newRow("none") << hex("00000000") << QList<quint64>();
        QTest::newRow("more counted than sent") << hex("00000003") + two.mid(4) << QList<quint64>();
        QTest::newRow("hostile count") << hex("7fffffff") + two.mid(4) << QList<quint64>();
        QTest::newRow("no list") << QByteArray() << QList<quint64>();
    }

    void userGroupChats()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QList<quint64>, expected);
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackGetUserGroupChatsResult);
        connection_->sendGetUserGroupChats(kOpaque);
        receive(0x8B16, answerPayload(kOpaque, 0, rest));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(2).value<QList<quint64>>(), expected);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    // A rename that timed out is reported twice: the time-out, then the server's late result.
    void lateAnswerIsASecondReport()
    {
        QSignalSpy renames(connection_.get(), &FrontendConnectionInterface::callbackUpdateGroupChatNameResult);
        FrontendConnection::commandTimeout = 10;
        connection_->sendUpdateGroupName(kOpaque, kGroupsGroup, "nm");
        QTRY_COMPARE(renames.size(), 1);
        QCOMPARE(renames.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        receive(0x8B10, answerPayload(kOpaque, 0));
        QCOMPARE(renames.size(), 2);
        QCOMPARE(renames.at(1).at(0).value<quint64>(), kOpaque);
        QCOMPARE(renames.at(1).at(1).value<quint64>(), 0ULL);
    }

    // The members update keeps its own 30 s while every other command follows the setting.
    void membersUpdateKeepsItsTimeout()
    {
        QSignalSpy members(connection_.get(), &FrontendConnectionInterface::callbackUpdateGroupChatMembersResult);
        QSignalSpy closes(connection_.get(), &FrontendConnectionInterface::callbackCloseGroupChatResult);
        FrontendConnection::commandTimeout = 10;
        connection_->sendUpdateGroupChatMembers(kOpaque, kGroupsGroup, {}, {});
        connection_->sendCloseGroupChat(kOpaque + 1, kGroupsGroup);
        QTRY_COMPARE(closes.size(), 1);
        runEventsFor(100);
        QVERIFY(members.isEmpty());
        QVERIFY(connection_->hasWatchDog(kOpaque));
        QCOMPARE(FrontendConnection::updateGroupChatMembersTimeout, 30000);
    }

    void lostConnectionGivesTheDefaults()
    {
        QSignalSpy invites(connection_.get(), &FrontendConnectionInterface::callbackAcceptGroupChatInviteResult);
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackGetUserGroupChatsResult);
        connection_->sendAcceptGroupChatInvite(kOpaque, kGroupsGroup);
        connection_->sendGetUserGroupChats(kOpaque + 1);
        connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.at(0).at(1).value<qlonglong>(), qlonglong(ClientResultCode::kConnectionLost));
        QCOMPARE(invites.at(0).at(2).value<qlonglong>(), 0LL);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), ClientResultCode::kConnectionLost);
        QVERIFY(lists.at(0).at(2).value<QList<quint64>>().isEmpty());
    }
};

ZORBEL_TEST(TstFrontendConnectionGroups)
#include "tst_frontend_connection_groups.moc"
