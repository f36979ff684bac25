#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QMetaType>

// One decoded audio frame as the decoder hands it to the player: interleaved float samples with
// their media times. A value type; any thread.
struct AudioFrame
{
    int sampleRate = 0;
    int channelCount = 0;
    int sampleSize = 32; // bits
    qint64 startMs = 0; // media time of the first sample
    qint64 endMs = 0; // media time just after the last sample
    QAudioFormat::SampleType sampleType = QAudioFormat::Float;
    QByteArray data; // channelCount x samples x 4 bytes
    qint64 written = 0; // bytes of data the audio output already took; the player advances it
};

Q_DECLARE_METATYPE(AudioFrame)
