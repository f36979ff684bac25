/*
 * Notes user interface requests in the order they arrive, so that a test can compare the sequence
 * with the one it expects. Every slot adds its own name to calls, and an alert also goes into a
 * second list, so an index into one list does not fit the other. The const getters answer with
 * empty values and leave no trace.
 */
#pragma once

#include "interfaces/ui_service_interface.h"

#include <QList>
#include <QPair>
#include <QStringList>

// The user interface as a list of what was asked of it, by slot name, with each alert's text and
// time-out beside. It shows nothing. Test thread.
class RecordingUiService : public UiServiceInterface
{
    Q_OBJECT

public:
    using UiServiceInterface::UiServiceInterface;

    // Never cleared here: a test that cares only about later calls clears it first.
    QStringList calls;
    QList<QPair<QString, unsigned>> alerts;

public slots:
    void start() override { calls << QStringLiteral("start"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void createApplicationWindow() override { calls << QStringLiteral("createApplicationWindow"); }
    void activateApplicationWindow() override { calls << QStringLiteral("activateApplicationWindow"); }
    void createGlobalMenu() override { calls << QStringLiteral("createGlobalMenu"); }
    void showSplashWindow() override { calls << QStringLiteral("showSplashWindow"); }
    void showOnboarding() override { calls << QStringLiteral("showOnboarding"); }
    void showRegistrationWindow() override { calls << QStringLiteral("showRegistrationWindow"); }
    void showOpenContainerWindow() override { calls << QStringLiteral("showOpenContainerWindow"); }
    void showSessionDestroyedWindow() override { calls << QStringLiteral("showSessionDestroyedWindow"); }
    void showNeedRecreateContainerWindow() override { calls << QStringLiteral("showNeedRecreateContainerWindow"); }
    void showImportDataWindow() override { calls << QStringLiteral("showImportDataWindow"); }
    void showMainWindow() override { calls << QStringLiteral("showMainWindow"); }
    void showUpdateWindow() override { calls << QStringLiteral("showUpdateWindow"); }
    void showAlert(const QString &text, unsigned timeout) override
    {
        // After showMainWindow and then one alert, calls holds two names while the alert's text is
        // at index 0 of alerts.
        calls << QStringLiteral("showAlert");
        alerts.append({text, timeout});
    }
    void showMessageNotification(qint64, qint64, unsigned) override
    {
        // The arguments are dropped, so a test can count notifications but not tell them apart.
        calls << QStringLiteral("showMessageNotification");
    }

public:
    QUrl makeAvatarUrl(const QString &, qint64) const override { return {}; }
    QUrl makeMessageThumbnailUrl(qint64, bool) const override { return {}; }
    // Still null after createApplicationWindow or showMainWindow, since those only record their
    // names.
    QWindow *applicationWindow() const override { return nullptr; }
    qint64 userLastActionTimestamp() const override { return 0; }
};
