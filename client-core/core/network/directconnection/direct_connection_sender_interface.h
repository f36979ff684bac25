#pragma once

#include <QByteArray>

#include <memory>

// Where a call's voice encoder hands its packets: the one-to-one call context or the group-call
// connection frames them for the wire.
//
// sendVoicePacket runs on the capture thread of the audio I/O; each implementation says how it gets
// the packet onto its own thread. sendSignalPacket runs on the implementation's thread.
class DirectConnectionSenderInterface
{
public:
    virtual ~DirectConnectionSenderInterface() = default;
    // payload: the encrypted codec packet; packetNumber: the encoder's running number, which is the
    // receiver's decryption counter. False when the sender does not take voice now.
    virtual bool sendVoicePacket(const QByteArray &payload, unsigned int packetNumber) = 0;
    virtual bool sendSignalPacket(const QByteArray &data) = 0;
};

using DirectConnectionSenderPtr = std::shared_ptr<DirectConnectionSenderInterface>;
