/*
 * Drives a test peer over raw sockets and compares each answer, bit for bit where its content is
 * predictable, with a frame built in the test. request() builds both the frames sent and the
 * frames expected, while readDefinition() unpacks the answers that hold keys chosen by the peer.
 * One peer serves the whole class, and init() resets it before each test and data row, so that
 * call ids start from known values. A client's frames are read in order of arrival, so a test must
 * take the frames already due to a client before it can check the next one. What the peer did is
 * seen a second time through its "call" events and callsState().
 */
#include "login_material.h"
#include "raw_peer_client.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using zorbel::test::TestPeer;
using namespace rawpeer;

namespace {

// Stands for the device of a client signed in by password. It is signed here but goes out as
// quint64, which keeps the same eight bytes.
constexpr qint64 kDeviceHash = kDefaultDeviceHash;
// Expected id of the first one-to-one call after the reset in init(). Group calls are expected to
// count separately, from kFirstGroupCall.
constexpr quint64 kFirstCall = 4096;
constexpr quint64 kFirstGroupCall = 8192;
constexpr qint64 kTestPeerCallsGroup = 5001;
constexpr quint64 kTestPeerCallsNotFound = 0x400000020000001CULL;
constexpr quint64 kTestPeerCallsRejected = 0x4000000200000014ULL;
constexpr quint64 kCrossCall = 0x4000000300000008ULL;
constexpr quint64 kNotInitiator = 0x4000000800000005ULL;
// Travels as a qint16 and is cast back to quint16 before comparing. 7443 fits either type, but a
// port such as 40000 would arrive as -25536 and needs the cast.
constexpr quint16 kRelayPort = 7443;

// The static type of each value decides how many bytes it takes on the wire, which is why callers
// wrap literals: quint64(5) fills eight bytes where a plain 5 would fill four. An answer has its
// request's code plus 0x8000, so 0x0914 is answered by 0x8914.
template<typename... Values> QByteArray request(quint16 code, const Values &...values)
{
    return frame(code, streamed(values...));
}

// A call definition that carries only its opaque, result and call id: what a refused call answers.
QByteArray refusedDefinition(quint16 code, quint64 opaque, quint64 result, quint64 callId = 0)
{
    // Same nine fields, in the same order, as readDefinition() takes apart. The
    // default-constructed arrays and string are null, which QDataStream marks with the length
    // 0xFFFFFFFF, unlike an empty but non-null value, whose length is 0.
    return frame(
        code,
        streamed(opaque, result, callId, quint64(0), QByteArray(), QByteArray(), QByteArray(), QString(), qint16(0)));
}

// The answer to both a start (0x8914) and an accept (0x8915), as seen by one side of the call.
struct CallDefinition
{
    quint64 opaque = 0, result = 0, callId = 0, loginKey = 0;
    QByteArray relayKey, sendIv, receiveIv;
    QString relayHost;
    qint16 relayPort = 0;
    // True when every field could be read and no byte was left over, so a test must check it
    // before relying on the other fields.
    bool complete = false;
};

CallDefinition readDefinition(const QByteArray &frameBytes)
{
    CallDefinition definition;
    // Skips the four header bytes, of which the first two are the code that codeOf() reads. A
    // frame shorter than that leaves an empty stream, and complete stays false.
    QDataStream stream(frameBytes.mid(4));
    // Fixes the encoding whatever Qt version the test is built with.
    stream.setVersion(QDataStream::Qt_5_4);
    stream >> definition.opaque >> definition.result >> definition.callId >> definition.loginKey >> definition.relayKey
        >> definition.sendIv >> definition.receiveIv >> definition.relayHost >> definition.relayPort;
    definition.complete = stream.status() == QDataStream::Ok && stream.atEnd();
    return definition;
}

quint16 codeOf(const QByteArray &frameBytes)
{
    // The code is big-endian: bytes 0x89 and 0x15 give 0x8915. Where char is signed, a low byte of
    // 0x80 or more would without the quint8 cast turn negative and fill the high byte with ones.
    // The frame must hold at least two bytes.
    return quint16((quint8(frameBytes.at(0)) << 8) | quint8(frameBytes.at(1)));
}

} // namespace

// The stateful mode's calls between raw signed-in clients: a one-to-one call rung, accepted,
// refused and broken across connections; a group call started, joined and its key handed over;
// push tokens and the error report answered. Frames checked byte for byte as the client reads them.
class TstTestPeerCalls : public QObject
{
    Q_OBJECT

private:
    QJsonObject send(const QJsonObject &command) { return commandOrWarn(peer_, command); }

    std::unique_ptr<FrameClient> signInAs(const QByteArray &login) { return signInByPassword(peer_, login); }

    std::unique_ptr<FrameClient> signInByCertificateAs(const QByteArray &login, quint64 certId, qint64 deviceHash,
                                                       QByteArray *certificatePem)
    {
        return signInByCertificate(peer_, login, certId, deviceHash, certificatePem);
    }

    // Waits up to kWaitMs for the peer's event about a frame with this code from this connection.
    // Matching the connection too keeps apart two clients that send the same code. The event is
    // used up, so a second call with the same arguments waits for the next one.
    QJsonObject takeCall(quint16 code, int connection)
    {
        return peer_.takeEvent(QStringLiteral("call"), kWaitMs, [=](const QJsonObject &event) {
            return event.value(QStringLiteral("code")).toInt() == code
                && event.value(QStringLiteral("conn")).toInt() == connection;
        });
    }

    // alice rings both of bob's connections; the ringing frames taken.
    void ringBob(FrameClient &alice, FrameClient &bob1, FrameClient &bob2, quint64 opaque)
    {
        // The peer's answer to alice, her call definition with this opaque, is left unread here.
        // It is the next frame the test gets from her.
        alice.socket().write(request(0x0914, opaque, sha256("bob")));
        const QByteArray ring = request(0x0912, kFirstCall, sha256("alice"), quint64(kDeviceHash));
        QCOMPARE(bob1.receiveOne(), ring);
        QCOMPARE(bob2.receiveOne(), ring);
        const QJsonObject event = takeCall(0x0914, alice.connection);
        // The array comparison is ordered, so bob1 must be the connection that signed in before
        // bob2.
        QCOMPARE(event.value(QStringLiteral("delivered")).toArray(), (QJsonArray {bob1.connection, bob2.connection}));
    }

    // Members are named by the SHA-256 of their login, in hex here and as raw bytes in the frames.
    // The group id goes as a string because JSON numbers are doubles, which cannot hold every
    // 64-bit id exactly.
    void addGroupOfAliceAndBob()
    {
        const auto member = [](const char *login) {
            return QJsonObject {{QStringLiteral("hash"), hexText(sha256(login))}};
        };
        QCOMPARE(send(op("group",
                         {{QStringLiteral("group_id"), QString::number(kTestPeerCallsGroup)},
                          {QStringLiteral("members"), QJsonArray {member("alice"), member("bob")}}}))
                     .value(QStringLiteral("group_id"))
                     .toString(),
                 QString::number(kTestPeerCallsGroup));
    }

    // Shared by all tests of the class, so whatever one test changes in it lasts until the next
    // init().
    TestPeer peer_;

private slots:
    // When this skips or fails, QtTest runs none of the tests, so they can take a running peer for
    // granted.
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
    }

    // QtTest runs this before every test function and again before every data row. Events are
    // dropped last, so that takeCall() cannot pick up one left by an earlier test.
    void init()
    {
        QVERIFY(!send(op("reset")).isEmpty());
        QVERIFY(peer_.enableStatefulMode());
        peer_.discardEvents();
    }

    // alice calls bob, signed in twice; one of bob's connections accepts: both sides get the same
    // relay with crossed IVs, the other connection stops ringing with reason 0 (over, no error).
    // A reject from that other connection, late, reaches nobody; alice's break reaches bob, and a
    // second break, for the call that has ended, nobody.
    void callRoutedAcceptedAndBroken()
    {
        auto alice = signInAs("alice");
        auto bob1 = signInAs("bob");
        auto bob2 = signInAs("bob");
        ringBob(*alice, *bob1, *bob2, 0x11);

        // The accept has an opaque of its own. Each side gets back the one it sent: 0x22 for bob1,
        // and 0x11 for alice from her start.
        bob1->socket().write(request(0x0915, quint64(0x22), kFirstCall));
        const CallDefinition callee = readDefinition(bob1->receiveOne());
        const CallDefinition caller = readDefinition(alice->receiveOne());
        QCOMPARE(bob2->receiveOne(), request(0x0913, kFirstCall, quint64(0)));
        QVERIFY(caller.complete);
        QVERIFY(callee.complete);
        QCOMPARE(caller.opaque, quint64(0x11));
        QCOMPARE(callee.opaque, quint64(0x22));
        for (const CallDefinition *side : {&caller, &callee}) {
            QCOMPARE(side->result, quint64(0));
            QCOMPARE(side->callId, kFirstCall);
            // Only relayKey and sendIv need a size check here. The crossed comparisons below tie
            // each receiveIv to the other side's sendIv, which covers its length as well.
            QCOMPARE(side->relayKey.size(), 32);
            QCOMPARE(side->sendIv.size(), 16);
            QCOMPARE(side->relayHost, QStringLiteral("127.0.0.1"));
            QCOMPARE(quint16(side->relayPort), kRelayPort);
        }
        QCOMPARE(caller.relayKey, callee.relayKey);
        QCOMPARE(caller.sendIv, callee.receiveIv);
        QCOMPARE(caller.receiveIv, callee.sendIv);
        // With two equal IVs the crossed comparisons would also pass if the peer had not crossed
        // them at all.
        QVERIFY(caller.sendIv != caller.receiveIv);

        // Waiting for this event makes sure the peer has handled the reject while the call is
        // still on. Frames on different sockets have no fixed order, so alice's break could
        // otherwise overtake it.
        bob2->socket().write(request(0x0917, kFirstCall));
        const QJsonObject lateReject = takeCall(0x0917, bob2->connection);
        QCOMPARE(lateReject.value(QStringLiteral("fault")).toString(), QStringLiteral("not a side of the call"));
        QCOMPARE(lateReject.value(QStringLiteral("delivered")).toArray(), QJsonArray());

        // The second number stays with the peer: bob1 receives the break with the call id alone.
        alice->socket().write(request(0x090A, kFirstCall, quint64(5)));
        QCOMPARE(bob1->receiveOne(), request(0x090A, kFirstCall));
        QCOMPARE(takeCall(0x090A, alice->connection).value(QStringLiteral("delivered")).toArray(),
                 QJsonArray {bob1->connection});
        QCOMPARE(peer_.callsState().value(QStringLiteral("calls")).toArray(), QJsonArray());

        alice->socket().write(request(0x090A, kFirstCall, quint64(5)));
        // The event of the first break was taken above, so this one belongs to the second.
        const QJsonObject lateBreak = takeCall(0x090A, alice->connection);
        QCOMPARE(lateBreak.value(QStringLiteral("fault")).toString(), QStringLiteral("no such call"));
        QCOMPARE(lateBreak.value(QStringLiteral("delivered")).toArray(), QJsonArray());
    }

    // The caller has its call definition as soon as the callee rings; a callee's refusal while
    // ringing stops the caller's ringing, and the callee's other connection's, with the peer's
    // result for it: busy (A+7) and rejected (A+8) as the client reads them, a failure otherwise.
    void calleeRefusalReachesCaller_data()
    {
        // Column types must match the types in QFETCH exactly, hence the casts on the codes and
        // results in each row.
        QTest::addColumn<quint16>("code");
        QTest::addColumn<quint64>("result");
        QTest::newRow("busy") << quint16(0x0916) << quint64(0x400000030000000FULL);
        QTest::newRow("reject") << quint16(0x0917) << quint64(0x4000000300000010ULL);
        QTest::newRow("client error") << quint16(0x0918) << quint64(0x4000000300000004ULL);
    }

    void calleeRefusalReachesCaller()
    {
        QFETCH(quint16, code);
        QFETCH(quint64, result);
        auto alice = signInAs("alice");
        auto bob1 = signInAs("bob");
        auto bob2 = signInAs("bob");
        ringBob(*alice, *bob1, *bob2, 0x33);
        // The definition has to be read before bob refuses, because it comes ahead of the refusal
        // in alice's stream.
        const CallDefinition started = readDefinition(alice->receiveOne());
        QVERIFY(started.complete);
        QCOMPARE(started.opaque, quint64(0x33));
        QCOMPARE(started.result, quint64(0));
        QCOMPARE(started.callId, kFirstCall);

        // One refusal speaks for the whole callee: bob1 has said nothing, yet stops ringing with
        // the same result as alice.
        bob2->socket().write(request(code, kFirstCall));
        QCOMPARE(alice->receiveOne(), request(0x0913, kFirstCall, result));
        QCOMPARE(bob1->receiveOne(), request(0x0913, kFirstCall, result));
        // The call is gone: accepting it now is refused.
        bob1->socket().write(request(0x0915, quint64(0x44), kFirstCall));
        // The refusal returns the opaque 0x44 but a call id of 0, not the id that was asked for.
        QCOMPARE(bob1->receiveOne(), refusedDefinition(0x8915, 0x44, kTestPeerCallsNotFound));
    }

    // Once accepted, a side whose connection drops breaks the call for the other side.
    void closedConnectionBreaksTheCall()
    {
        auto alice = signInAs("alice");
        auto bob1 = signInAs("bob");
        auto bob2 = signInAs("bob");
        ringBob(*alice, *bob1, *bob2, 0x55);
        // Here the connection that signed in second accepts, so the outcome cannot hang on bob1
        // being first.
        bob2->socket().write(request(0x0915, quint64(0x66), kFirstCall));
        QCOMPARE(codeOf(bob2->receiveOne()), quint16(0x8915));
        QCOMPARE(codeOf(alice->receiveOne()), quint16(0x8914));
        // By now each client has read all it was due, so the next frame alice gets must come from
        // the closed connection.
        QCOMPARE(bob1->receiveOne(), request(0x0913, kFirstCall, quint64(0)));

        // abort() drops the socket at once, and bob2 sends no break of its own. The peer has to
        // make one from the disconnect.
        bob2->socket().abort();
        QCOMPARE(alice->receiveOne(), request(0x090A, kFirstCall));
    }

    // Once accepted, a side that fails the call or refuses it (the client tells the server so only
    // when the call could not go on) ends it for the other side, which also hears that its call is
    // over: a callee gone before it reached the relay would else leave the caller waiting there.
    void aSideThatFailsATakenCallEndsTheOther_data()
    {
        QTest::addColumn<bool>("byCallee");
        QTest::addColumn<quint16>("code");
        QTest::newRow("callee's client error") << true << quint16(0x0918);
        QTest::newRow("callee's reject") << true << quint16(0x0917);
        QTest::newRow("caller's client error") << false << quint16(0x0918);
    }
    void aSideThatFailsATakenCallEndsTheOther()
    {
        QFETCH(bool, byCallee);
        QFETCH(quint16, code);
        auto alice = signInAs("alice");
        auto bob1 = signInAs("bob");
        auto bob2 = signInAs("bob");
        ringBob(*alice, *bob1, *bob2, 0x77);
        QCOMPARE(codeOf(alice->receiveOne()), quint16(0x8914));
        bob1->socket().write(request(0x0915, quint64(0x78), kFirstCall));
        QCOMPARE(codeOf(bob1->receiveOne()), quint16(0x8915));
        QCOMPARE(bob2->receiveOne(), request(0x0913, kFirstCall, quint64(0)));

        // The rows differ in who fails, while the frames expected at the other side are the same
        // either way.
        FrameClient &failing = byCallee ? *bob1 : *alice;
        FrameClient &other = byCallee ? *alice : *bob1;
        failing.socket().write(request(code, kFirstCall));
        // The order counts: first the break, then the end of ringing with result 0, even though
        // the call had been accepted.
        QCOMPARE(other.receive(2),
                 (QList<QByteArray> {request(0x090A, kFirstCall), request(0x0913, kFirstCall, quint64(0))}));
        QCOMPARE(peer_.callsState().value(QStringLiteral("calls")).toArray(), QJsonArray());
    }

    // A start that cannot ring anybody is answered at once, with an otherwise empty definition.
    void startRefused_data()
    {
        QTest::addColumn<QByteArray>("callee");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("crossing");
        QTest::addColumn<quint64>("result");
        QTest::newRow("callee not connected") << sha256("carol") << true << false << kTestPeerCallsNotFound;
        QTest::newRow("calling oneself") << sha256("alice") << true << false << kTestPeerCallsNotFound;
        // The only row in which bob rings alice first. Her start then meets his call and is
        // refused with a result of its own.
        QTest::newRow("callee already calling the caller") << sha256("bob") << true << true << kCrossCall;
        QTest::newRow("not signed in") << sha256("bob") << false << false << kTestPeerCallsRejected;
    }

    void startRefused()
    {
        QFETCH(QByteArray, callee);
        QFETCH(bool, signedIn);
        QFETCH(bool, crossing);
        QFETCH(quint64, result);
        // Bob is signed in for every row, so the row without a sign-in is refused because of the
        // caller and not for want of a callee.
        auto bob = signInAs("bob");
        // connectClient() opens a connection without a login, so the start comes from nobody the
        // peer knows.
        auto alice = signedIn ? signInAs("alice") : connectClient(peer_);
        if (crossing) {
            bob->socket().write(request(0x0914, quint64(0x77), sha256("alice")));
            // Reading the ring proves that bob's call exists before alice starts hers, and takes
            // it out of the way of the answer checked below.
            QCOMPARE(codeOf(alice->receiveOne()), quint16(0x0912));
        }
        alice->socket().write(request(0x0914, quint64(0x88), callee));
        QCOMPARE(alice->receiveOne(), refusedDefinition(0x8914, 0x88, result));
    }

    // A group call started by alice, joined by bob, and its key handed from alice to bob.
    void groupCallStartedJoinedAndKeyHandedOver()
    {
        addGroupOfAliceAndBob();
        auto alice = signInAs("alice");
        auto bob = signInAs("bob");
        auto bobPhone = signInAs("bob");

        alice->socket().write(request(0x0B20, quint64(0x10), kTestPeerCallsGroup));
        // The first frame answers the request but holds no call id. The id comes with the second
        // frame, so both are needed before alice can refer to the call.
        QCOMPARE(alice->receive(2),
                 (QList<QByteArray> {request(0x8B20, quint64(0x10), qint64(0), kTestPeerCallsGroup),
                                     request(0x0B29, kFirstGroupCall, kTestPeerCallsGroup, qint64(0))}));
        // The members other than the starter are told on each of their connections, with the
        // starter's hash in the notice.
        const QByteArray notice = request(0x0B21, kFirstGroupCall, kTestPeerCallsGroup, sha256("alice"), qint64(0));
        QCOMPARE(bob->receiveOne(), notice);
        QCOMPARE(bobPhone->receiveOne(), notice);
        bob->socket().write(request(0x0B20, quint64(0x11), kTestPeerCallsGroup));
        // While the call is on, a second start in the same group is refused, and the answer names
        // the group and not the running call.
        QCOMPARE(bob->receiveOne(), request(0x8B20, quint64(0x11), qint64(kNotInitiator), kTestPeerCallsGroup));

        // Asking for the relay keys is what makes bob a participant: the peer answers him and
        // tells alice that he joined.
        bob->socket().write(request(0x0B27, kFirstGroupCall));
        const QByteArray keys = bob->receiveOne();
        QCOMPARE(alice->receiveOne(), request(0x0B22, kFirstGroupCall, kTestPeerCallsGroup, sha256("bob")));
        QDataStream keyStream(keys.mid(4));
        quint64 result = 1, callId = 0, loginKey = 0;
        QByteArray relayKeys;
        QString host;
        qint16 port = 0;
        keyStream >> result >> callId >> loginKey >> relayKeys >> host >> port;
        QCOMPARE(codeOf(keys), quint16(0x8B27));
        // QDataStream sets a number to 0 when it cannot read it, so a cut-off frame could look
        // like the success result 0. Checking status and end of stream rules that out.
        QVERIFY(keyStream.status() == QDataStream::Ok && keyStream.atEnd());
        QCOMPARE(result, quint64(0));
        QCOMPARE(callId, kFirstGroupCall);
        QCOMPARE(relayKeys.size(), 64);
        QCOMPARE(host, QStringLiteral("127.0.0.1"));
        QCOMPARE(quint16(port), kRelayPort);

        // Lists the participants in the order they came in, alice as the starter and then bob. The
        // QList goes out as a 32-bit count followed by its items.
        alice->socket().write(request(0x0B24, quint64(0x12), kFirstGroupCall));
        QCOMPARE(alice->receiveOne(),
                 request(0x8B24, quint64(0x12), qint64(kFirstGroupCall),
                         QList<QByteArray> {sha256("alice"), sha256("bob")}));

        bob->socket().write(request(0x0B26, kFirstGroupCall));
        // QByteArray("") is empty but not null, so it is written with length 0. A
        // default-constructed QByteArray() would give other bytes and fail the comparison.
        QCOMPARE(alice->receiveOne(),
                 request(0x0B25, kFirstGroupCall, sha256("bob"), quint64(kDeviceHash), QByteArray("")));
        // The content is arbitrary: the test checks that the peer hands it on unchanged.
        const QByteArray wrapped(256, '\x5a');
        // Alice answers the peer's own request 0x0B25, so here the client sends the code with
        // 0x8000 added. The login hash and device hash say who the key is for, and the peer turns
        // it into the answer to bob's 0x0B26.
        alice->socket().write(request(0x8B25, kFirstGroupCall, sha256("bob"), quint64(kDeviceHash), wrapped));
        QCOMPARE(bob->receiveOne(), request(0x8B26, qint64(0), kFirstGroupCall, wrapped));

        // Leaving: those still in the call hear of it; the last one out ends it for the members.
        bob->socket().abort();
        QCOMPARE(alice->receiveOne(), request(0x0B23, kFirstGroupCall, kTestPeerCallsGroup, sha256("bob")));
        alice->socket().abort();
        // This is the first frame bobPhone gets since the notice, so a connection that did not
        // join hears nothing of the joining and leaving in between, just the end of the call.
        QCOMPARE(bobPhone->receiveOne(), request(0x0B28, kFirstGroupCall, kTestPeerCallsGroup));
        QCOMPARE(peer_.callsState().value(QStringLiteral("group_calls")).toArray(), QJsonArray());
    }

    // Signed in by certificate, the requester's own device and its RSA encryption certificate (none
    // yet, then the one made for the device) reach the key holder, which must check them before it
    // wraps the key; the caller's device rings with a call.
    void certificateLoginsNameTheirDevice()
    {
        addGroupOfAliceAndBob();
        QByteArray alicePem, bobPem;
        // A negative device hash tests the sign: -2 goes out as 0xFFFFFFFFFFFFFFFE, the same eight
        // bytes read as unsigned.
        auto alice = signInByCertificateAs("alice", 0xA11CE, -2, &alicePem);
        auto bob = signInByCertificateAs("bob", 0xB0B, 0x0102030405060708, &bobPem);
        QVERIFY(!bobPem.isEmpty());

        alice->socket().write(request(0x0914, quint64(1), sha256("bob")));
        QCOMPARE(bob->receiveOne(), request(0x0912, kFirstCall, sha256("alice"), quint64(-2)));
        QCOMPARE(codeOf(alice->receiveOne()), quint16(0x8914));

        alice->socket().write(request(0x0B20, quint64(2), kTestPeerCallsGroup));
        // Taken to empty alice's stream; groupCallStartedJoinedAndKeyHandedOver() checks the
        // content of these two frames.
        QCOMPARE(alice->receive(2).size(), 2);
        QCOMPARE(codeOf(bob->receiveOne()), quint16(0x0B21));
        bob->socket().write(request(0x0B27, kFirstGroupCall));
        QCOMPARE(codeOf(bob->receiveOne()), quint16(0x8B27));
        QCOMPARE(codeOf(alice->receiveOne()), quint16(0x0B22));
        // Although bob signed in with a certificate, the certificate field is still empty: the one
        // used for signing in does not count as the encryption certificate.
        bob->socket().write(request(0x0B26, kFirstGroupCall));
        QCOMPARE(alice->receiveOne(),
                 request(0x0B25, kFirstGroupCall, sha256("bob"), quint64(0x0102030405060708), QByteArray("")));
        // The device id must be the one bob signed in with, written in hex. The certificate is
        // made while the call is running, and the next key request has to carry it without a new
        // sign-in.
        const QJsonObject made = send({{QStringLiteral("op"), QStringLiteral("device_certificate")},
                                       {QStringLiteral("login"), QStringLiteral("bob")},
                                       {QStringLiteral("device_id"), QStringLiteral("0x0102030405060708")},
                                       {QStringLiteral("rsa"), true}});
        const QByteArray encryptionPem = made.value(QStringLiteral("certificate_pem")).toString().toLatin1();
        // Without this check a failed command would leave the PEM empty, and the last comparison
        // would no longer test a certificate being passed on.
        QVERIFY(encryptionPem.startsWith("-----BEGIN CERTIFICATE-----"));
        bob->socket().write(request(0x0B26, kFirstGroupCall));
        QCOMPARE(alice->receiveOne(),
                 request(0x0B25, kFirstGroupCall, sha256("bob"), quint64(0x0102030405060708), encryptionPem));
    }

    // Group call requests that name no call, or a group the caller is no member of.
    void groupCallRefused_data()
    {
        QTest::addColumn<QByteArray>("requestBytes");
        QTest::addColumn<QByteArray>("answer");
        // Typed as quint64 so that it takes the eight bytes of a call id. No call is started in
        // this test, so any id is unknown.
        const quint64 unknown = 99;
        // The group in the refusal is -1, not the 777 that was asked for.
        QTest::newRow("start, not a member") << request(0x0B20, quint64(1), qint64(777))
                                             << request(0x8B20, quint64(1), qint64(kTestPeerCallsNotFound), qint64(-1));
        // This answer has no result field: it repeats the unknown id, and the qint32(0) is the
        // count of an empty member list.
        QTest::newRow("active members, unknown call")
            << request(0x0B24, quint64(2), unknown) << request(0x8B24, quint64(2), qint64(unknown), qint32(0));
        QTest::newRow("server keys, unknown call")
            << request(0x0B27, unknown)
            << request(0x8B27, kTestPeerCallsNotFound, unknown, quint64(0), QByteArray(), QString(), qint16(0));
        // The key is a null QByteArray here, unlike the empty certificate in 0x0B25, and the two
        // are written differently.
        QTest::newRow("key, unknown call")
            << request(0x0B26, unknown) << request(0x8B26, qint64(kTestPeerCallsNotFound), unknown, QByteArray());
    }

    void groupCallRefused()
    {
        QFETCH(QByteArray, requestBytes);
        QFETCH(QByteArray, answer);
        addGroupOfAliceAndBob();
        auto alice = signInAs("alice");
        alice->socket().write(requestBytes);
        QCOMPARE(alice->receiveOne(), answer);
    }

    // The push tokens and the error report are answered 0 and kept as sent; not signed in, refused.
    void tokensAndReportAnswered_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("requestBytes");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray token(32, '\x0b');
        const QByteArray document = "{\"message\":{\"type\":\"DownloadError\"}}\n";
        // The document is wrapped twice: streamed() gives it a length, and the block then gets
        // another as a QByteArray field. This document has 37 bytes, so the inner length is 37 and
        // the outer one 41.
        const QByteArray report = request(0x0A14, quint64(3), qint8(-1), streamed(document));
        // Gives six rows, the same three requests with and without a sign-in. Refused answers
        // differ from accepted ones just in the result.
        for (const bool signedIn : {true, false}) {
            const quint64 result = signedIn ? 0 : kTestPeerCallsRejected;
            const char *suffix = signedIn ? "" : ", not signed in";
            // The suffix keeps the row names distinct, so that each can be picked on the command
            // line.
            QTest::addRow("Apple VoIP token%s", suffix)
                << signedIn << request(0x090F, quint64(1), token, qint64(-9)) << request(0x890F, quint64(1), result);
            QTest::addRow("device token%s", suffix)
                << signedIn << request(0x0B5B, quint64(2), qint8(4), token, qint64(9))
                << request(0x8B5B, quint64(2), result);
            QTest::addRow("error report%s", suffix) << signedIn << report << request(0x8A14, quint64(3), result);
        }
    }

    void tokensAndReportAnswered()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, requestBytes);
        QFETCH(QByteArray, answer);
        auto alice = signedIn ? signInAs("alice") : connectClient(peer_);
        alice->socket().write(requestBytes);
        QCOMPARE(alice->receiveOne(), answer);
    }

    // The peer tells where a report's document strays from the client's form.
    void reportFormChecked_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("faults");
        // The names are in ascending byte order, and the peer checks both spelling and order.
        // "recieverHash" must stay as it is spelt, or the row without faults would report one.
        const QList<QByteArray> keys {
            "architecture",     "blockIndex",   "dateTime",      "debugDataJson", "devId",           "devName",
            "errorInfoVersion", "errorText",    "fileId",        "fname",         "gchatId",         "login",
            "platform",         "recieverHash", "senderDevHash", "senderHash",    "senderMessageId", "type"};
        // Joins the text by hand because QJsonObject sorts its keys and could not produce the row
        // with keys out of order. The version is written as a bare number and every other value as
        // an empty string: {"message":{"architecture":"","blockIndex":"", and so on.
        const auto documentOf = [](const QList<QByteArray> &names, int version, const QByteArray &end) {
            QByteArray members;
            for (const QByteArray &name : names) {
                const QByteArray value = name == "errorInfoVersion" ? QByteArray::number(version) : QByteArray("\"\"");
                members += (members.isEmpty() ? "" : ",") + ("\"" + name + "\":" + value);
            }
            return "{\"message\":{" + members + "}}" + end;
        };
        QList<QByteArray> swapped = keys;
        // Puts blockIndex before architecture, and leaves keys as it was for the other rows.
        swapped.swapItemsAt(0, 1);
        QTest::newRow("the client's form") << documentOf(keys, 2, "\n") << QStringList();
        QTest::newRow("no line feed") << documentOf(keys, 2, "")
                                      << QStringList {QStringLiteral("not ended by one line feed")};
        QTest::newRow("version 1") << documentOf(keys, 1, "\n")
                                   << QStringList {QStringLiteral("errorInfoVersion is not 2")};
        QTest::newRow("keys out of order")
            << documentOf(swapped, 2, "\n") << QStringList {QStringLiteral("message keys")};
    }

    void reportFormChecked()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, faults);
        auto alice = signInAs("alice");
        alice->socket().write(request(0x0A14, quint64(3), qint8(-1), streamed(document)));
        // A document with faults is still answered with 0. The faults show up in the peer's event
        // alone.
        QCOMPARE(alice->receiveOne(), request(0x8A14, quint64(3), quint64(0)));
        const QJsonArray found = takeCall(0x0A14, alice->connection).value(QStringLiteral("document_faults")).toArray();
        // Comparing the counts first catches unexpected extra faults and keeps the loop within
        // both lists.
        QCOMPARE(found.size(), faults.size());
        // Each expected text needs to match just the start of the peer's message, which may go on
        // with details.
        for (int index = 0; index < faults.size(); ++index)
            QVERIFY2(found.at(index).toString().startsWith(faults.at(index)), qPrintable(found.at(index).toString()));
    }

    // What the peer keeps of them: the token's type byte and salt, the report's document.
    void tokensAndReportKept()
    {
        auto alice = signInAs("alice");
        alice->socket().write(request(0x0B5B, quint64(2), qint8(4), QByteArray(32, '\x0b'), qint64(9)));
        QCOMPARE(codeOf(alice->receiveOne()), quint16(0x8B5B));
        const QByteArray document = "{\"message\":{\"blockIndex\":300,\"type\":\"DownloadError\"}}\n";
        alice->socket().write(request(0x0A14, quint64(3), qint8(-1), streamed(document)));
        QCOMPARE(codeOf(alice->receiveOne()), quint16(0x8A14));

        const QJsonObject report = takeCall(0x0A14, alice->connection);
        // Recorded apart from the document because parsing JSON drops the whitespace after it, so
        // the stored object could not show the line feed.
        QCOMPARE(report.value(QStringLiteral("ends_with_lf")).toBool(), true);
        const QJsonObject state = peer_.callsState();
        const QJsonObject token = state.value(QStringLiteral("tokens")).toArray().first().toObject();
        QCOMPARE(token.value(QStringLiteral("type")).toInt(), 4);
        // The 64-bit salt is reported as text, while the type byte is a plain JSON number.
        QCOMPARE(token.value(QStringLiteral("salt")).toString(), QStringLiteral("9"));
        QCOMPARE(token.value(QStringLiteral("token")).toString(), hexText(QByteArray(32, '\x0b')));
        // Compares parsed objects, so key order and spacing do not matter, but the list must hold
        // this one report and nothing else.
        QCOMPARE(state.value(QStringLiteral("reports")).toArray(),
                 QJsonArray {QJsonDocument::fromJson(document).object()});
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included below, after the
// class definition.
ZORBEL_TEST(TstTestPeerCalls)

#include "tst_test_peer_calls.moc"
