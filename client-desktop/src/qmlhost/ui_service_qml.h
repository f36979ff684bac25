#pragma once

#include "interfaces/ui_service_interface.h"
#include "qmlhost/icon_image_provider.h"

#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppLinkService;
class ApplicationSettings;
class ClientFeatures;
class ClientProperties;
class Design;
class Navigation;
class NotificationSystem;
class QAction;
class QMenu;
class QMenuBar;
class QQmlApplicationEngine;
class QQmlEngine;
class TrayPresenter;

// The user interface service: it hosts the QML interface. Started, it chooses the locale and
// installs the translations, makes the theme catalogue and binds it to the preferences both ways,
// sets the controls style, loads the application fonts, registers the QML types, sets up the engine
// (the icon-serving network managers, the image providers, "globalNavigation", the import path)
// and loads the application window, whose view follows the navigation destination. It owns the
// popups about new messages and the tray icon: an incoming message of a chat that is not muted (or
// that mentions the user) pops up while the window is not active, and the unread total goes to the
// tray. It reports the user's mouse moves and key presses in the window, and the window's loss of
// focus. Stopped, the popups, the engine with its window and the catalogue are gone; the tray icon
// and the global menu stay. GUI thread.
class UiService_QML : public UiServiceInterface
{
    Q_OBJECT

public:
    // What the application root owns and the QML side reaches as object singletons; the theme
    // follows the settings' theme, and is stored there. Any of them may be null (QML then gets null).
    struct RootObjects
    {
        ApplicationSettings *settings = nullptr;
        ClientFeatures *features = nullptr;
        ClientProperties *clientProperties = nullptr;
        AppLinkService *appLinkService = nullptr;
    };

    // The preference group the window's place is kept under: "ui" for the default profile, else one
    // of its own below "ui" named by a digest of the directory.
    static QString windowPlaceCategory(const QString &profileDirectory);

    // Gives every QML engine its own icon-serving manager over the catalogue. Qt calls create on
    // the thread that wants a manager (the engine's, or its image reader's).
    class NamFactory : public QQmlNetworkAccessManagerFactory
    {
    public:
        QNetworkAccessManager *create(QObject *parent) override;

        // Null until start.
        Design *design_ = nullptr;
    };

    // The side of the tray icon's picture, in pixels.
    static constexpr int kTrayIconSide = 64;
    // The translation bases under the translations folder, installed in this order.
    static const QStringList I18nFiles;

    explicit UiService_QML(const RootObjects &root, QObject *parent = nullptr);
    ~UiService_QML() override;

    void start() override;
    void stop() override;
    // Before start: the profile's directory, empty for the default profile. The window keeps its
    // place apart for each profile.
    void setProfileDirectory(const QString &directory) { profileDirectory_ = directory; }

    void createApplicationWindow() override;
    void activateApplicationWindow() override;
    // Once: a menu bar (never shown on this desktop) with the Window menu, whose "Minimize" and
    // "Maximize" swap as the window goes into the tray and comes back.
    void createGlobalMenu() override;
    void showSplashWindow() override;
    void showOnboarding() override;
    void showRegistrationWindow() override;
    void showOpenContainerWindow() override;
    void showSessionDestroyedWindow() override;
    void showNeedRecreateContainerWindow() override;
    void showImportDataWindow() override;
    void showMainWindow() override;
    void showUpdateWindow() override;
    // Only a debug line; the time-out is not used.
    void showAlert(const QString &text, unsigned timeout) override;
    // Passed on to the notification system, which decides on the popup and the sound.
    void showMessageNotification(qint64 chatId, qint64 messageId, unsigned lifetime) override;

    // image://zorbel/<path>?unique=<now in ms>&id=<id>: unique, so no engine reuses a cached picture.
    QUrl makeAvatarUrl(const QString &path, qint64 id) const override;
    // image://provider/thumbnail?id=<id> when synchronous, else image://zorbel/thumbnail?id=<id>.
    QUrl makeMessageThumbnailUrl(qint64 messageId, bool synchronous) const override;
    // The application engine's media-viewer image cache; null before the engine is made.
    ImageViewerProvider *imageViewerProvider() override;
    QWindow *applicationWindow() const override { return window_; }
    qint64 userLastActionTimestamp() const override { return lastActionTime_; }

    Navigation *navigation() const { return navigation_.get(); }
    // Null while stopped.
    Design *design() const { return design_; }
    QQmlApplicationEngine *engine() const { return engine_; }
    NamFactory *namFactory() { return &namFactory_; }
    // Null before the first start.
    TrayPresenter *trayPresenter() const { return trayPresenter_; }
    // Null while stopped.
    NotificationSystem *notificationSystem() const { return notificationSystem_.data(); }
    // Null until createGlobalMenu.
    QMenuBar *globalMenuBar() const { return menuBar_; }

    // Milliseconds since the epoch, for the activity times and avatar URLs; a test sets its own.
    void setClock(std::function<qint64()> clock);
    // How long a popup about a new message stays; 5000 ms unless a test that drives them by hand
    // needs them longer.
    void setMessageNotificationLifetime(unsigned lifetimeMs) { messageLifetimeMs_ = lifetimeMs; }

    // The system locale's translations when "client-desktop" has them, else English (United
    // States); made the default locale. Each base of I18nFiles is installed for it from directory
    // (an empty file is skipped), then Qt's own. The translators are children of translatorParent.
    static QLocale initLocale(const QLocale &system, QObject *translatorParent,
                              const QString &directory = QStringLiteral(":/i18n"));
    // The module com.desktop.controls as the Quick Controls style, once per process.
    static void initStyle();
    // Every face of the theme's fonts folder, each family backed by the colour emoji face; Lato
    // becomes the application font.
    static void loadFonts();
    // An icon URL drawn in the catalogue's current theme colours, at the tray's size; null for other
    // URLs or without a catalogue.
    static QPixmap themedIcon(Design *design, const QString &path);
    // The engine's network managers, its image providers ("provider", "zorbel"), "globalNavigation"
    // and the import path; for every engine the service makes.
    void initEngine(QQmlEngine *engine);

public slots:
    // A message the repository has added: a popup for an incoming one of a chat that is not muted,
    // or that mentions the user, unless the window is in the tray and popups are off there.
    void onMessageAdded(qint64 chatId, qint64 messageId);
    // To the tray's badge and the application's counter.
    void onTotalUnreadMessageCountChanged(int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void noteUserAction();
    // The chat repository's unread total and the message repository's new messages; without the
    // chat repository neither.
    void makeConnection();

    RootObjects root_;
    QString profileDirectory_;
    QQmlApplicationEngine *engine_ = nullptr;
    NamFactory namFactory_;
    IconUrlInterceptor iconUrls_;
    std::unique_ptr<Navigation> navigation_;
    Design *design_ = nullptr;
    QPointer<QWindow> window_;
    qint64 lastActionTime_ = 0;
    std::function<qint64()> clock_;
    QSharedPointer<NotificationSystem> notificationSystem_;
    TrayPresenter *trayPresenter_ = nullptr;
    QMenuBar *menuBar_ = nullptr;
    QMenu *windowMenu_ = nullptr;
    QAction *minimizeAction_ = nullptr;
    QAction *maximizeAction_ = nullptr;
    unsigned messageLifetimeMs_ = 5000;
};
