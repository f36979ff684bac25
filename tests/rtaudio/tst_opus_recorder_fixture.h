#pragma once

// A recorder writing into a real encrypted container, and the frames it is fed.

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/rtaudio/audio_input_opus_recorder.h"
#include "core/rtaudio/ogg_opus_file.h"

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

namespace zorbel::test {

constexpr int kRecorderFrame = 320;

class RecorderContainer
{
public:
    RecorderContainer() : container_(std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, path()))
    {
        container_->createContainer(path(), QStringLiteral("pw"), 1 << 20);
    }
    ~RecorderContainer() { container_->closeDB(); }

    QString path() const { return dir_.filePath(QStringLiteral("container.bin")); }
    QString directory() const { return dir_.path(); }
    CoreApi::CryptoContainer &container() { return *container_; }
    std::shared_ptr<CoreApi::CryptoContainer> shared() const { return container_; }
    std::unique_ptr<CoreApi::FileGeneratedInterface> file(const QString &name)
    {
        return container_->getFileDescriptor(name);
    }
    // The voice file, open for reading; closed when it does not open.
    std::unique_ptr<OggOpusFile> reader(const QString &name)
    {
        auto ogg = std::make_unique<OggOpusFile>(std::shared_ptr<CoreApi::FileGeneratedInterface>(file(name)));
        ogg->open(CoreApi::FileOpenRead);
        return ogg;
    }

private:
    QTemporaryDir dir_;
    std::shared_ptr<CoreApi::CryptoContainer> container_;
};

// A 16-bit frame whose energy (sum of |s| over full scale) is exactly the given value, when that
// value is a multiple of 1 / 10485440.
inline std::vector<short> frameOfEnergy(double energy)
{
    const auto sum = qint64(std::llround(energy * 10485440.0));
    std::vector<short> frame(kRecorderFrame);
    for (int i = 0; i < kRecorderFrame; ++i) {
        const auto magnitude = short(sum / kRecorderFrame + (i < sum % kRecorderFrame ? 1 : 0));
        frame[size_t(i)] = i % 2 ? short(-magnitude) : magnitude;
    }
    return frame;
}

// Frame n of a sine tone in float samples. Named apart from the 16-bit tone of the call voice
// tests: one name with the same parameters in one executable would be one function to the linker.
inline std::vector<float> floatToneFrame(int n, double hz, double amplitude)
{
    std::vector<float> frame(kRecorderFrame);
    for (int i = 0; i < kRecorderFrame; ++i)
        frame[size_t(i)] = float(amplitude * std::sin(2.0 * M_PI * hz * (n * kRecorderFrame + i) / 16000.0));
    return frame;
}

inline void feed(AudioInputOpusRecorder &recorder, std::vector<short> frame, int times = 1)
{
    for (int i = 0; i < times; ++i)
        recorder.processFrame(frame.data(), int(frame.size()));
}

inline void feedTone(AudioInputOpusRecorder &recorder, int frames, double hz = 440.0, double amplitude = 0.5)
{
    for (int n = 0; n < frames; ++n) {
        std::vector<float> frame = floatToneFrame(n, hz, amplitude);
        recorder.processFrame(frame.data(), int(frame.size()));
    }
}

// A message of the given length recorded from a 440 Hz tone, as the recorder completes it.
inline bool recordTone(RecorderContainer &store, const QString &path, int frames)
{
    AudioInputOpusRecorder recorder;
    if (!recorder.start(store.file(path)))
        return false;
    feedTone(recorder, frames);
    recorder.stop(false);
    return true;
}

} // namespace zorbel::test
