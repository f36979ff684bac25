/*
 * Decodes audio packets into interleaved float frames with their media times in milliseconds.
 * addPacket queues a packet and emits process; onProcess then works through the queue, a packet
 * per call of processHead, and getReadyFrames collects the results. Each decoded frame passes
 * through convertFrame, which fits the resampler to it, works out its times and converts its
 * samples. onInit has to succeed first, and a failure in the codec or the resampler sets the Error
 * state and ends the pass.
 */
#include "mediaplayer/decoding/audio_decoder.h"

#include "mediaplayer/decoding/brief_wait.h"
#include "mediaplayer/decoding/codec_pass.h"
#include "mediaplayer/decoding/multimedia_decoder.h"

#include <QLoggingCategory>

#include <limits>

Q_LOGGING_CATEGORY(lcAudioDecoder, "app.AudioDecoder")

namespace {

constexpr int kFloatBytes = 4;

} // namespace

AudioDecoder::AudioDecoder(QObject *parent) : MultimediaThreadWorker(parent)
{
    qRegisterMetaType<AudioDecoder::Frame>("AudioDecoder::Frame");
    // The object's own signals drive its own slots: emitted from another thread, they are queued
    // to the thread the object lives in, so the codec work runs there and not in the caller's
    // thread.
    connect(this, &AudioDecoder::init, this, &AudioDecoder::onInit);
    connect(this, &AudioDecoder::process, this, &AudioDecoder::onProcess);
}

AudioDecoder::~AudioDecoder()
{
    reset();
}

int AudioDecoder::inQueueCount() const
{
    return queue_.inCount();
}

void AudioDecoder::addPacket(const QSharedPointer<AVPacket> &packet, bool anotherAsked)
{
    if (!packet)
        return;
    // Stored before the packet is queued, so a pass that finds the packet finds its flag as well.
    anotherAsked_.storeRelease(anotherAsked ? 1 : 0);
    queue_.append(packet);
    emit process();
}

QList<AudioDecoder::Frame> AudioDecoder::getReadyFrames()
{
    return queue_.takeReady();
}

void AudioDecoder::clearPending()
{
    queue_.clear();
    // The codec still holds the remains of earlier packets. The flag leaves the flush to the next
    // processHead, ahead of its decoding.
    flushPending_.storeRelease(1);
}

void AudioDecoder::reset()
{
    setState(Uninitialized);
    queue_.clear();
    flushPending_.storeRelease(0);
    // The codec description belongs to FFmpeg and is just forgotten, while the context is owned
    // here and freed by its deleter.
    codec_ = nullptr;
    lastEndMs_ = 0;
    codecContext_.reset();
    releaseResampler();
}

// The remembered layout, format and rate describe the current resampler, so they are cleared
// together with it. A layout can own memory, hence the uninit rather than a plain overwrite.
void AudioDecoder::releaseResampler()
{
    resampler_.reset();
    av_channel_layout_uninit(&resamplerLayout_);
    resamplerFormat_ = AV_SAMPLE_FMT_NONE;
    resamplerRate_ = 0;
}

// Starts from a full reset, so it can be called again for another stream. Ready is set last, once
// the codec is open; every earlier return leaves Error. The stream is not copied: convertFrame
// uses it for each timestamp, so it has to outlive the decoding.
void AudioDecoder::onInit(AVStream *stream)
{
    reset();
    if (!stream) {
        qCCritical(lcAudioDecoder) << "onInit"
                                   << "Audio stream is not set.";
        setState(Error);
        return;
    }
    if (!stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        qCCritical(lcAudioDecoder) << "onInit"
                                   << "Stream is not valid format.";
        setState(Error);
        return;
    }
    codec_ = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec_) {
        qCCritical(lcAudioDecoder) << "onInit"
                                   << "Audio codec not found.";
        setState(Error);
        return;
    }
    AVCodecContext *context = avcodec_alloc_context3(codec_);
    if (!context) {
        qCCritical(lcAudioDecoder) << "onInit"
                                   << "Audio codec context allocation failed.";
        setState(Error);
        return;
    }
    // Handed over right after the allocation, so the failure returns below need no cleanup of
    // their own: the next reset frees the context.
    codecContext_.reset(context, [](AVCodecContext *c) { avcodec_free_context(&c); });
    const int copied = avcodec_parameters_to_context(context, stream->codecpar);
    if (copied < 0) {
        qCCritical(lcAudioDecoder).noquote()
            << "onInit"
            << "Audio codec context set parameters failed:" << MultimediaDecoder::errorText(copied);
        setState(Error);
        return;
    }
    // With the packets' time base the codec moves a frame's pts past the samples it trims (an Opus
    // pre-skip), so the first frame starts at 0 rather than before it.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context, codec_, nullptr) != 0) {
        qCCritical(lcAudioDecoder) << "onInit"
                                   << "Audio codec context not opened!";
        setState(Error);
        return;
    }
    stream_ = stream;
    setState(Ready);
}

void AudioDecoder::onProcess()
{
    // A packet queued while a pass ran is decoded in the same turn, as a nested pass would. One
    // that the demuxer will read as soon as this one is taken is waited for briefly: it comes in
    // a few microseconds, where going back to the event loop would cost this thread's and the
    // demuxer's wake-ups, more than the packet takes to decode.
    for (;;) {
        bool anotherAsked = false;
        switch (processHead(&anotherAsked)) {
        case PassEnd::Stopped:
            return;
        case PassEnd::MoreQueued:
            continue;
        case PassEnd::LeftEmpty:
            // When the wait brings no packet the turn ends here, and the process signal of the
            // next addPacket starts a new one.
            if (!anotherAsked || !media::waitBriefly([this] { return queue_.inCountUnlocked() > 0; }))
                return;
            continue;
        }
    }
}

AudioDecoder::PassEnd AudioDecoder::processHead(bool *anotherAsked)
{
    if (!mayProcess(lcAudioDecoder()))
        return PassEnd::Stopped;
    // The flag is read and cleared in one atomic step, so a clearPending that comes during the
    // flush raises it again for the next pass. Flushing before the decode keeps leftovers of
    // dropped packets out of the new frames.
    if (flushPending_.fetchAndStoreOrdered(0))
        avcodec_flush_buffers(codecContext_.data());
    const QSharedPointer<AVPacket> packet = queue_.head();
    // Usual when an earlier turn already decoded the packet this process signal was emitted for.
    if (!packet)
        return PassEnd::Stopped;

    const media::CodecPass pass = media::runCodecPass(codecContext_.data(), *packet);
    if (pass.outcome == media::CodecPassOutcome::Failed) {
        qCCritical(lcAudioDecoder).noquote() << "onProcess"
                                             << "Codec context error:" << MultimediaDecoder::errorText(pass.error);
        setState(Error);
        return PassEnd::Stopped;
    }
    QList<Frame> frames;
    for (int i = 0; i < pass.frames.size(); ++i) {
        // Only the first frame of a packet may take the packet's own time.
        Frame frame = convertFrame(pass.frames.at(i), i == 0 ? packet.data() : nullptr);
        // An error drops the whole packet: the frames converted before it are not handed over.
        if (state() == Error)
            return PassEnd::Stopped;
        if (frame.data.isEmpty())
            continue;
        // The next frame that has no timestamp starts here.
        lastEndMs_ = frame.endMs;
        frames.append(frame);
    }

    // Read while the packet still heads the queue, as late as that allows: a request the demuxer
    // counts during the decode raises it, and the demuxer writes it for the next packet only once
    // this one is gone.
    *anotherAsked = anotherAsked_.loadAcquire() != 0;
    // A packet the codec kept is handed over as not consumed; while it stays queued, the count
    // below makes onProcess offer it again.
    const bool consumed = pass.outcome != media::CodecPassOutcome::Kept;
    bool leftEmpty = false;
    if (queue_.handOver(packet, frames, consumed, &leftEmpty)) {
        if (leftEmpty)
            emit inQueueEmpty();
        // A codec may take a packet without giving a frame yet. Then there is nothing to announce
        // as ready, and with the queue empty needMoreData asks for the next packet.
        if (!frames.isEmpty())
            emit ready();
        else if (leftEmpty && pass.outcome == media::CodecPassOutcome::Consumed)
            emit needMoreData();
    }
    if (queue_.inCount() > 0)
        return PassEnd::MoreQueued;
    return leftEmpty ? PassEnd::LeftEmpty : PassEnd::Stopped;
}

AudioDecoder::Frame AudioDecoder::convertFrame(const QSharedPointer<AVFrame> &decoded, const AVPacket *packet)
{
    Frame frame;
    // Has to come first: it fills in a missing channel layout, which the channel count below
    // reads, and turns away a sample rate of 0, by which the duration is divided.
    if (!ensureResampler(*decoded))
        return frame;
    frame.sampleRate = decoded->sample_rate;
    frame.channelCount = decoded->ch_layout.nb_channels;
    const qint64 timestamp = media::frameTimestamp(*decoded, packet);
    // Without a timestamp the frame continues where the last one ended: after 120 ms, 960 samples
    // at 48000 Hz run from 120 to 140. The duration is cut to whole milliseconds, so 1024 samples
    // count as 21.
    frame.startMs = timestamp == AV_NOPTS_VALUE ? lastEndMs_
                                                : MultimediaDecoder::streamTimeBaseToMilliseconds(stream_, timestamp);
    // The sample count is exact for every frame, also when one packet gives several.
    frame.endMs = frame.startMs + qint64(double(decoded->nb_samples) / decoded->sample_rate * 1000.0);
    frame.data = resampleFrame(*decoded);
    return frame;
}

// Keeps the resampler matched to the frames, building a new one when the rate, sample format or
// channel layout changes within the stream. A frame that names no channels gets the default layout
// for the codec context's channel count.
bool AudioDecoder::ensureResampler(AVFrame &frame)
{
    AVChannelLayout layout {};
    if (frame.ch_layout.nb_channels > 0)
        av_channel_layout_copy(&layout, &frame.ch_layout);
    else
        av_channel_layout_default(&layout, codecContext_->ch_layout.nb_channels);
    // The local layout has to be released on every path, so a failure is noted here instead of
    // returning early.
    bool usable = true;
    if (layout.nb_channels <= 0 || frame.sample_rate <= 0) {
        qCCritical(lcAudioDecoder) << "initSwrContext"
                                   << "Source frame is empty.";
        setState(Error);
        usable = false;
    } else if (!resampler_ || resamplerRate_ != frame.sample_rate || resamplerFormat_ != frame.format
               || av_channel_layout_compare(&resamplerLayout_, &layout) != 0) {
        usable = initSwrContext(frame, layout);
    }
    // resampleFrame sizes its buffer by the frame's own layout; left at 0 channels, the frame
    // would come out empty.
    if (usable && frame.ch_layout.nb_channels <= 0) {
        av_channel_layout_uninit(&frame.ch_layout);
        av_channel_layout_copy(&frame.ch_layout, &layout);
    }
    av_channel_layout_uninit(&layout);
    return usable;
}

// Layout and rate are the same on both sides, so only the sample format changes and a frame keeps
// its number of samples.
bool AudioDecoder::initSwrContext(AVFrame &frame, const AVChannelLayout &layout)
{
    releaseResampler();
    SwrContext *context = nullptr;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    // FFmpeg 5.1 takes the layouts by mutable pointer but only reads them.
    auto *channels = const_cast<AVChannelLayout *>(&layout);
    if (swr_alloc_set_opts2(&context, channels, AV_SAMPLE_FMT_FLT, frame.sample_rate, channels, format,
                            frame.sample_rate, 0, nullptr)
            < 0
        || !context) {
        swr_free(&context);
        qCCritical(lcAudioDecoder) << "initSwrContext"
                                   << "Resample context allocation failed.";
        setState(Error);
        return false;
    }
    resampler_.reset(context, [](SwrContext *c) { swr_free(&c); });
    const int initialised = swr_init(context);
    if (initialised < 0) {
        qCCritical(lcAudioDecoder).noquote()
            << "initSwrContext"
            << "Resample context initialization failed:" << MultimediaDecoder::errorText(initialised);
        resampler_.reset();
        setState(Error);
        return false;
    }
    // Remembered only after success; until then the cleared values make ensureResampler build
    // anew.
    av_channel_layout_copy(&resamplerLayout_, &layout);
    resamplerFormat_ = frame.format;
    resamplerRate_ = frame.sample_rate;
    return true;
}

QByteArray AudioDecoder::resampleFrame(const AVFrame &frame)
{
    if (!resampler_) {
        qCCritical(lcAudioDecoder) << "resampleFrame"
                                   << "SWR context is empty.";
        setState(Error);
        return {};
    }
    // 1024 stereo samples take 1024 x 2 x 4 = 8192 bytes. The product is formed in 64 bits, so the
    // check against the int size of the byte array sees the true value.
    const qint64 frameBytes = qint64(frame.nb_samples) * frame.ch_layout.nb_channels * kFloatBytes;
    // Returns empty data without setting Error, so processHead skips this frame and decoding goes
    // on.
    if (frame.nb_samples <= 0 || frameBytes > std::numeric_limits<int>::max())
        return {};
    QByteArray data(int(frameBytes), '\0');
    // Interleaved output is a single plane, so one pointer is enough; a planar input has one for
    // each channel in extended_data.
    uint8_t *output[] = {reinterpret_cast<uint8_t *>(data.data())};
    const int converted = swr_convert(resampler_.data(), output, frame.nb_samples,
                                      const_cast<const uint8_t **>(frame.extended_data), frame.nb_samples);
    if (converted < 0) {
        qCCritical(lcAudioDecoder).noquote()
            << "resampleFrame"
            << "Frame resampling is failed:" << MultimediaDecoder::errorText(converted);
        setState(Error);
        return {};
    }
    // Fewer samples than asked for may come back; the cut removes the zero bytes left at the end,
    // which would play as silence.
    data.resize(converted * frame.ch_layout.nb_channels * kFloatBytes);
    return data;
}

#include "moc_audio_decoder.cpp"
