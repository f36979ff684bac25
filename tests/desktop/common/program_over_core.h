#pragma once

#include "client.h"
#include "platform/core_start.h"
#include "quick_scene.h"

#include "core/rtaudio/platform_audio_plug.h"

#include <QObject>
#include <QString>

#include <memory>

// The program as main() makes it, offscreen: the application root with the QML user interface over
// the real core on a profile folder, pointed at a test service. The folder outlives it, so a second
// one made on the same folder is the program's next start. When the current test has failed by the
// time it goes, the window's last frame is kept (named by the test function and grabTag). The root
// goes before the core, the core before the next one is made.
// Test (GUI) thread; its waits run the thread's events.
class ProgramOverCore
{
public:
    // Each answer of the core or the service comes within this; creating the container takes the
    // longest.
    static constexpr int kAnswerMs = 60000;

    // The core's sound device is the plug's, the default without one.
    ProgramOverCore(const QString &profilePath, quint16 servicePort,
                    std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug = nullptr);
    ~ProgramOverCore();

    ProgramOverCore(const ProgramOverCore &) = delete;
    ProgramOverCore &operator=(const ProgramOverCore &) = delete;

    // Navigation's destination, -1 without the QML service.
    int destination() const;
    // The objectName of the wizard's current page, empty without one.
    QString page() const;
    QObject *popup(const QString &objectName) const;

    // Waits for the item to be shown and usable, then clicks it where the next frame puts it.
    bool click(const QString &objectName);
    // From the onboarding a fresh profile opens with, to the wizard's first page over an open
    // container.
    bool toTheFirstPage();
    // Waits for the wizard's error box with that text and closes it with its button.
    bool acceptError(const QString &text);
    // Clicks the popup's button of that text, as a person closes a dialog.
    bool clickButton(QObject *popup, const QString &text);
    // Clicks the field and types into it.
    bool type(const QString &objectName, const QString &text);
    // Runs the events until the window has drawn a frame; false when none came in time.
    bool awaitFrame();

private:
    const desktop::CoreRelease release_;
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core_;

public:
    Client client;
    QuickScene scene;
    bool initialized = false;
    // Why the last step failed.
    QString failure;
    // Added to the name of the frame kept on failure, e.g. the step that failed.
    QString grabTag;
};
