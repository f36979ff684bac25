/*
 * Plays one Ogg Opus file at a time through a ring of decoded 16-bit samples. start installs the
 * file, pulls in needSamples take samples out of the ring, and a low ring makes the pull queue
 * fetchNewData, which decodes more. At the end of the file drained_ is set, the pulls empty the
 * ring, and a queued end step closes the file and emits finished. The audio thread shares only the
 * ring and atomics with the player's thread, and resetRing keeps the two apart while the ring is
 * emptied.
 */
#include "core/rtaudio/audio_player_ogg_opus_file.h"

#include "core/rtaudio/ogg_opus_file.h"

#include <QMetaObject>
#include <QtDebug>

#include <opus.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// The ring holds 240 ms at 16000 Hz and is refilled below 120 ms.
constexpr int kRingSamples = 3840;
// At 16000 Hz mono a refill starts below 3840 bytes, and the longest Opus packet, 120 ms, adds
// another 3840, which still fits the ring's 7680 bytes. Changing one of these sizes means checking
// the others.
constexpr int kRefillSamples = 1920;
constexpr int kMaxOutputSamples = 1920;

} // namespace

AudioPlayerOggOpusFile::AudioPlayerOggOpusFile(QObject *parent) : QObject(parent), ringBuffer_(kRingSamples * 2, 0)
{
    decodeBuffer_.reserve(size_t(kMaxOutputSamples));
    output_.reserve(kMaxOutputSamples * bitsPerSample_ / 8);
    resetRing();
}

AudioPlayerOggOpusFile::~AudioPlayerOggOpusFile()
{
    // Closes a file that is still playing before the decoder goes; finished is emitted for it.
    stopStep(false);
    if (decoder_)
        opus_decoder_destroy(decoder_);
}

bool AudioPlayerOggOpusFile::start(std::unique_ptr<CoreApi::FileGeneratedInterface> file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto ogg = std::make_shared<OggOpusFile>(std::shared_ptr<CoreApi::FileGeneratedInterface>(std::move(file)));
    if (ogg->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
        return false;
    const int sampleRate = int(ogg->head().inputSampleRate);
    const int channelCount = int(ogg->head().channelCount);
    int error = OPUS_OK;
    // The decoder is built in a local first, so a refusal leaves the message now playing and its
    // decoder untouched. Opus accepts only 8000, 12000, 16000, 24000 and 48000 Hz with one or two
    // channels, so a header with 44100 is refused.
    OpusDecoder *decoder = opus_decoder_create(sampleRate, channelCount, &error);
    if (!decoder || error != OPUS_OK || opus_decoder_ctl(decoder, OPUS_SET_GAIN(ogg->head().outputGain)) != OPUS_OK) {
        // The file opened here is released here: left installed, a file Opus cannot play would
        // stay open in the player until the next message.
        qWarning("Voice message player: no decoder for %d Hz, %d channels, gain %d: %d", sampleRate, channelCount,
                 int(ogg->head().outputGain), error);
        if (decoder)
            opus_decoder_destroy(decoder);
        ogg->close();
        return false;
    }

    // A message still playing is replaced without a signal, like the file it came from.
    fileOpen_.store(false);
    // fileOpen_ is cleared before this, so new pulls return silence while the file, decoder and
    // counters are exchanged.
    releaseFile();
    {
        std::lock_guard<std::mutex> decoderLock(decoderMutex_);
        if (decoder_)
            opus_decoder_destroy(decoder_);
        decoder_ = decoder;
    }
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
    oggFile_ = std::move(ogg);

    failed_ = false;
    decodeBuffer_.clear();
    resetRing();
    paused_.store(false);
    drained_.store(false);
    const qint64 duration = oggFile_->getDuration();
    // A duration of 5000 ms at 16000 Hz gives 80000 samples. An unknown duration gives 0, which
    // keeps the progress at 0.
    totalSamples_.store(duration > 0 ? duration * sampleRate_ / 1000 : 0);
    playedSamples_.store(0);
    progress_.store(0.0f);
    // Set last, so that a pull finds the ring, flags and counters ready.
    fileOpen_.store(true);
    return true;
}

short *AudioPlayerOggOpusFile::needSamples(int count, bool *finished)
{
    if (finished)
        *finished = false;
    const int bytes = std::max(count, 0) * bitsPerSample_ / 8;
    silence_.fill('\0', bytes);
    auto *silence = reinterpret_cast<short *>(silence_.data());

    // Counted before the flags are read: either this pull sees resetting_ and leaves, or resetRing
    // sees the count and waits. Checking first would let a reset slip in between.
    pulling_.fetch_add(1);
    if (resetting_.load() || stopping_.load() || !fileOpen_.load() || paused_.load()) {
        pulling_.fetch_sub(1);
        if (finished)
            *finished = true;
        return silence;
    }
    output_.fill('\0', bytes);
    char *first = nullptr;
    char *second = nullptr;
    int firstLength = 0;
    int secondLength = 0;
    int held = ringBuffer_.get(bytes, &first, &firstLength, &second, &secondLength);
    // No pointer although bytes are held means that less than a full block is left. With 200
    // samples left, 400 of the 640 bytes are fetched and the other 240 stay zero. Before drained_
    // is set, a short ring is left alone for the decoder to fill.
    const bool lastSamples = !first && drained_.load() && held > 0;
    if (lastSamples) {
        // The end of the message: what is left of it, followed by silence.
        held = ringBuffer_.get(held, &first, &firstLength, &second, &secondLength);
    }
    if (!first) {
        pulling_.fetch_sub(1);
        if (drained_.load()) {
            requestEnd();
            if (finished)
                *finished = true;
        } else {
            requestFetch();
        }
        return silence;
    }
    // A block that wraps round the end of the ring comes in two parts. The copy must finish before
    // pulling_ drops, because a reset may then overwrite the ring.
    std::memcpy(output_.data(), first, size_t(firstLength));
    if (second && secondLength > 0)
        std::memcpy(output_.data() + firstLength, second, size_t(secondLength));
    pulling_.fetch_sub(1);

    // fetch_add returns the old count, so the same amount is added again to get the new one: 640
    // bytes are 320 samples, or 0.004 of 80000.
    const qint64 played = playedSamples_.fetch_add((firstLength + secondLength) / (bitsPerSample_ / 8))
        + (firstLength + secondLength) / (bitsPerSample_ / 8);
    const qint64 total = totalSamples_.load();
    const float progress = total > 0 ? float(double(played) / double(total)) : 0.0f;
    progress_.store(progress);
    emit progressChanged(progress);
    if (lastSamples)
        requestEnd();
    else if (held < (bitsPerSample_ / 8) * kRefillSamples && !drained_.load())
        requestFetch();
    return reinterpret_cast<short *>(output_.data());
}

void AudioPlayerOggOpusFile::requestFetch()
{
    // One queued fetch at a time: later pulls return here until fetchNewData or stopStep clears
    // the flag.
    if (fetchPending_.exchange(true))
        return;
    // Posted from the audio thread: the call is made there and freed on the player's thread, so it
    // is one the thread sanitizer sees handed over.
    zorbel::invokeMethod(
        this, [this] { fetchNewData(); }, Qt::QueuedConnection);
}

void AudioPlayerOggOpusFile::requestEnd()
{
    if (endPending_.exchange(true))
        return;
    zorbel::invokeMethod(
        this,
        [this] {
            endPending_.store(false);
            // A seek or a new message since the request has more to play.
            if (drained_.load() && ringBuffer_.getBytesInBuffer() == 0)
                stopStep(false);
        },
        Qt::QueuedConnection);
}

void AudioPlayerOggOpusFile::fetchNewData()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!oggFile_ || !oggFile_->isOpen() || drained_.load()) {
        // Each way out must clear the flag, or requestFetch would never queue another fetch; on
        // the failure paths below stopStep does it.
        fetchPending_.store(false);
        return;
    }
    const int refillBytes = (bitsPerSample_ / 8) * kRefillSamples;
    QByteArray packet;
    // From an empty ring, six 20 ms packets of 640 bytes reach the 3840 bytes at 16000 Hz mono.
    while (ringBuffer_.getBytesInBuffer() < refillBytes) {
        if (oggFile_->atEnd() || !oggFile_->readPacket(packet)) {
            // A failed read is an error only before the end of the file; at the end it just means
            // there are no more packets.
            if (!oggFile_->atEnd()) {
                qWarning("Voice message player: reading %s failed", qPrintable(oggFile_->fileName()));
                failed_ = true;
                stopStep(false);
                return;
            }
            // The pulls play what the ring still holds and then end the message.
            drained_.store(true);
            break;
        }
        // The empty packet that closes the stream carries no audio.
        if (packet.isEmpty())
            continue;
        int decoded = 0;
        {
            std::lock_guard<std::mutex> decoderLock(decoderMutex_);
            const auto *data = reinterpret_cast<const unsigned char *>(packet.constData());
            // The sample count is read from the packet before decoding, so the buffer is sized to
            // fit. A count of 0 is treated as an invalid packet.
            const int samples = opus_decoder_get_nb_samples(decoder_, data, packet.size());
            if (samples <= 0) {
                decoded = samples < 0 ? samples : OPUS_INVALID_PACKET;
            } else {
                decodeBuffer_.resize(size_t(samples) * size_t(channelCount_));
                decoded = opus_decode(decoder_, data, packet.size(), decodeBuffer_.data(), samples, 0);
            }
        }
        if (decoded < 0) {
            qWarning("Voice message player: decoding %s failed: %d", qPrintable(oggFile_->fileName()), decoded);
            failed_ = true;
            stopStep(false);
            return;
        }
        // opus_decode counts samples per channel, hence the factor for channels: 320 mono samples
        // are 640 bytes.
        ringBuffer_.put(reinterpret_cast<const char *>(decodeBuffer_.data()),
                        decoded * channelCount_ * (bitsPerSample_ / 8));
    }
    fetchPending_.store(false);
}

void AudioPlayerOggOpusFile::stop(bool interrupted)
{
    zorbel::invokeMethod(
        this, [this, interrupted] { stopStep(interrupted); }, Qt::AutoConnection);
}

// Takes no lock, because fetchNewData calls it while holding mutex_, which cannot be locked twice.
// The flags are back in their idle state before finished is emitted, and without an open file
// nothing is emitted.
void AudioPlayerOggOpusFile::stopStep(bool interrupted)
{
    stopping_.store(true);
    if (!oggFile_ || !oggFile_->isOpen()) {
        stopping_.store(false);
        return;
    }
    fileOpen_.store(false);
    releaseFile();
    paused_.store(false);
    stopping_.store(false);
    fetchPending_.store(false);
    drained_.store(false);
    emit finished(!failed_, interrupted);
}

void AudioPlayerOggOpusFile::releaseFile()
{
    if (oggFile_)
        oggFile_->close();
    oggFile_.reset();
}

void AudioPlayerOggOpusFile::resetRing()
{
    // Raised before the wait, so that new pulls turn away and only one already inside has to
    // finish. The wait is short because a pull holds the count only while it reads and copies.
    resetting_.store(true);
    while (pulling_.load() != 0)
        std::this_thread::yield();
    ringBuffer_.reset();
    // The ring's first read skips to the newest bytes, which suits a live stream: a message plays
    // from its first sample, so that first read is spent here on one byte of nothing.
    const char nothing = 0;
    ringBuffer_.put(&nothing, 1);
    char *first = nullptr;
    char *second = nullptr;
    int firstLength = 0;
    int secondLength = 0;
    ringBuffer_.get(1, &first, &firstLength, &second, &secondLength);
    resetting_.store(false);
}

void AudioPlayerOggOpusFile::pause()
{
    bool wasPaused = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!oggFile_ || !oggFile_->isOpen())
            return;
        wasPaused = paused_.exchange(true);
    }
    // Emitted after mutex_ is released, so a slot may call back into the player, and only when the
    // state really changed.
    if (!wasPaused)
        emit paused(true);
}

void AudioPlayerOggOpusFile::resume()
{
    bool wasPaused = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!oggFile_ || !oggFile_->isOpen())
            return;
        wasPaused = paused_.exchange(false);
    }
    if (wasPaused)
        emit paused(false);
}

bool AudioPlayerOggOpusFile::seek(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The file moves first: if it refuses the time, the ring and the position stay as they were.
    if (!oggFile_ || !oggFile_->isOpen() || !oggFile_->seek(ms))
        return false;
    resetRing();
    // After the end of the file was reached, this lets fetching start again; the next pull finds
    // the ring empty and requests it.
    drained_.store(false);
    // Seeking to 2500 ms at 16000 Hz sets 40000 samples. progress_ follows at the next pull that
    // has samples.
    playedSamples_.store(qint64(ms) * sampleRate_ / 1000);
    return true;
}

QByteArray AudioPlayerOggOpusFile::getMeterResult() const
{
    return oggFile_ ? oggFile_->getComment(QByteArrayLiteral("METER")) : QByteArray();
}

// The file is released on stop, so this gives 0 from then on, and the other two getters give empty
// values.
int AudioPlayerOggOpusFile::getDuration() const
{
    return oggFile_ ? oggFile_->getDuration() : 0;
}

QString AudioPlayerOggOpusFile::getCurrentPlayingFile() const
{
    return oggFile_ ? oggFile_->fileName() : QString();
}

void AudioPlayerOggOpusFile::updateProgress(float progress)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Changes only the reported value, not the position: the next pull with samples overwrites
        // it from playedSamples_.
        progress_.store(progress);
    }
    emit progressChanged(progress);
}

#include "moc_audio_player_ogg_opus_file.cpp"
