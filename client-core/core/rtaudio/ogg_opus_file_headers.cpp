// The two header packets of a voice-message file (identification and comments), their pages, and
// the comment list they carry.
#include "core/rtaudio/ogg_opus_file.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <limits>

using CoreApi::FileOpenRead;
using CoreApi::FileOpenWrite;
using CoreApi::FileSuccess;

namespace {

constexpr char kHeadMagic[] = "OpusHead";
constexpr char kTagsMagic[] = "OpusTags";
// The arrays also hold a terminating zero, which must not reach the packet, so lengths are taken
// from here and not from sizeof.
constexpr int kMagicLength = 8;
// 8 bytes of signature, version 1, channels 1, pre-skip 2, input rate 4, gain 2 and mapping family
// 1.
constexpr int kHeadLength = 19;

// Header fields are little-endian whatever the host's byte order: 48000 (0xBB80) is stored as 80
// BB 00 00.
void wle32(unsigned char *p, quint32 v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void wle16(unsigned char *p, quint16 v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

quint32 rle32(const unsigned char *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 rle16(const unsigned char *p)
{
    return quint16(p[0] | p[1] << 8);
}

// The comment's key is what precedes its first "="; a comment without one has no key.
bool hasKey(const QByteArray &comment, const QByteArray &key)
{
    // For "DURATION=1500" the separator is at 8, so the key "DURATION" fits and "DUR" does not.
    // Upper and lower case differ, and a key that itself contains "=" matches nothing.
    const int separator = comment.indexOf('=');
    return separator >= 0 && separator == key.size()
        && std::memcmp(comment.constData(), key.constData(), size_t(separator)) == 0;
}

QByteArray joined(const QByteArray &key, const QByteArray &value)
{
    return key + '=' + value;
}

} // namespace

bool OggOpusFile::fillIdentificationHeader(const Head &head, QByteArray &bytes)
{
    bytes = QByteArray(kHeadLength, '\0');
    auto *p = reinterpret_cast<unsigned char *>(bytes.data());
    std::memcpy(p, kHeadMagic, kMagicLength);
    p[8] = head.version;
    p[9] = head.channelCount;
    wle16(p + 10, head.preSkip);
    wle32(p + 12, head.inputSampleRate);
    // The cast keeps the bits of a negative gain: -256, which is -1 dB, is stored as 0xFF00 and
    // comes back through the qint16 cast in parseIdentificationHeader.
    wle16(p + 16, quint16(head.outputGain));
    // Only the single-stream mapping is written.
    p[18] = 0;
    return true;
}

bool OggOpusFile::fillCommentHeader(const Tags &tags, QByteArray &bytes)
{
    // Summed in 64 bits so the limit check below sees the true size. Signature, vendor length,
    // vendor, comment count, then a length and bytes per comment: vendor "abc" with the single
    // comment "a=1" takes 8 + 4 + 3 + 4 + 4 + 3 = 26 bytes.
    qint64 length = kMagicLength + 4 + tags.vendor.size() + 4;
    for (const QByteArray &comment : tags.comments)
        length += 4 + comment.size();
    if (length > std::numeric_limits<int>::max())
        return false;
    bytes = QByteArray(int(length), '\0');
    auto *p = reinterpret_cast<unsigned char *>(bytes.data());
    std::memcpy(p, kTagsMagic, kMagicLength);
    p += kMagicLength;
    wle32(p, quint32(tags.vendor.size()));
    std::memcpy(p + 4, tags.vendor.constData(), size_t(tags.vendor.size()));
    p += 4 + tags.vendor.size();
    wle32(p, quint32(tags.comments.size()));
    p += 4;
    for (const QByteArray &comment : tags.comments) {
        wle32(p, quint32(comment.size()));
        std::memcpy(p + 4, comment.constData(), size_t(comment.size()));
        p += 4 + comment.size();
    }
    return true;
}

// NotAHeader lets fetchHeaders look at the next stream, Rejected makes it give up on the file, and
// Accepted makes this the stream to read. Accepted does not promise that head was filled.
OggOpusFile::HeadOutcome OggOpusFile::parseIdentificationHeader(Head &head, const ogg_packet &packet)
{
    if (packet.bytes < kMagicLength)
        return HeadOutcome::NotAHeader;
    const unsigned char *p = packet.packet;
    if (std::memcmp(p, kHeadMagic, kMagicLength) != 0) {
        qDebug("OGG\tparseIdentificationHeader: failed to find magic signature");
        return HeadOutcome::NotAHeader;
    }
    if (packet.bytes < kHeadLength) {
        qDebug("OGG\tparseIdentificationHeader: incorrent opus head length");
        // The signature matched, so the stream is taken, but head keeps the values it had.
        return HeadOutcome::Accepted;
    }
    // The family decides whether the stream can be read at all, whatever the channel count says.
    if (p[18] != 0) {
        qDebug("OGG\tparseIdentificationHeader: unsupported channel mapping family %d", int(p[18]));
        return HeadOutcome::Rejected;
    }
    // Other channel counts are taken as well, again with head left as it was; only a mono header
    // is copied into it.
    if (p[9] != 1) {
        qDebug("OGG\tparseIdentificationHeader: incorrect channel mapping");
        return HeadOutcome::Accepted;
    }
    head.version = p[8];
    head.preSkip = rle16(p + 10);
    head.inputSampleRate = rle32(p + 12);
    head.outputGain = qint16(rle16(p + 16));
    head.channelCount = 1;
    head.mappingFamily = 0;
    head.streamCount = 1;
    head.coupledCount = 0;
    return HeadOutcome::Accepted;
}

// False only when the packet is no comment header at all. A damaged one returns true with tags
// unchanged, so a broken comment list does not keep the audio from being opened.
bool OggOpusFile::parseCommentHeader(Tags &tags, const ogg_packet &packet)
{
    if (packet.bytes < kMagicLength)
        return false;
    const unsigned char *p = packet.packet;
    if (std::memcmp(p, kTagsMagic, kMagicLength) != 0) {
        qDebug("OGG\tparseCommentHeader: failed to find magic signature");
        return false;
    }
    // Every length comes from the sender: each is checked against what is left of the packet
    // before it is used, and nothing is reserved from the count.
    const qint64 length = packet.bytes;
    // The shortest complete header: 8 bytes of signature, a vendor length of 0 and a comment count
    // of 0, at 4 bytes each.
    if (length < 16) {
        qDebug("OGG\tparseCommentHeader: incorrent opus comment length");
        return true;
    }
    qint64 at = kMagicLength;
    // Held in 64 bits, so a length such as 0xFFFFFFFF stays a large positive number and fails the
    // comparison with the rest of the packet instead of turning negative.
    const qint64 vendorLength = rle32(p + at);
    at += 4;
    if (vendorLength > length - at) {
        qDebug("OGG\tparseCommentHeader: incorrent vendor length");
        return true;
    }
    Tags parsed;
    parsed.vendor = QByteArray(reinterpret_cast<const char *>(p + at), int(vendorLength));
    at += vendorLength;
    if (length - at < 4) {
        qDebug("OGG\tparseCommentHeader: user comment list length is missed");
        return true;
    }
    // A count of 2^31 or more turns negative here, so the loop does not run and the vendor is kept
    // with no comments.
    const qint32 count = qint32(rle32(p + at));
    at += 4;
    for (qint32 index = 0; index < count; ++index) {
        if (length - at < 4) {
            qDebug("OGG\tparseCommentHeader: user comment [%d] length is missed", index);
            return true;
        }
        const qint64 commentLength = rle32(p + at);
        at += 4;
        if (commentLength > length - at) {
            qDebug("OGG\tparseCommentHeader: user comment [%d] is missed", index);
            return true;
        }
        parsed.comments.append(QByteArray(reinterpret_cast<const char *>(p + at), int(commentLength)));
        at += commentLength;
    }
    // Reached only when the whole list was read; on the early returns the partly filled copy is
    // discarded.
    tags = parsed;
    return true;
}

bool OggOpusFile::handInHeader(ogg_stream_state *state, QByteArray &bytes, bool beginning, qint64 packetNo)
{
    ogg_packet op {};
    op.packet = reinterpret_cast<unsigned char *>(bytes.data());
    op.bytes = bytes.size();
    op.b_o_s = beginning ? 1 : 0;
    op.granulepos = 0;
    op.packetno = packetNo;
    // libogg copies the bytes into the stream state, so the caller's array may go once this
    // returns.
    return ogg_stream_packetin(state, &op) == 0;
}

// rewriting only decides whether a failed write is logged as a warning; the result is the same
// either way.
bool OggOpusFile::flushHeader(ogg_stream_state *state, bool rewriting)
{
    // A header ends its own page (or pages), so the audio starts on a page of its own.
    ogg_page page;
    while (ogg_stream_flush(state, &page) != 0) {
        if (writePage(&page) < 0) {
            if (rewriting)
                qWarning("OGG\ttreplaceComment: failed to write page");
            return false;
        }
    }
    return true;
}

bool OggOpusFile::generateHeaders()
{
    // internalOpen comes here for every mode but reading; only plain writing gets headers, and
    // another mode makes the open fail.
    if (openMode() != FileOpenWrite)
        return false;
    QByteArray head;
    // The order is fixed: packet 0 is the identification header and opens the stream, packet 1
    // holds the comments, and audio counts on from 2. Each step runs only if the one before it
    // succeeded.
    if (!fillIdentificationHeader(stream_.head, head) || !handInHeader(&streamState_, head, true, ++stream_.packetNo)
        || !flushHeader(&streamState_, false))
        return false;
    QByteArray tags;
    return fillCommentHeader(stream_.tags, tags) && handInHeader(&streamState_, tags, false, ++stream_.packetNo)
        && flushHeader(&streamState_, false);
}

// Walks the pages that begin a stream, looking for an Opus header, then collects the comment
// packet from the pages after them. On success the stream state stands just before the first audio
// page, where readPacket goes on.
bool OggOpusFile::fetchHeaders()
{
    ogg_page page;
    if (readPage(&page) < 0) {
        qDebug("OGG\tfetchHeaders: read page failed");
        return false;
    }
    bool headFound = false;
    ogg_packet op;
    while (ogg_page_bos(&page)) {
        const int serial = ogg_page_serialno(&page);
        // A serial number may begin only one stream, so meeting it again means a malformed file.
        // internalClose empties the list, which lets a backward seek fetch the same headers again.
        if (serialNumbers_.contains(serial)) {
            qDebug("OGG\tfetchHeaders: malformed header in file (%s)", qPrintable(fileName()));
            return false;
        }
        serialNumbers_.append(serial);
        // Empties the state and turns it to this serial number; ogg_stream_pagein refuses a page
        // with a different one.
        ogg_stream_reset_serialno(&streamState_, serial);
        ogg_stream_pagein(&streamState_, &page);
        if (ogg_stream_packetout(&streamState_, &op) == 1) {
            switch (parseIdentificationHeader(stream_.head, op)) {
            case HeadOutcome::NotAHeader:
                break;
            case HeadOutcome::Rejected:
                qDebug("OGG\tfetchHeaders: id header is malformed");
                return false;
            case HeadOutcome::Accepted:
                ++stream_.packetNo;
                headFound = true;
                break;
            }
        }
        if (readPage(&page) < 0) {
            qDebug("OGG\tfetchHeaders: %s", headFound ? "malformed id header" : "unrecognized format");
            return false;
        }
    }
    if (!headFound) {
        qDebug("OGG\tfetchHeaders: unrecognized format");
        return false;
    }
    // This page ended the loop above and is already consumed from the file, so it has to be handed
    // in here or the start of the comments would be lost.
    if (ogg_page_serialno(&page) == streamState_.serialno)
        ogg_stream_pagein(&streamState_, &page);
    for (;;) {
        const int answer = ogg_stream_packetout(&streamState_, &op);
        if (answer == 1)
            break;
        // An answer of 0 means the comment packet goes on in a later page. A gap, the end of the
        // data or another stream beginning here makes the headers unusable.
        if (answer < 0 || readPage(&page) < 0 || ogg_page_bos(&page)) {
            qDebug("OGG\tfetchHeaders: malformed header");
            return false;
        }
        if (ogg_page_serialno(&page) == streamState_.serialno)
            ogg_stream_pagein(&streamState_, &page);
    }
    // op points into memory of the stream state, so it is parsed before another page goes in; the
    // parser copies what it keeps.
    if (!parseCommentHeader(stream_.tags, op)) {
        qDebug("OGG\tparse comment failed");
        return false;
    }
    ++stream_.packetNo;
    // The comment header has to end its page. A further complete packet waiting here would be
    // audio on a header page, and the file is refused.
    if (ogg_stream_packetpeek(&streamState_, nullptr) == 1) {
        qDebug("OGG\tfetchHeaders: malformed comment header");
        return false;
    }
    return true;
}

QByteArray OggOpusFile::getComment(const QByteArray &key) const
{
    for (const QByteArray &comment : stream_.tags.comments) {
        // The first match wins. For "DURATION=1500" the value starts at byte 9 and has 13 - 8 - 1
        // = 4 bytes. An empty value gives an empty byte string, not the null one returned when
        // nothing matches.
        if (hasKey(comment, key))
            return QByteArray(comment.constData() + key.size() + 1, comment.size() - key.size() - 1);
    }
    return QByteArray();
}

void OggOpusFile::addComment(const QByteArray &key, const QByteArray &value)
{
    // The comment page is written during open, so a comment added later would not reach the file;
    // replaceComment covers that case within its limits.
    if (isOpen())
        return;
    for (const QByteArray &comment : stream_.tags.comments) {
        if (hasKey(comment, key))
            return;
    }
    stream_.tags.comments.append(joined(key, value));
}

void OggOpusFile::replaceComment(const QByteArray &key, const QByteArray &value)
{
    if (!isOpen()) {
        QList<QByteArray> &comments = stream_.tags.comments;
        comments.erase(std::remove_if(comments.begin(), comments.end(),
                                      [&key](const QByteArray &comment) { return hasKey(comment, key); }),
                       comments.end());
        comments.append(joined(key, value));
        return;
    }
    if (openMode() != FileOpenWrite) {
        qDebug("OGG\treplaceComment: failed to replace comment with tag (%s) in read only file", key.constData());
        return;
    }
    // Remembered so that the next audio page continues where writing stopped, after the detour to
    // the start of the file.
    const CoreApi::FileInt64Result position = file_->pos();
    file_->seek(0);
    ogg_stream_state fresh;
    // A separate state with the same serial number makes pages numbered from 0 again, like the
    // first headers, and leaves the page count and waiting audio packets of streamState_ alone.
    ogg_stream_init(&fresh, stream_.serialNo);
    // Only a value of the same length keeps the comment page at its size; the pages are rewritten
    // whatever happens, so that a new output gain reaches the identification header.
    Tags replaced = stream_.tags;
    for (QByteArray &comment : replaced.comments) {
        // The file is overwritten, not shifted, so a longer page would run into the first audio
        // page. A value of "00000" can become "01500" but not "1500". Only the first match
        // changes.
        if (hasKey(comment, key) && comment.size() - key.size() - 1 == value.size()) {
            comment = joined(key, value);
            break;
        }
    }
    file_->seek(0);
    QByteArray head;
    bool headIn = false;
    if (fillIdentificationHeader(stream_.head, head)) {
        headIn = handInHeader(&fresh, head, true, 0);
        if (headIn)
            flushHeader(&fresh, true);
    } else {
        qDebug("OGG\treplaceComment: failed to fill opus head packet");
    }
    QByteArray tags;
    bool tagsIn = false;
    if (fillCommentHeader(replaced, tags)) {
        tagsIn = handInHeader(&fresh, tags, false, 1);
        if (tagsIn)
            flushHeader(&fresh, true);
    } else {
        qDebug("OGG\treplaceComment: failed to fill opus tags packet");
    }
    // The list in memory follows only if both packets were accepted, so getComment then returns
    // the new value.
    if (headIn && tagsIn)
        stream_.tags = replaced;
    ogg_stream_clear(&fresh);
    file_->seek(position.value);
}
