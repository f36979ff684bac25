#pragma once

#include "qmlhost/icon_image_provider.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QVector>
#include <QWindow>

#include <functional>
#include <memory>

class DesktopNotifications;
class QQmlEngine;
class QQmlNetworkAccessManagerFactory;
class QQuickView;
class QSoundEffect;

// "app.notifications", warnings and above by default. Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)

// The popups about new messages while the application window is not active: each a small frameless
// window of its own ("qrc:/qml/NotificationPopup.qml" in the application's engine), stacked from the
// corner the user chose, at most notificationCount of them, each with the notification sound. A
// popup never takes the focus: it is shown without activation and does not accept focus. Where the
// desktop draws no windows of ours above the others (Wayland), each notification goes to the
// desktop's notification service instead. The QML service owns it. GUI thread.
class NotificationSystem : public QObject
{
    Q_OBJECT

public:
    // Where the notifications go.
    enum class Route { Popups, DesktopService };

    // The sound of a notification.
    static const QString kSoundUrl;
    static constexpr int kDefaultLifetimeMs = 5000;

    explicit NotificationSystem(QObject *parent = nullptr);
    ~NotificationSystem() override;

    void setNetworkAccessManagerFactory(QQmlNetworkAccessManagerFactory *factory) { factory_ = factory; }
    // The application's engine, in which the popups are made: the objects behind the singletons
    // take one QML context, and an engine of their own would give each a second one. Without it the
    // popups share one engine the system makes at the first popup.
    void setEngine(QQmlEngine *engine) { engine_ = engine; }
    // Raises the application window after a click on a popup.
    void setActivator(std::function<void()> activate) { activate_ = std::move(activate); }
    // The available geometry of the popups' screen; by default that of the application window's
    // screen, else the primary screen's. Tests give their own.
    void setScreenGeometrySource(std::function<QRect()> source) { screenGeometry_ = std::move(source); }
    // What plays the sound; by default the sound effect of kSoundUrl.
    void setSoundPlayer(std::function<void()> play) { playSound_ = std::move(play); }
    // Popups on X11 and offscreen, the desktop service on Wayland; tests choose.
    void setRoute(Route route) { route_ = route; }
    Route route() const { return route_; }

    // Oldest first.
    const QVector<QQuickView *> &views() const { return views_; }
    DesktopNotifications *desktopNotifications() const { return desktop_; }

    static bool isPlacementRight(int placement);
    static bool isPlacementLeft(int placement);
    static bool isPlacementTop(int placement);
    static bool isPlacementBottom(int placement);
    // The corner position of a popup of that size: placements other than the four give 0.
    static QPoint cornerPosition(const QRect &available, const QSize &size, int placement, int marginX, int marginY);

public slots:
    void setApplicationWindow(QWindow *window);
    void showNotification(qlonglong chatId, qlonglong messageId, int lifetimeMs);
    void showNotification(qlonglong chatId, qlonglong messageId);
    void closeAllNotifications();
    void onClicked();
    void playSound();

private:
    QQuickView *createNotificationView(const QVariantMap &properties);
    QPoint calculateViewPosition(const QQuickView *view) const;
    void repositionNotificationViews();
    QRect availableGeometry() const;
    int placement() const;
    void playDefaultSound();

    QQmlEngine *popupEngine();

    QQmlNetworkAccessManagerFactory *factory_ = nullptr;
    QPointer<QQmlEngine> engine_;
    // Before the engine, which uses it until it goes.
    IconUrlInterceptor iconUrls_;
    std::unique_ptr<QQmlEngine> ownEngine_;
    QPointer<QWindow> window_;
    QVector<QQuickView *> views_;
    // Every popup not deleted yet, shown or on its way out.
    QList<QPointer<QQuickView>> made_;
    int marginX_ = 0;
    int marginY_ = 0;
    int spacing_ = 0;
    QSoundEffect *sound_ = nullptr;
    DesktopNotifications *desktop_ = nullptr;
    Route route_ = Route::Popups;
    std::function<void()> activate_;
    std::function<QRect()> screenGeometry_;
    std::function<void()> playSound_;
};
