#pragma once

#include "mediaplayer/decoding/ffmpeg.h"

#include <QSharedPointer>

// Packets and frames travel between the pipeline's threads as shared pointers whose deleter is the
// matching FFmpeg release function, so an object lives as long as any queue or worker holds it.
// Any thread.
namespace media {

// An empty packet, or null when FFmpeg is out of memory.
QSharedPointer<AVPacket> makePacket();
// An empty frame, or null when FFmpeg is out of memory.
QSharedPointer<AVFrame> makeFrame();
// The packet that tells a decoder the stream has ended: it gives back every frame its codec still
// holds and is then ready for packets again (after a seek back, say). Carries no data.
QSharedPointer<AVPacket> makeEndOfStreamPacket();
bool isEndOfStreamPacket(const AVPacket &packet);

} // namespace media
