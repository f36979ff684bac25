#pragma once

#include "mediaplayer/audio_frame.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QVideoFrame>

#include <functional>

class QObject;

// What the player is told by the decoder. Each runs queued on the thread of the context object
// given to IMediaDecoder::connectTo.
struct MediaDecoderCallbacks
{
    std::function<void()> stateChanged;
    std::function<void()> audioFramesReady;
    std::function<void()> videoFramesReady;
    // A seek succeeded and every worker was flushed.
    std::function<void()> seekSuccess;
};

// The demuxer and its stream workers as the player sees them. The implementation lives in the
// media library, which the program opens the first time it plays something, so that the decoding
// libraries and everything they bring in are not loaded (nor their symbols resolved) in a program
// that only shows chats. Only Qt types cross this boundary, and no QObject subclass of either side
// is named by the other.
//
// Threads: the decoder runs on threads of its own, which it starts when made and stops when
// destroyed. Every method here is called from the GUI thread (the player's); the reads are atomics
// or copies, and the requests are queued to the decoder's thread.
class IMediaDecoder
{
public:
    enum class State {
        Idle,
        Ready,
        Decoding,
        Finished, // no packet remains to be read; frames still inside the pipeline are delivered
        Error,
    };

    virtual ~IMediaDecoder() = default;

    // Once, before the first request.
    virtual void connectTo(QObject *context, MediaDecoderCallbacks callbacks) = 0;

    virtual State state() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    // Milliseconds; 0 without media or when the media says nothing of its length.
    virtual qint64 duration() const = 0;
    // The loaded item's bytes (shared, not copied).
    virtual QByteArray bytes() const = 0;
    // Whether any worker still holds a packet or a frame of the item, delivered frames excepted.
    virtual bool hasFramesInFlight() const = 0;

    // Before media is loaded: the demuxer refuses media while it has no surface formats.
    virtual void setSurfaceFormats(const QList<QVideoFrame::PixelFormat> &formats) = 0;
    virtual void setMaxFrameSize(const QSize &size) = 0;

    virtual void load(const QByteArray &bytes) = 0;
    virtual void requestNextFrame() = 0;
    virtual void seek(qint64 milliseconds) = 0;

    // Take every ready frame, oldest first.
    virtual QList<AudioFrame> takeAudioFrames() = 0;
    virtual QList<QVideoFrame> takeVideoFrames() = 0;
};

namespace media {

// Raised whenever IMediaDecoder or AudioFrame changes shape: a library built against another
// version is refused rather than called.
constexpr int kMediaDecoderInterfaceVersion = 1;

// The media library's two C entry points: its interface version, and a new decoder owned by the
// caller.
using MediaDecoderVersionEntry = int (*)();
using MediaDecoderCreateEntry = IMediaDecoder *(*)();
constexpr char kMediaDecoderVersionSymbol[] = "zorbelMediaDecoderInterfaceVersion";
constexpr char kMediaDecoderCreateSymbol[] = "zorbelCreateMediaDecoder";

} // namespace media
