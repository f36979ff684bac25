#pragma once

#include "mediaplayer/audio_sink.h"

#include <QAudioOutput>
#include <QPointer>

#include <memory>

// The application's audio sink: the default output device in push mode with a 32768-byte buffer.
// GUI thread.
class QtAudioSink : public IAudioSink
{
public:
    static constexpr int kBufferBytes = 0x8000;

    // A started sink, or null when the output refuses the format.
    static std::unique_ptr<IAudioSink> create(const QAudioFormat &format);

    QAudioFormat format() const override;
    qint64 write(const char *data, qint64 size) override;
    int bufferSize() const override;
    void setVolume(qreal volume) override;
    void stop() override;
    void restart() override;

private:
    explicit QtAudioSink(const QAudioFormat &format);

    std::unique_ptr<QAudioOutput> output_;
    // Owned by the output.
    QPointer<QIODevice> device_;
};
