/*
 * Turns each captured frame into at most one voice packet: both processFrame forms end in
 * encodeAndSend, which encodes, numbers, encrypts and sends. The setters change the encoder under
 * encoderLock_, while the mute flag, packet number, drop level and rate estimate are atomics read
 * without it. With no encoder, or when encoding fails, the frame ends there and uses up no packet
 * number.
 */
#include "core/rtaudio/audio_input_processor_opus_direct.h"

#include "core/network/directconnection/voice_packet_format.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRandomGenerator64>

#include <opus.h>

#include <cmath>

namespace {

// A packet's length × 400 is its rate in bits per second at 50 packets a second.
constexpr int kBitsPerSecondPerByte = 8 * 50;

// The percentage 0..99 that the debug drop level is compared with.
int drawPercent()
{
    // Scales a 32-bit draw to 0..99 without a division: 2^31 gives 50 and the largest draw gives
    // 99. The product needs 64 bits.
    const auto r = static_cast<quint32>(QRandomGenerator64::global()->generate64());
    return static_cast<int>((quint64(r) * 100u) >> 32);
}

short toSample(float v)
{
    const float scaled = v * 32767.0f;
    // NaN would pass both range checks below, and casting it to short is undefined, as is casting
    // a value out of range. So 0.5 gives 16383, 1.5 gives 32767 and -1.5 gives -32768.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return static_cast<short>(scaled);
}

} // namespace

AudioInputProcessorOpusDirect::AudioInputProcessorOpusDirect() : AudioInputProcessorInterface(true)
{
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(CoreApi::kEngineSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    // Without an encoder the object stays usable: the setters only store their values and
    // encodeAndSend drops each frame.
    if (!encoder_ || error != OPUS_OK) {
        qWarning() << "AudioInputProcessorOpusDirect: the Opus encoder could not be created:" << error;
        encoder_ = nullptr;
        return;
    }
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate_));
    opus_encoder_ctl(encoder_, OPUS_SET_BANDWIDTH(OPUS_AUTO));
    opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(complexity_));
    opus_encoder_ctl(encoder_, OPUS_SET_LSB_DEPTH(16));
    opus_encoder_ctl(encoder_, OPUS_SET_VBR(1));
    opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(encoder_, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
}

AudioInputProcessorOpusDirect::~AudioInputProcessorOpusDirect()
{
    if (encoder_)
        opus_encoder_destroy(encoder_);
}

void AudioInputProcessorOpusDirect::processFrame(float *samples, int)
{
    short converted[CoreApi::kEngineFrameSamples];
    for (int i = 0; i < CoreApi::kEngineFrameSamples; ++i)
        converted[i] = toSample(samples[i]);
    encodeAndSend(converted);
}

void AudioInputProcessorOpusDirect::processFrame(short *samples, int)
{
    encodeAndSend(samples);
}

void AudioInputProcessorOpusDirect::encodeAndSend(const short *samples)
{
    unsigned char encoded[zorbel::voice::kMaxVoicePayloadBytes];
    int length = -1;
    {
        QMutexLocker locker(&encoderLock_);
        if (!encoder_)
            return;
        // Mute encodes silence instead of skipping the frame, so packets and their numbers keep
        // running.
        length = opus_encode(encoder_, micMuted_.load() ? silence_ : samples, CoreApi::kEngineFrameSamples, encoded,
                             zorbel::voice::kMaxVoicePayloadBytes);
        if (length < 0)
            return;
        // A 100-byte packet gives 100 × 400 = 40000 bits per second. With variable rate the value
        // moves from frame to frame.
        bitrateEstimate_.store(length * kBitsPerSecondPerByte);
    }

    // The lock is released by now, so a setter waits for an encode at most, not for encryption or
    // sending.
    const quint32 number = packetNumber_.load();
    QByteArray packet(reinterpret_cast<const char *>(encoded), length);
    if (encryptor_)
        packet = encryptor_->encryptPacket(packet, number);
    // A packet held back here still uses its number, so the receiver sees a gap, as with a real
    // loss.
    if (sender_ && packetNeedSend())
        sender_->sendVoicePacket(packet, number);
    packetNumber_.store(number + 1);
}

bool AudioInputProcessorOpusDirect::packetNeedSend() const
{
    const int level = dropLevel_.load();
    // At level 30 the draws 0..29 drop the packet and 30..99 send it; level 100 drops all.
    return level == 0 || drawPercent() >= level;
}

void AudioInputProcessorOpusDirect::reset()
{
    packetNumber_.store(0);
    bitrateEstimate_.store(0);
    micMuted_.store(false);
}

void AudioInputProcessorOpusDirect::setOpusBitrate(int bitrate)
{
    QMutexLocker locker(&encoderLock_);
    bitrate_ = bitrate;
    if (encoder_)
        opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate_));
    // The old estimate no longer fits the new setting; it reads 0 until the next frame is encoded.
    bitrateEstimate_.store(0);
}

void AudioInputProcessorOpusDirect::setOpusComplexity(int complexity)
{
    QMutexLocker locker(&encoderLock_);
    complexity_ = complexity;
    if (encoder_)
        opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(complexity_));
}

void AudioInputProcessorOpusDirect::setOpusVBR(bool on)
{
    QMutexLocker locker(&encoderLock_);
    vbr_ = on;
    if (encoder_)
        opus_encoder_ctl(encoder_, OPUS_SET_VBR(vbr_ ? 1 : 0));
    bitrateEstimate_.store(0);
}
