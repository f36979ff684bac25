#include "core/rtaudio/audio_input_opus_recorder.h"

#include "core/rtaudio/ogg_opus_file.h"

#include <QtDebug>

#include <opus.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kLevelCount = 60;
constexpr int kFrameSamples = CoreApi::kEngineFrameSamples;
constexpr int kFrameBytes = kFrameSamples * int(sizeof(short));
constexpr int kMaxPacketBytes = 4000;
// 16 frames of 80 bytes: room for two frames, so a frame never waits behind a full ring.
constexpr int kRingCapacity = 16 * 80;
// About an hour of frames, so that appending does not reallocate on the capture thread.
constexpr size_t kReservedEnergies = 184320;
// A full-scale frame: 320 samples of 32767.
constexpr float kFullScaleSum = 10485440.0f;
// The loudest frame's mean level after the gain: a quarter of full scale.
constexpr float kTargetDb = -12.0f;
constexpr float kGainLimitDb = 20.0f;
constexpr char kMeterKey[] = "METER";
constexpr char kDurationKey[] = "DURATION";
constexpr int kDurationDigits = 10;

// Truncates toward zero like the capture path always did, but saturates: a sample beyond -1..1
// (or not a number) no longer overflows the 16-bit range.
short floatToRecordedSample(float v)
{
    const float scaled = v * 32767.0f;
    if (!(scaled > -32768.0f))
        return std::isnan(scaled) ? short(0) : short(-32768);
    if (scaled >= 32767.0f)
        return short(32767);
    return static_cast<short>(scaled);
}

} // namespace

AudioInputOpusRecorder::AudioInputOpusRecorder(QObject *parent)
    : QObject(parent)
    , ringBuffer_(kRingCapacity)
    , levels_(kLevelCount, '\0')
    , silenceFrame_(size_t(kFrameSamples), 0)
    , frame_(size_t(kFrameSamples), 0)
    , converted_(size_t(kFrameSamples), 0)
    , encodedFrame_(size_t(kMaxPacketBytes), 0)
{
    energies_.reserve(kReservedEnergies);
}

AudioInputOpusRecorder::~AudioInputOpusRecorder()
{
    stop(false);
    if (encoder_)
        opus_encoder_destroy(encoder_);
}

OpusEncoder *AudioInputOpusRecorder::createEncoder(int sampleRate, int channelCount, int *error)
{
    return opus_encoder_create(sampleRate, channelCount, OPUS_APPLICATION_VOIP, error);
}

bool AudioInputOpusRecorder::start(std::unique_ptr<CoreApi::FileGeneratedInterface> file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (oggFile_) {
        qWarning("OPUSREC\tRecorder has already been started");
        return false;
    }
    auto ogg = std::make_shared<OggOpusFile>(std::shared_ptr<CoreApi::FileGeneratedInterface>(std::move(file)));
    ogg->initOpusLogicalStream(sampleRate_, channelCount_);
    ogg->setVendor(QByteArrayLiteral("Zorbel"));
    ogg->addComment(kMeterKey, QByteArray(kLevelCount, '\0'));
    ogg->addComment(kDurationKey, QByteArray(kDurationDigits, '0'));
    if (ogg->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
        return false;

    int error = OPUS_OK;
    OpusEncoder *encoder = createEncoder(sampleRate_, channelCount_, &error);
    if (!encoder || error != OPUS_OK) {
        // Without an encoder every frame would be dropped and the message would be empty.
        qWarning("OPUSREC\tFailed to create the encoder: %d", error);
        if (encoder)
            opus_encoder_destroy(encoder);
        ogg->close();
        return false;
    }
    if (encoder_)
        opus_encoder_destroy(encoder_);
    encoder_ = encoder;
    opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(3));
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(40000));
    opus_encoder_ctl(encoder_, OPUS_SET_BANDWIDTH(OPUS_AUTO));
    opus_encoder_ctl(encoder_, OPUS_SET_LSB_DEPTH(bitsPerSample_));
    opus_encoder_ctl(encoder_, OPUS_SET_VBR(1));
    opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(encoder_, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));

    fileName_ = ogg->fileName();
    oggFile_ = std::move(ogg);
    failed_ = false;
    levels_.fill('\0');
    energies_.clear();
    ringBuffer_.reset();
    return true;
}

void AudioInputOpusRecorder::processFrame(float *samples, int count)
{
    // Only the capture thread comes here; the buffer keeps its room from frame to frame.
    converted_.resize(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        converted_[size_t(i)] = floatToRecordedSample(samples[i]);
    processFrame(converted_.data(), count);
}

void AudioInputOpusRecorder::processFrame(short *samples, int count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!encoder_ || !oggFile_ || failed_ || count <= 0)
        return;
    ringBuffer_.put(reinterpret_cast<const char *>(samples), count * int(sizeof(short)));
    while (ringBuffer_.getBytesInBuffer() >= kFrameBytes) {
        char *first = nullptr;
        char *second = nullptr;
        int firstLength = 0;
        int secondLength = 0;
        ringBuffer_.get(kFrameBytes, &first, &firstLength, &second, &secondLength);
        // The frame is encoded from the ring's copy, so a call with fewer samples than a frame
        // never has a frame read past its end.
        auto *frameBytes = reinterpret_cast<char *>(frame_.data());
        std::memcpy(frameBytes, first, size_t(firstLength));
        if (secondLength > 0)
            std::memcpy(frameBytes + firstLength, second, size_t(secondLength));

        float sum = 0.0f;
        for (short sample : frame_)
            sum += float(std::abs(int(sample)));
        // The level follows the captured voice, also while the packets carry silence.
        energies_.push_back(sum / kFullScaleSum);

        int encoded = 0;
        {
            std::lock_guard<std::mutex> encoderLock(encoderMutex_);
            const short *input = micMuted_ ? silenceFrame_.data() : frame_.data();
            encoded = opus_encode(encoder_, input, kFrameSamples, encodedFrame_.data(), kMaxPacketBytes);
        }
        if (encoded < 0) {
            qWarning("OPUSREC\tEncoding failed: %d", encoded);
            failed_ = true;
            lock.unlock();
            stop(true);
            return;
        }
        oggFile_->writePacket(QByteArray::fromRawData(reinterpret_cast<const char *>(encodedFrame_.data()), encoded),
                              kFrameSamples);
    }
}

float AudioInputOpusRecorder::loudestEnergy() const
{
    return energies_.empty() ? 0.0f : *std::max_element(energies_.begin(), energies_.end());
}

float AudioInputOpusRecorder::decoderGain(float loudest)
{
    if (loudest <= 0.0f)
        return 0.0f;
    const float gain = kTargetDb - 20.0f * std::log10(loudest);
    return std::copysign(std::min(std::fabs(gain), kGainLimitDb), gain);
}

float AudioInputOpusRecorder::calculateDecoderGain() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return decoderGain(loudestEnergy());
}

void AudioInputOpusRecorder::calculateResultEnergyLevels(float scale)
{
    const int count = int(energies_.size());
    const int remainder = count % kLevelCount;
    // The count over 60, rounded to the nearest with a half rounded down.
    const int chunk = remainder > kLevelCount / 2 ? (count + remainder) / kLevelCount : count / kLevelCount;
    if (chunk <= 0)
        return;
    int level = 0;
    for (int begin = 0; begin < count && level < kLevelCount; begin += chunk, ++level) {
        const int end = std::min(begin + chunk, count);
        float sum = 0.0f;
        for (int i = begin; i < end; ++i)
            sum += energies_[size_t(i)];
        levels_[level] = char(int(sum / float(end - begin) * scale));
    }
}

void AudioInputOpusRecorder::stop(bool forCancel)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!oggFile_ || !oggFile_->isOpen())
        return;
    if (!forCancel) {
        const float gain = decoderGain(loudestEnergy());
        oggFile_->setOutputGain(qint16(gain * 256.0f));
        if (energies_.size() < size_t(kLevelCount)) {
            qDebug("OPUSREC\tNot enough data to fill levels buffer: size=%d", int(energies_.size()));
        } else {
            const auto scale = float(127.0 * std::pow(10.0, (double(gain) - double(kTargetDb)) / 20.0));
            calculateResultEnergyLevels(scale);
            oggFile_->replaceComment(kMeterKey, levels_);
        }
        // Also carries the new gain into the identification header when the levels were skipped.
        oggFile_->replaceComment(kDurationKey,
                                 QByteArray::number(oggFile_->getDuration()).rightJustified(kDurationDigits, '0'));
    }
    oggFile_->close();
    oggFile_.reset();
    emit finished(!failed_, forCancel);
}

QString AudioInputOpusRecorder::fileName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fileName_;
}

#include "moc_audio_input_opus_recorder.cpp"
