#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace chats_model_test;
using LoadMode = FakeContactIdHashConverter::LoadMode;
using Role = CoreApi::ChatMemberRole;
using Result = GroupChatServerApiInterface::GroupChatInfoResult;

namespace {

constexpr qint64 kGroupRefreshGroup = 4101;
constexpr qint64 kCarol = 4;

// CityHash64 of the texts of the shared reference table (its "text" column), and of no bytes.
QHash<QByteArray, quint64> cityHash64Vectors()
{
    QHash<QByteArray, quint64> vectors;
    QFile file(QStringLiteral(ZORBEL_TEST_DATA_DIR "/cityhash-1.1.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return vectors;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() < 4)
            continue;
        const quint64 hash = columns.at(3).toULongLong(nullptr, 16);
        if (columns.at(1) != "-")
            vectors.insert(columns.at(1), hash);
        else if (columns.at(0) == "0")
            vectors.insert(QByteArray(), hash);
    }
    return vectors;
}

CheckAndGetChatInfoIfChangedResultParams changed(const QByteArray &name, const QByteArray &avatar,
                                                 const QList<GroupChatMemberInfo> &members = {})
{
    CheckAndGetChatInfoIfChangedResultParams params;
    params.chatName = name;
    params.avatar = avatar;
    params.members = members;
    return params;
}

} // namespace

// Known chats kept up to date from the server: the check-and-get refresh with its fingerprints,
// the big avatar and the user's list of groups.
class TstChatsModelGroupRefresh : public QObject
{
    Q_OBJECT

    // A group whose user is its admin beside Alice, Bob excluded; named "Old" with both avatars.
    static qint64 seedGroup(ChatsModelFixture &f)
    {
        ChatsLocalStorageInterface::ChatInfo info;
        info.chatName = QStringLiteral("Old");
        info.chatAvatar = "old-small";
        const qint64 id = f.addGroup(kGroupRefreshGroup,
                                     {member(kMyId, Role::Admin), member(kAlice), member(kBob, Role::Excluded)}, info);
        return id != 0 && f.chats().updateChatBigAvatar(id, "old-big") ? id : 0;
    }

    // The request the model made for a refresh: its opaque, then the three fingerprints.
    static QVariantList refreshRequest(ChatsModelFixture &f, qint64 chatId)
    {
        f.groupChats->log.clear();
        f.model->requestChatInfoUpdate(chatId);
        return f.groupChats->log.lastCall(QStringLiteral("requestCheckAndGetChatInfoIfChanged"));
    }

private slots:
    void fingerprintsMatchVectorsMadeElsewhere_data()
    {
        QTest::addColumn<QList<QByteArray>>("memberHashes");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("avatar");
        QTest::addColumn<quint64>("membersFingerprint");
        // Member values worked out in Python: XOR of int.from_bytes(hash[:8], "little").
        QTest::newRow("no members, no name, no avatar")
            << QList<QByteArray>() << QByteArray() << QByteArray() << quint64(0);
        QTest::newRow("the user and Alice") << QList<QByteArray> {kMyHash, kAliceHash} << QByteArray("hello")
                                            << QByteArray("abc") << quint64(0x0f014a0a0f44150cULL);
        QTest::newRow("the user, Alice and Bob")
            << QList<QByteArray> {kBobHash, kMyHash, kAliceHash} << QByteArray("message digest") << QByteArray("a")
            << quint64(0x67722b6222267a6eULL);
        // SHA-256 of "carol", as login hashes are.
        QTest::newRow("a full-length hash")
            << QList<QByteArray> {kMyHash, QCryptographicHash::hash("carol", QCryptographicHash::Sha256)}
            << QByteArray("abcdefghijklmnopqrstuvwxyz") << QByteArray("hello") << quint64(0xf0b140236bf45f21ULL);
    }

    void fingerprintsMatchVectorsMadeElsewhere()
    {
        QFETCH(QList<QByteArray>, memberHashes);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, avatar);
        QFETCH(quint64, membersFingerprint);
        const QHash<QByteArray, quint64> vectors = cityHash64Vectors();
        QVERIFY(vectors.contains(name) && vectors.contains(avatar));
        ChatsModelFixture f;
        QList<MemberInfo> members;
        for (const QByteArray &hash : memberHashes) {
            if (hash == kMyHash)
                members.append(member(kMyId));
            else if (hash == kAliceHash)
                members.append(member(kAlice));
            else if (hash == kBobHash)
                members.append(member(kBob));
            else {
                f.contacts->addContact(kCarol, hash);
                members.append(member(kCarol));
            }
        }
        ChatsLocalStorageInterface::ChatInfo info;
        info.chatName = QString::fromUtf8(name);
        info.chatAvatar = avatar;
        // A group without members is kept only hidden.
        info.hidden = members.isEmpty();
        const qint64 id = f.addGroup(kGroupRefreshGroup, members, info);
        QVERIFY(id != 0);
        QVERIFY(f.start());

        const QVariantList request = refreshRequest(f, id);
        QCOMPARE(request.size(), 5);
        QCOMPARE(request.at(1).value<qlonglong>(), kGroupRefreshGroup);
        QCOMPARE(request.at(2).value<quint64>(), membersFingerprint);
        QCOMPARE(request.at(3).value<quint64>(), vectors.value(avatar));
        QCOMPARE(request.at(4).value<quint64>(), vectors.value(name));
    }

    void onlyGroupsAndChannelsAreRefreshed()
    {
        ChatsModelFixture f;
        const qint64 single = f.addSingle(kAlice);
        QVERIFY(single != 0);
        QVERIFY(f.start());
        QVERIFY(refreshRequest(f, single).isEmpty());
        QVERIFY(refreshRequest(f, 999).isEmpty());
    }

    void theAnswerAppliesWhatTheMaskNames_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<int>("mask");
        QTest::addColumn<CheckAndGetChatInfoIfChangedResultParams>("params");
        QTest::addColumn<int>("loads"); // profile loads the answer waits for
        QTest::addColumn<QStringList>("events"); // %1: the chat's id
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<qint64>>("members");

        const QList<qint64> unchanged {kMyId, kAlice, kBob};
        QTest::newRow("name") << Result::Ok << 0x2 << changed(QByteArray("New\0junk", 8), "ignored") << 0
                              << QStringList {QStringLiteral("renamed %1 by 0")} << QStringLiteral("New") << unchanged;
        QTest::newRow("avatar") << Result::Ok << 0x1 << changed("ignored", "new-small") << 0
                                << QStringList {QStringLiteral("avatar %1 by 0")} << QStringLiteral("Old") << unchanged;
        // Bob comes back from excluded without a signal, Alice goes.
        QTest::newRow("members") << Result::Ok << 0x4
                                 << changed({}, {}, {serverMember(kMyHash, Role::Admin), serverMember(kBobHash)}) << 0
                                 << QStringList {QStringLiteral("memberRemoved %1 2 by 0 fake=0")}
                                 << QStringLiteral("Old") << QList<qint64> {kMyId, kBob};
        // Removal waits for the unknown member, who then comes in.
        QTest::newRow("members with one unknown")
            << Result::Ok << 0x4
            << changed({}, {}, {serverMember(kMyHash), serverMember(kAliceHash), serverMember("carol-hash")}) << 1
            << QStringList {QStringLiteral("memberAdded %1 1000 by 0 fake=0"),
                            QStringLiteral("memberRemoved %1 3 by 0 fake=0")}
            << QStringLiteral("Old") << QList<qint64> {kMyId, kAlice, 1000};
        QTest::newRow("members without the user")
            << Result::Ok << 0x4 << changed({}, {}, {serverMember(kAliceHash), serverMember(kBobHash)}) << 0
            << QStringList {QStringLiteral("memberRemoved %1 1 by 0 fake=0"), QStringLiteral("myRole %1 2")}
            << QStringLiteral("Old") << QList<qint64> {kAlice, kBob};
        QTest::newRow("no longer a member")
            << Result::Ok << 0x8 << changed({}, {}) << 0
            << QStringList {QStringLiteral("myRole %1 2"), QStringLiteral("closed %1 by 0")} << QStringLiteral("Old")
            << unchanged;
        QTest::newRow("name and avatar") << Result::Ok << 0x3 << changed("New", "new-small") << 0
                                         << QStringList {QStringLiteral("renamed %1 by 0"),
                                                         QStringLiteral("avatar %1 by 0")}
                                         << QStringLiteral("New") << unchanged;
        QTest::newRow("an unknown bit") << Result::Ok << 0x10 << changed("New", "new-small") << 0 << QStringList()
                                        << QStringLiteral("Old") << unchanged;
        QTest::newRow("nothing changed") << Result::Ok << 0 << changed("New", "new-small") << 0 << QStringList()
                                         << QStringLiteral("Old") << unchanged;
        QTest::newRow("a failed answer") << Result::DbError << 0x3 << changed("New", "new-small") << 0 << QStringList()
                                         << QStringLiteral("Old") << unchanged;
    }

    void theAnswerAppliesWhatTheMaskNames()
    {
        QFETCH(Result, result);
        QFETCH(int, mask);
        QFETCH(CheckAndGetChatInfoIfChangedResultParams, params);
        QFETCH(int, loads);
        QFETCH(QStringList, events);
        QFETCH(QString, name);
        QFETCH(QList<qint64>, members);
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        const qint64 id = seedGroup(f);
        QVERIFY(id != 0);
        QVERIFY(f.start());
        const quint64 opaque = refreshRequest(f, id).value(0).value<quint64>();
        ChatsModelEvents seen(*f.model);

        emit f.groupChats->callbackCheckAndGetChatInfoIfChangedResult(result, opaque, uchar(mask), params);
        if (loads > 0)
            QCOMPARE(seen.named(QStringLiteral("memberRemoved")), QStringList());
        for (int i = 0; i < loads; ++i)
            QVERIFY(f.contacts->answerNextLoad());

        QCOMPARE(seen.lines, forChat(events, id));
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QCOMPARE(chat->chatName, name);
        QCOMPARE(sortedKeys(chat->members), members);
        const int applied = result == Result::Ok ? mask : 0;
        QCOMPARE(chat->chatAvatar, QByteArray(applied & 0x1 ? "new-small" : "old-small"));
        QCOMPARE(chat->chatBigAvatar, QByteArray(applied & 0x1 ? "" : "old-big"));
        if (members.contains(kMyId))
            QCOMPARE(chat->members.value(kMyId).role, applied & 0x8 ? Role::Excluded : Role::Admin);
        // Written through.
        const _Chat stored = f.stored(id);
        QCOMPARE(stored.chatName, chat->chatName);
        QCOMPARE(stored.chatAvatar, chat->chatAvatar);
        QCOMPARE(stored.chatBigAvatar, chat->chatBigAvatar);
        QCOMPARE(stored.members, chat->members);

        // Answered once: the same answer again changes nothing.
        seen.lines.clear();
        emit f.groupChats->callbackCheckAndGetChatInfoIfChangedResult(result, opaque, uchar(mask), params);
        QCOMPARE(seen.lines, QStringList());
    }

    void aMemberListedTwiceIsLoadedOnce()
    {
        ChatsModelFixture f;
        f.contacts->loadMode = LoadMode::Later;
        const qint64 id = seedGroup(f);
        QVERIFY(f.start());
        const quint64 opaque = refreshRequest(f, id).value(0).value<quint64>();
        emit f.groupChats->callbackCheckAndGetChatInfoIfChangedResult(
            Result::Ok, opaque, 0x4,
            changed({}, {}, {serverMember(kMyHash), serverMember("carol-hash"), serverMember("carol-hash")}));
        QCOMPARE(f.contacts->pendingLoadHashes(), QList<QByteArray> {"carol-hash"});
        QVERIFY(f.contacts->answerNextLoad());
        QCOMPARE(sortedKeys(f.model->getChatById(id)->members), (QList<qint64> {kMyId, 1000}));
    }

    void aBigAvatarFillsAnEmptySmallOne_data()
    {
        QTest::addColumn<QByteArray>("small");
        QTest::addColumn<Result>("result");
        QTest::addColumn<QByteArray>("big");
        QTest::addColumn<QByteArray>("smallAfter");
        QTest::addColumn<QByteArray>("bigAfter");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("no small avatar") << QByteArray() << Result::Ok << QByteArray("big") << QByteArray("big")
                                         << QByteArray("big") << true;
        QTest::newRow("a small avatar") << QByteArray("small") << Result::Ok << QByteArray("big") << QByteArray("small")
                                        << QByteArray("big") << true;
        QTest::newRow("an empty answer") << QByteArray() << Result::Ok << QByteArray() << QByteArray() << QByteArray()
                                         << false;
        QTest::newRow("a failed answer") << QByteArray() << Result::UserNotExist << QByteArray("big") << QByteArray()
                                         << QByteArray() << false;
    }

    void aBigAvatarFillsAnEmptySmallOne()
    {
        QFETCH(QByteArray, small);
        QFETCH(Result, result);
        QFETCH(QByteArray, big);
        QFETCH(QByteArray, smallAfter);
        QFETCH(QByteArray, bigAfter);
        QFETCH(bool, loaded);
        ChatsModelFixture f;
        ChatsLocalStorageInterface::ChatInfo info;
        info.chatAvatar = small;
        const qint64 id = f.addGroup(kGroupRefreshGroup, {member(kMyId)}, info);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        // The request carries the local chat id, and its answer brings it back.
        emit f.groupChats->callbackGetGroupBigAvatarV2Result(result, id, kGroupRefreshGroup, big);

        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QCOMPARE(chat->chatAvatar, smallAfter);
        QCOMPARE(chat->chatBigAvatar, bigAfter);
        QCOMPARE(f.stored(id).chatAvatar, smallAfter);
        QCOMPARE(f.stored(id).chatBigAvatar, bigAfter);
        QCOMPARE(seen.lines, loaded ? QStringList {QStringLiteral("bigAvatar %1").arg(id)} : QStringList());
    }

    void theUsersGroupListAsksForTheGroupsNotKnown()
    {
        ChatsModelFixture f;
        QVERIFY(f.addGroup(kGroupRefreshGroup, {member(kMyId)}) != 0);
        QVERIFY(f.start());
        f.model->requestGetGroupChatsList();
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("requestGetGroupChatsList")), 1);

        f.groupChats->log.clear();
        emit f.groupChats->callbackGetUserGroupChatsResult({7, quint64(kGroupRefreshGroup), 8}, 1);
        QVERIFY(f.groupChats->log.calls().isEmpty());

        emit f.groupChats->callbackGetUserGroupChatsResult({7, quint64(kGroupRefreshGroup), 8}, 0);
        QCOMPARE(f.groupChats->log.callNames(),
                 (QStringList {QStringLiteral("scheduleGroupChatInfoRequests"),
                               QStringLiteral("sendPendingGroupChatInfoRequests")}));
        QCOMPARE(
            f.groupChats->log.lastCall(QStringLiteral("scheduleGroupChatInfoRequests")).at(0).value<QList<qint64>>(),
            (QList<qint64> {7, 8}));
    }
};

ZORBEL_TEST(TstChatsModelGroupRefresh)
#include "tst_chats_model_group_refresh.moc"
