#pragma once

#include "interfaces/i_client_service.h"

#include <QString>
#include <QUrl>
#include <QWindow>

class ImageViewerProvider;

// The user interface as the application root sees it: the windows it routes to, alerts and the
// user's activity. One implementation hosts the QML user interface; tests record the calls.
// GUI thread.
class UiServiceInterface : public IClientService
{
    Q_OBJECT

public:
    using IClientService::IClientService;

    // True when the application window exists and is the active window.
    bool hasFocus() const
    {
        const QWindow *window = applicationWindow();
        return window != nullptr && window->isActive();
    }

signals:
    void userFocusLost();
    // Milliseconds since the epoch of the user's last mouse move or key press.
    void userLastActionTimeChanged(qlonglong timestamp);

public slots:
    virtual void createApplicationWindow() = 0;
    virtual void activateApplicationWindow() = 0;
    virtual void createGlobalMenu() = 0;
    virtual void showSplashWindow() = 0;
    virtual void showOnboarding() = 0;
    virtual void showRegistrationWindow() = 0;
    virtual void showOpenContainerWindow() = 0;
    virtual void showSessionDestroyedWindow() = 0;
    virtual void showNeedRecreateContainerWindow() = 0;
    virtual void showImportDataWindow() = 0;
    virtual void showMainWindow() = 0;
    virtual void showUpdateWindow() = 0;
    virtual void showAlert(const QString &text, unsigned timeout) = 0;
    virtual void showMessageNotification(qint64 chatId, qint64 messageId, unsigned lifetime) = 0;

public:
    virtual QUrl makeAvatarUrl(const QString &path, qint64 id) const = 0;
    virtual QUrl makeMessageThumbnailUrl(qint64 messageId, bool synchronous) const = 0;
    virtual ImageViewerProvider *imageViewerProvider() { return nullptr; }
    virtual QWindow *applicationWindow() const = 0;
    virtual qint64 userLastActionTimestamp() const = 0;
};
