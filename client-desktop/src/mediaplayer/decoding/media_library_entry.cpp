// The media library's entry points, which the program resolves by name when it first plays
// something. Built into the library alone: the tests link the decoder itself.
#include "mediaplayer/decoding/threaded_media_decoder.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int zorbelMediaDecoderInterfaceVersion()
{
    return media::kMediaDecoderInterfaceVersion;
}

extern "C" Q_DECL_EXPORT IMediaDecoder *zorbelCreateMediaDecoder()
{
    return new ThreadedMediaDecoder();
}
