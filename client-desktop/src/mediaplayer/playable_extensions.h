#pragma once

#include <QString>

// Which file names the player offers to play, answered without the media library, so that a chat
// of attachments is shown without loading it. Any thread.
namespace media {

// The containers the player opens, by the demuxing library's demuxer names: MPEG audio, ASF (wma,
// wmv), WAV, FLAC, the ISO family (mp4, mov, qt, m4r, m4p, 3gp, 3ga), Ogg (opus, ogv), AVI, MPEG
// program streams (vob, mpg), FLV, Matroska and WebM, MPEG transport streams (mts). Comma-separated,
// as the library's demuxer whitelist takes them.
inline constexpr char kPlayableDemuxers[]
    = "mp3,asf,wav,flac,mov,mp4,m4a,3gp,3g2,mj2,ogg,avi,mpeg,flv,matroska,webm,mpegts";

// Whether a file name's extension (the text after its last ".") names playable media: one of the
// extensions the player is known to play (compared case-sensitively), or one of the demuxer names
// above (compared ignoring case, as the library looks its demuxers up by name).
bool isPlayableExtension(const QString &fileName);

} // namespace media
