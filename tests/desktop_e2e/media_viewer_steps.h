#pragma once

// What the media viewer's end-to-end tests share: the shown viewer window and its items, found by
// their objectNames, and a click on one of them. Test (GUI) thread.

#include "road_steps.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace media_viewer_steps {

// The shown viewer window, or null.
inline QQuickWindow *shownViewer()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == road::multimediaViewerWindow && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// The first visible item of the shown viewer with that objectName, or null.
inline QQuickItem *viewerItem(const QString &objectName)
{
    QQuickWindow *viewer = shownViewer();
    const QList<QQuickItem *> items
        = viewer ? road_steps::itemsNamed(viewer->contentItem(), objectName) : QList<QQuickItem *>();
    return items.isEmpty() ? nullptr : items.first();
}

// "Photo 1 of 2", "Multimedia 1 of 1"; empty while no viewer is shown.
inline QString viewerCounter()
{
    QQuickItem *counter = viewerItem(road::multimediaViewerCounter);
    return counter ? counter->property("text").toString() : QString();
}

// A click at the item's centre, in the viewer's own window -> whether there was an item to click.
inline bool clickInViewer(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

} // namespace media_viewer_steps
