#pragma once

#include "core/api/calls/call_enums.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

// The tunnel of a group call to its relay: a TCP connection that logs in, a test that proves UDP
// works from the call's socket, and otherwise TCP encapsulation of voice in both directions.
//
// The owner's thread (the group-call context's), which the tunnel lives on.
class RelayConnectionInterface : public QObject
{
    Q_OBJECT

public:
    enum RelayTunnelResult : int {
        EstablishedUdp = 0, // the relay confirmed a UDP test datagram
        EstablishedTcp = 1, // TCP encapsulation is in use
        TunnelTimeout = 2, // not established within the time-out
    };
    Q_ENUM(RelayTunnelResult)

    struct RelayInitParams
    {
        quint64 callId = 0; // handed back with the tunnel result
        QHostAddress address;
        quint16 port = 0; // the relay's TCP port
        qint64 loginKey = 0;
        // 64 bytes: the AES-256 key, the IV of what the relay sends, the IV of what we send.
        QByteArray keys;
        // Skip the UDP test: TCP as soon as the login is answered.
        bool isUdpBlocked = false;
    };

    struct RelayProxyParams
    {
        QString host;
        quint16 port = 0;
        int type = 0; // a QNetworkProxy::ProxyType
        QString user;
        QString password;
        bool useAuthentication = false;
    };

    using QObject::QObject;
    ~RelayConnectionInterface() override = default;

    // Starts the tunnel; the outcome arrives as callbackRelayTunnelEstablishResult or callbackError.
    virtual void loginAndSendTunnelRequest(const RelayInitParams &params) = 0;
    // Takes effect at the next loginAndSendTunnelRequest; without it the tunnel uses no proxy.
    virtual void setProxyParams(const RelayProxyParams &params) = 0;
    // One encapsulated voice packet, in clear: its payload is already encrypted.
    virtual void sendTcpEncapsulatedData(const QByteArray &data) = 0;
    // With getTcpPeerPort, the destination of UDP voice; the port is 0 until the login answer.
    virtual QHostAddress getTcpPeerAddress() = 0;
    virtual quint16 getTcpPeerPort() = 0;

signals:
    void callbackRelayTunnelEstablishResult(RelayConnectionInterface::RelayTunnelResult result, qulonglong callId);
    void callbackRelayEncapsulatedDataReceived(QByteArray data);
    void callbackError(CoreApi::CalledPartyReturnCode err);
};
