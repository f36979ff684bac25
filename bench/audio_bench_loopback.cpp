// A hand tool: plays the microphone back through the core's audio I/O, about 200 ms late, so that
// one hears the capture path, the playback path and, with --echo on, the echo canceller at work.
//
//   audio_bench_loopback [--echo on|off] [--seconds N] [--device default|null|file]
//                        [--capture-file in.wav] [--playback-file out.wav]
#include "core/rtaudio/audio_interfaces.h"
#include "core/rtaudio/platform_audio_plug.h"
#include "core/rtaudio/ring_buffer.h"
#include "core/rtaudio/rt_audio_backend.h"
#include "core/rtaudio/sample_conversions.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// 20 ms frames of 16-bit samples, written by the capture thread and read by the playback thread.
constexpr int kFrameBytes = CoreApi::kEngineFrameSamples * int(sizeof(short));
// 10 frames of 20 ms make the 200 ms of delay.
constexpr int kDelayFrames = 10;

// The one thing the capture and playback sides share. Both keep a reference to it, so it has to
// outlive the audio object that calls them.
class Loop
{
public:
    // Both sizes are in bytes: 64 frames are 1.28 s of sound, 10 frames are 200 ms.
    CoreApi::RingBufferThreadSafe frames {kFrameBytes * 64, kFrameBytes *kDelayFrames};
};

class LoopProcessor : public AudioInputProcessorInterface
{
public:
    explicit LoopProcessor(Loop &loop) : loop_(loop) { }
    void processFrame(float *samples, int count) override
    {
        short frame[CoreApi::kEngineFrameSamples];
        for (int i = 0; i < count && i < CoreApi::kEngineFrameSamples; ++i)
            frame[i] = CoreApi::samples::floatToS16(samples[i]);
        // Frames go in as whole units of kFrameBytes, the same amount LoopPlayer asks for at a
        // time.
        loop_.frames.put(reinterpret_cast<const char *>(frame), kFrameBytes);
    }
    void processFrame(short *, int) override { }
    void reset() override { }
    int getBitrate() override { return 0; }
    void setDebugPacketsSendDropLevel(int) override { }

private:
    Loop &loop_;
};

class LoopPlayer : public AudioPlayerInterface
{
public:
    explicit LoopPlayer(Loop &loop) : loop_(loop), block_(CoreApi::kEngineFrameSamples) { }
    short *needSamples(int, bool *finished) override
    {
        if (finished)
            *finished = false;
        char *first = nullptr;
        char *second = nullptr;
        int firstLength = 0;
        int secondLength = 0;
        // The ring hands out pointers rather than copying, and a frame may come in two pieces. The
        // lengths are in bytes, which is why the block is filled through a char pointer.
        loop_.frames.get(kFrameBytes, &first, &firstLength, &second, &secondLength);
        auto *out = reinterpret_cast<char *>(block_.data());
        // No first piece means there is nothing to play yet. The block is reused between calls, so
        // without the zeros the previous frame would sound again.
        if (!first) {
            std::fill(block_.begin(), block_.end(), short(0));
        } else {
            std::copy(first, first + firstLength, out);
            if (second)
                std::copy(second, second + secondLength, out + firstLength);
        }
        return block_.data();
    }
    void addFrameToBuffer(const char *, int, unsigned short) override { }
    void reset() override { }
    void setMinDelay(bool) override { }
    // The nominal delay counted in frames, not what the ring holds at the moment.
    int getCurrentDelay() override { return kDelayFrames; }
    int getDesiredDelay() override { return kDelayFrames; }
    int getBitrate() override { return 0; }
    int getLostCount() override { return 0; }
    void setTmpMuteMode(bool) override { }

private:
    Loop &loop_;
    std::vector<short> block_;
};

// Gives the argument that follows the name, as it stands. The fallback is used when the name is
// absent and also when it comes last: a closing --seconds with nothing after it yields "10".
QString option(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QTextStream out(stdout);
    // Exactly "on" enables the canceller; every other value turns it off.
    const bool echo = option(arguments, QStringLiteral("--echo"), QStringLiteral("on")) == QLatin1String("on");
    // Text that is not a number converts to 0, and the playing then ends as soon as it has
    // started.
    const int seconds = option(arguments, QStringLiteral("--seconds"), QStringLiteral("10")).toInt();
    const QString device = option(arguments, QStringLiteral("--device"), QStringLiteral("default"));

    auto plug = std::make_shared<CoreApi::PlatformAudioPlug>();
    // Only "null" and "file" change the plug; any other name leaves the device it was made with.
    if (device == QLatin1String("null"))
        plug->device = CoreApi::PlatformAudioPlug::Device::Null;
    else if (device == QLatin1String("file"))
        plug->device = CoreApi::PlatformAudioPlug::Device::File;
    plug->captureFile = option(arguments, QStringLiteral("--capture-file"), QString());
    plug->playbackFile = option(arguments, QStringLiteral("--playback-file"), QString());

    // Declared before the audio object, so it is destroyed after it: the processor and the player
    // refer to it.
    Loop loop;
    const auto audio = CoreApi::createRtAudioBackend(plug);
    audio->setEchoParams(echo, 1, true, true);
    // The processor and player are set before activation, so they are in place when capture and
    // playback begin.
    audio->setInputProcessorAndPlayer(std::make_shared<LoopProcessor>(loop), nullptr,
                                      std::make_shared<LoopPlayer>(loop), nullptr);
    audio->setActive(true, false);
    // Activation is judged by the state it leaves, and a failed start ends the tool with exit code
    // 1.
    if (!audio->isActive()) {
        out << "the audio I/O did not start\n";
        return 1;
    }
    out << "playing the microphone back for " << seconds << " s, echo cancellation " << (echo ? "on" : "off") << "\n";
    // The stream is buffered; without the flush the line could stay unseen until the sleep is
    // over.
    out.flush();
    // The main thread only waits here and runs no Qt event loop; the sound moves on the capture
    // and playback threads.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    audio->setActive(false, false);
    return 0;
}
