/*
 * Plays PCM on the default output device in push mode: create() checks the format and starts the
 * output, then write() pushes bytes into the device that the start returned. device_ ties the
 * methods together: it is null after stop() or a failed start, and write() then answers -1 until
 * restart() obtains a new one.
 */
#include "mediaplayer/qt_audio_sink.h"

#include <QAudioDeviceInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQtAudioSink, "app.QtAudioSink")

std::unique_ptr<IAudioSink> QtAudioSink::create(const QAudioFormat &format)
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qCWarning(lcQtAudioSink) << "create"
                                 << "The audio output does not take" << format;
        return nullptr;
    }
    std::unique_ptr<QtAudioSink> sink(new QtAudioSink(format));
    if (!sink->device_)
        return nullptr;
    return sink;
}

QtAudioSink::QtAudioSink(const QAudioFormat &format) : output_(std::make_unique<QAudioOutput>(format))
{
    // Has to come before start(): QAudioOutput ignores a buffer size set later.
    output_->setBufferSize(kBufferBytes);
    device_ = output_->start();
    if (!device_)
        qCWarning(lcQtAudioSink) << "start"
                                 << "The audio output failed to start:" << output_->error();
}

QAudioFormat QtAudioSink::format() const
{
    return output_->format();
}

qint64 QtAudioSink::write(const char *data, qint64 size)
{
    // An underrun is not treated as a failure, so writing simply goes on after one.
    if (!device_ || output_->error() == QAudio::OpenError || output_->error() == QAudio::FatalError)
        return -1;
    return device_->write(data, qMin<qint64>(size, output_->bufferSize()));
}

int QtAudioSink::bufferSize() const
{
    return output_->bufferSize();
}

void QtAudioSink::setVolume(qreal volume)
{
    output_->setVolume(volume);
}

void QtAudioSink::stop()
{
    output_->stop();
    device_ = nullptr;
}

void QtAudioSink::restart()
{
    output_->stop();
    device_ = output_->start();
}
