#pragma once

#include "core/cryptocontainer/file_generated_interface.h"
#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/ring_buffer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

struct OpusEncoder;
class OggOpusFile;

// Turns the captured voice into a voice-message file: each 20 ms frame is measured (an energy
// value), encoded with Opus and appended to an Ogg Opus file in the container. A normal stop fills
// in the metadata: the playback gain that normalises the loudest frame, 60 level bytes ("METER")
// and the length in milliseconds ("DURATION").
//
// processFrame runs on the capture thread; start and stop on the voice-message controller's thread,
// and stop for cancel also on the capture thread after an encoding error. mutex_ serialises them
// and every use of the file. finished is emitted while mutex_ is held, on the thread that stops:
// a receiver connected directly must not call back into the recorder.
class AudioInputOpusRecorder : public QObject, public AudioInputProcessorInterface
{
    Q_OBJECT

public:
    explicit AudioInputOpusRecorder(QObject *parent = nullptr);
    ~AudioInputOpusRecorder() override;

    // False while recording, when the file cannot be opened or its headers written, and when the
    // encoder cannot be made (the file is then closed); the recorder stays idle.
    bool start(std::unique_ptr<CoreApi::FileGeneratedInterface> file);
    // Nothing while idle. Unless forCancel, completes the metadata before closing.
    void stop(bool forCancel);

    // Samples beyond -1..1 saturate.
    void processFrame(float *samples, int count) override;
    void processFrame(short *samples, int count) override;
    void reset() override { }
    int getBitrate() override { return 0; }
    void setDebugPacketsSendDropLevel(int) override { }

    QString fileName() const;
    // dB: lifts the loudest frame's mean level to -12 dBFS, within -20..20.
    float calculateDecoderGain() const;
    void calculateResultEnergyLevels(float scale);

signals:
    void finished(bool succeed, bool forCancel);

protected:
    // The encoder for 16000 Hz, one channel; a test makes it fail here or later.
    virtual OpusEncoder *createEncoder(int sampleRate, int channelCount, int *error);

private:
    static float decoderGain(float loudest);
    float loudestEnergy() const;

    const int bitsPerSample_ = 16;
    const int sampleRate_ = CoreApi::kEngineSampleRate;
    const int channelCount_ = 1;
    CoreApi::RingBuffer ringBuffer_;
    QByteArray levels_;
    std::vector<float> energies_;
    mutable std::mutex mutex_;
    OpusEncoder *encoder_ = nullptr;
    std::mutex encoderMutex_;
    std::vector<short> silenceFrame_;
    // The frame taken out of the ring, whole.
    std::vector<short> frame_;
    // The float frame in 16 bits; the capture thread's alone.
    std::vector<short> converted_;
    std::vector<unsigned char> encodedFrame_;
    QString fileName_;
    std::shared_ptr<OggOpusFile> oggFile_;
    bool failed_ = false;
};
