/*
 * Turns a new message into a popup window or a desktop notification, with a sound.
 * showNotification checks the settings and the application window, then follows the route: the
 * desktop service, or a QQuickView that createNotificationView builds and views_ lists from oldest
 * to newest. Hiding a popup, for whatever reason, runs one handler that schedules its deletion,
 * takes it off the list and closes the gap in the stack. views_ holds the popups that count for
 * the limit and the stacking, while made_ also tracks those waiting for deletion.
 */
#include "qmlhost/notification_system.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "qmlhost/async_image_provider.h"
#include "qmlhost/desktop_notifications.h"
#include "qmlhost/icon_image_provider.h"
#include "registry/client_root.h"
#include "settings/application_settings.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSoundEffect>

Q_LOGGING_CATEGORY(lcNotifications, "app.notifications", QtWarningMsg)

const QString NotificationSystem::kSoundUrl = QStringLiteral("qrc:/sounds/notification.wav");

namespace {

const QUrl kPopupSource(QStringLiteral("qrc:/qml/NotificationPopup.qml"));

// A popup lies above the other windows without a frame and never takes the focus: a tool tip's kind
// is shown without activation on every platform here, and the flag keeps the window manager from
// giving it the focus on a click.
constexpr Qt::WindowFlags kPopupFlags
    = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

} // namespace

NotificationSystem::NotificationSystem(QObject *parent) : QObject(parent)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        route_ = Route::DesktopService;
}

NotificationSystem::~NotificationSystem()
{
    // Closing leaves the popups to deleteLater, which needs the event loop; the loop below deletes
    // them at once, while ownEngine_ still exists. Those already gone are null in made_, and
    // deleting null does nothing.
    closeAllNotifications();
    // Now, and also those already on their way out: before the engine they were made in goes.
    for (const QPointer<QQuickView> &view : qAsConst(made_))
        delete view.data();
}

bool NotificationSystem::isPlacementRight(int placement)
{
    return placement == ApplicationSettings::TopRight || placement == ApplicationSettings::BottomRight;
}

bool NotificationSystem::isPlacementLeft(int placement)
{
    return placement == ApplicationSettings::TopLeft || placement == ApplicationSettings::BottomLeft;
}

bool NotificationSystem::isPlacementTop(int placement)
{
    return placement == ApplicationSettings::TopLeft || placement == ApplicationSettings::TopRight;
}

bool NotificationSystem::isPlacementBottom(int placement)
{
    return placement == ApplicationSettings::BottomLeft || placement == ApplicationSettings::BottomRight;
}

QPoint NotificationSystem::cornerPosition(const QRect &available, const QSize &size, int placement, int marginX,
                                          int marginY)
{
    // QRect::right() and bottom() are the last pixel inside, hence the + 1. For an area of 1920 x
    // 1040 at the origin, a 300 x 100 popup and margins of 10, BottomRight gives x = 1919 + 1 -
    // 300 - 10 = 1610 and y = 1039 + 1 - 100 - 10 = 930.
    int x = 0;
    if (isPlacementRight(placement))
        x = available.right() + 1 - size.width() - marginX;
    else if (isPlacementLeft(placement))
        x = available.left() + marginX;
    int y = 0;
    if (isPlacementTop(placement))
        y = available.top() + marginY;
    else if (isPlacementBottom(placement))
        y = available.bottom() + 1 - size.height() - marginY;
    return {x, y};
}

void NotificationSystem::setApplicationWindow(QWindow *window)
{
    // Held weakly. Without a window the active check in showNotification is passed over and the
    // popups use the primary screen.
    window_ = window;
}

void NotificationSystem::showNotification(qlonglong chatId, qlonglong messageId)
{
    showNotification(chatId, messageId, kDefaultLifetimeMs);
}

void NotificationSystem::showNotification(qlonglong chatId, qlonglong messageId, int lifetimeMs)
{
    GUI_THREAD_ONLY();
    const ApplicationSettings *settings = ClientRoot::settings();
    if (settings == nullptr)
        return;
    // Tested before the active window, so with notifications turned off the sound is played even
    // while the user is in the application.
    if (!settings->showNotifications()) {
        if (settings->playNotificationSound())
            playSound();
        return;
    }
    if (window_ && window_->isActive())
        return;

    const int count = settings->notificationCount();
    if (route_ == Route::DesktopService) {
        if (desktop_ == nullptr) {
            desktop_ = new DesktopNotifications(this);
            connect(desktop_, &DesktopNotifications::clicked, this, &NotificationSystem::onClicked);
        }
        // The sound depends on what show returns, so a notification it reports as not shown stays
        // silent.
        if (desktop_->show(chatId, messageId, lifetimeMs, count) && settings->playNotificationSound())
            playSound();
        return;
    }

    // Makes room before the new popup is added. The oldest leaves views_ before it is hidden, so
    // the visibility handler does not find it and skips a needless repositioning. The isEmpty test
    // guards takeFirst when count is 0 or less; one popup at a time is then still shown.
    if (!views_.isEmpty() && views_.size() >= count) {
        QQuickView *oldest = views_.takeFirst();
        oldest->hide();
        oldest->deleteLater();
    }
    QQuickView *view = createNotificationView({{QStringLiteral("chatId"), QVariant::fromValue(Int64(chatId))},
                                               {QStringLiteral("messageId"), QVariant::fromValue(Int64(messageId))},
                                               {QStringLiteral("ttlMsec"), lifetimeMs}});
    if (view == nullptr)
        return;
    // Listed first, so that repositioning gives the new popup its place in the stack before it
    // becomes visible.
    views_.append(view);
    repositionNotificationViews();
    if (view->rootObject() == nullptr) {
        qWarning() << Q_FUNC_INFO << "Failed to load notificataion QML!";
        views_.removeOne(view);
        delete view;
        return;
    }
    if (settings->playNotificationSound())
        playSound();
    view->show();
}

QQmlEngine *NotificationSystem::popupEngine()
{
    // The application's engine wins whenever it is set and alive; the pointer turns null when that
    // engine is destroyed, and the fallback below takes over.
    if (engine_)
        return engine_;
    if (!ownEngine_) {
        ownEngine_ = std::make_unique<QQmlEngine>();
        ownEngine_->addImportPath(QStringLiteral("qrc:/qml/imports"));
        ownEngine_->addImageProvider(AsyncImageProvider::name(), new AsyncImageProvider);
        ownEngine_->addImageProvider(ResourceImageProvider::name(), new ResourceImageProvider);
        // Read just once, when the fallback engine is made: a factory set later does not reach it.
        // The engine takes ownership of the image providers, but not of the factory or the
        // interceptor, which must outlive it.
        if (factory_ != nullptr) {
            ownEngine_->setNetworkAccessManagerFactory(factory_);
            ownEngine_->addImageProvider(IconImageProvider::name(), new IconImageProvider(factory_));
            ownEngine_->setUrlInterceptor(&iconUrls_);
        }
    }
    return ownEngine_.get();
}

QQuickView *NotificationSystem::createNotificationView(const QVariantMap &properties)
{
    auto *view = new QQuickView(popupEngine(), nullptr);
    // Drops the entries of popups deleted since the last call, so the list does not grow with
    // every message.
    made_.removeAll(nullptr);
    made_.append(view);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setFlags(kPopupFlags);
    // The X11 platform reads this before it maps the window.
    view->setProperty("_q_showWithoutActivating", true);
    view->setColor(Qt::transparent);
    // Has to precede setSource, which creates the root object with these values.
    view->setInitialProperties(properties);
    view->setSource(kPopupSource);
    QQuickItem *root = view->rootObject();
    if (root == nullptr) {
        qCCritical(lcNotifications) << "NotificationSystem failed to load NotificationPopup.qml!" << view->errors();
        delete view;
        return nullptr;
    }
    // The popup's QML dictates the layout; a property it lacks reads as 0. They are read before
    // calculateViewPosition, which uses the margins.
    marginX_ = root->property("marginX").toInt();
    marginY_ = root->property("marginY").toInt();
    spacing_ = root->property("spacing").toInt();
    // Signals declared in QML have no C++ member to point to, so these connections go by name.
    connect(root, SIGNAL(clicked()), this, SLOT(onClicked()));
    connect(root, SIGNAL(closeRequested()), view, SLOT(close()));
    view->setPosition(calculateViewPosition(view));
    // Reached by a close request from QML and by hide() or close() here. removeOne is false for a
    // popup already taken off the list, and then the others stay where they are.
    connect(view, &QWindow::visibilityChanged, this, [this, view](QWindow::Visibility visibility) {
        if (visibility != QWindow::Hidden)
            return;
        view->deleteLater();
        if (views_.removeOne(view))
            repositionNotificationViews();
    });
    return view;
}

QRect NotificationSystem::availableGeometry() const
{
    if (screenGeometry_)
        return screenGeometry_();
    QScreen *screen = window_ && window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int NotificationSystem::placement() const
{
    const ApplicationSettings *settings = ClientRoot::settings();
    return settings ? int(settings->notificationPlacement()) : int(ApplicationSettings::TopRight);
}

QPoint NotificationSystem::calculateViewPosition(const QQuickView *view) const
{
    return cornerPosition(availableGeometry(), view->size(), placement(), marginX_, marginY_);
}

void NotificationSystem::repositionNotificationViews()
{
    if (views_.isEmpty())
        return;
    const int where = placement();
    // The oldest popup sits in the corner and its height sets the step for all. With a height of
    // 100, a spacing of 10 and a bottom placement starting at y = 930, the next ones go to 820 and
    // 710; top placements count downwards on the screen instead.
    const int step = views_.first()->height() + spacing_;
    QPoint position = calculateViewPosition(views_.first());
    for (QQuickView *view : qAsConst(views_)) {
        view->setPosition(position);
        if (isPlacementBottom(where))
            position.ry() -= step;
        else if (isPlacementTop(where))
            position.ry() += step;
    }
}

void NotificationSystem::closeAllNotifications()
{
    // Hiding a popup takes it out of the list at once: walk a copy.
    const QVector<QQuickView *> views = views_;
    // The handler calls deleteLater as well, which is harmless to repeat. Deletion waits for the
    // event loop, so the pointers in the copy stay valid throughout the walk.
    for (QQuickView *view : views) {
        view->close();
        view->deleteLater();
    }
    views_.clear();
    if (desktop_ != nullptr)
        desktop_->closeAll();
}

void NotificationSystem::onClicked()
{
    // Clicks on popups and on desktop notifications both end here.
    if (activate_)
        activate_();
    // The window came forward; the popups still open stay above it where no window manager keeps
    // them there.
    for (QQuickView *view : qAsConst(views_))
        view->raise();
}

void NotificationSystem::playSound()
{
    if (playSound_) {
        playSound_();
        return;
    }
    playDefaultSound();
}

void NotificationSystem::playDefaultSound()
{
    // Made at the first sound and kept as a child for later ones; messages arriving in a burst
    // therefore share one playing sound.
    if (sound_ == nullptr) {
        sound_ = new QSoundEffect(this);
        sound_->setSource(QUrl(kSoundUrl));
        sound_->setVolume(0.5);
    }
    // A sound that still plays is not started again.
    if (!sound_->isPlaying())
        sound_->play();
}

#include "moc_notification_system.cpp"
