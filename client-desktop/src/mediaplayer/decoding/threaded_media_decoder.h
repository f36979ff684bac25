#pragma once

#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/media_decoder.h"

#include <QThread>

// The decoder the media library hands out: the demuxer on a thread of its own
// ("MultimediaDecoderThread"), started here and stopped when this is destroyed. The tests that
// drive the player with the real decoder and no library make it directly.
//
// Threads: as IMediaDecoder says, every method on the GUI thread; the requests are the demuxer's
// signals, which queue them to its thread.
class ThreadedMediaDecoder : public IMediaDecoder
{
public:
    ThreadedMediaDecoder();
    ~ThreadedMediaDecoder() override;

    void connectTo(QObject *context, MediaDecoderCallbacks callbacks) override;

    State state() const override;
    bool hasAudio() const override { return decoder_.hasAudio(); }
    bool hasVideo() const override { return decoder_.hasVideo(); }
    qint64 duration() const override { return decoder_.duration(); }
    QByteArray bytes() const override { return decoder_.bytes(); }
    bool hasFramesInFlight() const override { return decoder_.hasFramesInFlight(); }

    void setSurfaceFormats(const QList<QVideoFrame::PixelFormat> &formats) override;
    void setMaxFrameSize(const QSize &size) override { decoder_.setMaxFrameSize(size); }

    void load(const QByteArray &bytes) override { emit decoder_.setMultimedia(bytes); }
    void requestNextFrame() override { emit decoder_.requestNextFrame(); }
    void seek(qint64 milliseconds) override { emit decoder_.seekPosition(milliseconds); }

    QList<AudioFrame> takeAudioFrames() override { return decoder_.audioDecoder()->getReadyFrames(); }
    QList<QVideoFrame> takeVideoFrames() override { return decoder_.videoAdapter()->getReadyFrames(); }

private:
    // Declared first, destroyed last: the demuxer is destroyed once its thread has stopped.
    QThread thread_;
    MultimediaDecoder decoder_;
};
