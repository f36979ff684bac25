/*
 * Builds a picture, a document and a voice recording in memory, stores them in an encrypted
 * container under one chat's folder, and fills in the records that describe them. The content
 * comes from fixed formulas and a fixed seed instead of sample files, so runs have the same input.
 * writeBenchAttachments drives the generators in turn and stops at the first failure, while
 * attachmentOf separately decides which message numbers carry which kind of attachment.
 */
#include "desktop_bench_media.h"

#include "container_files.h"

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/rtaudio/ogg_opus_file.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <opus.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
// Small enough that the entry holds it and the timeline draws it from the entry.
constexpr int kThumbnailWidth = 48;
// Both sizes are 4:3, so scaling 320x240 down to 48x36 does not distort the picture even though
// the scaling call ignores the aspect ratio.
constexpr int kThumbnailHeight = 36;
// Total size, including the PDF signature at the start.
constexpr int kDocumentBytes = 24 * 1024;
// Two seconds of 20 ms frames at 16000 Hz, mono, as the recorder makes them.
constexpr int kVoiceRate = 16000;
constexpr int kVoiceFrame = 320;
constexpr int kVoiceFrames = 100;
constexpr int kVoiceLevels = 60;
// The core's resize state of a stored resize file.
constexpr qint32 kResizeStored = 2;

// The buffer writes straight into bytes, so bytes is declared first and outlives it.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage picture()
{
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 170, 90));
    // A new QImage has undefined pixels; this fill covers the whole area, so none of them reach
    // the PNG.
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(250, 240, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(230, 80), 36, 36);
    painter.setBrush(QColor(30, 60, 40));
    painter.drawRect(0, 180, kPictureWidth, 60);
    return image;
}

// Bytes that do not compress to nothing, as a real document's would not.
QByteArray document()
{
    QByteArray bytes("%PDF-1.4\n");
    // A xorshift generator: the fixed seed repeats the same sequence, and it must not be zero,
    // since zero would only ever yield zero.
    quint32 state = 2463534242u;
    while (bytes.size() < kDocumentBytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // One byte is added per round, so the loop ends at exactly kDocumentBytes.
        bytes.append(char(state & 0xff));
    }
    return bytes;
}

// A 440 Hz tone fading in and out, each frame encoded as the recorder's encoder does.
QList<QByteArray> voicePackets()
{
    QList<QByteArray> packets;
    int failure = OPUS_OK;
    OpusEncoder *encoder = opus_encoder_create(kVoiceRate, 1, OPUS_APPLICATION_VOIP, &failure);
    if (!encoder)
        return packets;
    std::vector<opus_int16> frame(kVoiceFrame);
    unsigned char out[4000];
    for (int n = 0; n < kVoiceFrames; ++n) {
        // Loudness is constant within a frame: 0 at frame 0, full at frame 50, then falling again.
        const double loudness = std::sin(M_PI * n / kVoiceFrames);
        for (int i = 0; i < kVoiceFrame; ++i) {
            // Time runs on across frames (frame 1 starts at 320 / 16000 = 0.02 s), which keeps the
            // tone's phase continuous at frame borders.
            const double t = double(n * kVoiceFrame + i) / kVoiceRate;
            // The 12000 peak stays well inside the 16-bit sample range.
            frame[size_t(i)] = opus_int16(12000.0 * loudness * std::sin(2 * M_PI * 440.0 * t));
        }
        const int size = opus_encode(encoder, frame.data(), kVoiceFrame, out, int(sizeof(out)));
        // A negative size is an Opus error. Leaving by break still reaches the destroy call below.
        if (size <= 0)
            break;
        packets.append(QByteArray(reinterpret_cast<const char *>(out), size));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

bool writeVoice(CoreApi::CryptoContainer &container, const QString &path)
{
    const QList<QByteArray> packets = voicePackets();
    if (packets.size() != kVoiceFrames)
        return false;
    QByteArray levels(kVoiceLevels, '\0');
    // Half a sine wave sampled mid-step: it starts at 2, peaks at 99 and falls back to 2, so the
    // values fit a signed char.
    for (int level = 0; level < kVoiceLevels; ++level)
        levels[level] = char(int(100 * std::sin(M_PI * (level + 0.5) / kVoiceLevels)));
    container.createDirectory(QFileInfo(path).path());
    OggOpusFile ogg(std::shared_ptr<CoreApi::FileGeneratedInterface>(container.getFileDescriptor(path)));
    ogg.initOpusLogicalStream(kVoiceRate, 1);
    ogg.setVendor("desktop bench");
    // Ogg Opus keeps its tags in a header ahead of the audio, so they are set before the stream is
    // opened.
    ogg.addComment("METER", levels);
    // In milliseconds: 100 frames of 20 ms give 2000.
    ogg.addComment("DURATION", QByteArray::number(kVoiceFrames * 20));
    if (ogg.open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
        return false;
    for (const QByteArray &packet : packets)
        ogg.writePacket(packet, kVoiceFrame);
    ogg.close();
    return true;
}

} // namespace

// One message in ten has an attachment, and the kinds rotate by tens: 8 is an image, 18 a file, 28
// a voice message, 38 an image again.
BenchAttachment attachmentOf(int n)
{
    if (n % 10 != 8)
        return BenchAttachment::None;
    switch ((n / 10) % 3) {
    case 0:
        return BenchAttachment::Image;
    case 1:
        return BenchAttachment::File;
    default:
        return BenchAttachment::Voice;
    }
}

// On false, error names the failed step, and made and the container keep whatever was filled in or
// written before it.
bool writeBenchAttachments(CoreApi::CryptoContainer &container, qint64 chatId, BenchAttachments &made, QString &error)
{
    const QString folder = QStringLiteral("/.chats/%1/").arg(chatId);
    const QImage image = picture();
    const QByteArray pictureBytes = png(image);
    made.image.contentFileName = folder + QStringLiteral("evening.png");
    made.image.displayName = QStringLiteral("evening.png");
    made.image.contentFileSize = pictureBytes.size();
    made.image.fileMimeType = QByteArrayLiteral("com.zorbel.imagemessage");
    made.image.thumbnail
        = png(image.scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ResizeInfoInternal shown;
    shown.width = kPictureWidth;
    shown.height = kPictureHeight;
    // The full picture serves as its own resize, so path, dimensions and size all describe the one
    // stored file.
    shown.path = made.image.contentFileName;
    shown.state = kResizeStored;
    shown.fileSize = pictureBytes.size();
    made.image.resizes = {shown};
    if (!writeContainerFile(container, made.image.contentFileName, pictureBytes)) {
        error = QStringLiteral("the picture was not written");
        return false;
    }

    const QByteArray documentBytes = document();
    made.file.contentFileName = folder + QStringLiteral("report.pdf");
    made.file.displayName = QStringLiteral("report.pdf");
    made.file.contentFileSize = documentBytes.size();
    made.file.fileMimeType = QByteArrayLiteral("application/pdf");
    if (!writeContainerFile(container, made.file.contentFileName, documentBytes)) {
        error = QStringLiteral("the document was not written");
        return false;
    }

    made.voice.contentFileName = folder + QStringLiteral("voice.ogg");
    made.voice.displayName = QStringLiteral("voice.ogg");
    made.voice.fileMimeType = QByteArrayLiteral("com.zorbel.voicemessage");
    if (!writeVoice(container, made.voice.contentFileName)) {
        error = QStringLiteral("the voice recording was not written");
        return false;
    }
    // The encoded size is not known beforehand, so the finished file is read back to measure it.
    made.voice.contentFileSize = readContainerFile(container, made.voice.contentFileName).size();
    return true;
}
