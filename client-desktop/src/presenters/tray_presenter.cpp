/*
 * Drives the tray icon by asking for window changes and then following them. A menu entry, a click
 * or a lost tray only emits minimizeToTray or restoreFromTray; minimized() and restored(), called
 * once the window has changed, set the in-tray flag, rebuild the menu and start or stop the tray
 * check. The badge takes a similar detour: the chat repository is asked for the total when the
 * core starts and at each restore request, and a count reaching onTotalUnreadMessageCountChanged
 * repaints the icon.
 */
#include "presenters/tray_presenter.h"

#include "application/application.h"
#include "base/gui_affinity.h"
#include "interfaces/i_core_service.h"
#include "interfaces/ui_service_interface.h"
#include "links/app_link_service.h"
#include "presenters/tray_icon_painter.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

#include <QFile>
#include <QMenu>
#include <QUrl>

Q_LOGGING_CATEGORY(lcTrayPresenter, "app.trayPresenter", QtWarningMsg)

const QString TrayPresenter::kFallbackIconUrl
    = QStringLiteral("icon:///qml/imports/com/desktop/target/images/app_icon.svg");
const QString TrayPresenter::kFallbackIconResource
    = QStringLiteral(":/qml/imports/com/desktop/target/images/app_icon_light.svg");

TrayPresenter::TrayPresenter(UiServiceInterface *ui, QObject *parent)
    : QObject(parent)
    , menu_(new QMenu)
    , ui_(ui)
    , trayAvailable_([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    GUI_THREAD_ONLY();
    rebuildMenu();
    trayIcon_.setContextMenu(menu_);
    trayCheck_.setInterval(kTrayCheckMs);
    connect(&trayCheck_, &QTimer::timeout, this, &TrayPresenter::checkTrayStillThere);
    ICoreService *core = ClientRoot::coreService();
    if (core == nullptr) {
        qCCritical(lcTrayPresenter) << Q_FUNC_INFO << "Core service is not available!";
        return;
    }
    connect(core, &ICoreService::coreStarted, this, &TrayPresenter::onCoreStarted);
    connect(this, &TrayPresenter::iconPathChanged, this, &TrayPresenter::onIconPathChanged);
    connect(this, &TrayPresenter::toolTipChanged, this, &TrayPresenter::onToolTipChanged);
    // The presenter hears its own signal, so the menu entry, a click and a lost tray all ask for a
    // fresh unread count.
    connect(this, &TrayPresenter::restoreFromTray, this, &TrayPresenter::onRestoredFromTray);
    connect(&trayIcon_, &QSystemTrayIcon::activated, this, &TrayPresenter::onIconActivated);
}

TrayPresenter::~TrayPresenter()
{
    // The icon lets go of its menu first; the menu has no parent.
    trayIcon_.setContextMenu(nullptr);
    // Deferred, so that a destructor reached from one of the menu's own actions does not free the
    // menu while that call is still running.
    menu_->deleteLater();
}

void TrayPresenter::setIconPath(const QString &path)
{
    if (path == iconPath_)
        return;
    iconPath_ = path;
    emit iconPathChanged();
}

void TrayPresenter::setToolTip(const QString &toolTip)
{
    if (toolTip == toolTip_)
        return;
    toolTip_ = toolTip;
    emit toolTipChanged();
}

void TrayPresenter::setInTray(bool inTray)
{
    if (inTray == inTray_)
        return;
    inTray_ = inTray;
    emit inTrayChanged();
}

bool TrayPresenter::isTrayAvailable() const
{
    // Calling an empty std::function throws, so an unset check counts as no tray.
    return trayAvailable_ && trayAvailable_();
}

void TrayPresenter::show()
{
    trayIcon_.show();
}

void TrayPresenter::minimized()
{
    setInTray(true);
    // After the flag: rebuildMenu reads inTray_ to choose between the open and the minimize entry.
    rebuildMenu();
    trayCheck_.start();
}

void TrayPresenter::restored()
{
    trayCheck_.stop();
    setInTray(false);
    rebuildMenu();
}

void TrayPresenter::checkTrayStillThere()
{
    // The flag stays set here, so the signal is repeated at each tick, 1000 ms apart, until
    // restored() stops the timer.
    if (!inTray_ || isTrayAvailable())
        return;
    qCWarning(lcTrayPresenter) << Q_FUNC_INFO << "The system tray went away: the window is shown again";
    emit restoreFromTray();
}

void TrayPresenter::hideIntoTray()
{
    if (!isTrayAvailable()) {
        qCWarning(lcTrayPresenter) << Q_FUNC_INFO << "No system tray: the window stays shown";
        return;
    }
    emit minimizeToTray();
}

// Clearing deletes the old actions, which the menu owns, so no pointer to one may be kept across a
// rebuild.
void TrayPresenter::rebuildMenu()
{
    // Cleared and refilled: the icon keeps the one menu it was given.
    menu_->clear();
    QAction *first = nullptr;
    if (inTray_)
        first = menu_->addAction(Application::getOpenText(), this, &TrayPresenter::restoreFromTray);
    else
        first = menu_->addAction(tr("Minimize to tray"), this, &TrayPresenter::hideIntoTray);
    first->setShortcut(QKeySequence());
    QAction *quit = menu_->addAction(Application::getQuitText(), this, &TrayPresenter::quitRequested);
    quit->setShortcut(QKeySequence());
}

void TrayPresenter::onTotalUnreadMessageCountChanged(int count)
{
    paintIcon(count);
}

void TrayPresenter::onIconPathChanged()
{
    paintIcon(0);
}

void TrayPresenter::onToolTipChanged()
{
    trayIcon_.setToolTip(toolTip_);
}

void TrayPresenter::onCoreStarted()
{
    requestTotalUnreadCount();
}

void TrayPresenter::onRestoredFromTray()
{
    requestTotalUnreadCount();
}

void TrayPresenter::requestTotalUnreadCount()
{
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        qCCritical(lcTrayPresenter) << Q_FUNC_INFO << "Chat repository is not available!";
        return;
    }
    chats->requestTotalUnreadMessageCount();
}

void TrayPresenter::onIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click counts: the context menu request and the double click arrive here with
    // other reasons.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (inTray_) {
        emit restoreFromTray();
        return;
    }
    // A focused window is hidden; one that is open but behind others is brought forward below
    // instead.
    if (ui_ && ui_->hasFocus()) {
        hideIntoTray();
        return;
    }
    AppLinkService *links = ClientRoot::appLinkService();
    if (links != nullptr && ui_) {
        emit links->resetMainView();
        ui_->activateApplicationWindow();
    }
}

QPixmap TrayPresenter::loadIcon(const QString &iconPath)
{
    // The fallback URL, for example, becomes
    // ":/qml/imports/com/desktop/target/images/app_icon.svg"; if that is no resource, the last 4
    // characters give way to "_light.svg", which is kFallbackIconResource.
    QString resource = QLatin1Char(':') + QUrl(iconPath).path();
    // The icon scheme serves a themed icon under its plain name; the resources keep it in its light form.
    if (!QFile::exists(resource) && resource.endsWith(QLatin1String(".svg")))
        resource = resource.left(resource.size() - 4) + QLatin1String("_light.svg");
    QPixmap pixmap;
    // A resource that exists but cannot be read as a picture ends in the fallback too.
    if (QFile::exists(resource) && pixmap.load(resource))
        return pixmap;
    pixmap.load(kFallbackIconResource);
    return pixmap;
}

QPixmap TrayPresenter::themedIcon(const QString &iconPath) const
{
    if (iconLoader_) {
        for (const QString &path : {iconPath, kFallbackIconUrl}) {
            const QPixmap pixmap = iconLoader_(path);
            if (!pixmap.isNull())
                return pixmap;
        }
    }
    return loadIcon(iconPath);
}

void TrayPresenter::paintIcon(int count)
{
    // Each count starts from the plain icon, so going from 5 to 3 does not paint over the old
    // badge.
    QPixmap pixmap = themedIcon(iconPath_);
    {
        // The inner scope ends the painter, which works on the pixmap through a pointer, before
        // the pixmap is copied.
        TrayIconPainter painter(&pixmap);
        painter.setNotificationCount(count);
    }
    pixmap_ = pixmap;
    trayIcon_.setIcon(QIcon(pixmap_));
}

#include "moc_tray_presenter.cpp"
