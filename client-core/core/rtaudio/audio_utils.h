#pragma once

#include "core/cryptocontainer/file_generated_interface.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <memory>

namespace CoreApi {

// Reads a voice-message file without playing it: what the application shows before a message is
// played, and the whole message decoded. Each function opens the file object it is given (which
// must not be open yet) and closes it again before it returns.
//
// No state: the caller's thread, blocking on the file's reads.
class AudioUtils
{
public:
    // The 60 level bytes of the "METER" comment; a null byte string when the file does not read
    // or has none.
    static QByteArray getAudioLevels(std::shared_ptr<FileGeneratedInterface> file);
    // The "DURATION" comment in ms, as a 64-bit number; 0 when the file does not read or the
    // comment is missing or not a number.
    static qint64 getDuration(std::shared_ptr<FileGeneratedInterface> file);
    // Every sample of the message at the file's rate, one channel, with the header's gain; empty
    // when the file does not read or Opus refuses its rate or gain. A packet that does not decode
    // gives silence of its length. At most an hour of samples: a file from another user may
    // promise far more audio in a few bytes.
    static QList<qint16> getPCM(std::shared_ptr<FileGeneratedInterface> file);
};

} // namespace CoreApi
