#pragma once

#include "core/cryptocontainer/file_generated_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <ogg/ogg.h>

#include <memory>

// A voice-message file: one Ogg logical stream of Opus packets (identification header page,
// comment header page, audio pages) in a file of the encrypted container. It never touches the
// host file system.
//
// Every granule position, position and sample count here is in samples at 48000 Hz, whatever
// the file's input rate; a time in milliseconds is such a count divided by 48.
//
// No locking: one thread at a time. The recorder and the player hold their own mutexes around
// every use.
class OggOpusFile
{
public:
    struct Head
    {
        quint8 version = 1;
        quint8 channelCount = 0;
        quint16 preSkip = 0;
        quint32 inputSampleRate = 48000;
        // Q7.8 dB.
        qint16 outputGain = 0;
        quint8 mappingFamily = 0;
        quint8 streamCount = 0;
        quint8 coupledCount = 0;

        void clear() { *this = Head(); }
    };

    struct Tags
    {
        QByteArray vendor;
        // Each normally key "=" value; raw bytes, a value may hold any byte.
        QList<QByteArray> comments;

        void clear()
        {
            vendor.clear();
            comments.clear();
        }
    };

    struct LogicalStream
    {
        int serialNo = -1;
        Head head;
        Tags tags;
        // Writing: the end of the last written packet. Reading: the end of the last one returned.
        qint64 granulePosition = 0;
        // The stream's final granule once its end is known.
        qint64 lastGranule = 0;
        // The granule of the last page read.
        qint64 pageGranule = 0;
        // The last packet written or header read.
        qint64 packetNo = -1;
        // Taken out of pages, not yet returned by readPacket.
        QList<QByteArray> packets;
        bool eos = false;

        void clear() { *this = LogicalStream(); }
    };

    // Without a file object nothing but destruction is meaningful.
    OggOpusFile();
    explicit OggOpusFile(std::shared_ptr<CoreApi::FileGeneratedInterface> file);
    virtual ~OggOpusFile();
    OggOpusFile(const OggOpusFile &) = delete;
    OggOpusFile &operator=(const OggOpusFile &) = delete;

    // Configuration for writing; each takes effect only while the file is closed.
    void initOpusLogicalStream(int sampleRate, int channelCount);
    void setVendor(const QByteArray &vendor);
    // Keeps the first value of a key that is already there.
    void addComment(const QByteArray &key, const QByteArray &value);
    // Closed: replaces every comment of the key by one at the end. Open for writing: rewrites both
    // header pages in place, replacing only a value of the same length, so the pages keep their sizes.
    void replaceComment(const QByteArray &key, const QByteArray &value);
    // Goes into the identification header at the next header rewrite (replaceComment).
    void setOutputGain(qint16 gain) { stream_.head.outputGain = gain; }

    // 0, or 5 when already open, 2 for an empty name, the file object's own failure, or 7 when the
    // headers cannot be written or read.
    CoreApi::FileResult open(CoreApi::FileOpenMode mode);
    void close();

    void writePacket(const QByteArray &packet, int samples);
    bool readPacket(QByteArray &packet);
    bool seek(int ms);

    int getDuration() const;
    int pos() const;
    bool atEnd() const;
    // A null byte string when no comment has the key (compared byte for byte).
    QByteArray getComment(const QByteArray &key) const;

    QString fileName() const;
    CoreApi::FileInt64Result size() const;
    bool isOpen() const;
    CoreApi::FileOpenMode openMode() const;

    const Head &head() const { return stream_.head; }
    const Tags &tags() const { return stream_.tags; }
    // The stream's final granule once its end has been met; 0 before.
    qint64 lastGranule() const { return stream_.lastGranule; }

protected:
    virtual bool internalOpen();
    // Writing: ends the stream with an empty end-of-stream packet. Then drops every header value,
    // the vendor and the comments.
    virtual void internalClose();

private:
    enum class HeadOutcome { NotAHeader, Accepted, Rejected };

    bool generateHeaders();
    bool fetchHeaders();
    static bool handInHeader(ogg_stream_state *state, QByteArray &bytes, bool beginning, qint64 packetNo);
    // Writes the header's pages, each flushed alone; false at the first page not written.
    bool flushHeader(ogg_stream_state *state, bool rewriting);
    static HeadOutcome parseIdentificationHeader(Head &head, const ogg_packet &packet);
    static bool parseCommentHeader(Tags &tags, const ogg_packet &packet);
    static bool fillIdentificationHeader(const Head &head, QByteArray &bytes);
    static bool fillCommentHeader(const Tags &tags, QByteArray &bytes);
    // The file offset at which the page begins, or -1.
    qint64 readPage(ogg_page *page);
    // The next page of this stream's serial number.
    bool readStreamPage(ogg_page *page);
    // Takes the page's granule and its end-of-stream flag.
    void notePage(const ogg_page &page);
    int writePage(const ogg_page *page);
    static int packetSamples(const QByteArray &packet);

    std::shared_ptr<CoreApi::FileGeneratedInterface> file_;
    ogg_sync_state syncState_ {};
    ogg_stream_state streamState_ {};
    QList<int> serialNumbers_;
    LogicalStream stream_;
    qint64 readOffset_ = 0;
};
