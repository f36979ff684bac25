#pragma once

#include "mediaplayer/decoding/ffmpeg.h"

#include <QList>
#include <QSharedPointer>

// One packet through a decoder, shared by the audio and the video decoder. Runs on the calling
// decoder's thread; the caller serialises use of the codec context.
namespace media {

enum class CodecPassOutcome {
    Consumed, // the codec took the packet; frames holds what it gave back
    Kept, // the codec had output waiting and refused the packet: frames holds that output, send again
    Drained, // the end-of-stream packet: frames holds every frame the codec held, and it takes packets again
    Failed, // error holds FFmpeg's code; frames holds what was received before it
};

struct CodecPass
{
    CodecPassOutcome outcome = CodecPassOutcome::Failed;
    int error = 0;
    QList<QSharedPointer<AVFrame>> frames;
};

// Sends the packet (media::isEndOfStreamPacket drains) and receives every frame the codec then has.
CodecPass runCodecPass(AVCodecContext *context, const AVPacket &packet);

// The frame's time: its own pts, else FFmpeg's best-effort guess, else the packet's pts or dts, else
// AV_NOPTS_VALUE.
qint64 frameTimestamp(const AVFrame &frame, const AVPacket *packet);

} // namespace media
