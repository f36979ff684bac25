/*
 * Checks five chat information requests from the frame they send to the record their signal
 * delivers. issue() sends a request chosen by the Request enum, and kSignals names the signal that
 * reports it, so one test body can run over all five. The answers are built from streamed blocks
 * and fed to receive(), some as a single frame and some as numbered parts that the connection
 * joins. Refusals and time-outs are checked with carriesDefaults(), which looks for empty values
 * behind the opaque and the result. Wrong counts and cut lists must leave an empty list, not a
 * partly filled one.
 */
#include "command_test_fixture.h"
#include "test_registry.h"

#include <QDateTime>
#include <QtTest>

namespace {

// The values index kSignals, so both must keep the same order. RequestCount stays last, as it
// sizes the array and ends the loop over the requests.
enum Request { CheckChanged, InfoById, LinkedInfo, Comments, MembersCerts, RequestCount };

const char *const kSignals[RequestCount] = {
    "callbackCheckAndGetChatInfoIfChangedResult", "callbackGetChatInfoByChatIdResult",
    "callbackGetLinkedChatInfoByUrlResult",       "callbackGetChatCommentsInfoResult",
    "callbackGetChatMembersInfoV2Result",
};

// 77 is 0x4d, the value to look for in the expected frames.
constexpr qint64 kChatInfoGroup = 77;
// Has bits set above and below bit 32, so reading only half of the field would not compare equal.
constexpr qint64 kProperties = 0x0000100000001001LL;

// Sends one request with fixed arguments. The expected frames in requestFrames_data() are built on
// these values, so a change here has to be made there too. The default branch stands for
// MembersCerts.
void issue(FrontendConnection &connection, int request, quint64 opaque)
{
    switch (request) {
    case CheckChanged:
        connection.sendCheckAndGetChatInfoIfChanged(opaque, kChatInfoGroup, 1, 2, 3);
        break;
    case InfoById:
        connection.sendGetChatInfoByChatId(opaque, kChatInfoGroup);
        break;
    case LinkedInfo:
        connection.sendGetLinkedChatInfoByUrl(opaque, "u");
        break;
    case Comments:
        connection.sendGetChatCommentsInfoByUrl(opaque, "u");
        break;
    default:
        connection.sendGetChatMembersInfoV2(opaque, kChatInfoGroup, 9);
        break;
    }
}

// One member as it stands on the wire: hash, one byte of flags, description. In the tests below,
// flags 0x02 are read as an accepted member with the User role and 0x01 as an Admin.
QByteArray memberBlock(const QByteArray &hash, quint8 flags, const QByteArray &description)
{
    return streamed(hash, flags, description);
}

// The chat information block: a text name, then the rest of the group record and two URLs.
QByteArray chatInfoBlock(const QString &name, const QByteArray &members)
{
    // The members argument must bring its own 32-bit count in front of the member blocks. A false
    // count can thus be passed in, with the fields behind it unchanged.
    return streamed(name, QByteArray("img")) + members
        + streamed(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), kProperties, QByteArray("parent"),
                   QByteArray("ref"));
}

// Every record and value of a failure report is empty.
bool carriesDefaults(const QList<QVariant> &arguments)
{
    // Arguments 0 and 1 are the opaque and the result, which a failure report does fill in, so the
    // check starts at 2.
    for (int i = 2; i < arguments.size(); ++i) {
        const QVariant &value = arguments.at(i);
        // The signals carry different record types, so the type of each argument decides at run
        // time which fields are looked at. Types without a branch of their own go to
        // isEmptyValue().
        const int type = value.userType();
        if (type == qMetaTypeId<ChatInfoParams>()) {
            const auto params = value.value<ChatInfoParams>();
            // isNull() is stricter than isEmpty(): a string or byte array that was set to an empty
            // value would fail here.
            if (!params.chatName.isNull() || !params.avatar.isNull() || !params.members.isEmpty()
                || params.properties != 0 || !params.parentUrl.isNull() || params.date.isValid())
                return false;
        } else if (type == qMetaTypeId<CheckAndGetChatInfoIfChangedResultParams>()) {
            const auto params = value.value<CheckAndGetChatInfoIfChangedResultParams>();
            if (!params.chatName.isNull() || !params.members.isEmpty() || params.excluded)
                return false;
        } else if (type == qMetaTypeId<ChatCommentsInfoParams>()) {
            const auto params = value.value<ChatCommentsInfoParams>();
            if (params.commentsCount != 0 || !params.lastCommentsVCards.isEmpty())
                return false;
        } else if (type == qMetaTypeId<QList<QByteArray>>()) {
            if (!value.value<QList<QByteArray>>().isEmpty())
                return false;
        } else if (!isEmptyValue(value)) {
            return false;
        }
    }
    // Also reached when there are no arguments beyond the first two.
    return true;
}

} // namespace

// Whether a chat changed, a chat's information by id or link, a message's comment summary and
// the certificates of a chat's members.
class TstFrontendConnectionChatInfo : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the chats model and the group chat API register them for their queued connections.
        qRegisterMetaType<CheckAndGetChatInfoIfChangedResultParams>("CheckAndGetChatInfoIfChangedResultParams");
        qRegisterMetaType<ChatCommentsInfoParams>("ChatCommentsInfoParams");
    }

    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        // Five 64-bit values, 0x28 or 40 bytes: opaque, chat, then the three hashes in the order
        // of the arguments 1, 2 and 3.
        QTest::newRow("changed? members, avatar, name hashes") << int(CheckChanged)
                                                               << hex("0b330028"
                                                                      "8000000000000005"
                                                                      "000000000000004d"
                                                                      "0000000000000001"
                                                                      "0000000000000002"
                                                                      "0000000000000003");
        QTest::newRow("by id") << int(InfoById)
                               << hex("0b2b0010"
                                      "8000000000000005"
                                      "000000000000004d");
        // The length 0x0d is 13: 8 bytes of opaque, 4 of length prefix and the single byte 0x75
        // for "u".
        QTest::newRow("by link") << int(LinkedInfo)
                                 << hex("0b2d000d"
                                        "8000000000000005"
                                        "0000000175");
        QTest::newRow("comments") << int(Comments)
                                  << hex("0b2f000d"
                                         "8000000000000005"
                                         "0000000175");
        // This command lies in the 0x0a range, unlike the other four in 0x0b.
        QTest::newRow("members' certificates") << int(MembersCerts)
                                               << hex("0a200018"
                                                      "8000000000000005"
                                                      "000000000000004d"
                                                      "0000000000000009");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        issue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void refusedAndDuplicateRequests_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < RequestCount; ++request)
            QTest::newRow(kSignals[request]) << request;
    }

    // A password sign-in is not enough; an id that waits is not sent again.
    void refusedAndDuplicateRequests()
    {
        QFETCH(int, request);
        // The spy is looked up by signal name, since the signal differs from row to row.
        const auto spy = spyOn(connection_.get(), kSignals[request]);
        connection_->storeClientState(State::StatePasswordLogin);
        issue(*connection_, request, kOpaque);
        connection_->storeClientState(State::StateOnline);
        // This call must go out, which shows that the refusal before it did not leave the opaque
        // waiting. The next call finds it waiting and is reported without a second frame.
        issue(*connection_, request, kOpaque);
        issue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames.size(), 1);
        QCOMPARE(spy->size(), 2);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QCOMPARE(spy->at(1).at(1).value<quint64>(), ClientResultCode::kOpaqueAlreadyWaiting);
        for (const QList<QVariant> &arguments : *spy)
            QVERIFY(carriesDefaults(arguments));
        // The rejected duplicate must not remove the watchdog of the request that is still open.
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void changedFields_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("avatar");
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("excluded");
        // One byte of bits says which fields follow: 0x01 the avatar, 0x02 the name, 0x04 the
        // members. 0x08 marks exclusion and has no bytes of its own. The fields come in the order
        // of their bits.
        const QByteArray member = memberBlock("h", 0x02, "d");
        QTest::newRow("0x00: nothing changed") << hex("00") << QByteArray() << QByteArray() << 0 << false;
        // 0x05 is 0x01 + 0x04, so the member count follows the avatar directly. Reading a name in
        // between would take the count for a length.
        QTest::newRow("0x05: avatar, then members; no name")
            << hex("05") + streamed(QByteArray("img"), qint32(1)) + member << QByteArray() << QByteArray("img") << 1
            << false;
        // The name is expected as the same bytes that were sent, with the two-byte character left
        // undecoded. The full chat information has it as a QString instead.
        QTest::newRow("0x02: the name as bytes")
            << hex("02") + streamed(QByteArray("n\xc3\xa4")) << QByteArray("n\xc3\xa4") << QByteArray() << 0 << false;
        QTest::newRow("0x07: all three in order")
            << hex("07") + streamed(QByteArray("img"), QByteArray("nm"), qint32(2)) + member + member
            << QByteArray("nm") << QByteArray("img") << 2 << false;
        QTest::newRow("0x08: excluded, no bytes") << hex("08") << QByteArray() << QByteArray() << 0 << true;
        // An avatar is present in the bytes, but bit 0x01 is not set, so it must be left unread.
        QTest::newRow("0xF0: the high bits read nothing")
            << hex("f0") + streamed(QByteArray("img")) << QByteArray() << QByteArray() << 0 << false;
        // One real member follows a count of 0x7FFFFFFF. The count does not fit the bytes left,
        // and not even that one member is reported.
        QTest::newRow("0x04: hostile member count")
            << hex("04") + streamed(qint32(0x7FFFFFFF)) + member << QByteArray() << QByteArray() << 0 << false;
    }

    void changedFields()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, avatar);
        QFETCH(int, members);
        QFETCH(bool, excluded);
        QSignalSpy changes(connection_.get(), &FrontendConnectionInterface::callbackCheckAndGetChatInfoIfChangedResult);
        issue(*connection_, CheckChanged, kOpaque);
        receive(0x8B33, answerPayload(kOpaque, 0, rest));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(changes.size(), 1);
        // The bits are passed on as received, unknown ones included. The cast matters for 0xF0,
        // which would be negative where char is signed.
        QCOMPARE(changes.at(0).at(2).value<uchar>(), uchar(rest.at(0)));
        const auto params = changes.at(0).at(3).value<CheckAndGetChatInfoIfChangedResultParams>();
        QCOMPARE(params.chatName, name);
        QCOMPARE(params.avatar, avatar);
        QCOMPARE(params.members.size(), members);
        QCOMPARE(params.excluded, excluded);
        // at() must not be called on an empty list, so the member is looked at only in rows that
        // have one.
        if (members > 0)
            QVERIFY(params.members.at(0).accepted && params.members.at(0).role == CoreApi::ChatMemberRole::User);
    }

    void chatInformation_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("memberCount");
        QTest::addColumn<QByteArray>("parentUrl");
        const QByteArray admin = memberBlock("h", 0x01, "d");
        QTest::newRow("by id, one member") << int(InfoById) << streamed(qint32(1)) + admin << 1 << QByteArray("parent");
        // A count of 0 is valid and must not end the reading, unlike the oversized count below.
        QTest::newRow("by id, no members: the rest still read")
            << int(InfoById) << streamed(qint32(0)) << 0 << QByteArray("parent");
        QTest::newRow("by link, two members")
            << int(LinkedInfo) << streamed(qint32(2)) + admin + admin << 2 << QByteArray("parent");
        // After a count that cannot be right, the position of the next field is unknown. Name and
        // avatar, read before it, are kept; everything behind it stays at its default, hence the
        // empty parent URL.
        QTest::newRow("by link, hostile count")
            << int(LinkedInfo) << streamed(qint32(0x7FFFFFFF)) + admin << 0 << QByteArray();
    }

    void chatInformation()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, members);
        QFETCH(int, memberCount);
        QFETCH(QByteArray, parentUrl);
        const auto spy = spyOn(connection_.get(), kSignals[request]);
        issue(*connection_, request, kOpaque);
        // The non-ASCII letter would be damaged if the name were read as Latin-1 or ASCII bytes.
        const QString name = QStringLiteral("Gr\u00fcppe");
        receive(request == InfoById ? 0x8B2B : 0x8B2D,
                answerPayload(kOpaque, 0, streamed(kChatInfoGroup) + chatInfoBlock(name, members)));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(2).value<qlonglong>(), kChatInfoGroup);
        const auto params = spy->at(0).at(3).value<ChatInfoParams>();
        QCOMPARE(params.chatName, name);
        QCOMPARE(params.avatar, QByteArray("img"));
        QCOMPARE(params.members.size(), memberCount);
        QCOMPARE(params.parentUrl, parentUrl);
        // The row's parent URL doubles as the sign that the fields after the members were read. If
        // it is empty, properties and referrer must be at their defaults too.
        QCOMPARE(params.properties, parentUrl.isEmpty() ? 0 : kProperties);
        QCOMPARE(params.referrer, parentUrl.isEmpty() ? QByteArray() : QByteArray("ref"));
        // Neither comes from the server.
        QVERIFY(!params.date.isValid());
        QVERIFY(!params.temporary);
        if (memberCount > 0)
            QCOMPARE(params.members.at(0).role, CoreApi::ChatMemberRole::Admin);
    }

    void commentSummary_data()
    {
        QTest::addColumn<QByteArray>("pairs");
        QTest::addColumn<int>("pairCount");
        const QByteArray two
            = streamed(quint32(2), QByteArray("h1"), QByteArray("v1"), QByteArray("h2"), QByteArray("v2"));
        QTest::newRow("two commenters") << two << 2;
        QTest::newRow("none") << streamed(quint32(0)) << 0;
        // mid(4) drops the real 32-bit count of 2, so the false one takes its place in front of
        // intact pairs.
        QTest::newRow("hostile count") << hex("7fffffff") + two.mid(4) << 0;
        // Only the last byte of "v2" is missing, and the complete first pair is dropped with it:
        // the list is all or nothing.
        QTest::newRow("second pair cut") << two.chopped(1) << 0;
    }

    // In one part of 255, whole at once.
    void commentSummary()
    {
        QFETCH(QByteArray, pairs);
        QFETCH(int, pairCount);
        QSignalSpy summaries(connection_.get(), &FrontendConnectionInterface::callbackGetChatCommentsInfoResult);
        issue(*connection_, Comments, kOpaque);
        // The joined body begins with the 64-bit result, followed by the chat, the total of 12
        // comments and the counted pairs.
        receive(0x8B2F, chunkPayload(kOpaque, 0xFF, streamed(qint64(0), kChatInfoGroup, qint32(12)) + pairs));
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.at(0).at(2).value<qlonglong>(), kChatInfoGroup);
        const auto params = summaries.at(0).at(3).value<ChatCommentsInfoParams>();
        // The total does not depend on the pairs. It is 12 even in the rows where the pairs cannot
        // be read.
        QCOMPARE(params.commentsCount, 12);
        QCOMPARE(params.lastCommentsVCards.size(), pairCount);
        if (pairCount == 2)
            QCOMPARE(params.lastCommentsVCards.at(1), qMakePair(QByteArray("h2"), QByteArray("v2")));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    // The flag comes before the list on the wire, after it in the signal.
    void membersCertificates()
    {
        QSignalSpy certificates(connection_.get(), &FrontendConnectionInterface::callbackGetChatMembersInfoV2Result);
        issue(*connection_, MembersCerts, kOpaque);
        const QByteArray body = streamed(qint64(0), true) + byteArrayList({"c1", "c2"});
        // The result takes 8 bytes and the flag 1, so the cut at 9 falls exactly between the flag
        // and the list.
        receive(0x8A20, chunkPayload(kOpaque, 0, body.left(9)));
        receive(0x8A20, chunkPayload(kOpaque, 127, body.mid(9)));
        QCOMPARE(certificates.size(), 1);
        QCOMPARE(certificates.at(0).at(2).value<QList<QByteArray>>(), QList<QByteArray>({"c1", "c2"}));
        QCOMPARE(certificates.at(0).at(3).toBool(), true);

        // A second opaque with a list count far beyond the data. The request is still answered,
        // with an empty list.
        issue(*connection_, MembersCerts, kOpaque + 1);
        receive(0x8A20, chunkPayload(kOpaque + 1, 0xFF, streamed(qint64(0), false) + hex("7fffffff")));
        QCOMPARE(certificates.size(), 2);
        QVERIFY(certificates.at(1).at(2).value<QList<QByteArray>>().isEmpty());
    }

    // Parts that stop after the first end in a time-out one gap later; the rest, arriving late,
    // gives no second report.
    void certificatesStall()
    {
        QSignalSpy certificates(connection_.get(), &FrontendConnectionInterface::callbackGetChatMembersInfoV2Result);
        // Set before the request so that the wait after the first part is short enough for the
        // test.
        connection_->setChunkGapMs(50);
        issue(*connection_, MembersCerts, kOpaque);
        const QByteArray body = streamed(qint64(0), true) + byteArrayList({"c1"});
        receive(0x8A20, chunkPayload(kOpaque, 0, body.left(9)));
        QTRY_COMPARE(certificates.size(), 1);
        QCOMPARE(certificates.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        // The first part already held the result and the flag true, but nothing of an unfinished
        // body may show in the report.
        QVERIFY(carriesDefaults(certificates.at(0)));
        receive(0x8A20, chunkPayload(kOpaque, 127, body.mid(9)));
        QCOMPARE(certificates.size(), 1);
    }

    // A one-frame answer after its time-out is a second report with the server's result.
    void lateChatInformation()
    {
        QSignalSpy infos(connection_.get(), &FrontendConnectionInterface::callbackGetChatInfoByChatIdResult);
        // The time-out has to be lowered before the request is issued, so that its wait ends
        // quickly. The variable is static and therefore not tied to this one connection.
        FrontendConnection::commandTimeout = 10;
        issue(*connection_, InfoById, kOpaque);
        QTRY_COMPARE(infos.size(), 1);
        QCOMPARE(infos.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        receive(0x8B2B,
                answerPayload(kOpaque, 0,
                              streamed(kChatInfoGroup) + chatInfoBlock(QStringLiteral("n"), streamed(qint32(0)))));
        QCOMPARE(infos.size(), 2);
        // The late answer reports the server's 0 under the same opaque, so a listener may see a
        // failure followed by a success. A late part of a chunked answer behaves differently, as
        // certificatesStall() shows.
        QCOMPARE(infos.at(1).at(1).value<quint64>(), 0ULL);
        QCOMPARE(infos.at(1).at(3).value<ChatInfoParams>().chatName, QStringLiteral("n"));
    }
};

ZORBEL_TEST(TstFrontendConnectionChatInfo)
#include "tst_frontend_connection_chat_info.moc"
