#include "command_test_fixture.h"
#include "test_registry.h"

#include <QHostAddress>
#include <QtTest>

#include <functional>

// One message of the call family sent by a row of a table.
using CallMessageSend = std::function<void(FrontendConnection &)>;
Q_DECLARE_METATYPE(CallMessageSend)

namespace {

using Send = CallMessageSend;

constexpr quint64 kCall = 0x0000C0110000000AULL;

// One frame as the client writes it: code and length big-endian, then the payload.
QByteArray clientFrame(quint16 code, const QByteArray &payload)
{
    return serverFrame(code, payload);
}

// A relay record as the server writes it.
QByteArray callDefinition(quint64 opaque, quint64 result)
{
    return streamed(opaque, result, kCall, quint64(0x10C1), QByteArray(32, 'k'), QByteArray(16, 's'),
                    QByteArray(16, 'r'), QStringLiteral("relay.example"), qint16(-2));
}

QHostAddress ipv6WithScope()
{
    QHostAddress address(QStringLiteral("fe80::1"));
    address.setScopeId(QStringLiteral("eth0"));
    return address;
}

// Qt's stream form of an address, written out by hand.
QByteArray addressBytes(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return streamed(qint8(0), quint32(address.toIPv4Address()));
    case QAbstractSocket::IPv6Protocol: {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        return streamed(qint8(1)) + QByteArray(reinterpret_cast<const char *>(bytes.c), 16)
            + streamed(address.scopeId());
    }
    case QAbstractSocket::AnyIPProtocol:
        return hex("02");
    default:
        return hex("ff");
    }
}

} // namespace

class TstFrontendConnectionCalls : public CommandTestFixture
{
    Q_OBJECT

private slots:
    // The two watched requests: their frames, their refusals as records of the opaque and result
    // alone, the answer read as the relay record.
    void watchedCallRequest_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<quint16>("answerCode");
        QTest::newRow("start") << false << clientFrame(0x0914, streamed(kOpaque, QByteArray("callee-hash")))
                               << quint16(0x8914);
        QTest::newRow("accept") << true << clientFrame(0x0915, streamed(kOpaque, kCall)) << quint16(0x8915);
    }

    void watchedCallRequest()
    {
        QFETCH(bool, accept);
        QFETCH(QByteArray, frame);
        QFETCH(quint16, answerCode);
        QSignalSpy spy(connection_.get(),
                       accept ? &FrontendConnectionInterface::callbackAcceptCall
                              : &FrontendConnectionInterface::callbackStartCall);
        const auto issue = [&] {
            if (accept)
                connection_->sendAcceptCall(kOpaque, kCall);
            else
                connection_->sendStartCall(kOpaque, "callee-hash");
        };
        connection_->storeClientState(State::StatePasswordLogin);
        issue();
        QVERIFY(connection_->frames.isEmpty());
        connection_->storeClientState(State::StateOnline);
        issue();
        issue();
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy.size(), 2);
        const quint64 refusals[] = {ClientResultCode::kStateNotAllowed, ClientResultCode::kOpaqueAlreadyWaiting};
        for (int i = 0; i < 2; ++i) {
            const auto params = spy.at(i).at(0).value<CallDefinitionParams>();
            QCOMPARE(params, CallDefinitionParams::failure(kOpaque, refusals[i]));
            QVERIFY(params.relayKey.isNull() && params.sendIv.isNull() && params.relayHost.isNull());
        }

        receive(answerCode, callDefinition(kOpaque, 0));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy.size(), 3);
        const auto params = spy.at(2).at(0).value<CallDefinitionParams>();
        QCOMPARE(params.opaque, kOpaque);
        QCOMPARE(params.resultCode, 0ULL);
        QCOMPARE(params.callId, kCall);
        QCOMPARE(params.loginKey, 0x10C1ULL);
        QCOMPARE(params.relayKey, QByteArray(32, 'k'));
        QCOMPARE(params.sendIv, QByteArray(16, 's'));
        QCOMPARE(params.receiveIv, QByteArray(16, 'r'));
        QCOMPARE(params.relayHost, QStringLiteral("relay.example"));
        // Signed on the wire, unsigned in the record.
        QCOMPARE(params.relayPort, quint16(0xFFFE));
    }

    void startCallTimesOutAndALateAnswerIsStillGivenOut()
    {
        FrontendConnection::commandTimeout = 10;
        QSignalSpy starts(connection_.get(), &FrontendConnectionInterface::callbackStartCall);
        connection_->sendStartCall(kOpaque, "callee");
        QTRY_COMPARE(starts.size(), 1);
        QCOMPARE(starts.at(0).at(0).value<CallDefinitionParams>(),
                 CallDefinitionParams::failure(kOpaque, ClientResultCode::kTimedOut));
        receive(0x8914, callDefinition(kOpaque, 0x4000000300000008ULL));
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts.at(1).at(0).value<CallDefinitionParams>().resultCode, 0x4000000300000008ULL);
    }

    void lostConnectionEndsAWaitingAccept()
    {
        QSignalSpy accepts(connection_.get(), &FrontendConnectionInterface::callbackAcceptCall);
        connection_->sendAcceptCall(kOpaque, kCall);
        connection_->eraseWatchDogs(false);
        QCOMPARE(accepts.size(), 1);
        QCOMPARE(accepts.at(0).at(0).value<CallDefinitionParams>(),
                 CallDefinitionParams::failure(kOpaque, ClientResultCode::kConnectionLost));
    }

    // Every message that waits for no answer: its frame while online, nothing at all otherwise.
    void unwatchedMessage_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QByteArray>("frame");
        const auto row = [](const char *name, Send send, quint16 code, const QByteArray &payload) {
            QTest::newRow(name) << send << clientFrame(code, payload);
        };
        row(
            "busy", [](FrontendConnection &c) { c.sendCallBusy(kCall); }, 0x0916, streamed(kCall));
        row(
            "reject", [](FrontendConnection &c) { c.sendCallReject(kCall); }, 0x0917, streamed(kCall));
        row(
            "client error", [](FrontendConnection &c) { c.sendCallClientError(kCall); }, 0x0918, streamed(kCall));
        row(
            "accept via push", [](FrontendConnection &c) { c.sendAcceptIncomingCallViaPush(kCall); }, 0x0910,
            streamed(kCall));
        row(
            "reject via push", [](FrontendConnection &c) { c.sendRejectIncomingCallViaPush(kCall); }, 0x0911,
            streamed(kCall));
        row(
            "established", [](FrontendConnection &c) { c.sendCallEstablished(kCall); }, 0x0905, streamed(kCall));
        row(
            "unestablished", [](FrontendConnection &c) { c.sendCallUnestablished(kCall); }, 0x0909, streamed(kCall));
        row(
            "break", [](FrontendConnection &c) { c.sendBreakCall(kCall, 3); }, 0x090A, streamed(kCall, quint64(3)));
        row(
            "increase timers", [](FrontendConnection &c) { c.sendIncreaseCallTimers(kCall, 45); }, 0x090D,
            streamed(kCall, quint32(45)));
        row(
            "client call", [](FrontendConnection &c) { c.sendClientCall(kCall, "caller", 0x0D, 0xDE71CE, "extra"); },
            0x0901, streamed(kCall, QByteArray("caller"), quint64(0x0D), quint64(0xDE71CE), QByteArray("extra")));
        row(
            "ready for direct call, IPv4",
            [](FrontendConnection &c) {
                c.sendReadyForReceiveDirectCall(kCall, QHostAddress(QStringLiteral("10.1.2.3")), 5060, 7);
            },
            0x0907, streamed(kCall) + hex("000a010203") + hex("13c4") + streamed(quint64(7)));
        row(
            "back port ready, IPv6 with scope",
            [](FrontendConnection &c) { c.sendClientDirectCallBackPortReady(kCall, ipv6WithScope(), 40000); }, 0x090B,
            streamed(kCall) + addressBytes(ipv6WithScope()) + hex("9c40"));
        row(
            "continue outgoing, any address",
            [](FrontendConnection &c) {
                c.sendReadyContinueOutgoingDirectCall(kCall, QHostAddress(QHostAddress::Any), 65535);
            },
            0x090C, streamed(kCall) + hex("02") + hex("ffff"));
        row(
            "continue outgoing, no address",
            [](FrontendConnection &c) { c.sendReadyContinueOutgoingDirectCall(kCall, QHostAddress(), 1); }, 0x090C,
            streamed(kCall) + hex("ff") + hex("0001"));
    }

    void unwatchedMessage()
    {
        QFETCH(Send, send);
        QFETCH(QByteArray, frame);
        QSignalSpy anySignal(connection_.get(), &FrontendConnectionInterface::callbackStartCall);
        for (const State state : {State::StatePasswordLogin, State::StateTlsEstablished, State::StateDisconnected}) {
            connection_->storeClientState(state);
            send(*connection_);
        }
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(connection_->watchDogCount(), 0);

        connection_->storeClientState(State::StateOnline);
        send(*connection_);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QCOMPARE(connection_->watchDogCount(), 0);
        QVERIFY(anySignal.isEmpty());
    }

    void clientCallCutsTheExtraDataTo1024Bytes()
    {
        QByteArray extra(2000, 'e');
        extra[1023] = 'L';
        connection_->sendClientCall(kCall, "caller", 0, 0, extra);
        QCOMPARE(connection_->frames.size(), 1);
        const QByteArray payload = connection_->frames.at(0).mid(4);
        const auto stream = payloadStream(payload);
        quint64 callId = 0, oldCallId = 0, oldDevice = 0;
        QByteArray caller, sentExtra;
        *stream >> callId >> caller >> oldCallId >> oldDevice >> sentExtra;
        QCOMPARE(sentExtra.size(), 1024);
        QCOMPARE(sentExtra, extra.left(1024));
        QVERIFY(stream->atEnd());
    }

    // The server's notices, the codes it shares with the client's messages read its way.
    void notice_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("expected");
        QTest::newRow("0x0909 is a call error")
            << quint16(0x0909) << streamed(kCall, qint64(-5)) << QByteArray("callbackCallError")
            << QVariantList {kCall, qlonglong(-5)};
        QTest::newRow("0x090A breaks a call, call id only")
            << quint16(0x090A) << streamed(kCall) << QByteArray("callbackBreakCall") << QVariantList {kCall};
        QTest::newRow("0x0910 is the caught port and key")
            << quint16(0x0910) << hex("fffe") + streamed(quint64(0xBEEF))
            << QByteArray("callbackServerUdpPortCatchConfirm") << QVariantList {ushort(0xFFFE), 0xBEEFULL};
        QTest::newRow("ringing starts") << quint16(0x0912) << streamed(kCall, QByteArray("caller"), quint64(0xD1))
                                        << QByteArray("callbackStartRinging")
                                        << QVariantList {kCall, QByteArray("caller"), 0xD1ULL};
        QTest::newRow("ringing stops") << quint16(0x0913) << streamed(kCall, quint64(2))
                                       << QByteArray("callbackStopRinging") << QVariantList {kCall, 2ULL};
        QTest::newRow("ringing stops, cut: no reason")
            << quint16(0x0913) << streamed(kCall) + hex("0000") << QByteArray("callbackStopRinging")
            << QVariantList {kCall, 0ULL};
        QTest::newRow("empty error notice")
            << quint16(0x0909) << QByteArray() << QByteArray("callbackCallError") << QVariantList {0ULL, qlonglong(0)};
    }

    void notice()
    {
        QFETCH(quint16, code);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, expected);
        const auto spy = spyOn(connection_.get(), signal);
        QVERIFY(spy);
        receive(code, payload);
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(spy->at(0).at(i).toString(), expected.at(i).toString());
        QVERIFY(connection_->frames.isEmpty());
    }

    // The confirm lists the device hash last; the signal passes it third. The address is read
    // within the bytes left, whatever its protocol byte claims.
    void serverCallConfirm_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QHostAddress>("expectedAddress");
        QTest::addColumn<bool>("restRead");
        QTest::newRow("IPv4, 5 bytes") << hex("00c0a80001") << QHostAddress(QStringLiteral("192.168.0.1")) << true;
        QTest::newRow("IPv6 with scope") << addressBytes(ipv6WithScope()) << ipv6WithScope() << true;
        QTest::newRow("any") << hex("02") << QHostAddress(QHostAddress::Any) << true;
        QTest::newRow("none") << hex("ff") << QHostAddress() << true;
        QTest::newRow("unknown protocol byte") << hex("07") << QHostAddress() << false;
        QTest::newRow("IPv6 scope longer than the frame") << streamed(qint8(1)) + QByteArray(16, '\0') + hex("7ffffff0")
                                                          << QHostAddress(QStringLiteral("::")) << false;
    }

    void serverCallConfirm()
    {
        QFETCH(QByteArray, address);
        QFETCH(QHostAddress, expectedAddress);
        QFETCH(bool, restRead);
        QSignalSpy confirms(connection_.get(), &FrontendConnectionInterface::callbackServerCallConfirm);
        receive(0x0908, streamed(kCall, quint64(0)) + address + hex("c350") + streamed(quint64(0xCA11EE)));
        QCOMPARE(confirms.size(), 1);
        const QList<QVariant> &arguments = confirms.at(0);
        QCOMPARE(arguments.at(0).value<quint64>(), kCall);
        QCOMPARE(arguments.at(2).value<quint64>(), restRead ? 0xCA11EEULL : 0ULL);
        QCOMPARE(arguments.at(3).value<QHostAddress>(), expectedAddress);
        QCOMPARE(arguments.at(3).value<QHostAddress>().scopeId(), expectedAddress.scopeId());
        QCOMPARE(arguments.at(4).value<ushort>(), restRead ? ushort(50000) : ushort(0));
    }

    void serverCallCarriesItsFourteenFieldsUnchanged()
    {
        ServerCallParams sent;
        sent.callId = kCall;
        sent.field2 = -1;
        sent.field3 = 300;
        sent.field4 = -300;
        sent.field5 = "five";
        sent.field6 = QHostAddress(QStringLiteral("10.0.0.6"));
        sent.field7 = ipv6WithScope();
        sent.field8 = 8;
        sent.field9 = -9;
        sent.field10 = "ten";
        sent.field11 = QByteArray();
        sent.oldCallId = 0x01D;
        sent.field13 = "thirteen";
        sent.field14 = 14;
        QByteArray payload;
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_4);
        sent.write(stream);
        QSignalSpy calls(connection_.get(), &FrontendConnectionInterface::callbackServerCall);
        receive(0x0902, payload);
        receive(0x0902, payload.left(9));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).at(0).value<ServerCallParams>(), sent);
        // Cut inside the second field: the call id and nothing more.
        ServerCallParams cut;
        cut.callId = kCall;
        cut.field2 = -1;
        QCOMPARE(calls.at(1).at(0).value<ServerCallParams>(), cut);
    }

    void clientCallResultEchoesTheCallIdWithItsNineFields()
    {
        ClientCallResultParams sent;
        sent.field1 = -1;
        sent.field2 = 2;
        sent.field3 = -3;
        sent.field4 = "four";
        sent.field5 = QHostAddress(QStringLiteral("127.0.0.5"));
        sent.field6 = 6;
        sent.field7 = 7;
        sent.field8 = "eight";
        sent.field9 = 9;
        QByteArray rest;
        QDataStream stream(&rest, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_4);
        sent.write(stream);
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackClientCallResult);
        receive(0x8901, streamed(kCall, quint64(0x4000000000000002ULL)) + rest);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kCall);
        QCOMPARE(results.at(0).at(1).value<quint64>(), 0x4000000000000002ULL);
        QCOMPARE(results.at(0).at(2).value<ClientCallResultParams>(), sent);
        QCOMPARE(connection_->watchDogCount(), 0);
    }
};

ZORBEL_TEST(TstFrontendConnectionCalls)
#include "tst_frontend_connection_calls.moc"
