/*
 * Reads a whole RIFF WAVE file into interleaved stereo floats, and writes mono 16-bit files that
 * can be closed and continued later. The reader walks the chunks, notes the format fields and
 * where the samples lie, and converts once the walk has ended. The appender depends on its own
 * 44-byte header: pcmHeader writes it and, on reopening, also tells whether an existing file may
 * be continued. Between append and close the sizes in the header lag behind the samples, and
 * dataBytes_ holds the current count.
 */
#include "core/rtaudio/wav_file.h"

#include "core/rtaudio/sample_conversions.h"

#include <QtEndian>

#include <cstring>

namespace CoreApi {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;
constexpr int kHeaderBytes = 44;

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The RIFF size counts what follows its own field, 44 - 8 = 36 header bytes plus the samples: 1000
// samples make 2000 data bytes and a RIFF size of 2036.
QByteArray pcmHeader(int sampleRate, quint32 dataBytes)
{
    char p[kHeaderBytes] = {};
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(kFormatPcm, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), p + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return QByteArray(p, kHeaderBytes);
}

} // namespace

bool readWavFile(const QString &path, WavSound *sound, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0
        || std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return fail(error, QStringLiteral("not a RIFF WAVE file"));
    quint16 format = 0;
    quint16 channels = 0;
    quint16 bits = 0;
    quint32 rate = 0;
    const char *data = nullptr;
    qint64 dataLength = 0;
    for (qint64 at = 12; at + 8 <= bytes.size();) {
        const char *chunk = bytes.constData() + at;
        const qint64 length = le32(chunk + 4);
        // A chunk may claim more than the file holds; the part that is there is still used, and
        // nothing beyond the buffer is read for it.
        const qint64 available = std::min<qint64>(length, bytes.size() - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && available >= 16) {
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            // The extensible form keeps the real code in the first two bytes of its sub-format, 24
            // bytes into the chunk's body, so the body must have at least 26.
            if (format == kFormatExtensible && available >= 26)
                format = le16(chunk + 32);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataLength = available;
        }
        // Chunks are padded to an even length and the pad is not counted: a length of 5 moves on
        // by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    const bool pcm16 = format == kFormatPcm && bits == 16;
    const bool float32 = format == kFormatFloat && bits == 32;
    if (!data || !(pcm16 || float32) || (channels != 1 && channels != 2) || rate == 0)
        return fail(error, QStringLiteral("not 16-bit or float PCM in one or two channels"));
    const int sampleBytes = bits / 8;
    // The checks above leave a divisor of 2, 4 or 8. A partial last frame is dropped: 10 bytes of
    // 16-bit stereo give 2 frames.
    const qint64 frames = dataLength / (sampleBytes * channels);
    sound->sampleRate = int(rate);
    sound->stereo.assign(size_t(frames) * 2, 0.0f);
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const char *sample = data + (i * channels + (channels == 2 ? c : 0)) * sampleBytes;
            float value = 0;
            if (pcm16) {
                value = samples::s16ToFloat(static_cast<short>(le16(sample)));
            } else {
                const quint32 raw = le32(sample);
                std::memcpy(&value, &raw, sizeof(value));
            }
            sound->stereo[size_t(i) * 2 + size_t(c)] = value;
        }
    }
    return true;
}

bool WavAppender::open(const QString &path, int sampleRate, QString *error)
{
    close();
    file_.setFileName(path);
    if (file_.open(QIODevice::ReadWrite)) {
        const QByteArray header = file_.read(kHeaderBytes);
        // The header is rebuilt from its own data size, so it matches only when the rate and the
        // other fields are the same. The file's length must agree with that size too, or the file
        // is replaced.
        if (header.size() == kHeaderBytes && header == pcmHeader(sampleRate, le32(header.constData() + 40))
            && file_.size() == kHeaderBytes + qint64(le32(header.constData() + 40))) {
            dataBytes_ = le32(header.constData() + 40);
            file_.seek(file_.size());
            return true;
        }
        file_.close();
    }
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return fail(error, file_.errorString());
    dataBytes_ = 0;
    file_.write(pcmHeader(sampleRate, 0));
    return true;
}

void WavAppender::append(const float *samplesIn, int count)
{
    if (!file_.isOpen() || count <= 0)
        return;
    char out[2 * 1024];
    while (count > 0) {
        const int chunk = std::min(count, 1024);
        for (int i = 0; i < chunk; ++i)
            qToLittleEndian<qint16>(samples::floatToS16(samplesIn[i]), out + 2 * i);
        file_.write(out, 2 * chunk);
        dataBytes_ += 2 * chunk;
        samplesIn += chunk;
        count -= chunk;
    }
}

// Patches the two size fields where pcmHeader puts them and returns to the old position, so that a
// later write would still append.
void WavAppender::writeSizes()
{
    const qint64 end = file_.pos();
    char size[4];
    qToLittleEndian<quint32>(quint32(36 + dataBytes_), size);
    file_.seek(4);
    file_.write(size, 4);
    qToLittleEndian<quint32>(quint32(dataBytes_), size);
    file_.seek(40);
    file_.write(size, 4);
    file_.seek(end);
}

void WavAppender::close()
{
    if (!file_.isOpen())
        return;
    // The sizes need the file open, so they go in before it is closed.
    writeSizes();
    file_.close();
}

} // namespace CoreApi
