#pragma once

// The tray as a panel sees it under the tests' own status notifier watcher: an item's picture
// read over the bus, and the picture a badge of some count makes of the plain icon, to compare
// with. Test (GUI) thread; every wait runs the thread's events.

#include "presenters/tray_icon_painter.h"
#include "status_notifier_watcher.h"

#include <QColor>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QTest>

namespace tray_steps {

// The answer of the call once the test thread's events have brought it; an error when none came
// in time.
inline QDBusMessage answerOf(QDBusPendingCall call, int timeoutMs)
{
    if (!QTest::qWaitFor([&call] { return call.isFinished(); }, timeoutMs))
        return QDBusMessage::createError(QStringLiteral("zorbel.Timeout"), QStringLiteral("no answer"));
    return call.reply();
}

// The tray item's picture as a panel on the bus at that address reads it; null without one.
inline QImage trayPicture(const QString &address, const QString &item, int timeoutMs)
{
    return StatusNotifierWatcher::largestPixmap(
        answerOf(StatusNotifierWatcher::itemProperty(address, item, QStringLiteral("IconPixmap")), timeoutMs));
}

// The plain picture with the badge of that count painted on, as the panel is to show it.
inline QImage badged(const QImage &plain, int count)
{
    QImage picture = plain.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        TrayIconPainter painter(&picture);
        painter.setNotificationCount(count);
    }
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// How many pixels of the two pictures differ by more than rounding in any channel; every one when
// their sizes differ.
inline int differingPixels(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return qMax(one.width() * one.height(), 1);
    int differing = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QColor a = one.pixelColor(x, y);
            const QColor b = other.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) > 2 || qAbs(a.green() - b.green()) > 2 || qAbs(a.blue() - b.blue()) > 2
                || qAbs(a.alpha() - b.alpha()) > 2)
                ++differing;
        }
    }
    return differing;
}

} // namespace tray_steps
