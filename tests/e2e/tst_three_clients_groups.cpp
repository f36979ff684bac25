#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

// Member roles and the service-message kinds the timelines show.
constexpr int kMemberAdmin = 0;
constexpr int kMemberUser = 1;
constexpr int kMemberExcluded = 2;
enum TimelineEntry : int {
    LineGroupCreated = 3,
    LineUserAdded = 4,
    LineUserExcluded = 5,
    LineUserExit = 6,
    LineNameChanged = 7,
    LineAvatarChanged = 8,
    LineAdminAssigned = 9,
    LineYouAreExcluded = 11,
    LineAccepted = 12,
    LineChannelCreated = 22,
};
// A post of a channel reaches its subscribers well within this on loopback.
constexpr int kChannelPostReachesMs = 2000;

const QString kThreeChannelName = QStringLiteral("Harbour news");
const QString kThreeChannelPost = QStringLiteral("The ferry leaves at nine");
const QString kThreeGroupName = QStringLiteral("Crew");
const QString kThreeGroupRename = QStringLiteral("Crew of the Nordlys");
// The group's new pictures, as the headless client takes them (base64).
const QString kThreeGroupBigAvatar = QStringLiteral("YmlnIHBpY3R1cmUgb2YgdGhlIGNyZXc=");
const QString kThreeGroupSmallAvatar = QStringLiteral("c21hbGwgcGljdHVyZQ==");

} // namespace

// Groups and channels among three real clients through the whole test service: a channel's post
// reaches every subscriber once, also one who was offline; an invited member becomes a member by
// accepting and can then be made an administrator, which every member sees; a rename, a removal,
// an addition and a member leaving reach every member as the lines of their timelines; a new
// avatar, a member who joined by the group's link and the group's closing reach the others.
// The steps run in order and share the group.
class TstThreeClientsGroups : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    std::unique_ptr<E2eClient> carol_;
    qint64 groupOnServer_ = 0;
    // The group as alice, bob and carol know it.
    qint64 aliceGroup_ = 0;
    qint64 bobGroup_ = 0;
    qint64 carolGroup_ = 0;

    static qint64 chatOnServer(E2eClient &client, qint64 idOnServer)
    {
        return int64(zorbel::test::listedChat(client, "server_id", idOnServer), "id");
    }

    // The digest of the chat's small avatar, as the client holds it.
    static QString avatarOf(E2eClient &client, qint64 chatId)
    {
        return run(client, op("chat_card", {{QStringLiteral("chat"), double(chatId)}}))
            .value(QStringLiteral("avatar"))
            .toString();
    }

    static QString chatName(E2eClient &client, qint64 chatId)
    {
        return zorbel::test::listedChat(client, "id", chatId).value(QStringLiteral("name")).toString();
    }

    // The role of the member of that login in the chat, as the client holds it; -1 for none.
    static int roleOf(E2eClient &client, qint64 chatId, const QString &login)
    {
        const QJsonObject members = run(client, op("members", {{QStringLiteral("chat"), double(chatId)}}));
        for (const QJsonValue &member : members.value(QStringLiteral("members")).toArray()) {
            if (member.toObject().value(QStringLiteral("login")).toString() == login)
                return member.toObject().value(QStringLiteral("role")).toInt();
        }
        return -1;
    }

    // How many lines of that service-message kind the chat's timeline holds.
    static int entries(E2eClient &client, qint64 chatId, TimelineEntry kind)
    {
        int count = 0;
        for (const QJsonValue &line : client.list(chatId)) {
            if (line.toObject().value(QStringLiteral("service")).toInt(-1) == int(kind))
                ++count;
        }
        return count;
    }

    static int texts(E2eClient &client, qint64 chatId, const QString &text)
    {
        int count = 0;
        for (const QJsonValue &line : client.list(chatId)) {
            if (line.toObject().value(QStringLiteral("text")).toString() == text
                && !line.toObject().contains(QStringLiteral("service")))
                ++count;
        }
        return count;
    }

    // Waits until each client's timeline of the group holds one line of that kind.
    bool eachSees(const QList<E2eClient *> &clients, TimelineEntry kind)
    {
        for (E2eClient *client : clients) {
            const qint64 chat = client == alice_.get() ? aliceGroup_ : client == bob_.get() ? bobGroup_ : carolGroup_;
            if (!QTest::qWaitFor([&] { return entries(*client, chat, kind) == 1; }, kStallMs)) {
                qWarning().noquote() << client->profile() << "shows" << entries(*client, chat, kind) << "lines of kind"
                                     << int(kind) << "in" << client->list(chat);
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), root_.filePath(QStringLiteral("carol")));
        const std::pair<E2eClient *, QString> everyone[] {{alice_.get(), QStringLiteral("alice")},
                                                          {bob_.get(), QStringLiteral("bob")},
                                                          {carol_.get(), QStringLiteral("carol")}};
        for (const auto &[client, login] : everyone) {
            QVERIFY(startClient(*client));
            QVERIFY2(client->signUp(login, QStringLiteral("a long secret of ") + login, kStallMs) == 0,
                     qPrintable(client->errorText()));
        }
        // Each knows the others by their logins.
        for (const auto &[client, login] : everyone) {
            for (const auto &[other, otherLogin] : everyone) {
                if (other != client)
                    QVERIFY(!run(*client, op("add_contact", {{QStringLiteral("login"), otherLogin}})).isEmpty());
            }
        }
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
        stopAll();
    }

    // An unencrypted channel's posts go out in clear; carol, offline when it is posted, finds it
    // when she signs in again, and neither of them has it twice.
    void aChannelPostReachesEverySubscriberOnceAlsoOneWhoWasOffline()
    {
        const QJsonObject made
            = run(*alice_,
                  op("create_group",
                     {{QStringLiteral("name"), kThreeChannelName},
                      {QStringLiteral("kind"), QStringLiteral("channel")},
                      {QStringLiteral("unencrypted"), true},
                      {QStringLiteral("members"), QJsonArray {QStringLiteral("bob"), QStringLiteral("carol")}}}));
        const qint64 aliceChannel = int64(made, "chat");
        const qint64 onServer = int64(made, "server_id");
        QVERIFY(aliceChannel != 0 && onServer != 0);
        qint64 bobChannel = 0;
        qint64 carolChannel = 0;
        QTRY_VERIFY_WITH_TIMEOUT((bobChannel = chatOnServer(*bob_, onServer)) != 0, kStallMs);
        QTRY_VERIFY_WITH_TIMEOUT((carolChannel = chatOnServer(*carol_, onServer)) != 0, kStallMs);
        QVERIFY(carol_->quit());

        bob_->discardEvents();
        QVERIFY(!run(*alice_,
                     op("send",
                        {{QStringLiteral("chat"), double(aliceChannel)}, {QStringLiteral("text"), kThreeChannelPost}}))
                     .isEmpty());
        const QJsonObject atBob = bob_->takeMessage(true, kChannelPostReachesMs, bobChannel);
        QCOMPARE(atBob.value(QStringLiteral("text")).toString(), kThreeChannelPost);

        QVERIFY(startClient(*carol_));
        const QJsonObject atCarol = carol_->takeMessage(true, kStallMs, carolChannel);
        QCOMPARE(atCarol.value(QStringLiteral("text")).toString(), kThreeChannelPost);
        // A second sign-in learns of the chat again: still one post.
        QVERIFY(carol_->quit());
        QVERIFY(startClient(*carol_));
        QVERIFY(!run(*carol_, op("state")).isEmpty());
        QCOMPARE(texts(*carol_, carolChannel, kThreeChannelPost), 1);
        QCOMPARE(texts(*bob_, bobChannel, kThreeChannelPost), 1);
        QCOMPARE(texts(*alice_, aliceChannel, kThreeChannelPost), 1);
        // Her own making and her own post leave nothing unread at her side.
        QCOMPARE(entries(*alice_, aliceChannel, LineChannelCreated), 1);
        QCOMPARE(run(*alice_, op("unread", {{QStringLiteral("chat"), double(aliceChannel)}}))
                     .value(QStringLiteral("unread"))
                     .toInt(-1),
                 0);
    }

    // bob and carol start invited; each client accepts on its own, alice sees both as members, and
    // once she made bob an administrator every member holds him as one.
    void anInvitedMemberAcceptsAndIsMadeAdminAtEveryMember()
    {
        const QJsonObject made
            = run(*alice_,
                  op("create_group",
                     {{QStringLiteral("name"), kThreeGroupName},
                      {QStringLiteral("members"), QJsonArray {QStringLiteral("bob"), QStringLiteral("carol")}}}));
        aliceGroup_ = int64(made, "chat");
        groupOnServer_ = int64(made, "server_id");
        QVERIFY(aliceGroup_ != 0 && groupOnServer_ != 0);
        QTRY_VERIFY_WITH_TIMEOUT((bobGroup_ = chatOnServer(*bob_, groupOnServer_)) != 0, kStallMs);
        QTRY_VERIFY_WITH_TIMEOUT((carolGroup_ = chatOnServer(*carol_, groupOnServer_)) != 0, kStallMs);
        // The creator's own timeline tells of the making too.
        QVERIFY(eachSees({alice_.get(), bob_.get(), carol_.get()}, LineGroupCreated));

        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*alice_, aliceGroup_, QStringLiteral("bob")), kMemberUser, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*alice_, aliceGroup_, QStringLiteral("carol")), kMemberUser, kStallMs);
        QCOMPARE(entries(*alice_, aliceGroup_, LineAccepted), 2);

        const QJsonObject set = run(
            *alice_,
            op("set_admin",
               {{QStringLiteral("chat"), double(aliceGroup_)}, {QStringLiteral("login"), QStringLiteral("bob")}}));
        QCOMPARE(set.value(QStringLiteral("result")).toInt(-1), 0);
        QCOMPARE(roleOf(*alice_, aliceGroup_, QStringLiteral("bob")), kMemberAdmin);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*carol_, carolGroup_, QStringLiteral("bob")), kMemberAdmin, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*bob_, bobGroup_, QStringLiteral("bob")), kMemberAdmin, kStallMs);
        // alice, who made the change, has it from the answer.
        QVERIFY(eachSees({bob_.get(), carol_.get()}, LineAdminAssigned));
    }

    // bob, an administrator now, renames the group while carol is offline; she sees it at her
    // next sign-in. alice removes carol and adds her again; bob leaves.
    void renameRemoveAddAndLeaveReachEveryMember()
    {
        QVERIFY(aliceGroup_ != 0 && bobGroup_ != 0 && carolGroup_ != 0);
        QVERIFY(carol_->quit());
        const QJsonObject renamed
            = run(*bob_,
                  op("rename_group",
                     {{QStringLiteral("chat"), double(bobGroup_)}, {QStringLiteral("name"), kThreeGroupRename}}));
        QCOMPARE(renamed.value(QStringLiteral("result")).toInt(-1), 0);
        QVERIFY(startClient(*carol_));
        QVERIFY(eachSees({alice_.get(), carol_.get()}, LineNameChanged));
        QTRY_COMPARE_WITH_TIMEOUT(chatName(*alice_, aliceGroup_), kThreeGroupRename, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(chatName(*carol_, carolGroup_), kThreeGroupRename, kStallMs);

        const QJsonObject removed = run(
            *alice_,
            op("remove_member",
               {{QStringLiteral("chat"), double(aliceGroup_)}, {QStringLiteral("login"), QStringLiteral("carol")}}));
        QCOMPARE(removed.value(QStringLiteral("result")).toInt(-1), 0);
        QVERIFY(eachSees({bob_.get()}, LineUserExcluded));
        QVERIFY(eachSees({carol_.get()}, LineYouAreExcluded));
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*bob_, bobGroup_, QStringLiteral("carol")), -1, kStallMs);

        const QJsonObject added = run(
            *alice_,
            op("add_member",
               {{QStringLiteral("chat"), double(aliceGroup_)}, {QStringLiteral("login"), QStringLiteral("carol")}}));
        QCOMPARE(added.value(QStringLiteral("result")).toInt(-1), 0);
        QVERIFY(eachSees({bob_.get()}, LineUserAdded));
        // Invited again, carol's client accepts once more.
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*carol_, carolGroup_, QStringLiteral("carol")), kMemberUser, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*alice_, aliceGroup_, QStringLiteral("carol")), kMemberUser, kStallMs);

        const QJsonObject left = run(*bob_, op("leave_group", {{QStringLiteral("chat"), double(bobGroup_)}}));
        QCOMPARE(left.value(QStringLiteral("result")).toInt(-1), 0);
        QVERIFY(eachSees({alice_.get(), carol_.get()}, LineUserExit));
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*alice_, aliceGroup_, QStringLiteral("bob")), -1, kStallMs);
        const int ownRole = roleOf(*bob_, bobGroup_, QStringLiteral("bob"));
        QVERIFY2(ownRole == kMemberExcluded || ownRole == -1, qPrintable(QString::number(ownRole)));
    }

    // An administrator's rights for a member who left meanwhile are refused, and change nothing.
    void rightsForAMemberWhoLeftAreRefused()
    {
        QVERIFY(aliceGroup_ != 0);
        const QJsonObject set = run(
            *alice_,
            op("set_admin",
               {{QStringLiteral("chat"), double(aliceGroup_)}, {QStringLiteral("login"), QStringLiteral("bob")}}));
        QVERIFY(set.value(QStringLiteral("result")).toInt(0) != 0);
        QCOMPARE(roleOf(*alice_, aliceGroup_, QStringLiteral("bob")), -1);
        QCOMPARE(entries(*carol_, carolGroup_, LineAdminAssigned), 1);
    }

    // alice gives the group a new avatar, which carol's list shows with its line; bob, who left,
    // comes back by the group's link and both hold him as a member.
    void aNewAvatarAndAMemberWhoJoinedByTheLinkReachTheMembers()
    {
        QVERIFY(aliceGroup_ != 0 && carolGroup_ != 0);
        const QString before = avatarOf(*carol_, carolGroup_);
        const QJsonObject set = run(*alice_,
                                    op("set_group_avatar",
                                       {{QStringLiteral("chat"), double(aliceGroup_)},
                                        {QStringLiteral("big"), kThreeGroupBigAvatar},
                                        {QStringLiteral("small"), kThreeGroupSmallAvatar}}));
        QCOMPARE(set.value(QStringLiteral("result")).toInt(-1), 0);
        const QString made = avatarOf(*alice_, aliceGroup_);
        QVERIFY(made != before);
        QTRY_COMPARE_WITH_TIMEOUT(avatarOf(*carol_, carolGroup_), made, kStallMs);
        QVERIFY(eachSees({carol_.get()}, LineAvatarChanged));

        const QJsonObject link = run(*alice_, op("join_url", {{QStringLiteral("chat"), double(aliceGroup_)}}));
        const QString url = link.value(QStringLiteral("url")).toString();
        QVERIFY2(link.value(QStringLiteral("result")).toInt(-1) == 0 && !url.isEmpty(), qPrintable(url));
        // The link's page hands the application its own link to the chat.
        const QString internal = zorbel::test::internalJoinLink(url);
        QVERIFY(!internal.isEmpty());
        const QJsonObject joined = run(*bob_, op("join", {{QStringLiteral("url"), internal}}));
        QCOMPARE(joined.value(QStringLiteral("result")).toInt(-1), 0);
        bobGroup_ = int64(joined, "chat");
        QVERIFY(bobGroup_ != 0);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*alice_, aliceGroup_, QStringLiteral("bob")), kMemberUser, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*carol_, carolGroup_, QStringLiteral("bob")), kMemberUser, kStallMs);
    }

    // alice closes the group: carol and bob stay in it, no longer members.
    void theClosingReachesTheMembers()
    {
        QVERIFY(aliceGroup_ != 0 && bobGroup_ != 0 && carolGroup_ != 0);
        const QJsonObject closed = run(*alice_, op("close_group", {{QStringLiteral("chat"), double(aliceGroup_)}}));
        QCOMPARE(closed.value(QStringLiteral("result")).toInt(-1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*carol_, carolGroup_, QStringLiteral("carol")), kMemberExcluded, kStallMs);
        QTRY_COMPARE_WITH_TIMEOUT(roleOf(*bob_, bobGroup_, QStringLiteral("bob")), kMemberExcluded, kStallMs);
        QCOMPARE(chatOnServer(*carol_, groupOnServer_), carolGroup_);
    }
};

ZORBEL_TEST(TstThreeClientsGroups)
#include "tst_three_clients_groups.moc"
