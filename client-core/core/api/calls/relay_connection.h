#pragma once

#include "core/api/calls/relay_connection_interface.h"
#include "core/api/calls/relay_tunnel_reader.h"
#include "core/network/directconnection/call_timers.h"

#include <QAbstractSocket>
#include <QPointer>

#include <atomic>
#include <memory>

class CallContextCrypto;
class QDataStream;
class QTcpSocket;
class QUdpSocket;

// The intervals of the tunnel, the running values by default; tests shorten or step them.
struct RelayConnectionIntervals
{
    int timeoutMs = 20000; // from the start to an established tunnel
    int firstUdpTestMs = 20; // from the login answer to the first test datagram
    int udpTestMs = 300; // between test datagrams
    int udpTestTicks = 10; // the tick that gives up on UDP: nine datagrams go out before it
};

// The tunnel to a group call's relay. The relay stream is [u16 type][u16 length][body]: what we
// send is in clear (login, switch to TCP, encapsulated voice) or padded and encrypted (signalling
// records); what the relay sends is one encrypted stream, read across reads by a RelayStreamReader,
// so a record split between reads is put together again.
//
// Lives on the thread that makes it; every slot, timer and signal runs there. Other threads reach
// sendTcpEncapsulatedData only by a call posted here. isUdpBlocked may be read from any thread.
// A receiver that ends the tunnel from one of its signals does so with deleteLater: the signal
// may come from inside the TCP socket's own.
class RelayConnection : public RelayConnectionInterface
{
    Q_OBJECT

public:
    using Intervals = RelayConnectionIntervals;

    // udpSocket: the call's socket, borrowed; the test datagrams go out from it. A socket deleted
    // before the tunnel is simply no longer used.
    explicit RelayConnection(QUdpSocket *udpSocket,
                             std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers(),
                             Intervals intervals = {}, QObject *parent = nullptr);
    ~RelayConnection() override;

    void loginAndSendTunnelRequest(const RelayInitParams &params) override;
    void setProxyParams(const RelayProxyParams &params) override;
    QHostAddress getTcpPeerAddress() override;
    quint16 getTcpPeerPort() override { return relayUdpPort_; }

    // True once voice must travel encapsulated: asked for at the start, or the UDP test failed.
    bool isUdpBlocked() const { return isUdpBlocked_.load(); }
    // One signalling record that the caller wrote through the stream: [u16 type][u16 0][body].
    // Padded, its length written, encrypted and sent; dropped without a cipher or a connection.
    void sendToSignalSocket(QByteArray &record, QDataStream &stream);

public slots:
    void sendTcpEncapsulatedData(const QByteArray &data) override;

private slots:
    void onTcpSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onTcpConnected();
    void onTimerTimeout();
    void onUdpTestTimerTimeout();

private:
    bool dispatch(quint16 type, const QByteArray &body);
    void onLoginResult(const QByteArray &body);
    void onUdpKeyReceived();
    void forceToTcp();
    void writeClear(quint16 type, const QByteArray &body);

    QPointer<QUdpSocket> udpSocket_;
    QTcpSocket *tcpSocket_;
    std::unique_ptr<CallContextCrypto> crypto_;
    RelayTunnelReader reader_;
    const Intervals intervals_;
    std::unique_ptr<zorbel::calls::CallTimer> timeoutTimer_;
    std::unique_ptr<zorbel::calls::CallTimer> udpTestTimer_;

    quint64 callId_ = 0;
    qint64 loginKey_ = 0;
    std::atomic<bool> isUdpBlocked_ {false};
    quint16 relayUdpPort_ = 0;
    qint64 peerKey_ = 0;
    qint64 loginResult_ = 0;
    int udpTestCounter_ = 0;
    bool datagramConfirmed_ = false;
    RelayProxyParams proxy_;
    bool proxySet_ = false;
};
