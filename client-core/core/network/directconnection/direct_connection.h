#pragma once

#include "core/network/directconnection/call_timers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QObject>

#include <memory>

class QUdpSocket;

Q_DECLARE_LOGGING_CATEGORY(lcCallsNetwork)

// The direct UDP path of a one-to-one call: no operations of its own, so that the call context can
// hold any implementation.
class DirectConnectionInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DirectConnectionInterface() override = default;
};

// The intervals, the running values by default; tests shorten or lengthen them.
struct DirectConnectionIntervals
{
    int probeCycleMs = 400;
};

// Probes the peer's two addresses and, once one pair is confirmed both ways, carries the call's
// datagrams over that path instead of the relay.
//
// Probes are counted only when they come from one of the peer's two configured addresses, and
// once a path exists only datagrams from the path's address are passed up: anybody who learns the
// port could otherwise confirm a path or inject packets. The port is not compared, because a NAT
// may change it. startTest starts the cycle count anew, so each test sends at most eight cycles.
//
// The thread of the call context that creates it: the socket, the probe timer and every call.
class DirectConnection : public DirectConnectionInterface
{
    Q_OBJECT
public:
    enum Probe : quint16 {
        LocalProbe = 0x4801,
        LocalProbeAnswer = 0x4802,
        RemoteProbe = 0x4803,
        RemoteProbeAnswer = 0x4804,
    };
    enum Path : int { NoPath = 0, RemotePath = 1, LocalPath = 2 };
    static constexpr int kMaxDatagram = 1472;
    static constexpr int kCyclesPerTest = 8;

    using Intervals = DirectConnectionIntervals;

    explicit DirectConnection(std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers(),
                              Intervals intervals = {});
    ~DirectConnection() override;

    // Binds to an ephemeral port on every address; a failed bind leaves the socket unbound.
    void initialize();
    void deinitialize();
    quint16 localPort() const;

    void setOtherPartyInfo(const QHostAddress &local, const QHostAddress &remote, quint16 port);
    void startTest();
    // One datagram to the peer over the path; nothing (and a failed debug check) without a path.
    void sendPacketLowestLevel(const QByteArray &packet);
    int path() const { return path_; }
    int confirmations() const { return confirmations_; }

signals:
    void callbackIncomingPacket(QByteArray data);

public slots:
    void onUdpReadyRead();

private:
    void testRoutine();
    void processIncomingPacket(const QByteArray &datagram, const QHostAddress &sender);
    void sendCode(quint16 code, const QHostAddress &to);
    void checkConfirmations();
    bool fromPeer(const QHostAddress &sender) const;
    const QHostAddress &pathAddress() const;

    std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    Intervals intervals_;
    QHostAddress peerLocal_;
    QHostAddress peerRemote_;
    quint16 peerPort_ = 0;
    QUdpSocket *socket_;
    char buffer_[kMaxDatagram] {};
    int confirmations_ = 0;
    int path_ = NoPath;
    int cycle_ = 0;
    std::unique_ptr<zorbel::calls::CallTimer> cycleTimer_;
};
