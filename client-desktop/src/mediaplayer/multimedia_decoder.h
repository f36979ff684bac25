#pragma once

#include "mediaplayer/ffmpeg.h"

#include <QObject>
#include <QString>

// The demuxer of the media player. So far it holds what every stage of the pipeline shares: the
// conversions between a stream's time base and milliseconds, and the text of FFmpeg's result codes
// for log lines. The statics are pure and may be called from any of the pipeline's threads.
class MultimediaDecoder : public QObject
{
    Q_OBJECT

public:
    // The timestamp in milliseconds, truncated toward zero; 0 for a null stream or a time base that
    // is not a positive fraction. No product can overflow. AV_NOPTS_VALUE is not special: callers
    // test for it first.
    static qint64 streamTimeBaseToMilliseconds(const AVStream *stream, qint64 timestamp);
    // Milliseconds in the stream's time base, truncated toward zero; 0 as above.
    static qint64 millisecondsToStreamTimeBase(const AVStream *stream, qint64 milliseconds);
    // FFmpeg's text for a result code, trimmed, as log lines quote it after their message.
    static QString errorText(int result);
};
