#include "mediaplayer/decoding/codec_pass.h"

#include "mediaplayer/decoding/media_pointers.h"

namespace media {

namespace {

// Receives until the codec wants input or has ended; false on an error, stored in the pass.
bool receiveAll(AVCodecContext *context, CodecPass &pass, bool *ended)
{
    *ended = false;
    for (;;) {
        QSharedPointer<AVFrame> frame = makeFrame();
        if (!frame) {
            pass.error = AVERROR(ENOMEM);
            return false;
        }
        const int result = avcodec_receive_frame(context, frame.data());
        if (result == AVERROR(EAGAIN))
            return true;
        if (result == AVERROR_EOF) {
            *ended = true;
            return true;
        }
        if (result < 0) {
            pass.error = result;
            return false;
        }
        pass.frames.append(frame);
    }
}

} // namespace

CodecPass runCodecPass(AVCodecContext *context, const AVPacket &packet)
{
    CodecPass pass;
    const bool draining = isEndOfStreamPacket(packet);
    int sent = avcodec_send_packet(context, draining ? nullptr : &packet);
    if (sent == AVERROR_EOF) {
        // An earlier drain left the codec closed to input; open it again and retry once.
        avcodec_flush_buffers(context);
        sent = avcodec_send_packet(context, draining ? nullptr : &packet);
    }
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        pass.error = sent;
        return pass;
    }
    bool ended = false;
    if (!receiveAll(context, pass, &ended))
        return pass;
    if (sent == AVERROR(EAGAIN)) {
        // Refused with nothing to take would refuse again forever.
        if (pass.frames.isEmpty()) {
            pass.error = sent;
            return pass;
        }
        pass.outcome = CodecPassOutcome::Kept;
        return pass;
    }
    if (draining || ended) {
        avcodec_flush_buffers(context);
        pass.outcome = CodecPassOutcome::Drained;
        return pass;
    }
    pass.outcome = CodecPassOutcome::Consumed;
    return pass;
}

qint64 frameTimestamp(const AVFrame &frame, const AVPacket *packet)
{
    if (frame.pts != AV_NOPTS_VALUE)
        return frame.pts;
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
        return frame.best_effort_timestamp;
    if (packet && packet->pts != AV_NOPTS_VALUE)
        return packet->pts;
    if (packet)
        return packet->dts;
    return AV_NOPTS_VALUE;
}

} // namespace media
