#pragma once

#include <QByteArray>

#include <functional>

class QDataStream;
class CallContextCrypto;

// Record types on the relay connection of a one-to-one call. Out: client to relay; in: relay to
// client.
namespace RelayRecordType {
enum : quint16 {
    RelayLogin = 0x0801, // out, in clear: quint64 login key
    RelayForceTcp = 0x0802, // out, empty
    RelayUdpKeyReceived = 0x0804, // in
    RelayTcpKeyReceived = 0x0805, // in
    KeepAlive = 0x0815, // out, empty
    StopRinging = 0x0913, // in: quint64 call id, quint64 reason
    ReadyForCall = 0x4006, // in: QByteArray handshake data
    ContextDied = 0x4011, // out, empty
    PeerLost = 0x4012, // in
    PeerConnected = 0x4013, // in
    Hosts = 0x4014, // out: QHostAddress local, QHostAddress public, qint16 port
    DirectCallHosts = 0x4015, // in: QHostAddress local, QHostAddress public, quint16 port
    RelayLoginResult = 0x8801, // in: qint64 result; when 0 qint16 UDP port, quint64 key, quint64 login key
    RelayForceTcpResult = 0x8802, // in: qint64 result, qint16 port, quint64 token
};
}

// A record is [quint16 type][quint16 length][body + padding], big-endian (stream version 16).
// Encrypted records are zero-padded to at least one block and to whole 16-byte blocks, and the
// length counts the padding.
// Any thread; plain functions over the caller's buffers.
constexpr int kRelayRecordHeader = 4;
constexpr int kRelayRecordBlock = 16;

// Prepares the stream (version 16, big-endian) and writes the type and a 0 length.
void startRelayRecord(QDataStream &stream, quint16 type);
// Pads the record that the stream wrote and writes its length. False for a record whose padded
// body would not fit the 16-bit length.
bool sealRelayRecord(QByteArray &record, QDataStream &stream);
// The 12-byte login record, in clear: no padding, no encryption.
QByteArray relayLoginRecord(quint64 loginKey);

// Turns the bytes of one relay connection back into records. Bytes are kept across reads: whole
// blocks are decrypted as they arrive and the rest waits; whole records are dispatched and a
// record that has not fully arrived waits for its remaining bytes. So a read may end anywhere.
// The owning context's thread.
class RelayStreamReader
{
public:
    enum class Result { Ok, DecryptFailed, Stopped };
    // Return false to stop dispatching (the call is ending); the records left wait in the reader.
    using Dispatch = std::function<bool(quint16 type, const QByteArray &body)>;

    Result feed(CallContextCrypto &crypto, const QByteArray &bytes, const Dispatch &dispatch);
    void reset();
    int pendingBytes() const { return int(cipherTail_.size() + plain_.size()); }

private:
    QByteArray cipherTail_; // less than a block
    QByteArray plain_; // the start of a record whose end has not arrived
};
