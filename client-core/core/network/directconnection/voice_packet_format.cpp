/*
 * Converts voice packets between bytes and values with shifts on single bytes, so neither the
 * host's byte order nor alignment matters. The writers build a new array with the header in front
 * of the payload. The readers copy nothing: they leave pointers into the caller's buffer, which
 * must outlive the results. The group datagram reader takes off the frame number and then walks
 * the rest with the same block iterator that playback can call directly.
 */
#include "core/network/directconnection/voice_packet_format.h"

namespace zorbel::voice {

namespace {

quint16 readU16(const char *p)
{
    // The unsigned casts matter where char is signed: without them a low byte of 0xF0 would extend
    // to 0xFFF0 and overwrite the high byte. Bytes 0x81 0x02 give 0x8102.
    return quint16((quint16(static_cast<unsigned char>(p[0])) << 8) | static_cast<unsigned char>(p[1]));
}

quint32 readU32(const char *p)
{
    return (quint32(readU16(p)) << 16) | readU16(p + 2);
}

void appendU32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

} // namespace

QByteArray writeDirectVoicePacket(const QByteArray &payload, quint32 packetNumber)
{
    const quint16 header = directVoiceHeader(packetNumber);
    QByteArray out;
    out.reserve(2 + payload.size());
    out.append(char(header >> 8)).append(char(header & 0xFF)).append(payload);
    return out;
}

bool readDirectVoicePacket(const char *data, int length, DirectVoicePacket *packet)
{
    if (length < 2 || !isDirectVoicePacket(data, length))
        return false;
    // Numbers 5 and 32773 both arrive as header 0x8005 and read as 5, so the caller has to work
    // out the full number.
    packet->frameNumber = readU16(data) & 0x7FFFu;
    packet->payload = data + 2;
    packet->payloadLength = length - 2;
    return true;
}

QByteArray writeGroupVoicePacket(const QByteArray &payload, quint32 packetNumber)
{
    QByteArray out;
    out.reserve(4 + payload.size());
    appendU32(out, packetNumber);
    out.append(payload);
    return out;
}

bool nextGroupVoiceBlock(const char *data, int length, int *offset, GroupVoiceBlock *block)
{
    while (length - *offset >= 2) {
        const char *at = data + *offset;
        const int blockLength = static_cast<unsigned char>(at[1]);
        if (blockLength < 5) {
            *offset += 2;
            continue;
        }
        // The offset goes to the end, so a further call also returns false instead of reading the
        // cut block again.
        if (length - *offset - 2 < blockLength) {
            *offset = length;
            return false;
        }
        block->source = static_cast<unsigned char>(at[0]);
        block->packetNumber = readU32(at + 2);
        block->payload = at + 6;
        // L counts the packet number too: with L = 10 the payload is 6 bytes and the offset moves
        // on by 12.
        block->payloadLength = blockLength - 4;
        *offset += 2 + blockLength;
        return true;
    }
    return false;
}

bool readGroupVoiceDatagram(const char *data, int length, GroupVoiceDatagram *datagram)
{
    datagram->blocks.clear();
    if (length < 3)
        return false;
    datagram->frameNumber = readU16(data);
    int offset = 0;
    GroupVoiceBlock block;
    // Offsets count from behind the frame number. A 3-byte datagram has no room for a block header
    // and gives true with no blocks.
    while (nextGroupVoiceBlock(data + 2, length - 2, &offset, &block))
        datagram->blocks.push_back(block);
    return true;
}

} // namespace zorbel::voice
