#pragma once

// What the call roads through a desktop's QML share: the call window (a window of its own) and its
// lines and buttons, the calls dialog's history, a sound plug that notes the File device's starts,
// and the mouth-to-ear delays read from the tones' silence markers. GUI thread, but for the plug's
// notice, which the audio thread calls.

#include "desktop_test_kit.h"
#include "models/call_list_model.h"
#include "program_over_core.h"
#include "quick_scene.h"

#include "core/rtaudio/platform_audio_plug.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace call_steps {

constexpr int kCallStepAnswerMs = ProgramOverCore::kAnswerMs;

// The call window while it is shown, or null.
inline QQuickWindow *shownCallWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (quick && quick->objectName() == road::callWindow && quick->isVisible())
            return quick;
    }
    return nullptr;
}

inline QQuickItem *callWindowItem(const QString &objectName)
{
    QQuickWindow *window = shownCallWindow();
    return window ? QuickScene::findInVisualTree(window->contentItem(), objectName) : nullptr;
}

inline QString callWindowLine(const QString &objectName)
{
    QQuickItem *item = callWindowItem(objectName);
    return item ? item->property("text").toString() : QString();
}

// A click on a button of the call window, which is a window of its own -> whether it was there.
inline bool clickInCallWindow(const QString &objectName)
{
    QQuickItem *item = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                item = callWindowItem(objectName);
                return item && item->isVisible() && item->isEnabled();
            },
            kCallStepAnswerMs))
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The state line as "mm:ss" that counts on: it shows a time and a later one -> whether it did.
inline bool awaitRunningTimer(int timeoutMs = kCallStepAnswerMs)
{
    static const QRegularExpression kTime(QStringLiteral("^\\d\\d:\\d\\d$"));
    QString first;
    if (!QTest::qWaitFor(
            [&] {
                first = callWindowLine(road::callWindowState);
                return kTime.match(first).hasMatch();
            },
            timeoutMs))
        return false;
    return QTest::qWaitFor(
        [&] {
            const QString now = callWindowLine(road::callWindowState);
            return kTime.match(now).hasMatch() && now > first;
        },
        3000);
}

inline QObject *callsPresenter(const ProgramOverCore &program)
{
    QQuickItem *view = program.scene.item(road::mainWindowView);
    return view ? view->property("callsPresenter").value<QObject *>() : nullptr;
}

inline QString presenterState(const ProgramOverCore &program)
{
    QObject *presenter = callsPresenter(program);
    return presenter ? presenter->property("state").toString() : QString();
}

// Waits until the call window's shown buttons have their icons and the window drew a frame with
// them: the icons come from an image provider that loads them apart -> whether it did in time.
inline bool awaitCallWindowDrawn(int timeoutMs = kCallStepAnswerMs)
{
    QQuickWindow *window = shownCallWindow();
    if (!window)
        return false;
    const bool icons = QTest::qWaitFor(
        [] {
            for (const QString &name :
                 {road::callWindowAccept, road::callWindowReject, road::callWindowHangup, road::callWindowMute}) {
                QQuickItem *button = callWindowItem(name);
                QObject *icon
                    = button && button->isVisible() ? button->property("contentItem").value<QObject *>() : nullptr;
                if (icon && icon->property("status").toInt() != 1 /* Image.Ready */)
                    return false;
            }
            return true;
        },
        timeoutMs);
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    return icons && (drawn.size() > 0 || drawn.wait(timeoutMs));
}

// The history the calls dialog shows, or null before it is there.
inline CallListModel *shownCallList(const ProgramOverCore &program)
{
    QQuickItem *list = program.scene.item(road::callListList);
    return list && list->isVisible() ? qobject_cast<CallListModel *>(list->property("model").value<QObject *>())
                                     : nullptr;
}

// The history the calls dialog shows once its newest call is one with that chat, or null when it
// did not come in time.
inline CallListModel *awaitNewestCallWith(const ProgramOverCore &program, qint64 chatId, int timeoutMs)
{
    CallListModel *history = nullptr;
    const bool listed = QTest::qWaitFor(
        [&] {
            history = shownCallList(program);
            return history && history->rowCount() > 0
                && history->index(0).data(CallListModel::ChatId).value<Int64>().value() == chatId;
        },
        timeoutMs);
    return listed ? history : nullptr;
}

// One start of a File sound device: when, on the steady clock, and how many frames its playback
// file held before it (the part of the file this start played begins there).
struct DeviceStart
{
    qint64 monotonicMs = 0;
    qint64 playbackFramesBefore = 0;
};

// The File device over two WAV files that notes each of its starts, for lining up what one side
// captured with what the other played. The notice comes on the audio thread; starts() on any.
class StartNotingAudioPlug : public CoreApi::PlatformAudioPlug
{
public:
    StartNotingAudioPlug(const QString &capture, const QString &playback)
    {
        device = Device::File;
        captureFile = capture;
        playbackFile = playback;
    }

    void fileDeviceStarted(qint64 monotonicMs, qint64 playbackFramesBefore) override
    {
        QMutexLocker lock(&mutex_);
        starts_.append({monotonicMs, playbackFramesBefore});
    }

    QList<DeviceStart> starts() const
    {
        QMutexLocker lock(&mutex_);
        return starts_;
    }

private:
    mutable QMutex mutex_;
    QList<DeviceStart> starts_;
};

// The p-th percentile of the values (nearest rank), -1 without values.
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const int rank = std::clamp(int(std::ceil(p / 100.0 * values.size())) - 1, 0, int(values.size()) - 1);
    return values.at(rank);
}

// Mouth-to-ear delays (ms) of the markers the listener played in the part of its file from its
// start on: the speaker's capture starts over at each start of its device and silences a marker at
// each whole second after it, so each marker is measured from the speaker's last start before it.
// Delays are known modulo a second, as the markers repeat.
inline QList<double> markerDelays(const QList<DeviceStart> &speakerStarts, qint64 listenerStartMs,
                                  const QJsonArray &playedMarkers)
{
    QList<double> delays;
    for (const QJsonValue &marker : playedMarkers) {
        const double heardMs = double(listenerStartMs) + marker.toDouble() * 1000.0;
        const DeviceStart *spoken = nullptr;
        for (const DeviceStart &start : speakerStarts) {
            if (double(start.monotonicMs) < heardMs)
                spoken = &start;
        }
        if (!spoken)
            continue;
        const double since = (heardMs - double(spoken->monotonicMs)) / 1000.0;
        if (since >= 1.0)
            delays.append(1000.0 * (since - std::floor(since)));
    }
    return delays;
}

} // namespace call_steps
