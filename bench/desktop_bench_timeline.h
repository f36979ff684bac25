#pragma once

// What the program's timeline shows inside its viewport, read from its items as a person would see
// them: the texts of its text rows, and its picture bubbles with whether their thumbnails and
// pictures are ready. GUI thread.

#include <QList>
#include <QString>
#include <QStringList>

class QQuickItem;

// The texts of the timeline's text rows inside its viewport, top to bottom.
QStringList shownTexts(QQuickItem *timeline);

// Whether the timeline shows the text in a row inside its viewport.
bool timelineShows(QQuickItem *timeline, const QString &text);

struct ShownPictures
{
    // Picture bubbles inside the viewport, and of them those whose thumbnail (or, in its place, the
    // picture itself) is ready, and those whose picture is.
    int bubbles = 0;
    int thumbnails = 0;
    int pictures = 0;
    // The shown bubbles' messages, top to bottom.
    QList<qint64> messageIds;

    bool thumbnailsReady() const { return bubbles > 0 && thumbnails == bubbles; }
    bool picturesReady() const { return bubbles > 0 && pictures == bubbles; }
};

ShownPictures shownPictures(QQuickItem *timeline);
