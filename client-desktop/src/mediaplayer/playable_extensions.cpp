/*
 * Decides from the file name alone whether the player offers to play it. The text after the last
 * dot is looked up in a fixed extension list, then among the demuxer names split from
 * kPlayableDemuxers. Both lists are function-local statics, built on first use and only read after
 * that.
 */
#include "mediaplayer/playable_extensions.h"

#include <QStringList>

namespace media {

namespace {

// The extensions known to play whatever demuxers the library was built with.
const QStringList &knownExtensions()
{
    static const QStringList extensions {
        QStringLiteral("3ga"),  QStringLiteral("mp2"),  QStringLiteral("mp3"), QStringLiteral("wma"),
        QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("m4r"), QStringLiteral("m4p"),
        QStringLiteral("opus"), QStringLiteral("avi"),  QStringLiteral("mp4"), QStringLiteral("wmv"),
        QStringLiteral("mov"),  QStringLiteral("qt"),   QStringLiteral("vob"), QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("3gp"),  QStringLiteral("flv"), QStringLiteral("webm"),
        QStringLiteral("ogg"),  QStringLiteral("ogv"),  QStringLiteral("mkv"), QStringLiteral("mts"),
    };
    return extensions;
}

const QStringList &demuxerNames()
{
    static const QStringList names = QString::fromLatin1(kPlayableDemuxers).split(QLatin1Char(','));
    return names;
}

} // namespace

bool isPlayableExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot + 1);
    if (extension.isEmpty())
        return false;
    // "clip.MP4" misses the first list but matches the demuxer name mp4; "clip.MKV" matches
    // neither, as that container's demuxer is called matroska.
    return knownExtensions().contains(extension) || demuxerNames().contains(extension, Qt::CaseInsensitive);
}

} // namespace media
