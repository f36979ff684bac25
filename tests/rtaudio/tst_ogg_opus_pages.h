/*
 * Builds Ogg pages and Opus header packets byte by byte, and takes such pages apart again. A page
 * is put together with a zero checksum field, summed as a whole and then patched; the parser walks
 * the same layout by the segment count and the lacing values. Numbers of several bytes are
 * little-endian both ways. The functions share no state, and the parser hands on the stored
 * checksum without comparing it.
 */
#pragma once

// Ogg pages built and read by hand, independently of the library the file class uses: the
// expected bytes of a file, fixtures of damaged files, and the page layout of a written file.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace zorbel::test::ogg {

constexpr quint8 kContinued = 0x01;
constexpr quint8 kBeginning = 0x02;
constexpr quint8 kEnd = 0x04;

// High bit first, starting from 0 and with no final inversion, as Ogg has it; the common reflected
// CRC-32 gives other values. The single byte 0x01 enters as 0x01000000, is 0x80000000 after seven
// shifts, and the eighth gives 0x04c11db7.
inline quint32 crc(const QByteArray &bytes)
{
    quint32 value = 0;
    for (char c : bytes) {
        value ^= quint32(quint8(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04c11db7u : value << 1;
    }
    return value;
}

inline void appendLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// One page holding whole packets.
inline QByteArray page(quint8 flags, qint64 granule, quint32 serial, quint32 sequence, const QList<QByteArray> &packets)
{
    QByteArray lacing;
    QByteArray body;
    for (const QByteArray &packet : packets) {
        int left = packet.size();
        // Not > 255: a length that is a multiple of 255 needs a closing 0, or the packet would
        // seem to go on in the next page. 600 bytes give 255, 255, 90; 255 bytes give 255, 0; an
        // empty packet gives 0.
        while (left >= 255) {
            lacing.append(char(255));
            left -= 255;
        }
        lacing.append(char(left));
        body += packet;
    }
    QByteArray out("OggS");
    out.append(char(0));
    out.append(char(flags));
    appendLe(out, quint64(granule), 8);
    appendLe(out, serial, 4);
    appendLe(out, sequence, 4);
    // The checksum field, bytes 22 to 25, has to be zero while the sum is taken.
    appendLe(out, 0, 4);
    // The count is one byte, so the packets of one page may need at most 255 lacing values
    // together.
    out.append(char(lacing.size()));
    out += lacing;
    out += body;
    const quint32 sum = crc(out);
    for (int i = 0; i < 4; ++i)
        out[22 + i] = char((sum >> (8 * i)) & 0xff);
    return out;
}

inline QByteArray opusHead(quint8 channels, quint16 preSkip, quint32 rate, qint16 gain, quint8 family)
{
    QByteArray out("OpusHead");
    out.append(char(1));
    out.append(char(channels));
    appendLe(out, preSkip, 2);
    appendLe(out, rate, 4);
    appendLe(out, quint16(gain), 2);
    out.append(char(family));
    return out;
}

inline QByteArray opusTags(const QByteArray &vendor, const QList<QByteArray> &comments)
{
    QByteArray out("OpusTags");
    appendLe(out, quint32(vendor.size()), 4);
    out += vendor;
    appendLe(out, quint32(comments.size()), 4);
    for (const QByteArray &comment : comments) {
        appendLe(out, quint32(comment.size()), 4);
        out += comment;
    }
    return out;
}

// A 20 ms packet (960 samples at 48000 Hz: one SILK wide-band frame) carrying its index.
inline QByteArray packet20ms(int index, int size = 8)
{
    QByteArray out(qMax(size, 3), char(0x5a));
    out[0] = char(0x48);
    // Index 300 is stored as 0x2c, 0x01; indexes wrap at 65536.
    out[1] = char(index & 0xff);
    out[2] = char((index >> 8) & 0xff);
    return out;
}

// Gives -1 for a packet too short to carry an index, such as an empty one.
inline int packetIndex(const QByteArray &packet)
{
    return packet.size() < 3 ? -1 : quint8(packet[1]) | quint8(packet[2]) << 8;
}

struct ParsedPage
{
    quint8 flags = 0;
    qint64 granule = 0;
    quint32 serial = 0;
    quint32 sequence = 0;
    quint32 checksum = 0;
    QList<int> lacing;
    QByteArray header;
    QByteArray body;
    int offset = 0;
    // Packets that end on this page.
    int packetsEnding() const
    {
        // A value below 255 closes a packet: 255, 90, 255 ends one and leaves the next open.
        int count = 0;
        for (int value : lacing)
            count += value < 255 ? 1 : 0;
        return count;
    }
};

inline quint64 readLe(const QByteArray &bytes, int at, int count)
{
    quint64 value = 0;
    // Through quint8 first: where char is signed, 0xff would widen to all ones and spoil the
    // higher bytes.
    for (int i = 0; i < count; ++i)
        value |= quint64(quint8(bytes[at + i])) << (8 * i);
    return value;
}

// Pages from the start; stops at the first that is not whole.
inline QList<ParsedPage> parsePages(const QByteArray &bytes)
{
    QList<ParsedPage> pages;
    int at = 0;
    while (at + 27 <= bytes.size() && bytes.mid(at, 4) == "OggS") {
        const int segments = quint8(bytes[at + 26]);
        if (at + 27 + segments > bytes.size())
            break;
        ParsedPage page;
        page.offset = at;
        page.flags = quint8(bytes[at + 5]);
        page.granule = qint64(readLe(bytes, at + 6, 8));
        page.serial = quint32(readLe(bytes, at + 14, 4));
        page.sequence = quint32(readLe(bytes, at + 18, 4));
        page.checksum = quint32(readLe(bytes, at + 22, 4));
        int bodyLength = 0;
        for (int i = 0; i < segments; ++i) {
            page.lacing.append(quint8(bytes[at + 27 + i]));
            bodyLength += page.lacing.last();
        }
        // The body length is known only once the lacing is summed, hence a second check; a page
        // cut off in its body is left out whole.
        if (at + 27 + segments + bodyLength > bytes.size())
            break;
        page.header = bytes.mid(at, 27 + segments);
        page.body = bytes.mid(at + 27 + segments, bodyLength);
        pages.append(page);
        at += 27 + segments + bodyLength;
    }
    return pages;
}

} // namespace zorbel::test::ogg
