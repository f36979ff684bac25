/*
 * Wraps FFmpeg's packets and frames in shared pointers that release them, and uses a freshly
 * allocated, still empty packet as the end-of-stream marker.
 */
#include "mediaplayer/decoding/media_pointers.h"

namespace media {

QSharedPointer<AVPacket> makePacket()
{
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return {};
    return QSharedPointer<AVPacket>(packet, [](AVPacket *p) { av_packet_free(&p); });
}

QSharedPointer<AVFrame> makeFrame()
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return {};
    return QSharedPointer<AVFrame>(frame, [](AVFrame *f) { av_frame_free(&f); });
}

QSharedPointer<AVPacket> makeEndOfStreamPacket()
{
    return makePacket();
}

bool isEndOfStreamPacket(const AVPacket &packet)
{
    // Side data counts as content, so a packet with only that is not the marker.
    return !packet.data && packet.size == 0 && !packet.side_data_elems;
}

} // namespace media
