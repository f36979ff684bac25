#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The voice packet layouts of calls on the wire, big-endian throughout. Pure: bytes to values and
// back, no sockets. The readers never look past the given length.
namespace zorbel::voice {

// The call encoder's largest encoded packet, and so the largest one-to-one payload.
constexpr int kMaxVoicePayloadBytes = 256;

// One-to-one: [u16 header: bit 15 set, bits 14..0 the packet number modulo 32768][payload].
inline quint16 directVoiceHeader(quint32 packetNumber)
{
    return quint16(0x8000u | (packetNumber & 0x7FFFu));
}
QByteArray writeDirectVoicePacket(const QByteArray &payload, quint32 packetNumber);

// A datagram whose first byte has bit 7 clear belongs to the signal transport.
inline bool isDirectVoicePacket(const char *data, int length)
{
    return length >= 1 && (static_cast<unsigned char>(data[0]) & 0x80u) != 0;
}

struct DirectVoicePacket
{
    quint16 frameNumber = 0; // the 15-bit number of the header
    const char *payload = nullptr;
    int payloadLength = 0;
};

// False for a signal packet or one shorter than its header; the payload points into data.
bool readDirectVoicePacket(const char *data, int length, DirectVoicePacket *packet);

// Group call, towards the server: [u32 packet number][payload].
QByteArray writeGroupVoicePacket(const QByteArray &payload, quint32 packetNumber);

// Group call, from the server: [u16 frame number] then source blocks up to the end:
// [u8 source][u8 L][u32 packet number][L - 4 bytes]. A block with L below 5 carries no data and
// only its two header bytes are consumed; a block running past the end ends the datagram.
struct GroupVoiceBlock
{
    quint8 source = 0;
    quint32 packetNumber = 0; // the source's decryption counter
    const char *payload = nullptr;
    int payloadLength = 0;
};

struct GroupVoiceDatagram
{
    quint16 frameNumber = 0;
    std::vector<GroupVoiceBlock> blocks;
};

// False for a datagram shorter than 3 bytes, which is ignored; payloads point into data.
bool readGroupVoiceDatagram(const char *data, int length, GroupVoiceDatagram *datagram);

// The source blocks alone (a datagram without its frame number), one at a time and without
// allocating, for the playback thread: from *offset (0 at the start) to the next block with data,
// which is written to *block and passed. False at the end.
bool nextGroupVoiceBlock(const char *data, int length, int *offset, GroupVoiceBlock *block);

} // namespace zorbel::voice
