#pragma once

#include <QAudioFormat>
#include <QtGlobal>

#include <functional>
#include <memory>

// Where the player writes decoded audio: a push-mode output with a bounded buffer. The application
// writes to Qt Multimedia's output (QtAudioSink); tests record what they are given. GUI thread.
class IAudioSink
{
public:
    virtual ~IAudioSink() = default;

    virtual QAudioFormat format() const = 0;
    // Bytes taken from data: at most bufferSize(), 0 while the buffer is full, negative when the
    // output has failed.
    virtual qint64 write(const char *data, qint64 size) = 0;
    virtual int bufferSize() const = 0;
    // 0.0 to 1.0.
    virtual void setVolume(qreal volume) = 0;
    // Drops what is buffered (a seek) and takes writes again from a fresh start.
    virtual void stop() = 0;
    virtual void restart() = 0;
};

// Makes a started sink for the format, or null when no output takes it.
using AudioSinkFactory = std::function<std::unique_ptr<IAudioSink>(const QAudioFormat &format)>;
