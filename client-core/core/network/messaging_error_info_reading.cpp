#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_protocol_records.h"
#include "core/types/messaging_error_info.h"

// The record's reader lives with the frame readers: a stored or received report is outside input,
// and they bound every length by what the stream still holds.
QDataStream &operator>>(QDataStream &stream, MessagingErrorInfo &info)
{
    qint32 version = 0;
    stream >> version;
    if (version != 1 && version != 2) {
        qCCritical(lcFrontendConnectionStructs) << "operator>>"
                                                << "Error: unsupported version:" << version;
        return stream;
    }
    qint32 type = 0;
    stream >> type;
    info.type = MessagingErrorInfo::ErrorType(type);
    stream >> info.fname >> info.blockIndex >> info.fileId >> info.gchatId >> info.dateTime;
    FrameStream::readString(stream, info.errorText);
    FrameStream::readBytes(stream, info.senderHash);
    FrameStream::readBytes(stream, info.recieverHash);
    FrameStream::readString(stream, info.debugDataJson);
    stream >> info.senderDevHash >> info.senderMessageId;
    if (version == 1)
        return stream;
    stream >> info.devId;
    FrameStream::readString(stream, info.login);
    FrameStream::readString(stream, info.devName);
    FrameStream::readString(stream, info.platform);
    return FrameStream::readString(stream, info.architecture);
}
