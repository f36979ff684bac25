#pragma once

#include <QByteArray>
#include <QtGlobal>

// The "DURATION" comment, in milliseconds, that the recorder writes into a voice file, read from
// the file's bytes by hand; -1 without one. Any thread.
inline qint64 voiceFileDuration(const QByteArray &bytes)
{
    const QByteArray key("DURATION=");
    const int at = bytes.indexOf(key);
    if (at < 0)
        return -1;
    int end = at + key.size();
    while (end < bytes.size() && bytes.at(end) >= '0' && bytes.at(end) <= '9')
        ++end;
    bool number = false;
    const qint64 duration = bytes.mid(at + key.size(), end - at - key.size()).toLongLong(&number);
    return number ? duration : -1;
}
