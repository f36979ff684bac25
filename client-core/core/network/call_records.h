#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>
#include <QMetaType>
#include <QString>

// The records of the call and group call commands. Values; any thread. Every reader reads its
// fields in wire order within the bytes the payload has left: from the first field that cannot be
// read whole on, the fields keep their initial values (0, null), and the record is still given out.
// Ports are signed 16-bit on the wire and handed on unsigned.

// The parameters of a one-to-one call through the relay, the answer to a start or an accept.
struct CallDefinitionParams
{
    quint64 opaque = 0;
    quint64 resultCode = 0;
    quint64 callId = 0;
    quint64 loginKey = 0; // the relay's login key
    QByteArray relayKey; // AES-256, the first 32 bytes count
    QByteArray sendIv;
    QByteArray receiveIv;
    QString relayHost;
    quint16 relayPort = 0;

    // What a request that the connection could not complete reports: the opaque and the result,
    // zero integers, null arrays and string.
    static CallDefinitionParams failure(quint64 opaque, quint64 resultCode);
    static CallDefinitionParams read(QDataStream &payload);
    bool operator==(const CallDefinitionParams &other) const;
};

// The server's offer of a direct call. The client reads only the call ids; every other field is
// carried unchanged for the call layer, named by its place in the record.
struct ServerCallParams
{
    quint64 callId = 0;
    qint8 field2 = 0;
    qint16 field3 = 0;
    qint16 field4 = 0;
    QByteArray field5;
    QHostAddress field6;
    QHostAddress field7;
    qint16 field8 = 0;
    qint64 field9 = 0;
    QByteArray field10;
    QByteArray field11;
    quint64 oldCallId = 0;
    QByteArray field13;
    qint64 field14 = 0;

    static ServerCallParams read(QDataStream &payload);
    void write(QDataStream &stream) const;
    bool operator==(const ServerCallParams &other) const;
};

// What follows the echoed call id and the result in the answer to a direct call; carried unchanged.
struct ClientCallResultParams
{
    qint64 field1 = 0;
    qint8 field2 = 0;
    qint16 field3 = 0;
    QByteArray field4;
    QHostAddress field5;
    qint16 field6 = 0;
    qint64 field7 = 0;
    QByteArray field8;
    qint64 field9 = 0;

    static ClientCallResultParams read(QDataStream &payload);
    void write(QDataStream &stream) const;
    bool operator==(const ClientCallResultParams &other) const;
};

// The parameters of the group call relay.
struct GroupCallServerKeysParams
{
    quint64 resultCode = 0;
    quint64 groupCallId = 0;
    quint64 loginKey = 0;
    // 64 bytes: the AES-256 key, then the IV of the receiving and the IV of the sending direction.
    QByteArray relayKeys;
    QString relayHost;
    quint16 relayPort = 0;

    static GroupCallServerKeysParams failure(quint64 groupCallId, quint64 resultCode);
    static GroupCallServerKeysParams read(QDataStream &payload);
    bool operator==(const GroupCallServerKeysParams &other) const;
};

Q_DECLARE_METATYPE(CallDefinitionParams)
Q_DECLARE_METATYPE(ServerCallParams)
Q_DECLARE_METATYPE(ClientCallResultParams)
Q_DECLARE_METATYPE(GroupCallServerKeysParams)
