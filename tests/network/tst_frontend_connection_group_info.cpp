#include "command_test_fixture.h"
#include "test_registry.h"

#include <QDateTime>
#include <QtTest>

namespace {

enum GroupInfoRequest { NewGroup, CreateOrJoin, ReadGroup, BigAvatar, WriteAvatar, GroupInfoRequestCount };

const char *const kGroupInfoSignals[GroupInfoRequestCount] = {
    "callbackNewGroupChatV4Result",   "callbackCreateOrJoinNewGroupChatResult", "callbackGetGroupChatV4Result",
    "callbackGetGroupAvatarV2Result", "callbackUpdateGroupChatAvatarV2Result",
};

constexpr qint64 kGroupInfoGroup = 77;
// The chat-property bits pass through as they are; this one has a bit in each half.
constexpr qint64 kGroupInfoProperties = 0x0000100000001001LL;

void groupInfoIssue(FrontendConnection &connection, int request, quint64 opaque, const QByteArray &avatar = "A")
{
    switch (request) {
    case NewGroup:
        connection.sendNewGroupChatV4(opaque, "nm", avatar, "s", {{"h", "d"}}, kGroupInfoProperties, "me");
        break;
    case CreateOrJoin: {
        CreateOrJoinNewGroupChatData data;
        data.parentUrl = "u";
        data.referrer = "r";
        data.chatPropertiesBits = kGroupInfoProperties;
        data.temporary = true;
        data.groupChatBigAvatar = avatar == "A" ? QByteArray() : avatar;
        connection.sendCreateOrJoinNewGroupChat(opaque, data);
        break;
    }
    case ReadGroup:
        connection.sendGetGroupChatV4(opaque, kGroupInfoGroup);
        break;
    case BigAvatar:
        connection.sendGetGroupAvatarV2(opaque, kGroupInfoGroup);
        break;
    default:
        connection.sendUpdateGroupAvatarV2(opaque, kGroupInfoGroup, avatar, "s");
        break;
    }
}

// A chunked request sent whole: the opaque, part -1 and the body as a byte array.
QByteArray wholeBodyFrame(quint16 code, const QByteArray &body)
{
    const QByteArray payload = streamed(kOpaque, qint8(-1), body);
    return serverFrame(code, payload);
}

struct Member
{
    QByteArray hash;
    quint8 flags;
    QByteArray description;
};

QByteArray memberBlocks(const QList<Member> &members, qint32 count)
{
    QByteArray bytes = streamed(count);
    for (const Member &member : members)
        bytes += streamed(member.hash, member.flags, member.description);
    return bytes;
}

// A group read answer after its opaque and result.
QByteArray groupRecord(const QByteArray &members)
{
    return streamed(kGroupInfoGroup, QByteArray("name"), QByteArray("img")) + members
        + streamed(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), kGroupInfoProperties);
}

} // namespace

// Group creation, reading a group, and the group avatars.
class TstFrontendConnectionGroupInfo : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the chats model registers it for its queued connections.
        qRegisterMetaType<GetGroupChatResultParamsV4>("GetGroupChatResultParamsV4");
    }

    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("new group, whole body") << int(NewGroup)
                                               << wholeBodyFrame(0x0B1A,
                                                                 hex("000000026e6d"
                                                                     "0000000141"
                                                                     "0000000173"
                                                                     "00000001"
                                                                     "0000000168"
                                                                     "0000000164"
                                                                     "0000100000001001"
                                                                     "000000026d65"));
        // The group chat API's form: four null arrays and no members, in the server's order.
        QTest::newRow("create or join: URL, properties, flag first") << int(CreateOrJoin)
                                                                     << wholeBodyFrame(0x0B32,
                                                                                       hex("0000000175"
                                                                                           "0000100000001001"
                                                                                           "01"
                                                                                           "00000000"
                                                                                           "0000000172"
                                                                                           "ffffffff"
                                                                                           "ffffffff"
                                                                                           "ffffffff"
                                                                                           "ffffffff"));
        QTest::newRow("read a group") << int(ReadGroup)
                                      << hex("0b1b0010"
                                             "8000000000000005"
                                             "000000000000004d");
        QTest::newRow("read the big avatar") << int(BigAvatar)
                                             << hex("0b0d0010"
                                                    "8000000000000005"
                                                    "000000000000004d");
        QTest::newRow("write the avatars, whole body") << int(WriteAvatar)
                                                       << wholeBodyFrame(0x0B0B,
                                                                         hex("000000000000004d"
                                                                             "0000000141"
                                                                             "0000000173"));
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        groupInfoIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void chunkedRequests_data()
    {
        QTest::addColumn<int>("request");
        QTest::newRow("new group") << int(NewGroup);
        QTest::newRow("create or join") << int(CreateOrJoin);
        QTest::newRow("write the avatars") << int(WriteAvatar);
    }

    // A body past one frame goes in pieces, the first at once; one past the pieces goes nowhere
    // and is reported at once with the defaults.
    void chunkedRequests()
    {
        QFETCH(int, request);
        const auto spy = spyOn(connection_.get(), kGroupInfoSignals[request]);
        groupInfoIssue(*connection_, request, kOpaque, QByteArray(70000, 'b'));
        QCOMPARE(connection_->frames.size(), 1);
        QCOMPARE(connection_->frames.at(0).mid(12, 1), hex("00"));
        QCOMPARE(connection_->queuedPacketCount(), 1);
        QVERIFY(connection_->hasWatchDog(kOpaque));

        groupInfoIssue(*connection_, request, kOpaque + 1, QByteArray(FrontendConnection::kMaxChunkedBodySize, 'b'));
        QCOMPARE(connection_->frames.size(), 1);
        QVERIFY(!connection_->hasWatchDog(kOpaque + 1));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).value<quint64>(), kOpaque + 1);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kBodyTooLarge);
        for (int i = 2; i < spy->at(0).size(); ++i)
            QVERIFY(isEmptyValue(spy->at(0).at(i)));
    }

    void refusedRequests_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < GroupInfoRequestCount; ++request)
            QTest::newRow(kGroupInfoSignals[request]) << request;
    }

    void refusedRequests()
    {
        QFETCH(int, request);
        const auto spy = spyOn(connection_.get(), kGroupInfoSignals[request]);
        connection_->storeClientState(State::StatePasswordLogin);
        groupInfoIssue(*connection_, request, kOpaque);
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        for (int i = 2; i < spy->at(0).size(); ++i) {
            const QVariant &value = spy->at(0).at(i);
            if (value.userType() == qMetaTypeId<GetGroupChatResultParamsV4>()) {
                const auto params = value.value<GetGroupChatResultParamsV4>();
                QVERIFY(params.chatName.isNull() && params.avatar.isNull() && params.members.isEmpty());
                QCOMPARE(params.properties, 0);
            } else {
                QVERIFY(isEmptyValue(value));
            }
        }
    }

    void creationAnswers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint16>("code");
        QTest::newRow("new group") << int(NewGroup) << quint16(0x8B1A);
        QTest::newRow("create or join") << int(CreateOrJoin) << quint16(0x8B32);
    }

    void creationAnswers()
    {
        QFETCH(int, request);
        QFETCH(quint16, code);
        const auto spy = spyOn(connection_.get(), kGroupInfoSignals[request]);
        groupInfoIssue(*connection_, request, kOpaque);
        receive(code, answerPayload(kOpaque, 0, streamed(qint64(5001))));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(spy->at(0).at(2).value<qlonglong>(), 5001LL);
    }

    void avatarWriteAnswer()
    {
        QSignalSpy writes(connection_.get(), &FrontendConnectionInterface::callbackUpdateGroupChatAvatarV2Result);
        groupInfoIssue(*connection_, WriteAvatar, kOpaque);
        receive(0x8B0B, answerPayload(kOpaque, 0x4000000200000014ULL));
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.at(0).at(1).value<quint64>(), 0x4000000200000014ULL);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void memberFlags_data()
    {
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("muted");
        QTest::newRow("0x01: an admin, not joined, not muted") << quint8(0x01) << 0 << false << false;
        QTest::newRow("0x06: a member, joined and muted") << quint8(0x06) << 1 << true << true;
        QTest::newRow("0xF8: the high bits mean nothing") << quint8(0xF8) << 1 << false << false;
        QTest::newRow("0xFF") << quint8(0xFF) << 0 << true << true;
    }

    void memberFlags()
    {
        QFETCH(quint8, flags);
        QFETCH(int, role);
        QFETCH(bool, accepted);
        QFETCH(bool, muted);
        QSignalSpy reads(connection_.get(), &FrontendConnectionInterface::callbackGetGroupChatV4Result);
        groupInfoIssue(*connection_, ReadGroup, kOpaque);
        receive(0x8B1B, answerPayload(kOpaque, 0, groupRecord(memberBlocks({{"h", flags, "d"}}, 1))));
        QCOMPARE(reads.size(), 1);
        const auto members = reads.at(0).at(3).value<GetGroupChatResultParamsV4>().members;
        QCOMPARE(members.size(), 1);
        QCOMPARE(int(members.at(0).role), role);
        QCOMPARE(members.at(0).accepted, accepted);
        QCOMPARE(members.at(0).muted, muted);
        QCOMPARE(members.at(0).loginHash, QByteArray("h"));
        QCOMPARE(members.at(0).description, QByteArray("d"));
    }

    void groupRecords_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("memberCount");
        QTest::addColumn<qlonglong>("properties");
        const QList<Member> two = {{QByteArray(32, 'a'), 0x03, "first"}, {QByteArray(32, 'b'), 0x02, ""}};
        QTest::newRow("two members") << memberBlocks(two, 2) << 2 << qlonglong(kGroupInfoProperties);
        QTest::newRow("no members: the rest still read") << memberBlocks({}, 0) << 0 << qlonglong(kGroupInfoProperties);
        QTest::newRow("a negative count reads none") << memberBlocks({}, -1) << 0 << qlonglong(kGroupInfoProperties);
        // Neither loops nor allocates; what follows the refused count keeps its default.
        QTest::newRow("hostile count") << memberBlocks(two, 0x7FFFFFFF) << 0 << 0LL;
        QTest::newRow("one counted more than sent") << memberBlocks(two, 3) << 0 << 0LL;
    }

    void groupRecords()
    {
        QFETCH(QByteArray, members);
        QFETCH(int, memberCount);
        QFETCH(qlonglong, properties);
        QSignalSpy reads(connection_.get(), &FrontendConnectionInterface::callbackGetGroupChatV4Result);
        groupInfoIssue(*connection_, ReadGroup, kOpaque);
        receive(0x8B1B, answerPayload(kOpaque, 0, groupRecord(members)));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.at(0).at(2).value<qlonglong>(), kGroupInfoGroup);
        const auto params = reads.at(0).at(3).value<GetGroupChatResultParamsV4>();
        QCOMPARE(params.chatName, QByteArray("name"));
        QCOMPARE(params.avatar, QByteArray("img"));
        QCOMPARE(params.members.size(), memberCount);
        QCOMPARE(params.properties, properties);
        if (memberCount == 2) {
            QCOMPARE(params.members.at(0).description, QByteArray("first"));
            QCOMPARE(params.members.at(1).loginHash, QByteArray(32, 'b'));
        }
    }

    // The big avatar in one part of 255 completes at once; in two parts after the second.
    void bigAvatar()
    {
        QSignalSpy avatars(connection_.get(), &FrontendConnectionInterface::callbackGetGroupAvatarV2Result);
        const QByteArray image(60000, '\x89');
        const QByteArray body = streamed(qint64(0), kGroupInfoGroup, image);
        groupInfoIssue(*connection_, BigAvatar, kOpaque);
        receive(0x8B0D, chunkPayload(kOpaque, 0xFF, body));
        QCOMPARE(avatars.size(), 1);
        QCOMPARE(avatars.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(avatars.at(0).at(2).value<qlonglong>(), kGroupInfoGroup);
        QCOMPARE(avatars.at(0).at(3).toByteArray(), image);
        QVERIFY(!connection_->hasWatchDog(kOpaque));

        groupInfoIssue(*connection_, BigAvatar, kOpaque + 1);
        receive(0x8B0D, chunkPayload(kOpaque + 1, 0, body.left(100)));
        QCOMPARE(avatars.size(), 1);
        receive(0x8B0D, chunkPayload(kOpaque + 1, 127, body.mid(100)));
        QCOMPARE(avatars.size(), 2);
        QCOMPARE(avatars.at(1).at(3).toByteArray(), image);
    }

    // Parts that stop coming end in a time-out one gap after the last part, not after the
    // request's own wait; the parts of the late rest are dropped, so there is no second report.
    void bigAvatarStalls()
    {
        QSignalSpy avatars(connection_.get(), &FrontendConnectionInterface::callbackGetGroupAvatarV2Result);
        connection_->setChunkGapMs(50);
        const QByteArray body = streamed(qint64(0), kGroupInfoGroup, QByteArray(1000, 'i'));
        groupInfoIssue(*connection_, BigAvatar, kOpaque);
        receive(0x8B0D, chunkPayload(kOpaque, 0, body.left(10)));
        QTRY_COMPARE(avatars.size(), 1);
        QCOMPARE(avatars.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        QCOMPARE(avatars.at(0).at(2).value<qlonglong>(), 0LL);
        QVERIFY(avatars.at(0).at(3).toByteArray().isNull());
        receive(0x8B0D, chunkPayload(kOpaque, 127, body.mid(10)));
        QCOMPARE(avatars.size(), 1);
        QCOMPARE(FrontendConnection::getChatInfoTimeout, 40000);
    }
};

ZORBEL_TEST(TstFrontendConnectionGroupInfo)
#include "tst_frontend_connection_group_info.moc"
