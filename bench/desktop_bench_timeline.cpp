/*
 * Answers what the timeline shows by walking its tree of Qt Quick items, with one shared walk and
 * a different visitor for each question. Items are recognised by object names and properties set
 * in QML, so a renamed one raises no error here: its rows or bubbles just go missing from the
 * answer.
 */
#include "desktop_bench_timeline.h"

#include <QMap>
#include <QQuickItem>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace {

// Image.Ready of QtQuick's Image.
constexpr int kImageReady = 1;

// Scene coordinates make boxes comparable however deeply the items are nested or scrolled.
QRectF sceneBox(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Calls `visit` with each visible item below the timeline, breadth first, and whether its box
// meets the viewport; `visit` answers whether to go on (Stop), past the item's children (Skip) or
// into them (Descend).
enum class Walk { Descend, Skip, Stop };
// Children join the end of the queue, which gives the breadth-first order. An invisible item is
// dropped with its whole subtree. An item outside the viewport is still visited, because its
// children may lie beyond its own box; boxes that merely touch the edge do not count as inside.
void walkShown(QQuickItem *timeline, const std::function<Walk(QQuickItem *, const QRectF &, bool)> &visit)
{
    const QRectF viewport = sceneBox(timeline);
    QList<QQuickItem *> items = timeline->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (!item->isVisible())
            continue;
        const QRectF box = sceneBox(item);
        const Walk next = visit(item, box, viewport.intersects(box));
        if (next == Walk::Stop)
            return;
        if (next == Walk::Descend)
            items += item->childItems();
    }
}

bool isText(const QQuickItem *item)
{
    return item->objectName() == QLatin1String("messageEntryText.text");
}

QQuickItem *childNamed(QQuickItem *parent, const QString &name)
{
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == name)
            return child;
    }
    return nullptr;
}

// A null item or one without a status counts as not ready, since a missing property reads as 0.
bool ready(const QQuickItem *image)
{
    return image && image->property("status").toInt() == kImageReady;
}

// A source ending in "thumbnail?id=42" gives 42; a null item or a source without an id gives 0.
qint64 messageOf(const QQuickItem *thumbnail)
{
    const QUrl source = thumbnail ? thumbnail->property("source").toUrl() : QUrl();
    return QUrlQuery(source).queryItemValue(QStringLiteral("id")).toLongLong();
}

} // namespace

QStringList shownTexts(QQuickItem *timeline)
{
    if (!timeline)
        return {QStringLiteral("<no timeline>")};
    // Keyed by the top edge, because the walk's order is not the order on screen. Two rows with
    // exactly the same top would leave one entry.
    QMap<qreal, QString> rows;
    walkShown(timeline, [&rows](QQuickItem *item, const QRectF &box, bool inside) {
        if (isText(item) && inside)
            rows.insert(box.top(), item->property("messageText").toString());
        return Walk::Descend;
    });
    return rows.values();
}

bool timelineShows(QQuickItem *timeline, const QString &text)
{
    if (!timeline || !timeline->isVisible())
        return false;
    bool shown = false;
    // The first item with this text settles the answer, even if it lies outside the viewport, so
    // the text looked for should be unique in the timeline.
    walkShown(timeline, [&](QQuickItem *item, const QRectF &, bool inside) {
        if (!isText(item) || item->property("messageText").toString() != text)
            return Walk::Descend;
        shown = inside;
        return Walk::Stop;
    });
    return shown;
}

ShownPictures shownPictures(QQuickItem *timeline)
{
    ShownPictures shown;
    if (!timeline || !timeline->isVisible())
        return shown;
    QMap<qreal, qint64> ids;
    walkShown(timeline, [&](QQuickItem *item, const QRectF &box, bool inside) {
        // Frames end the descent either way: their parts are looked up by name among the direct
        // children, and one outside the viewport is not counted.
        if (item->objectName() != QLatin1String("messageEntryImage.frame"))
            return Walk::Descend;
        if (!inside)
            return Walk::Skip;
        // The thumbnail itself is drawn through its blur, which software drawing leaves out; the
        // picture, once ready, stands in its place.
        const QQuickItem *thumbnail = childNamed(item, QStringLiteral("messageEntryImage.thumbnail"));
        const QQuickItem *picture = childNamed(item, QStringLiteral("messageEntryImage.picture"));
        ++shown.bubbles;
        // A bubble with a ready picture counts in both totals, so `pictures` cannot exceed
        // `thumbnails`.
        shown.thumbnails += ready(thumbnail) || ready(picture) ? 1 : 0;
        shown.pictures += ready(picture) ? 1 : 0;
        ids.insert(box.top(), messageOf(thumbnail));
        return Walk::Skip;
    });
    shown.messageIds = ids.values();
    return shown;
}
