#include "core/api/groupchatserverapi/cached_group_requests.h"
#include "group_chat_api_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace group_chat_test;
using State = FrontendConnectionInterface::ConnectionState;

namespace {

// One row in every queue the sign-in re-sends, so each step shows in the connection's log.
void fillEveryQueue(GroupChatApiFixture &fixture)
{
    auto &storage = *fixture.storage;
    QVERIFY(storage.addNewRequest(Tag::DeleteChatForAll, CachedGroupRequests::deletionRow(14, 140)));
    QVERIFY(storage.addNewRequest(Tag::DeleteChat, CachedGroupRequests::deletionRow(13, 130)));
    QVERIFY(storage.addNewRequest(Tag::GetGroupChatInfo, CachedGroupRequests::groupIdText(4)));
    QVERIFY(storage.addNewRequest(Tag::ChatScreenshotTaken, CachedGroupRequests::screenshotRow({160, 16, {}})));
    QVERIFY(storage.addNewRequest(Tag::SetGroupChatMute, CachedGroupRequests::muteRow(5, true)));
    QVERIFY(storage.addNewRequest(Tag::AcceptGroupChatInvite, CachedGroupRequests::groupIdText(3)));
}

const QStringList kSignInSteps {
    QStringLiteral("sendAcceptGroupChatInvite"), QStringLiteral("sendSetGroupChatMute"),
    QStringLiteral("sendScreenshotTaken"),       QStringLiteral("sendGetUserGroupChats"),
    QStringLiteral("sendDeleteGroupChat"),       QStringLiteral("sendDeleteChatForAll"),
};

} // namespace

class TstGroupChatServerApiFrame : public QObject
{
    Q_OBJECT

private slots:
    void initializationNeedsBothDependenciesUp_data()
    {
        QTest::addColumn<bool>("withConnection");
        QTest::addColumn<bool>("connectionUp");
        QTest::addColumn<bool>("storageUp");
        QTest::addColumn<bool>("initialized");
        QTest::newRow("both up") << true << true << true << true;
        QTest::newRow("no connection") << false << false << true << false;
        QTest::newRow("connection down") << true << false << true << false;
        QTest::newRow("storage down") << true << true << false << false;
    }

    void initializationNeedsBothDependenciesUp()
    {
        QFETCH(bool, withConnection);
        QFETCH(bool, connectionUp);
        QFETCH(bool, storageUp);
        QFETCH(bool, initialized);
        ContainerDatabaseFixture database;
        auto storage = std::make_shared<LocalCachedRequestsStorage>(nullptr, database.database());
        if (storageUp)
            QVERIFY(storage->initialize());
        std::shared_ptr<FakeFrontendConnection> connection;
        if (withConnection) {
            connection = std::make_shared<FakeFrontendConnection>();
            QVERIFY(connection->setInitialized(connectionUp));
        }
        GroupChatServerAPI api(nullptr, connection, storage);
        QCOMPARE(api.objectName(), QStringLiteral("GroupChatServerAPI"));
        QCOMPARE(api.initialize(), initialized);
        QCOMPARE(api.isInitialized(), initialized);
    }

    void onlyTheFullSignInRunsTheSequence_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("scheduled");
        QTest::newRow("disconnected") << int(State::ConnectionDisconnected) << QStringList() << 0;
        QTest::newRow("connecting") << int(State::ConnectionConnecting) << QStringList() << 0;
        QTest::newRow("encrypted") << int(State::ConnectionEncrypted) << QStringList() << 0;
        QTest::newRow("password login") << int(State::ConnectionPasswordLogin) << QStringList() << 0;
        QTest::newRow("online") << int(State::ConnectionOnline) << kSignInSteps << 1;
    }

    void onlyTheFullSignInRunsTheSequence()
    {
        QFETCH(int, state);
        QFETCH(QStringList, sent);
        QFETCH(int, scheduled);
        GroupChatApiFixture fixture;
        fillEveryQueue(fixture);
        fixture.signIn(static_cast<State>(state));
        QCOMPARE(fixture.sentNames(), sent);
        QCOMPARE(fixture.log->lines.count(QStringLiteral("callbackGroupsScheduled")), scheduled);
    }

    void everySignInSendsTheQueuesAgain()
    {
        GroupChatApiFixture fixture;
        fillEveryQueue(fixture);
        fixture.signIn();
        QCOMPARE(fixture.sentNames(), kSignInSteps);

        // Nothing answered: a reconnection sends every row again, and asks for the list again since
        // nothing was scheduled.
        fixture.signIn(State::ConnectionDisconnected);
        fixture.signIn(State::ConnectionConnecting);
        fixture.signIn();
        const auto calls = fixture.sentCalls();
        QStringList names;
        for (const auto &call : calls)
            names.append(call.name);
        QCOMPARE(names, kSignInSteps);
        const QList<qint64> inviteRows = fixture.rowIds(Tag::AcceptGroupChatInvite);
        QCOMPARE(calls.at(0).arguments, (QVariantList {quint64(inviteRows.at(0)), qint64(3)}));
        QCOMPARE(calls.at(1).arguments,
                 (QVariantList {quint64(fixture.rowIds(Tag::SetGroupChatMute).at(0)), qint64(5), true}));
        QCOMPARE(calls.at(2).arguments.mid(1), (QVariantList {qint64(16), QByteArray()}));
        QCOMPARE(calls.at(3).arguments, QVariantList {quint64(0)});
        QCOMPARE(calls.at(4).arguments, (QVariantList {quint64(fixture.rowIds(Tag::DeleteChat).at(0)), qint64(13)}));
        QCOMPARE(calls.at(5).arguments,
                 (QVariantList {quint64(fixture.rowIds(Tag::DeleteChatForAll).at(0)), qint64(14)}));
        QCOMPARE(fixture.log->lines,
                 (QStringList {QStringLiteral("callbackGroupsScheduled"), QStringLiteral("callbackGroupsScheduled")}));
    }

    void isLoggedOnlyWhenSignedInByCertificate_data()
    {
        QTest::addColumn<int>("clientState");
        QTest::addColumn<bool>("logged");
        QTest::newRow("online") << int(FrontendConnectionInterface::StateOnline) << true;
        QTest::newRow("password login") << int(FrontendConnectionInterface::StatePasswordLogin) << false;
        QTest::newRow("disconnected") << int(FrontendConnectionInterface::StateDisconnected) << false;
    }

    void isLoggedOnlyWhenSignedInByCertificate()
    {
        QFETCH(int, clientState);
        QFETCH(bool, logged);
        GroupChatApiFixture fixture;
        fixture.connection->setClientState(
            static_cast<FrontendConnectionInterface::FrontendConnectionState>(clientState));
        QCOMPARE(fixture.api->isLogged(), logged);
    }

    void opaquesComeFromTheConnection()
    {
        GroupChatApiFixture fixture;
        fixture.connection->resetOpaque(100);
        QCOMPARE(fixture.api->getUniqueOpaque(), quint64(101));
        fixture.api->requestGetModifiedChatsInfoV3(QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
        const auto calls = fixture.sentCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).name, QStringLiteral("getModifiedChatsInfoV4"));
        QCOMPARE(calls.at(0).arguments, (QVariantList {quint64(102), QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)}));
    }
};

ZORBEL_TEST(TstGroupChatServerApiFrame)
#include "tst_group_chat_server_api_frame.moc"
