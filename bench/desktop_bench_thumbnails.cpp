/*
 * Times one thumbnail through both image providers in turn within each run, so the two series grow
 * in step.
 */
#include "desktop_bench_thumbnails.h"

#include "bench_image_loader.h"
#include "qmlhost/image_provider.h"

namespace {

// What the timeline's bubble asks its thumbnail at.
const QSize kBubbleSize(150, 150);

} // namespace

bool timeThumbnailTrips(qint64 messageId, int runs, ThumbnailTrips &trips)
{
    const QString id = QStringLiteral("thumbnail?id=%1").arg(messageId);
    ImageProvider held;
    BenchImageLoader loader;
    for (int run = 0; run < runs; ++run) {
        QSize size;
        const auto start = Clock::now();
        const QImage image = held.requestImage(id, &size, kBubbleSize);
        trips.held.push_back(millisecondsSince(start));
        const double loaded = loader.timeOne(id, kBubbleSize);
        trips.loaded.push_back(loaded);
        // Checked after both times were appended: on failure the series include the failed run,
        // possibly as a negative time, and should be discarded.
        if (image.isNull() || loaded < 0)
            return false;
    }
    return true;
}
