#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QMenu;
class UiServiceInterface;

Q_DECLARE_LOGGING_CATEGORY(lcTrayPresenter)

// The application's tray icon: its two-entry menu, its tooltip, a click on it and the unread counter
// painted onto it. It tells QML when the main window is to be hidden into the tray or shown again;
// QML tells it back when the window was hidden or shown. The QML service makes the one instance and
// hands it the user interface it raises; the core service and the link service come from the client
// root, the chat repository from the registry, each at its use. Without a tray on the desktop (no
// status notifier watcher, no tray selection) nothing asks to hide the window, and a tray that goes
// away while the window is in it gives the window back. GUI thread.
class TrayPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath NOTIFY iconPathChanged)
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged)
    Q_PROPERTY(bool inTray READ inTray WRITE setInTray NOTIFY inTrayChanged)

public:
    // The application icon of the theme, in the form the icon resources are stored in: where the
    // icon path names no resource, the icon is this one.
    static const QString kFallbackIconResource;

    explicit TrayPresenter(UiServiceInterface *ui, QObject *parent = nullptr);
    ~TrayPresenter() override;

    QString iconPath() const { return iconPath_; }
    void setIconPath(const QString &path);
    QString toolTip() const { return toolTip_; }
    void setToolTip(const QString &toolTip);
    bool inTray() const { return inTray_; }
    void setInTray(bool inTray);

    // Whether the desktop shows tray icons now: the window may be hidden into the tray only then.
    Q_INVOKABLE bool isTrayAvailable() const;
    // Tests stand in for the desktop's answer.
    void setTrayAvailability(std::function<bool()> available) { trayAvailable_ = std::move(available); }
    // Draws an icon URL as the theme colours it (the QML host's icon scheme); a null pixmap where it
    // cannot, and then the resource is read as it is stored.
    using IconLoader = std::function<QPixmap(const QString &iconPath)>;
    void setIconLoader(IconLoader loader) { iconLoader_ = std::move(loader); }
    // The theme's application icon as an icon URL, for the loader.
    static const QString kFallbackIconUrl;

    // How often the desktop's tray is looked for while the window is in it: the desktop does not
    // say when its tray goes.
    static constexpr int kTrayCheckMs = 1000;

    QSystemTrayIcon &trayIcon() { return trayIcon_; }
    // Made with the presenter; its entries follow the in-tray flag.
    QMenu *contextMenu() const { return menu_; }
    // The icon as last painted, badge included.
    QPixmap iconPixmap() const { return pixmap_; }
    // The pixmap the icon path names (the ':' resource of its path), else the fallback icon.
    static QPixmap loadIcon(const QString &iconPath);
    // Through the loader when there is one, the path first and then the theme's application icon;
    // else as loadIcon.
    QPixmap themedIcon(const QString &iconPath) const;

signals:
    void iconPathChanged();
    void toolTipChanged();
    void inTrayChanged();
    void minimizeToTray();
    void restoreFromTray();
    void quitRequested();

public slots:
    void show();
    void minimized();
    void restored();
    // Asks QML to hide the window into the tray, when there is a tray to restore it from.
    void hideIntoTray();

    void onTotalUnreadMessageCountChanged(int count);
    void onIconPathChanged();
    void onToolTipChanged();
    void onCoreStarted();
    void onRestoredFromTray();
    void onIconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void rebuildMenu();
    void paintIcon(int count);
    void requestTotalUnreadCount();
    void checkTrayStillThere();

    QSystemTrayIcon trayIcon_;
    QString toolTip_;
    QString iconPath_;
    QMenu *menu_ = nullptr;
    bool inTray_ = false;
    QPointer<UiServiceInterface> ui_;
    QPixmap pixmap_;
    std::function<bool()> trayAvailable_;
    IconLoader iconLoader_;
    // Runs while the window is in the tray.
    QTimer trayCheck_;
};
