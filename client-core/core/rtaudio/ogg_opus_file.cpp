/*
 * Writes and reads a stream of Opus packets as Ogg pages through a file object. open opens that
 * object, then internalOpen sets up the libogg states and writes or fetches the headers. When
 * writing, writePacket feeds streamState_ and stores the pages it completes, and close ends the
 * stream. When reading, bytes pass through syncState_ to become pages, pages of the right serial
 * number go into streamState_, and their packets wait in stream_.packets until readPacket returns
 * them. seek works on the same queue, with granulePosition as the place of play and pageGranule as
 * the end of the last page read.
 */
#include "core/rtaudio/ogg_opus_file.h"

#include <QtDebug>

#include <opus.h>

#include <algorithm>
#include <cstring>

using CoreApi::FileOpenMode;
using CoreApi::FileOpenRead;
using CoreApi::FileOpenWrite;
using CoreApi::FileResult;
using CoreApi::FileSuccess;

namespace {

// Every file written here carries one stream with this serial number.
constexpr int kWrittenSerial = 1;
// Bytes asked of the file object per read while synchronising on pages.
constexpr int kSyncChunk = 1024;

} // namespace

OggOpusFile::OggOpusFile() = default;

OggOpusFile::OggOpusFile(std::shared_ptr<CoreApi::FileGeneratedInterface> file) : file_(std::move(file))
{ }

OggOpusFile::~OggOpusFile()
{
    // During destruction a virtual call stays in this class, so an internalClose overridden in a
    // derived class does not run from here.
    close();
    // Closed already (or never opened): the states are released or were never taken.
    ogg_stream_clear(&streamState_);
    ogg_sync_clear(&syncState_);
}

void OggOpusFile::initOpusLogicalStream(int sampleRate, int channelCount)
{
    if (isOpen())
        return;
    // This also drops the vendor and comments, so setVendor and addComment have to come after this
    // call.
    stream_.clear();
    stream_.head.inputSampleRate = quint32(sampleRate);
    stream_.head.channelCount = quint8(channelCount);
    qInfo("OGG\tinitOpusLogicalStream: sampleRate=%d channelCount=%d", sampleRate, channelCount);
}

void OggOpusFile::setVendor(const QByteArray &vendor)
{
    // Once the file is open for writing the comment header is already on its page, so a later
    // vendor would not reach it.
    if (!isOpen())
        stream_.tags.vendor = vendor;
}

FileResult OggOpusFile::open(FileOpenMode mode)
{
    if (!file_)
        return CoreApi::FileFailure;
    if (file_->isOpen()) {
        qDebug("OGG\topen: file (%s) has already been opened", qPrintable(file_->fileName()));
        return CoreApi::FileAlreadyOpen;
    }
    if (file_->fileName().isEmpty()) {
        qDebug("OGG\topen: empty or null file name");
        return CoreApi::FileParentNotCreated;
    }
    const FileResult opened = file_->open(mode);
    if (opened != FileSuccess) {
        qDebug("OGG\topen: failed to open file (%s) result: (%d)", qPrintable(file_->fileName()), int(opened));
        return opened;
    }
    if (internalOpen())
        return FileSuccess;
    if (file_->isOpen()) {
        // internalClose asks the file object for its mode and may still write pages, so it has to
        // run before the file is closed.
        internalClose();
        file_->close();
    } else {
        ogg_stream_clear(&streamState_);
        ogg_sync_clear(&syncState_);
    }
    return CoreApi::FileFailure;
}

void OggOpusFile::close()
{
    if (!isOpen())
        return;
    internalClose();
    file_->close();
}

bool OggOpusFile::internalOpen()
{
    ogg_sync_init(&syncState_);
    if (openMode() != FileOpenRead) {
        ogg_stream_init(&streamState_, kWrittenSerial);
        stream_.serialNo = kWrittenSerial;
        serialNumbers_.append(kWrittenSerial);
        if (!generateHeaders()) {
            qDebug("OGG\tinternalOpen: failed to generate headers");
            return false;
        }
        return true;
    }
    // The real serial number is not known yet; fetchHeaders resets the state to the one it finds
    // in the file.
    ogg_stream_init(&streamState_, -1);
    if (!fetchHeaders()) {
        qDebug("OGG\tinternalOpen: failed to fetch headers");
        return false;
    }
    stream_.serialNo = streamState_.serialno;
    return true;
}

void OggOpusFile::internalClose()
{
    if (openMode() == FileOpenWrite) {
        stream_.lastGranule = stream_.granulePosition;
        stream_.eos = true;
        // The empty end-of-stream packet carries the final granule, so the last page is marked
        // as the end even when the recording stops between two pages.
        static unsigned char nothing = 0;
        ogg_packet packet {};
        packet.packet = &nothing;
        packet.bytes = 0;
        packet.e_o_s = 1;
        packet.granulepos = stream_.granulePosition;
        packet.packetno = ++stream_.packetNo;
        if (ogg_stream_packetin(&streamState_, &packet) == 0) {
            ogg_page page;
            // Flushing forces out a page that is only partly filled, so packets that writePacket
            // left waiting in the stream state reach the file here.
            while (ogg_stream_flush(&streamState_, &page) != 0) {
                if (writePage(&page) < 0)
                    break;
            }
        }
    }
    ogg_stream_clear(&streamState_);
    ogg_sync_clear(&syncState_);
    // The configuration goes as well: to write again, the stream has to be configured anew. A
    // reader gets its header values back from the file in the next internalOpen.
    stream_.clear();
    serialNumbers_.clear();
    readOffset_ = 0;
}

int OggOpusFile::writePage(const ogg_page *page)
{
    if (!page || openMode() != FileOpenWrite || !isOpen())
        return -1;
    const QByteArray header
        = QByteArray::fromRawData(reinterpret_cast<const char *>(page->header), int(page->header_len));
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(page->body), int(page->body_len));
    if (file_->write(header) != FileSuccess || file_->write(body) != FileSuccess)
        return -1;
    return int(page->header_len + page->body_len);
}

void OggOpusFile::writePacket(const QByteArray &packet, int samples)
{
    if (!isOpen()) {
        qDebug("OGG\twrite: file not opened");
        return;
    }
    if (openMode() != FileOpenWrite) {
        qDebug("OGG\twrite: write operations not allowed");
        return;
    }
    // The count is scaled to 48000 Hz in unsigned 32-bit arithmetic: 320 samples at 16000 Hz
    // advance the position by 960. A stream configured without a rate does not move.
    const quint32 rate = stream_.head.inputSampleRate;
    if (rate != 0)
        stream_.granulePosition += (quint32(samples) * 48000u) / rate;
    ogg_packet op {};
    // The cast only satisfies the C interface: libogg reads the bytes and copies them into the
    // stream state.
    op.packet = reinterpret_cast<unsigned char *>(const_cast<char *>(packet.constData()));
    op.bytes = packet.size();
    op.granulepos = stream_.granulePosition;
    op.packetno = ++stream_.packetNo;
    if (ogg_stream_packetin(&streamState_, &op) != 0)
        return;
    ogg_page page;
    // libogg holds packets back until a page is due, so a call may write no page, or several;
    // internalClose flushes the rest.
    while (ogg_stream_pageout(&streamState_, &page) != 0) {
        if (writePage(&page) < 0)
            qDebug("OGG\twrite: failed write page");
    }
}

qint64 OggOpusFile::readPage(ogg_page *page)
{
    for (;;) {
        // A negative answer is the number of bytes skipped to find a page, a positive one the
        // page's size, and 0 asks for more data. After 100 stray bytes the answer is -100,
        // readOffset_ becomes 100, and the page that follows is reported at offset 100.
        const long found = ogg_sync_pageseek(&syncState_, page);
        if (found < 0) {
            readOffset_ += -found;
            continue;
        }
        if (found > 0) {
            const qint64 at = readOffset_;
            readOffset_ += found;
            return at;
        }
        char *buffer = ogg_sync_buffer(&syncState_, kSyncChunk);
        if (!buffer) {
            qDebug("OGG\treadPage: failed to create sync buffer");
            return -1;
        }
        if (file_->atEnd())
            return -1;
        const CoreApi::FileByteArrayResult piece = file_->read(kSyncChunk);
        // An empty answer that is not the end would otherwise ask again for ever.
        if (piece.result != FileSuccess || piece.data.isEmpty())
            return -1;
        // The copy is held to the size requested from libogg, even if the file object answers with
        // more.
        const int length = std::min(int(piece.data.size()), kSyncChunk);
        std::memcpy(buffer, piece.data.constData(), size_t(length));
        ogg_sync_wrote(&syncState_, length);
    }
}

bool OggOpusFile::readStreamPage(ogg_page *page)
{
    do {
        if (readPage(page) < 0)
            return false;
    } while (ogg_page_serialno(page) != streamState_.serialno);
    return true;
}

void OggOpusFile::notePage(const ogg_page &page)
{
    // libogg reports -1 for a page on which no packet ends, which is why seek raises a granule to
    // at least 0 before using it as a position.
    stream_.pageGranule = ogg_page_granulepos(&page);
    if (ogg_page_eos(&page)) {
        stream_.lastGranule = stream_.pageGranule;
        stream_.eos = true;
    }
}

int OggOpusFile::packetSamples(const QByteArray &packet)
{
    // Asked at 48000 Hz so the count adds directly to a granule: a 20 ms packet gives 960. A
    // malformed or empty packet gives a negative error code, so callers test the sign; the empty
    // packet that ends a stream does not move the position.
    return opus_packet_get_nb_samples(reinterpret_cast<const unsigned char *>(packet.constData()), packet.size(),
                                      48000);
}

bool OggOpusFile::readPacket(QByteArray &packet)
{
    if (!isOpen()) {
        qDebug("OGG\twrite: file not opened");
        return false;
    }
    if (openMode() != FileOpenRead) {
        qDebug("OGG\twrite: read operations not allowed");
        return false;
    }
    if (streamState_.serialno != stream_.serialNo)
        return false;
    if (stream_.packets.isEmpty()) {
        ogg_page page;
        if (!readStreamPage(&page)) {
            // The file ran out without a page marked as the end; the last granule read stands in
            // for the final one, and atEnd becomes true.
            stream_.lastGranule = stream_.pageGranule;
            stream_.eos = true;
            return false;
        }
        notePage(page);
        // The page points into the buffer of syncState_, so it has to be handed over before the
        // next readPage, which may overwrite it.
        ogg_stream_pagein(&streamState_, &page);
        // Every packet of the page is taken now. A gap (a page missing before this one) is
        // reported once and stepped over, so nothing stays behind in the stream state, also on
        // the last page.
        ogg_packet op;
        for (int answer; (answer = ogg_stream_packetout(&streamState_, &op)) != 0;) {
            if (answer == 1)
                stream_.packets.append(QByteArray(reinterpret_cast<const char *>(op.packet), int(op.bytes)));
        }
    }
    // False does not by itself mean the end: a page holding only part of a packet yields none.
    // atEnd tells the two apart.
    if (stream_.packets.isEmpty())
        return false;
    packet = stream_.packets.takeFirst();
    const int samples = packetSamples(packet);
    if (samples > 0)
        stream_.granulePosition += samples;
    return true;
}

bool OggOpusFile::seek(int ms)
{
    // When reading, the duration comes from the DURATION comment, so in a file without a numeric
    // one only a seek to 0 gets past this check.
    if (!file_ || !isOpen() || ms < 0 || openMode() != FileOpenRead || ms > getDuration())
        return false;
    const qint64 target = qint64(ms) * 48;
    // The reference stays valid when internalClose clears stream_, since that assigns over the
    // same member; position then reads 0.
    qint64 &position = stream_.granulePosition;
    if (position > target) {
        // Going back means starting over: syncState_ holds bytes from further on, so both states
        // are dropped and the headers read again from offset 0. The page loop below then searches
        // forward from position 0.
        internalClose();
        if (file_->seek(0) != FileSuccess || !internalOpen())
            return false;
        if (target == 0)
            return true;
    } else if (position == target) {
        return true;
    } else if (stream_.pageGranule >= target) {
        // The target lies among the packets already taken from the last page, or at its end.
        while (!stream_.packets.isEmpty()) {
            // Packets that end at or before the target are dropped and the first that ends after
            // it stays. From position 960 to 50 ms (2400) with packets of 960, the one ending at
            // 1920 goes, the one ending at 2880 stays, and the position is 1920.
            const int samples = packetSamples(stream_.packets.first());
            if (position + std::max(samples, 0) > target)
                break;
            position += std::max(samples, 0);
            stream_.packets.removeFirst();
        }
        // The page's granule wins over the summed packet lengths, which may not add up to it.
        if (stream_.packets.isEmpty() && stream_.pageGranule == target)
            position = target;
        return true;
    } else {
        // The target lies beyond the last page read, so what is left of that page is skipped at
        // once.
        position = std::max<qint64>(stream_.pageGranule, 0);
        stream_.packets.clear();
    }

    ogg_page page;
    for (;;) {
        if (!readStreamPage(&page)) {
            stream_.lastGranule = stream_.pageGranule;
            stream_.eos = true;
            return false;
        }
        // Kept before notePage overwrites it: the end of the page before is the start of this one.
        const qint64 previous = stream_.pageGranule;
        notePage(page);
        const qint64 granule = stream_.pageGranule;
        // Pages that end before the target never reach the stream state.
        if (granule < target)
            continue;
        position = std::max<qint64>(previous, 0);
        ogg_stream_pagein(&streamState_, &page);
        ogg_packet op;
        if (granule == target) {
            // The target is this page's end: its packets are played already, the next page's
            // first packet is the first after the target.
            while (ogg_stream_packetout(&streamState_, &op) != 0) { }
            position = target;
            return true;
        }
        // After skipped pages the stream reports a gap first; the page then plays from its start,
        // and the position is that start.
        bool afterGap = false;
        for (int answer; (answer = ogg_stream_packetout(&streamState_, &op)) != 0;) {
            if (answer < 0) {
                afterGap = true;
                continue;
            }
            const QByteArray bytes(reinterpret_cast<const char *>(op.packet), int(op.bytes));
            const int samples = packetSamples(bytes);
            // Without a gap, packets that end by the target are passed over. With the page
            // starting at 48000 and the target at 50400, packets of 960 ending at 48960 and 49920
            // are dropped and the one ending at 50880 is queued.
            if (afterGap || position + samples > target)
                stream_.packets.append(bytes);
            else if (samples > 0)
                position += samples;
        }
        return true;
    }
}

int OggOpusFile::getDuration() const
{
    if (openMode() == FileOpenWrite)
        return int(float(stream_.granulePosition - stream_.head.preSkip) / 48000.0f * 1000.0f);
    bool number = false;
    // In milliseconds, as seek compares it with its argument; a missing or non-numeric comment
    // gives 0.
    const int duration = getComment(QByteArrayLiteral("DURATION")).toInt(&number, 10);
    return number ? duration : 0;
}

int OggOpusFile::pos() const
{
    return int(stream_.granulePosition / 48);
}

bool OggOpusFile::atEnd() const
{
    // The end flag is set as soon as the last page is read, while its packets may still be
    // waiting, so both conditions count.
    return stream_.packets.isEmpty() && stream_.eos;
}

QString OggOpusFile::fileName() const
{
    return file_ ? file_->fileName() : QString();
}

CoreApi::FileInt64Result OggOpusFile::size() const
{
    return file_ ? file_->size() : CoreApi::FileInt64Result {CoreApi::FileNotOpen, 0};
}

bool OggOpusFile::isOpen() const
{
    return file_ && file_->isOpen();
}

FileOpenMode OggOpusFile::openMode() const
{
    // Without a file object the mode reads as reading, so the checks for write mode refuse.
    return file_ ? file_->openMode() : FileOpenRead;
}
