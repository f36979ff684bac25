// A stand-in for the media library under its real name, built three ways for the loader's refusals:
// without the entry points, of another interface version, and one whose entry point makes nothing.
#include "mediaplayer/media_decoder.h"

#include <QtGlobal>

#ifdef ZORBEL_FIXTURE_NO_ENTRIES
extern "C" Q_DECL_EXPORT int zorbelMediaFixtureOnly()
{
    return 0;
}
#else
extern "C" Q_DECL_EXPORT int zorbelMediaDecoderInterfaceVersion()
{
    return media::kMediaDecoderInterfaceVersion + ZORBEL_FIXTURE_VERSION_OFFSET;
}

extern "C" Q_DECL_EXPORT IMediaDecoder *zorbelCreateMediaDecoder()
{
    return nullptr;
}
#endif
