#pragma once

#include "core/cryptocontainer/file_generated_interface.h"
#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/ring_buffer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct OpusDecoder;
class OggOpusFile;

// Plays a voice-message file through the audio I/O: the output pulls 20 ms blocks from a ring of
// decoded samples, and the ring is refilled on the player's own thread by decoding the file's
// Opus packets with the gain the recorder stored in its header. One player serves every message.
//
// needSamples runs on the audio output thread and takes no lock: it reads atomic flags and the
// lock-free ring. Everything else runs on the player's thread (the voice-message controller's),
// where start, pause, resume, seek, updateProgress and fetchNewData serialise on mutex_.
// progressChanged is emitted on the audio thread; finished and paused on the thread of the call
// that caused them.
class AudioPlayerOggOpusFile : public QObject, public AudioPlayerInterface
{
    Q_OBJECT

public:
    explicit AudioPlayerOggOpusFile(QObject *parent = nullptr);
    ~AudioPlayerOggOpusFile() override;

    // Opens the file and prepares its decoder; nothing is decoded until the first pull. False when
    // the file does not open, its headers do not read, or Opus refuses its rate, channel count or
    // gain: the file is then released again and the player is left as it was.
    bool start(std::unique_ptr<CoreApi::FileGeneratedInterface> file);
    // The stop step on the player's thread (at once when called there). It emits finished only
    // when a file was playing.
    void stop(bool interrupted);
    void pause();
    void resume();
    bool isPaused() const { return paused_.load(); }
    // Seeks the file (to the start of the page or packet holding the time) and starts buffering
    // anew; the progress counts from the time asked for. False without a playing file or past its
    // duration.
    bool seek(int ms);

    QByteArray getMeterResult() const;
    int getDuration() const;
    QString getCurrentPlayingFile() const;
    float getProgress() const { return progress_.load(); }
    void updateProgress(float progress);

    short *needSamples(int count, bool *finished) override;
    void addFrameToBuffer(const char *, int, unsigned short) override { }
    void reset() override { }
    void setMinDelay(bool) override { }
    int getCurrentDelay() override { return 0; }
    int getDesiredDelay() override { return 0; }
    int getBitrate() override { return 0; }
    int getLostCount() override { return 0; }
    // A temporary mute (a call's) does not silence a voice message.
    void setTmpMuteMode(bool) override { }

public slots:
    // The player's thread: decodes until the ring holds 120 ms or the file ends.
    void fetchNewData();

signals:
    void finished(bool succeed, bool interrupted);
    void paused(bool paused);
    void progressChanged(float progress);

private:
    void requestFetch();
    // The audio thread, once the file is decoded to its end and the ring has run empty.
    void requestEnd();
    void stopStep(bool interrupted);
    // The player's thread, under mutex_: empties the ring while no pull reads it.
    void resetRing();
    void releaseFile();

    const int bitsPerSample_ = 16;
    std::mutex mutex_;
    std::shared_ptr<OggOpusFile> oggFile_;
    // Set with the file by start, read by the audio thread while the file is installed.
    std::atomic<bool> fileOpen_ {false};
    int sampleRate_ = CoreApi::kEngineSampleRate;
    int channelCount_ = 1;
    CoreApi::RingBufferThreadSafe ringBuffer_;
    std::vector<short> decodeBuffer_;
    std::mutex decoderMutex_;
    OpusDecoder *decoder_ = nullptr;
    std::atomic<bool> paused_ {false};
    std::atomic<bool> stopping_ {false};
    std::atomic<bool> fetchPending_ {false};
    // Every packet is decoded into the ring: the rest of the ring is the end of the message.
    std::atomic<bool> drained_ {false};
    std::atomic<bool> endPending_ {false};
    // A pull in progress, and a reset of the ring waiting for it to leave.
    std::atomic<int> pulling_ {0};
    std::atomic<bool> resetting_ {false};
    QByteArray silence_;
    QByteArray output_;
    bool failed_ = false;
    // 64-bit: duration × rate passes 32 bits after about 2¼ minutes at 16000 Hz.
    std::atomic<qint64> totalSamples_ {0};
    std::atomic<qint64> playedSamples_ {0};
    std::atomic<float> progress_ {0.0f};
};
