/*
 * Connects to a PulseAudio server and moves sound between its streams and the device callbacks.
 * open works through stages on the caller's thread: connect the context, ask for the devices'
 * rates, set up the callbacks, then start both streams. PulseAudio's own I/O thread runs the
 * Connection callbacks, which record results and signal the waiting caller, and later render and
 * capture the sound. The loop's lock guards what the two threads share during set-up. close stops
 * the I/O thread before the Connection and the callbacks' state go away.
 */
#include "core/rtaudio/audio_input_output_pulse.h"

#include "core/rtaudio/platform_audio_plug.h"
#include "core/rtaudio/rt_audio_backend.h"

#include <QByteArray>
#include <QDebug>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace CoreApi {

namespace {

constexpr int kCaptureChannels = 2;
// 128 frames of two 4-byte floats make 1024 bytes.
constexpr int kCaptureBlockBytes = AudioDeviceCallbacks::kBlockFrames * kCaptureChannels * int(sizeof(float));
const char kClientName[] = "Voice";

// A query by name needs a name, so an empty id becomes the server's alias for its default device.
// The stream connections pass null for the same case.
QByteArray deviceName(const QString &id, const char *fallback)
{
    return id.isEmpty() ? QByteArray(fallback) : id.toUtf8();
}

// The result points into text, so the array must outlive the call that uses the pointer.
const char *orNull(const QByteArray &text)
{
    return text.isEmpty() ? nullptr : text.constData();
}

} // namespace

// PulseAudio keeps the address of this object as userdata for its callbacks, so it must neither
// move nor be freed until the I/O thread has stopped.
struct AudioInputOutputPulse::Connection
{
    AudioInputOutputPulse *owner = nullptr;
    AudioDeviceCallbacks *callbacks = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *playback = nullptr;
    pa_stream *capture = nullptr;
    pa_time_event *deadline = nullptr;
    // The I/O thread's, under the loop's lock.
    bool timedOut = false;
    // Set once both streams run. Before that, open reports failures itself and dropped stays
    // quiet.
    bool ready = false;
    bool closing = false;
    // Queries whose final callback has not come yet; open waits for zero.
    int pendingQueries = 0;
    bool queryFailed = false;
    // Both rates stay 0 until the server describes the device, and open takes 0 as a device that
    // was not found.
    int playbackRate = 0;
    int captureRate = 0;
    // The capture stream's bytes collected into 128-frame blocks.
    float captureBlock[AudioDeviceCallbacks::kBlockFrames * kCaptureChannels] = {};
    // Counted in bytes; between calls of collect it is below kCaptureBlockBytes.
    int captureFill = 0;

    QString error() const { return QString::fromUtf8(pa_strerror(pa_context_errno(context))); }

    // A failure once the streams run: the audio I/O stops being active, and the next activation
    // connects anew. Never blocks: it runs on the I/O thread.
    void dropped(const char *what)
    {
        if (!ready || closing)
            return;
        qWarning().noquote()
            << QStringLiteral("AudioInputOutputPulse: the server dropped the %1: %2").arg(QLatin1String(what), error());
        // Only the flag changes here. Closing would stop the loop, which joins the I/O thread and
        // so cannot be done from it; the connection stays held until setActive or the destructor
        // closes it.
        owner->markInactive();
    }

    // Under the lock: waits until done says so; false on failure or time-out.
    template<typename Done, typename Failed> bool waitFor(Done done, Failed failed)
    {
        // The wait gives up the loop's lock while it sleeps, which lets the callbacks run and
        // signal. A signal says only that something changed, so the condition is tested again each
        // time. done is tested first, so a result that arrives together with the time-out still
        // counts.
        while (!done()) {
            if (timedOut || failed())
                return false;
            pa_threaded_mainloop_wait(loop);
        }
        return true;
    }

    // One timer event is made on first use and then re-armed. Each stage of open starts it afresh,
    // so kSetUpTimeoutMs limits a stage, not the whole activation.
    void restartDeadline()
    {
        timedOut = false;
        const pa_usec_t at = pa_rtclock_now() + pa_usec_t(kSetUpTimeoutMs) * PA_USEC_PER_MSEC;
        if (deadline)
            pa_context_rttime_restart(context, deadline, at);
        else
            deadline = pa_context_rttime_new(context, at, &Connection::onDeadline, this);
    }

    static void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
    {
        // Runs on the I/O thread; the signal is needed because waitFor would otherwise sleep on
        // when the server stays silent.
        auto *self = static_cast<Connection *>(userdata);
        self->timedOut = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onContextState(pa_context *context, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        // The states on the way to ready count as good; failed and terminated do not.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            self->dropped("connection");
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onStreamState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->dropped(stream == self->playback ? "playback stream" : "capture stream");
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        // The closing call of a query carries no info, so the rate from the earlier call is kept.
        if (info)
            self->playbackRate = int(info->sample_spec.rate);
        self->finishQuery(eol);
    }

    static void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        if (info)
            self->captureRate = int(info->sample_spec.rate);
        self->finishQuery(eol);
    }

    // A query calls back with eol 0 for the device, then once more with a positive eol at the end
    // or a negative one on error. Only that last call counts the query as done, so two successful
    // queries take pendingQueries from 2 to 1 to 0.
    void finishQuery(int eol)
    {
        if (eol == 0)
            return;
        if (eol < 0)
            queryFailed = true;
        --pendingQueries;
        pa_threaded_mainloop_signal(loop, 0);
    }

    // The I/O thread: the server wants nbytes of playback, served in blocks of at most 128 frames.
    static void onWrite(pa_stream *stream, size_t nbytes, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        float block[AudioDeviceCallbacks::kBlockFrames];
        // Playback is mono, so a frame is one float. A request for 2000 bytes is 500 frames,
        // rendered as 128, 128, 128 and 116.
        for (size_t frames = nbytes / sizeof(float); frames > 0;) {
            const int count = int(std::min<size_t>(frames, AudioDeviceCallbacks::kBlockFrames));
            self->callbacks->render(block, count);
            // With no free function given, PulseAudio copies the data, so the block on the stack
            // can be used again for the next round.
            if (pa_stream_write(stream, block, size_t(count) * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            frames -= size_t(count);
        }
    }

    // The I/O thread: captured bytes, handed on in blocks of 128 stereo frames; a hole is silence.
    static void onRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        const void *data = nullptr;
        size_t bytes = 0;
        // A successful peek with no bytes means the buffer is empty, and nothing may be dropped
        // then. Bytes with null data are a hole, which collect fills with silence and which must
        // be dropped like real data.
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            self->collect(static_cast<const char *>(data), bytes);
            pa_stream_drop(stream);
        }
    }

    // Server fragments need not match the block size, so the rest is carried over. With 1000 bytes
    // already held and 104 arriving, 24 complete the block, which is handed on, and 80 begin the
    // next one.
    void collect(const char *data, size_t bytes)
    {
        auto *block = reinterpret_cast<char *>(captureBlock);
        while (bytes > 0) {
            const size_t take = std::min(bytes, size_t(kCaptureBlockBytes - captureFill));
            if (data) {
                std::memcpy(block + captureFill, data, take);
                data += take;
            } else {
                std::memset(block + captureFill, 0, take);
            }
            captureFill += int(take);
            bytes -= take;
            if (captureFill == kCaptureBlockBytes) {
                callbacks->capture(captureBlock);
                captureFill = 0;
            }
        }
    }
};

AudioInputOutputPulse::AudioInputOutputPulse(const QString &captureDeviceId, const QString &playbackDeviceId,
                                             const QString &server)
    : captureDeviceId_(captureDeviceId), playbackDeviceId_(playbackDeviceId), server_(server), callbacks_(*this)
{
    qDebug() << "AudioInputOutputPulse" << captureDeviceId_ << playbackDeviceId_;
}

AudioInputOutputPulse::~AudioInputOutputPulse()
{
    // The I/O thread reaches this object through owner and callbacks_, so it has to end before the
    // members are destroyed.
    close();
}

void AudioInputOutputPulse::setPlaybackDeviceId(const QString &id)
{
    qDebug() << "setPlaybackDeviceId" << id;
    // Only stored: a running stream keeps its device, and the new id is used by the next open.
    playbackDeviceId_ = id;
}

void AudioInputOutputPulse::setCaptureDeviceId(const QString &id)
{
    qDebug() << "setCaptureDeviceId" << id;
    captureDeviceId_ = id;
}

void AudioInputOutputPulse::setActive(bool active, bool second)
{
    qDebug() << "setActive" << active;
    if (active) {
        // After the server has dropped the connection this is false although connection_ is still
        // set, so a repeated activation gets through and connects again.
        if (isActive())
            return;
        // A connection the server dropped is still held: it goes first.
        close();
        // open may fail after it has already activated the base class, so the inactive state is
        // set again here. close frees whatever part of the connection was built.
        if (!open(second)) {
            close();
            AudioInputOutputBase::setActive(false, second);
        }
        return;
    }
    // Both are tested, because a dropped connection is inactive but still has to be closed.
    if (!connection_ && !isActive())
        return;
    close();
    AudioInputOutputBase::setActive(false, second);
}

// Leaves connection_ in place on failure, partly built; the caller must call close.
bool AudioInputOutputPulse::open(bool second)
{
    connection_ = std::make_unique<Connection>();
    Connection &c = *connection_;
    c.owner = this;
    c.callbacks = &callbacks_;
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop) {
        qWarning() << "AudioInputOutputPulse: unable to make the client's main loop";
        return false;
    }
    c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), kClientName);
    if (!c.context) {
        qWarning() << "AudioInputOutputPulse: unable to make a client context";
        return false;
    }
    // Installed before connecting, so that no state change is missed.
    pa_context_set_state_callback(c.context, &Connection::onContextState, &c);
    const QByteArray server = server_.toUtf8();
    // The flag makes the call fail when no server runs, instead of starting one.
    if (pa_context_connect(c.context, orNull(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qWarning().noquote() << QStringLiteral("AudioInputOutputPulse: unable to reach the sound server: ") + c.error();
        return false;
    }
    // Taken before the I/O thread starts, so its callbacks can run only while waitFor sleeps.
    pa_threaded_mainloop_lock(c.loop);
    // The set-up is a lambda so that each early return still passes the code below that frees the
    // timer and unlocks the loop.
    const bool ok = [&] {
        if (pa_threaded_mainloop_start(c.loop) < 0) {
            qWarning() << "AudioInputOutputPulse: unable to start the client's I/O thread";
            return false;
        }
        c.restartDeadline();
        if (!c.waitFor([&] { return pa_context_get_state(c.context) == PA_CONTEXT_READY; },
                       [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(c.context)); })) {
            qWarning().noquote() << QStringLiteral("AudioInputOutputPulse: the sound server did not answer: ")
                    + (c.timedOut ? QStringLiteral("time-out") : c.error());
            return false;
        }

        const QByteArray sink = deviceName(playbackDeviceId_, "@DEFAULT_SINK@");
        const QByteArray source = deviceName(captureDeviceId_, "@DEFAULT_SOURCE@");
        // Set before the requests, since each final callback counts it down.
        c.pendingQueries = 2;
        // Giving up the reference does not cancel the operation; the callback still comes.
        pa_operation_unref(pa_context_get_sink_info_by_name(c.context, sink.constData(), &Connection::onSinkInfo, &c));
        pa_operation_unref(
            pa_context_get_source_info_by_name(c.context, source.constData(), &Connection::onSourceInfo, &c));
        c.restartDeadline();
        // The wait has no failure test of its own: it ends with the final callbacks or the
        // deadline, and the results are judged afterwards.
        if (!c.waitFor([&] { return c.pendingQueries == 0; }, [] { return false; }) || c.queryFailed
            || c.playbackRate == 0 || c.captureRate == 0) {
            qWarning().noquote() << QStringLiteral("AudioInputOutputPulse: no such devices: sink '%1', source '%2'")
                                        .arg(QString::fromUtf8(sink), QString::fromUtf8(source));
            return false;
        }
        qDebug() << "AudioInputOutputPulse: playback rate" << c.playbackRate << "capture rate" << c.captureRate;
        // Uses the rates the devices reported, and the streams below are made with the same ones,
        // so both sides agree on how much time a frame stands for.
        if (!callbacks_.setUp(c.playbackRate, c.captureRate)) {
            qWarning() << "AudioInputOutputPulse: unusable device rates" << c.playbackRate << c.captureRate;
            return false;
        }
        // Before any stream exists: activation makes the echo reference the callbacks write.
        AudioInputOutputBase::setActive(true, second);

        const pa_sample_spec playbackSpec {PA_SAMPLE_FLOAT32NE, uint32_t(c.playbackRate), 1};
        const pa_sample_spec captureSpec {PA_SAMPLE_FLOAT32NE, uint32_t(c.captureRate), kCaptureChannels};
        c.playback = pa_stream_new(c.context, "Voice playback", &playbackSpec, nullptr);
        c.capture = pa_stream_new(c.context, "Voice capture", &captureSpec, nullptr);
        if (!c.playback || !c.capture) {
            qWarning().noquote() << QStringLiteral("AudioInputOutputPulse: unable to make the streams: ") + c.error();
            return false;
        }
        const pa_usec_t latency = pa_usec_t(kLatencyMs) * PA_USEC_PER_MSEC;
        pa_buffer_attr playbackAttr;
        playbackAttr.maxlength = uint32_t(-1);
        // The amount of sound the server tries to keep buffered. In mono floats at 48000 Hz, each
        // 10 ms is 480 frames or 1920 bytes. Fields set to uint32_t(-1) are left to the server's
        // choice.
        playbackAttr.tlength = uint32_t(pa_usec_to_bytes(latency, &playbackSpec));
        playbackAttr.prebuf = uint32_t(-1);
        // Asks for requests of at least one full block, 128 frames or 512 bytes, so that onWrite
        // is not woken for tiny pieces.
        playbackAttr.minreq = uint32_t(AudioDeviceCallbacks::kBlockFrames * sizeof(float));
        playbackAttr.fragsize = uint32_t(-1);
        pa_buffer_attr captureAttr;
        captureAttr.maxlength = uint32_t(-1);
        captureAttr.tlength = uint32_t(-1);
        captureAttr.prebuf = uint32_t(-1);
        captureAttr.minreq = uint32_t(-1);
        // The size in which captured sound is delivered. The capture stream is stereo, so the same
        // time takes twice the bytes of playback at an equal rate.
        captureAttr.fragsize = uint32_t(pa_usec_to_bytes(latency, &captureSpec));
        for (pa_stream *stream : {c.playback, c.capture})
            pa_stream_set_state_callback(stream, &Connection::onStreamState, &c);
        pa_stream_set_write_callback(c.playback, &Connection::onWrite, &c);
        pa_stream_set_read_callback(c.capture, &Connection::onRead, &c);
        // Lets the server adjust the device's own latency, so that the sizes above describe the
        // whole delay and not just the stream's buffer.
        const auto flags = PA_STREAM_ADJUST_LATENCY;
        // Named variables, because orNull returns pointers into them. For an empty id the stream
        // gets null, and the server picks the device.
        const QByteArray playbackDevice = playbackDeviceId_.toUtf8();
        const QByteArray captureDevice = captureDeviceId_.toUtf8();
        if (pa_stream_connect_playback(c.playback, orNull(playbackDevice), &playbackAttr, flags, nullptr, nullptr) < 0
            || pa_stream_connect_record(c.capture, orNull(captureDevice), &captureAttr, flags) < 0) {
            qWarning().noquote() << QStringLiteral("AudioInputOutputPulse: the server refused a stream: ") + c.error();
            return false;
        }
        c.restartDeadline();
        const auto bothReady = [&] {
            return pa_stream_get_state(c.playback) == PA_STREAM_READY
                && pa_stream_get_state(c.capture) == PA_STREAM_READY;
        };
        const auto eitherFailed = [&] {
            return !PA_STREAM_IS_GOOD(pa_stream_get_state(c.playback))
                || !PA_STREAM_IS_GOOD(pa_stream_get_state(c.capture));
        };
        if (!c.waitFor(bothReady, eitherFailed)) {
            qWarning().noquote() << QStringLiteral("AudioInputOutputPulse: the server refused a stream: ")
                    + (c.timedOut ? QStringLiteral("time-out") : c.error());
            return false;
        }
        // From here on a lost stream or connection goes to dropped. The lock is still held, so no
        // state callback can come in between.
        c.ready = true;
        return true;
    }();
    // Freed under the lock, so the timer cannot fire once set-up has ended.
    if (c.deadline) {
        pa_threaded_mainloop_get_api(c.loop)->time_free(c.deadline);
        c.deadline = nullptr;
    }
    pa_threaded_mainloop_unlock(c.loop);
    return ok;
}

void AudioInputOutputPulse::close()
{
    if (!connection_)
        return;
    Connection &c = *connection_;
    if (c.loop) {
        pa_threaded_mainloop_lock(c.loop);
        // Set under the lock before anything is disconnected, so that state changes caused by
        // closing are not reported as a dropped connection.
        c.closing = true;
        for (pa_stream **stream : {&c.playback, &c.capture}) {
            if (!*stream)
                continue;
            // The callbacks are taken off before disconnecting, so no more sound is requested or
            // delivered while the streams go away.
            pa_stream_set_state_callback(*stream, nullptr, nullptr);
            pa_stream_set_write_callback(*stream, nullptr, nullptr);
            pa_stream_set_read_callback(*stream, nullptr, nullptr);
            pa_stream_disconnect(*stream);
            pa_stream_unref(*stream);
            *stream = nullptr;
        }
        if (c.deadline) {
            pa_threaded_mainloop_get_api(c.loop)->time_free(c.deadline);
            c.deadline = nullptr;
        }
        if (c.context) {
            pa_context_set_state_callback(c.context, nullptr, nullptr);
            pa_context_disconnect(c.context);
            pa_context_unref(c.context);
            c.context = nullptr;
        }
        // The lock has to be released first: stopping waits for the I/O thread to end, and that
        // thread may need the lock to get there.
        pa_threaded_mainloop_unlock(c.loop);
        pa_threaded_mainloop_stop(c.loop);
        pa_threaded_mainloop_free(c.loop);
    }
    connection_.reset();
    // Comes last, when no I/O thread is left that could be rendering or capturing through
    // callbacks_.
    callbacks_.tearDown();
}

// Tries a connection on a plain main loop of its own, run on the calling thread, which is blocked
// for up to about timeoutMs. No stream is made, and the connection is given up again before
// returning.
bool AudioInputOutputPulse::serverAnswers(const QString &server, int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    bool answered = false;
    const QByteArray name = server.toUtf8();
    if (context && pa_context_connect(context, orNull(name), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                answered = true;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (!PA_CONTEXT_IS_GOOD(state) || left.count() <= 0)
                break;
            // Sleeps until something happens or the remaining time is over. With a limit of 500 ms
            // and an event after 120 ms, the next round waits at most 380 ms, given as 380000
            // microseconds.
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return answered;
}

// Null means that no server answered in time. The empty ids select the default devices, and the
// returned object makes its own connection only when it is activated.
std::shared_ptr<AudioInputOutputInterface> createSystemAudioInputOutput(const PlatformAudioPlug &plug)
{
    if (!AudioInputOutputPulse::serverAnswers(plug.server, plug.serverTimeoutMs))
        return nullptr;
    return std::make_shared<AudioInputOutputPulse>(QString(), QString(), plug.server);
}

} // namespace CoreApi
