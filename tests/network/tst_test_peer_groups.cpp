#include "login_material.h"
#include "raw_peer_client.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDataStream>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using zorbel::test::TestPeer;
using namespace rawpeer;

namespace {

constexpr int kTestPeerGroupsPiece = 65000;
constexpr quint64 kTestPeerGroupsOpaque = 0x8000000000000001ULL;
constexpr qint64 kTestPeerGroupsClockMs = 1700000000000;
constexpr qint64 kFirstGroup = 5001;
constexpr quint64 kTestPeerGroupsNotFound = 0x400000020000001CULL;
constexpr quint64 kTestPeerGroupsRejected = 0x4000000200000014ULL;
constexpr quint8 kAdmin = 0x01, kAccepted = 0x02, kMuted = 0x04;

// A body cut the way the client cuts one: whole below a piece, else pieces 0, 1, ... and 127.
QByteArray chunked(quint16 code, quint64 opaque, const QByteArray &body)
{
    if (body.size() < kTestPeerGroupsPiece)
        return chunkFrame(code, opaque, -1, body);
    QByteArray frames;
    for (int offset = 0, index = 0; offset < body.size(); offset += kTestPeerGroupsPiece, ++index)
        frames += chunkFrame(code, opaque, qint8(offset + kTestPeerGroupsPiece >= body.size() ? 127 : index),
                             body.mid(offset, kTestPeerGroupsPiece));
    return frames;
}

// The peer's own digest of a field, which a caller holding the same field sends back.
quint64 peerDigest(const QByteArray &data)
{
    quint64 value = 0;
    for (const char byte : sha256(data).left(8))
        value = (value << 8) | quint8(byte);
    return value;
}

using Pairs = QList<QPair<QByteArray, QByteArray>>;

QByteArray member(const QByteArray &hash, quint8 flags, const QByteArray &description)
{
    return streamed(hash, flags, description);
}

QByteArray testPeerGroupsMemberBlocks(const QList<QByteArray> &members)
{
    return streamed(qint32(members.size())) + members.join();
}

QDateTime made()
{
    return QDateTime::fromMSecsSinceEpoch(kTestPeerGroupsClockMs, Qt::UTC);
}

QByteArray newGroupBody(const QByteArray &name, const QByteArray &big, const QByteArray &small, const Pairs &members,
                        qint64 properties, const QByteArray &description)
{
    return streamed(name, big, small, members, properties, description);
}

QByteArray testPeerGroupsRequest(quint16 code, quint64 opaque)
{
    return frame(code, streamed(opaque));
}

template<typename... Values> QByteArray testPeerGroupsRequest(quint16 code, quint64 opaque, const Values &...values)
{
    return frame(code, streamed(opaque, values...));
}

QByteArray plain(quint16 code, quint64 opaque, quint64 result)
{
    return frame(code, streamed(opaque, result));
}

// A GetGroupChatV4 answer: result, group id, name, small avatar, member blocks, the time it was
// made, properties.
QByteArray testPeerGroupsGroupRecord(quint64 opaque, quint64 result, qint64 groupId, const QByteArray &name,
                                     const QByteArray &small, const QList<QByteArray> &members, qint64 properties)
{
    return frame(0x8B1B,
                 streamed(opaque, result, groupId, name, small) + testPeerGroupsMemberBlocks(members)
                     + streamed(made(), properties));
}

// A GetGroupChatV4 answer refused with that result: the fields after the group id null or 0.
QByteArray refusedRecord(quint64 opaque, quint64 result, qint64 groupId)
{
    return frame(0x8B1B,
                 streamed(opaque, result, groupId, QByteArray(), QByteArray(), qint32(0), QDateTime(), qint64(0)));
}

} // namespace

// The stateful mode's group chats: made, read, renamed, filled, emptied and deleted by signed-in
// clients, their avatars (a big one in parts, held back and released), their chat information with
// its presence byte, and their links; answers checked byte for byte as the client reads them.
class TstTestPeerGroups : public QObject
{
    Q_OBJECT

private:
    QJsonObject send(const QJsonObject &command) { return commandOrWarn(peer_, command); }

    std::unique_ptr<FrameClient> signInAs(const QByteArray &login) { return signInByPassword(peer_, login); }

    // Signed in by certificate, as activity status needs.
    std::unique_ptr<FrameClient> signInByCertificateAs(const QByteArray &login, quint64 certId)
    {
        return signInByCertificate(peer_, login, certId);
    }

    QJsonObject groupsState()
    {
        const QJsonObject state = peer_.groupsState();
        if (state.isEmpty())
            qWarning() << "no groups state:" << peer_.errorText();
        return state;
    }

    TestPeer peer_;

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
    }

    void init()
    {
        QVERIFY(!send(op("reset")).isEmpty());
        peer_.discardEvents();
    }

    // Each group request of alice's, answered from the state; commands prepare it.
    void groupRequestsAnswered_data()
    {
        QTest::addColumn<QJsonArray>("commands");
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");

        const QByteArray alice = sha256("alice"), bob = sha256("bob"), carol = sha256("carol");
        const qint64 group = kFirstGroup;
        const auto scripted = [&](const QJsonArray &members, const QJsonObject &extra = {}) {
            QJsonObject command = extra;
            command.insert(QStringLiteral("group_id"), QString::number(group));
            command.insert(QStringLiteral("name"), QStringLiteral("Team"));
            command.insert(QStringLiteral("avatar"), QStringLiteral("5353"));
            command.insert(QStringLiteral("properties"), 6);
            command.insert(QStringLiteral("members"), members);
            return op("group", command);
        };
        const auto entry = [](const QByteArray &hash, bool admin, bool accepted, bool muted) {
            return QJsonObject {{QStringLiteral("hash"), hexText(hash)},
                                {QStringLiteral("admin"), admin},
                                {QStringLiteral("accepted"), accepted},
                                {QStringLiteral("muted"), muted},
                                {QStringLiteral("description_hex"), hexText("d")}};
        };
        const QJsonObject aliceAdmin = entry(alice, true, true, false);
        const QJsonObject bobMember = entry(bob, false, true, false);
        const QByteArray aliceBlock = member(alice, kAdmin | kAccepted, "d"), bobBlock = member(bob, kAccepted, "d");
        const QByteArray readGroup = testPeerGroupsRequest(0x0B1B, kTestPeerGroupsOpaque + 1, group);

        QTest::newRow("new group read back")
            << QJsonArray()
            << chunked(0x0B1A, kTestPeerGroupsOpaque, newGroupBody("Team", "BIG", "SS", {{bob, "bob's"}}, 6, "creator"))
                + readGroup
            << QList<QByteArray> {frame(0x8B1A, streamed(kTestPeerGroupsOpaque, quint64(0), group)),
                                  testPeerGroupsGroupRecord(
                                      kTestPeerGroupsOpaque + 1, 0, group, "Team", "SS",
                                      {member(alice, kAdmin | kAccepted, "creator"), member(bob, kAccepted, "bob's")},
                                      6)};
        QTest::newRow("invited members wait for the invitation's acceptance")
            << QJsonArray {op("stateful", {{QStringLiteral("invite"), true}})}
            << chunked(0x0B1A, kTestPeerGroupsOpaque, newGroupBody("Team", {}, {}, {{bob, {}}}, 0, {})) + readGroup
            << QList<QByteArray> {frame(0x8B1A, streamed(kTestPeerGroupsOpaque, quint64(0), group)),
                                  testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Team", "",
                                                            {member(alice, kAdmin | kAccepted, ""), member(bob, 0, "")},
                                                            0)};
        QTest::newRow("member flags as kept")
            << QJsonArray {scripted({entry(alice, true, false, false), entry(bob, false, true, true)})} << readGroup
            << QList<QByteArray> {
                   testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Team", "SS",
                                             {member(alice, kAdmin, "d"), member(bob, kAccepted | kMuted, "d")}, 6)};
        // The caller only looks: the null arrays and the empty list make a group it is no member of.
        QTest::newRow("create-or-join with null arrays, temporary")
            << QJsonArray()
            << chunked(0x0B32, kTestPeerGroupsOpaque,
                       streamed(QByteArray("https://x.test/a"), qint64(2), true, Pairs(), QByteArray("https://ref"),
                                QByteArray(), QByteArray(), QByteArray(), QByteArray()))
                + readGroup
            << QList<QByteArray> {frame(0x8B32, streamed(kTestPeerGroupsOpaque, quint64(0), group)),
                                  refusedRecord(kTestPeerGroupsOpaque + 1, kTestPeerGroupsRejected, group)};
        QTest::newRow("create-or-join joins the group of that URL")
            << QJsonArray {scripted({bobMember}, {{QStringLiteral("parent_url"), QStringLiteral("https://x.test/a")}})}
            << chunked(0x0B32, kTestPeerGroupsOpaque,
                       streamed(QByteArray("https://x.test/a"), qint64(0), false, Pairs(), QByteArray(), QByteArray(),
                                QByteArray(), QByteArray(), QByteArray()))
                + readGroup
            << QList<QByteArray> {frame(0x8B32, streamed(kTestPeerGroupsOpaque, quint64(0), group)),
                                  testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Team", "SS",
                                                            {bobBlock, member(alice, kAccepted, "")}, 6)};
        QTest::newRow("rename, add, set admin, mute, exclude")
            << QJsonArray {scripted({aliceAdmin, bobMember})}
            << testPeerGroupsRequest(0x0B10, kTestPeerGroupsOpaque, group, QByteArray("Renamed"))
                + testPeerGroupsRequest(0x0B1C, kTestPeerGroupsOpaque, group, carol, QByteArray("c"))
                + testPeerGroupsRequest(0x0B18, kTestPeerGroupsOpaque, group, bob, true)
                + testPeerGroupsRequest(0x0B17, kTestPeerGroupsOpaque, group, true)
                + testPeerGroupsRequest(0x0B03, kTestPeerGroupsOpaque, group, carol)
                + testPeerGroupsRequest(0x0B03, kTestPeerGroupsOpaque, group, carol) + readGroup
            << QList<QByteArray> {plain(0x8B10, kTestPeerGroupsOpaque, 0),
                                  plain(0x8B1C, kTestPeerGroupsOpaque, 0),
                                  plain(0x8B18, kTestPeerGroupsOpaque, 0),
                                  plain(0x8B17, kTestPeerGroupsOpaque, 0),
                                  plain(0x8B03, kTestPeerGroupsOpaque, 0),
                                  plain(0x8B03, kTestPeerGroupsOpaque, kTestPeerGroupsNotFound),
                                  testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Renamed", "SS",
                                                            {member(alice, kAdmin | kAccepted | kMuted, "d"),
                                                             member(bob, kAdmin | kAccepted, "d")},
                                                            6)};
        QTest::newRow("members updated in one request, the group id before the result")
            << QJsonArray {scripted({aliceAdmin, bobMember})}
            << testPeerGroupsRequest(0x0B05, kTestPeerGroupsOpaque, group, qint32(1), carol, QByteArray("c"), qint32(1),
                                     bob)
                + readGroup
            << QList<QByteArray> {frame(0x8B05, streamed(kTestPeerGroupsOpaque, group, quint64(0))),
                                  testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Team", "SS",
                                                            {aliceBlock, member(carol, kAccepted, "c")}, 6)};
        QTest::newRow("invitation accepted, the group id before the result")
            << QJsonArray {scripted({entry(bob, true, true, false), entry(alice, false, false, false)})}
            << testPeerGroupsRequest(0x0B15, kTestPeerGroupsOpaque, group)
                + testPeerGroupsRequest(0x0B15, kTestPeerGroupsOpaque + 2, qint64(77)) + readGroup
            << QList<QByteArray> {
                   frame(0x8B15, streamed(kTestPeerGroupsOpaque, group, quint64(0))),
                   frame(0x8B15, streamed(kTestPeerGroupsOpaque + 2, qint64(77), kTestPeerGroupsNotFound)),
                   testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Team", "SS",
                                             {member(bob, kAdmin | kAccepted, "d"), member(alice, kAccepted, "d")}, 6)};
        QTest::newRow("a member is no administrator")
            << QJsonArray {scripted({entry(bob, true, true, false), entry(alice, false, true, false)})}
            << testPeerGroupsRequest(0x0B10, kTestPeerGroupsOpaque, group, QByteArray("Mine"))
                + testPeerGroupsRequest(0x0B03, kTestPeerGroupsOpaque, group, bob)
                + testPeerGroupsRequest(0x0861, kTestPeerGroupsOpaque, group)
            << QList<QByteArray> {plain(0x8B10, kTestPeerGroupsOpaque, kTestPeerGroupsRejected),
                                  plain(0x8B03, kTestPeerGroupsOpaque, kTestPeerGroupsRejected),
                                  plain(0x8861, kTestPeerGroupsOpaque, kTestPeerGroupsRejected)};
        QTest::newRow("unknown group read with the defaults")
            << QJsonArray() << readGroup + testPeerGroupsRequest(0x0B0D, kTestPeerGroupsOpaque + 2, group)
            << QList<QByteArray> {refusedRecord(kTestPeerGroupsOpaque + 1, kTestPeerGroupsNotFound, group),
                                  chunkFrame(0x8B0D, kTestPeerGroupsOpaque + 2, -1,
                                             streamed(kTestPeerGroupsNotFound, group, QByteArray()))};
        QTest::newRow("the user's groups")
            << QJsonArray {scripted({aliceAdmin}), op("group", {{QStringLiteral("members"), QJsonArray {bobMember}}}),
                           op("group", {{QStringLiteral("members"), QJsonArray {aliceAdmin}}})}
            << testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque)
            << QList<QByteArray> {frame(
                   0x8B16,
                   streamed(kTestPeerGroupsOpaque, quint64(0), QList<quint64> {quint64(group), quint64(group + 2)}))};
        QTest::newRow("unsubscribed, closed, deleted")
            << QJsonArray {scripted({aliceAdmin, bobMember}),
                           op("group", {{QStringLiteral("members"), QJsonArray {aliceAdmin}}})}
            << testPeerGroupsRequest(0x0B04, kTestPeerGroupsOpaque, group)
                + testPeerGroupsRequest(0x0B10, kTestPeerGroupsOpaque, group, QByteArray("late"))
                + testPeerGroupsRequest(0x0B07, kTestPeerGroupsOpaque, group)
                + testPeerGroupsRequest(0x0C0A, kTestPeerGroupsOpaque, group + 1)
                + testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque)
            << QList<QByteArray> {plain(0x8B04, kTestPeerGroupsOpaque, 0),
                                  plain(0x8B10, kTestPeerGroupsOpaque, kTestPeerGroupsRejected),
                                  plain(0x8B07, kTestPeerGroupsOpaque, 0), plain(0x8C0A, kTestPeerGroupsOpaque, 0),
                                  frame(0x8B16, streamed(kTestPeerGroupsOpaque, quint64(0), QList<quint64>()))};
        QTest::newRow("deleted for all as 0x0861")
            << QJsonArray {scripted({aliceAdmin, bobMember})}
            << testPeerGroupsRequest(0x0861, kTestPeerGroupsOpaque, group)
                + testPeerGroupsRequest(0x0B33, kTestPeerGroupsOpaque + 2, group, quint64(0), quint64(0), quint64(0))
            << QList<QByteArray> {
                   plain(0x8861, kTestPeerGroupsOpaque, 0),
                   frame(0x8B33, streamed(kTestPeerGroupsOpaque + 2, kTestPeerGroupsNotFound, quint8(0)))};
        QTest::newRow("screenshot reported")
            << QJsonArray {scripted({aliceAdmin})} << testPeerGroupsRequest(0x0C0C, kTestPeerGroupsOpaque, group, bob)
            << QList<QByteArray> {plain(0x8C0C, kTestPeerGroupsOpaque, 0)};
        QTest::newRow("a forced result changes nothing")
            << QJsonArray {scripted({aliceAdmin}),
                           op("stateful",
                              {{QStringLiteral("results"),
                                QJsonObject {{QStringLiteral("0x0B10"), QString::number(kTestPeerGroupsNotFound)}}}})}
            << testPeerGroupsRequest(0x0B10, kTestPeerGroupsOpaque, group, QByteArray("x")) + readGroup
            << QList<QByteArray> {plain(0x8B10, kTestPeerGroupsOpaque, kTestPeerGroupsNotFound),
                                  testPeerGroupsGroupRecord(kTestPeerGroupsOpaque + 1, 0, group, "Team", "SS",
                                                            {member(alice, kAdmin | kAccepted, "d")}, 6)};
        QTest::newRow("comments of a parent URL, in parts")
            << QJsonArray {scripted(
                   {bobMember},
                   {{QStringLiteral("parent_url"), QStringLiteral("https://x.test/m")},
                    {QStringLiteral("comments"), 3},
                    {QStringLiteral("commenters"), QJsonArray {QJsonValue(QJsonArray {hexText(bob), hexText("vc")})}}})}
            << testPeerGroupsRequest(0x0B2F, kTestPeerGroupsOpaque, QByteArray("https://x.test/m"))
                + testPeerGroupsRequest(0x0B2F, kTestPeerGroupsOpaque + 2, QByteArray("https://x.test/other"))
            << QList<QByteArray> {chunkFrame(0x8B2F, kTestPeerGroupsOpaque, -1,
                                             streamed(quint64(0), group, qint32(3), Pairs {{bob, "vc"}})),
                                  chunkFrame(0x8B2F, kTestPeerGroupsOpaque + 2, -1,
                                             streamed(kTestPeerGroupsNotFound, qint64(0), qint32(0), Pairs()))};
        const QJsonArray certificates {
            op("user",
               {{QStringLiteral("login"), QStringLiteral("alice")},
                {QStringLiteral("certificates"), QJsonArray {hexText("c1")}}}),
            op("user",
               {{QStringLiteral("login"), QStringLiteral("bob")},
                {QStringLiteral("certificates"), QJsonArray {hexText("c2"), hexText("c3")}}}),
            scripted({aliceAdmin, bobMember})};
        QTest::newRow("members' certificates, in parts")
            << certificates << testPeerGroupsRequest(0x0A20, kTestPeerGroupsOpaque, group, quint64(0))
            << QList<QByteArray> {chunkFrame(0x8A20, kTestPeerGroupsOpaque, -1,
                                             streamed(quint64(0), false, QList<QByteArray> {"c1", "c2", "c3"}))};
        QTest::newRow("members' certificates already known")
            << certificates
            << testPeerGroupsRequest(0x0A20, kTestPeerGroupsOpaque, group,
                                     peerDigest(streamed(QList<QByteArray> {"c1", "c2", "c3"})))
                + testPeerGroupsRequest(0x0A20, kTestPeerGroupsOpaque + 2, qint64(77), quint64(0))
            << QList<QByteArray> {
                   chunkFrame(0x8A20, kTestPeerGroupsOpaque, -1, streamed(quint64(0), true, QList<QByteArray>())),
                   chunkFrame(0x8A20, kTestPeerGroupsOpaque + 2, -1,
                              streamed(kTestPeerGroupsNotFound, false, QList<QByteArray>()))};
        QTest::newRow("single chat made once")
            << QJsonArray()
            << testPeerGroupsRequest(0x0B2E, kTestPeerGroupsOpaque, bob, qint64(1))
                + testPeerGroupsRequest(0x0B2E, kTestPeerGroupsOpaque + 2, bob, qint64(1))
            << QList<QByteArray> {
                   frame(0x8B2E, streamed(kTestPeerGroupsOpaque, quint64(0), group, qint64(0), QByteArray())),
                   frame(0x8B2E, streamed(kTestPeerGroupsOpaque + 2, quint64(0), group, qint64(0), QByteArray()))};
    }

    void groupRequestsAnswered()
    {
        QFETCH(QJsonArray, commands);
        QFETCH(QByteArray, requests);
        QFETCH(QList<QByteArray>, answers);

        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("clock_ms"), QString::number(kTestPeerGroupsClockMs)}}));
        for (const QJsonValue &command : commands)
            QVERIFY(!send(command.toObject()).isEmpty());
        auto alice = signInAs("alice");
        alice->socket().write(requests);
        QCOMPARE(alice->receive(answers.size()), answers);
        QCOMPARE(alice->leftOver(), QByteArray());
    }

    // The changed-fields answer carries what differs from the hashes the caller holds, in the
    // order avatar, name, members, and bit 3 alone for a caller no longer a member.
    void chatInfoPresence_data()
    {
        QTest::addColumn<bool>("aliceMember");
        QTest::addColumn<int>("known");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray alice = sha256("alice");
        const QByteArray blocks = testPeerGroupsMemberBlocks({member(alice, kAdmin | kAccepted, "")});
        const QByteArray head = streamed(kTestPeerGroupsOpaque, quint64(0));
        enum Known { None = 0, Avatar = 1, Name = 2, Members = 4 };
        QTest::newRow("all changed") << true << int(None)
                                     << frame(0x8B33,
                                              head + streamed(quint8(0x07), QByteArray("SS"), QByteArray("Team"))
                                                  + blocks);
        QTest::newRow("nothing changed") << true << int(Avatar | Name | Members)
                                         << frame(0x8B33, head + streamed(quint8(0x00)));
        QTest::newRow("avatar and members: 0x05")
            << true << int(Name) << frame(0x8B33, head + streamed(quint8(0x05), QByteArray("SS")) + blocks);
        QTest::newRow("excluded: 0x08 alone") << false << int(None) << frame(0x8B33, head + streamed(quint8(0x08)));
    }

    void chatInfoPresence()
    {
        QFETCH(bool, aliceMember);
        QFETCH(int, known);
        QFETCH(QByteArray, answer);

        QVERIFY(peer_.enableStatefulMode());
        const QByteArray alice = sha256("alice");
        const QJsonArray members {QJsonObject {{QStringLiteral("hash"), hexText(aliceMember ? alice : sha256("bob"))},
                                               {QStringLiteral("admin"), true}}};
        QVERIFY(!peer_
                     .addGroup({{QStringLiteral("name"), QStringLiteral("Team")},
                                {QStringLiteral("avatar"), hexText("SS")},
                                {QStringLiteral("members"), members}})
                     .isEmpty());
        const quint64 membersHash
            = (known & 4) ? peerDigest(testPeerGroupsMemberBlocks({member(alice, kAdmin | kAccepted, "")})) : 0;
        const quint64 avatarHash = (known & 1) ? peerDigest("SS") : 0;
        const quint64 nameHash = (known & 2) ? peerDigest("Team") : 0;
        auto client = signInAs("alice");
        client->socket().write(
            testPeerGroupsRequest(0x0B33, kTestPeerGroupsOpaque, kFirstGroup, membersHash, avatarHash, nameHash));
        QCOMPARE(client->receive(1), QList<QByteArray> {answer});
        // The hashes the peer reports are the ones it compares.
        const QJsonObject hashes = groupsState()
                                       .value(QStringLiteral("groups"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("hashes"))
                                       .toObject();
        QCOMPARE(hashes.value(QStringLiteral("avatar")).toString(), QString::number(peerDigest("SS")));
    }

    // The peer pushes a chat's new URL when the script says.
    void newChatUrlPushed()
    {
        QVERIFY(peer_.enableStatefulMode());
        auto client = signInAs("alice");
        const QJsonObject notice {{QStringLiteral("new_chat_url"),
                                   QJsonObject {{QStringLiteral("chat_id"), QStringLiteral("-7")},
                                                {QStringLiteral("url"), QStringLiteral("https://j.test/x")}}}};
        QVERIFY(!send(op("notify", {{QStringLiteral("notifications"), QJsonArray {notice}}})).isEmpty());
        QCOMPARE(client->receive(1),
                 QList<QByteArray> {frame(0x0B54, streamed(qint64(-7), QByteArray("https://j.test/x")))});
    }

    // A chat's information by id, by its short URL and as a link preview; joining by the URL's key,
    // and what changed as told to one who only looks.
    void chatInfoAndLinks()
    {
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("clock_ms"), QString::number(kTestPeerGroupsClockMs)},
                                          {QStringLiteral("url_prefix"), QStringLiteral("https://j.test/")}}));
        const QByteArray alice = sha256("alice");
        QVERIFY(!peer_
                     .addGroup({{QStringLiteral("name"), QStringLiteral("Tëam")},
                                {QStringLiteral("avatar"), hexText("SS")},
                                {QStringLiteral("properties"), 9},
                                {QStringLiteral("parent_url"), QStringLiteral("https://x.test/p")},
                                {QStringLiteral("referrer"), QStringLiteral("https://r.test")},
                                {QStringLiteral("members"),
                                 QJsonArray {QJsonObject {{QStringLiteral("hash"), hexText(alice)},
                                                          {QStringLiteral("admin"), true}}}}})
                     .isEmpty());
        auto aliceClient = signInAs("alice");
        aliceClient->socket().write(testPeerGroupsRequest(0x0B2C, kTestPeerGroupsOpaque, kFirstGroup));
        const QList<QByteArray> shortUrl = aliceClient->receive(1);
        QCOMPARE(shortUrl.size(), 1);
        QDataStream urlStream(shortUrl.first().mid(4));
        quint64 opaque = 0, result = 1;
        qint64 groupId = 0;
        QByteArray url;
        urlStream >> opaque >> result >> groupId >> url;
        QCOMPARE(shortUrl.first().left(2), QByteArray::fromHex("8b2c"));
        QCOMPARE(result, quint64(0));
        QCOMPARE(groupId, kFirstGroup);
        QVERIFY2(url.startsWith("https://j.test/5001/"), url.constData());
        const qint64 key = url.mid(url.lastIndexOf('/') + 1).toLongLong();

        const QByteArray block = streamed(kFirstGroup, QStringLiteral("Tëam"), QByteArray("SS"))
            + testPeerGroupsMemberBlocks({member(alice, kAdmin | kAccepted, "")})
            + streamed(made(), qint64(9), QByteArray("https://x.test/p"), QByteArray("https://r.test"));
        auto bobClient = signInAs("bob");
        bobClient->socket().write(
            testPeerGroupsRequest(0x0B2B, kTestPeerGroupsOpaque, kFirstGroup)
            + testPeerGroupsRequest(0x0B2D, kTestPeerGroupsOpaque + 1, url)
            + testPeerGroupsRequest(0x0B57, kTestPeerGroupsOpaque + 2, url)
            + testPeerGroupsRequest(0x0B2A, kTestPeerGroupsOpaque + 3, kFirstGroup, key + 1, QByteArray("ref"), false)
            + testPeerGroupsRequest(0x0B2A, kTestPeerGroupsOpaque + 4, kFirstGroup, key, QByteArray("ref"), true)
            // Only looking, bob was never in the group: he is told what changed, not that he is out.
            + testPeerGroupsRequest(0x0B33, kTestPeerGroupsOpaque + 9, kFirstGroup, quint64(0), quint64(0), quint64(0))
            + testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque + 5)
            + testPeerGroupsRequest(0x0B2A, kTestPeerGroupsOpaque + 6, kFirstGroup, key, QByteArray("ref"), false)
            + testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque + 7)
            + testPeerGroupsRequest(0x0B2D, kTestPeerGroupsOpaque + 8, QByteArray("nowhere")));
        QCOMPARE(
            bobClient->receive(10),
            (QList<QByteArray> {
                frame(0x8B2B, streamed(kTestPeerGroupsOpaque, quint64(0)) + block),
                frame(0x8B2D, streamed(kTestPeerGroupsOpaque + 1, quint64(0)) + block),
                frame(0x8B57,
                      streamed(kTestPeerGroupsOpaque + 2, quint64(0), kFirstGroup, url, QByteArray("Tëam"),
                               QByteArray("SS"), qint64(1), made())),
                plain(0x8B2A, kTestPeerGroupsOpaque + 3, kTestPeerGroupsRejected),
                plain(0x8B2A, kTestPeerGroupsOpaque + 4, 0),
                frame(0x8B33,
                      streamed(kTestPeerGroupsOpaque + 9, quint64(0), quint8(0x07), QByteArray("SS"),
                               QStringLiteral("Tëam").toUtf8())
                          + testPeerGroupsMemberBlocks({member(alice, kAdmin | kAccepted, "")})),
                frame(0x8B16, streamed(kTestPeerGroupsOpaque + 5, quint64(0), QList<quint64>())),
                plain(0x8B2A, kTestPeerGroupsOpaque + 6, 0),
                frame(0x8B16, streamed(kTestPeerGroupsOpaque + 7, quint64(0), QList<quint64> {quint64(kFirstGroup)})),
                frame(0x8B2D,
                      streamed(kTestPeerGroupsOpaque + 8, kTestPeerGroupsNotFound, qint64(0), QString(), QByteArray(),
                               qint32(0), QDateTime(), qint64(0), QByteArray(), QByteArray()))}));
    }

    // An avatar set in a chunked request comes back in parts: pieces of 65000 bytes, whole with
    // part 255 when short, or in as many parts as the script asks; held parts wait for the script.
    void avatarInParts_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("atOnce");

        QTest::newRow("big, in pieces") << 140000 << QJsonObject() << 3;
        QTest::newRow("big, stalled after the first part")
            << 140000 << QJsonObject {{QStringLiteral("hold"), QJsonObject {{QStringLiteral("0x0B0D"), 1}}}} << 1;
        QTest::newRow("small, whole") << 100 << QJsonObject() << 1;
        QTest::newRow("small, in two parts")
            << 100 << QJsonObject {{QStringLiteral("parts"), QJsonObject {{QStringLiteral("0x0B0D"), 2}}}} << 2;
    }

    void avatarInParts()
    {
        QFETCH(int, size);
        QFETCH(QJsonObject, settings);
        QFETCH(int, atOnce);

        QVERIFY(peer_.enableStatefulMode(settings));
        QVERIFY(!peer_
                     .addGroup({{QStringLiteral("members"),
                                 QJsonArray {QJsonObject {{QStringLiteral("hash"), hexText(sha256("alice"))},
                                                          {QStringLiteral("admin"), true}}}}})
                     .isEmpty());
        QByteArray big(size, '\0');
        for (int index = 0; index < big.size(); ++index)
            big[index] = char(index * 7);
        auto client = signInAs("alice");
        const QByteArray setBody = streamed(kFirstGroup, big, QByteArray("small"));
        client->socket().write(chunked(0x0B0B, kTestPeerGroupsOpaque, setBody)
                               + testPeerGroupsRequest(0x0B0D, kTestPeerGroupsOpaque + 1, kFirstGroup));
        const QJsonObject body = peer_.takeBody(0x0B0B);
        QCOMPARE(body.value(QStringLiteral("faults")).toArray(), QJsonArray());
        QCOMPARE(body.value(QStringLiteral("size")).toInt(), setBody.size());

        const QByteArray joined = streamed(quint64(0), kFirstGroup, big);
        const int wanted = settings.value(QStringLiteral("parts")).toObject().value(QStringLiteral("0x0B0D")).toInt();
        const int pieceSize = wanted > 0 ? (joined.size() + wanted - 1) / wanted : kTestPeerGroupsPiece;
        QList<QByteArray> parts;
        for (int offset = 0, index = 0; offset < joined.size(); offset += pieceSize, ++index) {
            const bool last = offset + pieceSize >= joined.size();
            parts.append(chunkFrame(0x8B0D, kTestPeerGroupsOpaque + 1, qint8(last ? (index == 0 ? -1 : 127) : index),
                                    joined.mid(offset, pieceSize)));
        }
        QCOMPARE(client->receive(1 + atOnce),
                 QList<QByteArray> {plain(0x8B0B, kTestPeerGroupsOpaque, 0)} + parts.mid(0, atOnce));
        QCOMPARE(client->leftOver(), QByteArray());
        if (atOnce == parts.size())
            return;
        // Nothing more comes until the script releases the rest.
        QCOMPARE(peer_.takeEvent(QStringLiteral("state"), kWaitMs, TestPeer::withCode(0x0B0D))
                     .value(QStringLiteral("held"))
                     .toInt(),
                 parts.size() - atOnce);
        QCOMPARE(client->takeFrames(), QList<QByteArray>());
        QCOMPARE(peer_.releaseHeldParts(0x0B0D), parts.size() - atOnce);
        QCOMPARE(client->receive(parts.size() - atOnce), parts.mid(atOnce));
    }

    // Scripted rules still win over the state, and a scripted answer in parts may stop after its
    // first part and send the rest when the script says.
    void scriptedPartsStall()
    {
        QVERIFY(peer_.enableStatefulMode());
        const QByteArray body = streamed(quint64(0), kFirstGroup, QByteArray("avatar"));
        const QJsonObject firstPart {{QStringLiteral("code"), 0x8B0D},
                                     {QStringLiteral("chunked"),
                                      QJsonObject {{QStringLiteral("opaque"), QStringLiteral("$opaque")},
                                                   {QStringLiteral("pieces"),
                                                    QJsonArray {QJsonValue(QJsonArray {0, hexText(body.left(10))})}}}}};
        QVERIFY(!send(op("on",
                         {{QStringLiteral("code"), 0x0B0D},
                          {QStringLiteral("reply"), QJsonObject {{QStringLiteral("frames"), QJsonArray {firstPart}}}}}))
                     .isEmpty());
        auto client = signInAs("alice");
        client->socket().write(testPeerGroupsRequest(0x0B0D, kTestPeerGroupsOpaque, kFirstGroup));
        QCOMPARE(client->receive(1), QList<QByteArray> {chunkFrame(0x8B0D, kTestPeerGroupsOpaque, 0, body.left(10))});
        QVERIFY(peer_.pendingEvents(QStringLiteral("state")).isEmpty());

        QJsonObject lastPart = firstPart;
        lastPart.insert(
            QStringLiteral("chunked"),
            QJsonObject {{QStringLiteral("opaque"), QStringLiteral("$opaque")},
                         {QStringLiteral("pieces"), QJsonArray {QJsonValue(QJsonArray {127, hexText(body.mid(10))})}}});
        QVERIFY(!send(op("send", {{QStringLiteral("frames"), QJsonArray {lastPart}}, {QStringLiteral("delay_ms"), 20}}))
                     .isEmpty());
        QCOMPARE(client->receive(1), QList<QByteArray> {chunkFrame(0x8B0D, kTestPeerGroupsOpaque, 127, body.mid(10))});
    }

    // Two users and one group: made, read by both, renamed, a member added and one removed, then
    // deleted for all; each change seen by the other user and in the peer's state.
    void groupScenario()
    {
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("clock_ms"), QString::number(kTestPeerGroupsClockMs)}}));
        const QByteArray alice = sha256("alice"), bob = sha256("bob"), carol = sha256("carol");
        auto aliceClient = signInAs("alice");
        auto bobClient = signInAs("bob");
        const qint64 group = kFirstGroup;

        aliceClient->socket().write(
            chunked(0x0B1A, kTestPeerGroupsOpaque, newGroupBody("Crew", "B", "S", {{bob, "b"}}, 3, "a")));
        QCOMPARE(aliceClient->receive(1),
                 QList<QByteArray> {frame(0x8B1A, streamed(kTestPeerGroupsOpaque, quint64(0), group))});
        bobClient->socket().write(testPeerGroupsRequest(0x0B1B, kTestPeerGroupsOpaque, group)
                                  + testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque + 1));
        QCOMPARE(
            bobClient->receive(2),
            (QList<QByteArray> {
                testPeerGroupsGroupRecord(kTestPeerGroupsOpaque, 0, group, "Crew", "S",
                                          {member(alice, kAdmin | kAccepted, "a"), member(bob, kAccepted, "b")}, 3),
                frame(0x8B16, streamed(kTestPeerGroupsOpaque + 1, quint64(0), QList<quint64> {quint64(group)}))}));

        aliceClient->socket().write(
            testPeerGroupsRequest(0x0B10, kTestPeerGroupsOpaque, group, QByteArray("Crew 2"))
            + testPeerGroupsRequest(0x0B1C, kTestPeerGroupsOpaque + 1, group, carol, QByteArray("c"))
            + testPeerGroupsRequest(0x0B03, kTestPeerGroupsOpaque + 2, group, bob));
        QCOMPARE(
            aliceClient->receive(3),
            (QList<QByteArray> {plain(0x8B10, kTestPeerGroupsOpaque, 0), plain(0x8B1C, kTestPeerGroupsOpaque + 1, 0),
                                plain(0x8B03, kTestPeerGroupsOpaque + 2, 0)}));
        bobClient->socket().write(testPeerGroupsRequest(0x0B1B, kTestPeerGroupsOpaque, group)
                                  + testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque + 1));
        QCOMPARE(
            bobClient->receive(2),
            (QList<QByteArray> {refusedRecord(kTestPeerGroupsOpaque, kTestPeerGroupsRejected, group),
                                frame(0x8B16, streamed(kTestPeerGroupsOpaque + 1, quint64(0), QList<quint64>()))}));
        const QJsonArray members = groupsState()
                                       .value(QStringLiteral("groups"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("members"))
                                       .toArray();
        QCOMPARE(members.size(), 2);
        QCOMPARE(members.at(1).toObject().value(QStringLiteral("hash")).toString(), hexText(carol));

        aliceClient->socket().write(testPeerGroupsRequest(0x0861, kTestPeerGroupsOpaque, group)
                                    + testPeerGroupsRequest(0x0B1B, kTestPeerGroupsOpaque + 1, group));
        QCOMPARE(aliceClient->receive(2),
                 (QList<QByteArray> {plain(0x8861, kTestPeerGroupsOpaque, 0),
                                     refusedRecord(kTestPeerGroupsOpaque + 1, kTestPeerGroupsNotFound, group)}));
        QCOMPARE(groupsState().value(QStringLiteral("groups")).toArray(), QJsonArray());
    }

    // Activity status in a group the peer keeps reaches its other members, whatever list the
    // request carries.
    void groupActivityReachesMembers()
    {
        QVERIFY(peer_.enableStatefulMode());
        const QByteArray alice = sha256("alice"), bob = sha256("bob");
        const auto memberEntry = [](const QByteArray &hash) {
            return QJsonObject {{QStringLiteral("hash"), hexText(hash)}};
        };
        QVERIFY(!peer_
                     .addGroup({{QStringLiteral("members"),
                                 QJsonArray {memberEntry(alice), memberEntry(bob), memberEntry(sha256("carol"))}}})
                     .isEmpty());
        auto aliceClient = signInByCertificateAs("alice", 0x1001);
        auto bobClient = signInByCertificateAs("bob", 0x1002);
        aliceClient->socket().write(frame(0x0B08, streamed(quint16(2), kFirstGroup, QList<QByteArray> {})));
        QCOMPARE(bobClient->receive(1), QList<QByteArray> {frame(0x0B09, streamed(alice, kFirstGroup, quint16(2)))});
        const QJsonObject routed = peer_.takeEvent(QStringLiteral("activity"));
        QCOMPARE(routed.value(QStringLiteral("delivered")).toArray(), QJsonArray {bobClient->connection});
        QCOMPARE(routed.value(QStringLiteral("receivers")).toArray().size(), 2);
        QCOMPARE(aliceClient->takeFrames(), QList<QByteArray>());
    }

    // A request the peer cannot read is reported and not answered; a connection that never signed
    // in is refused with the defaults.
    void malformedAndUnsignedRequests()
    {
        QVERIFY(peer_.enableStatefulMode());
        auto client = signInAs("alice");
        // A member list announcing 0x7FFFFFFF pairs with a few bytes behind it.
        client->socket().write(
            chunkFrame(0x0B1A, kTestPeerGroupsOpaque, -1,
                       streamed(QByteArray("n"), QByteArray(), QByteArray(), qint32(0x7FFFFFFF), QByteArray("h"))));
        const QJsonObject refused = peer_.takeEvent(QStringLiteral("state"), kWaitMs, TestPeer::withCode(0x0B1A));
        QVERIFY(refused.value(QStringLiteral("fault")).toString().contains(QLatin1String("cut short")));

        auto stranger = connectClient(peer_);
        stranger->socket().write(testPeerGroupsRequest(0x0B16, kTestPeerGroupsOpaque));
        QCOMPARE(stranger->receive(1),
                 QList<QByteArray> {
                     frame(0x8B16, streamed(kTestPeerGroupsOpaque, kTestPeerGroupsRejected, QList<quint64>()))});
        QCOMPARE(client->takeFrames(), QList<QByteArray>());
        QCOMPARE(groupsState().value(QStringLiteral("groups")).toArray(), QJsonArray());
    }
};

ZORBEL_TEST(TstTestPeerGroups)

#include "tst_test_peer_groups.moc"
