#pragma once

#include <QLoggingCategory>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantList>

Q_DECLARE_LOGGING_CATEGORY(lcApplicationSettings)

// The user's preferences: theme, tray, notifications, font size and automatic downloads. They live
// in the platform's native per-user store under the organisation and application names set at
// start-up, so every profile of one user shares them. Nothing is cached: each getter reads the
// store, with the key's default when it holds nothing. A setter writes and emits its change signal
// only when the value differs from the getter's answer (fontSize: from what is stored). The numbers
// have ranges (the offered font sizes, 1 to 5 notifications, the four placements, 0 to 200 MB): a
// stored value outside its range, as a hand-edited store may hold, reads as the default and stays
// stored until another is chosen, and a setter refuses one with a warning. GUI thread.
class ApplicationSettings : public QSettings
{
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool stayInTray READ stayInTray WRITE setStayInTray NOTIFY stayInTrayChanged)
    Q_PROPERTY(bool showNotificationInTray READ showNotificationInTray WRITE setShowNotificationInTray NOTIFY
                   showNotificationInTrayChanged)
    Q_PROPERTY(NotificationPlacement notificationPlacement READ notificationPlacement WRITE setNotificationPlacement
                   NOTIFY notificationPlacementChanged)
    Q_PROPERTY(bool playNotificationSound READ playNotificationSound WRITE setPlayNotificationSound NOTIFY
                   playNotificationSoundChanged)
    Q_PROPERTY(bool showNotifications READ showNotifications WRITE setShowNotifications NOTIFY showNotificationsChanged)
    Q_PROPERTY(bool showAuthorInNotification READ showAuthorInNotification WRITE setShowAuthorInNotification NOTIFY
                   showAuthorInNotificationChanged)
    Q_PROPERTY(bool showPreviewInNotification READ showPreviewInNotification WRITE setShowPreviewInNotification NOTIFY
                   showPreviewInNotificationChanged)
    Q_PROPERTY(int notificationCount READ notificationCount WRITE setNotificationCount NOTIFY notificationCountChanged)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(
        bool autoDownloadImages READ autoDownloadImages WRITE setAutoDownloadImages NOTIFY autoDownloadImagesChanged)
    Q_PROPERTY(bool autoDownloadFiles READ autoDownloadFiles WRITE setAutoDownloadFiles NOTIFY autoDownloadFilesChanged)
    Q_PROPERTY(
        int autoDownloadFilesMb READ autoDownloadFilesMb WRITE setAutoDownloadFilesMb NOTIFY autoDownloadFilesMbChanged)

public:
    enum NotificationPlacement : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
    Q_ENUM(NotificationPlacement)

    explicit ApplicationSettings(QObject *parent = nullptr);

    // Until the themes are loaded from the design, the two of its palette.
    static QString defaultTheme();
    static QStringList availableThemes();

    // A stored theme that is no longer available answers the default theme.
    QString theme() const;
    // Stores any name, available or not.
    void setTheme(const QString &theme);
    bool stayInTray() const;
    void setStayInTray(bool stayInTray);
    bool showNotificationInTray() const;
    void setShowNotificationInTray(bool showNotificationInTray);
    // A stored value that is not one of the four answers TopRight.
    NotificationPlacement notificationPlacement() const;
    void setNotificationPlacement(NotificationPlacement placement);
    bool playNotificationSound() const;
    void setPlayNotificationSound(bool play);
    bool showNotifications() const;
    void setShowNotifications(bool show);
    bool showAuthorInNotification() const;
    void setShowAuthorInNotification(bool show);
    bool showPreviewInNotification() const;
    void setShowPreviewInNotification(bool show);
    int notificationCount() const;
    void setNotificationCount(int count);
    int fontSize() const;
    // Writes and emits unless this very size is stored: on a fresh store even the default is written.
    void setFontSize(int size);
    bool autoDownloadImages() const;
    void setAutoDownloadImages(bool enabled);
    bool autoDownloadFiles() const;
    void setAutoDownloadFiles(bool enabled);
    int autoDownloadFilesMb() const;
    void setAutoDownloadFilesMb(int value);

    // The largest automatic file download the settings screen offers, in megabytes.
    static constexpr int kMaxAutoDownloadFilesMb = 200;
    static constexpr int kMaxNotificationCount = 5;

    // The byte limit of automatic file downloads: autoDownloadFilesMb megabytes, in 64 bits.
    qint64 autoDownloadFileMaxSize() const;

    Q_INVOKABLE static QVariantList possibleFontSizes();
    // "Small", "Medium", "Large" for the offered sizes, "Invalid" for any other; translated.
    Q_INVOKABLE static QString getFontSizeName(int size);

    // Removes every preference and writes the store; only themeChanged is emitted, with the theme
    // that now applies, though every other value may have changed too.
    void reset();

signals:
    void themeChanged(const QString &theme);
    void stayInTrayChanged(bool stayInTray);
    void showNotificationInTrayChanged(bool showNotificationInTray);
    void notificationPlacementChanged(ApplicationSettings::NotificationPlacement placement);
    void playNotificationSoundChanged(bool play);
    void showNotificationsChanged(bool show);
    void showAuthorInNotificationChanged(bool show);
    void showPreviewInNotificationChanged(bool show);
    void notificationCountChanged(int count);
    void fontSizeChanged();
    void autoDownloadImagesChanged(bool enabled);
    void autoDownloadFilesChanged(bool enabled);
    void autoDownloadFilesMbChanged(int value);

private:
    // Stores and emits when the value differs from the getter's answer.
    template<typename Value, typename Signal>
    void store(const QString &key, Value current, Value value, Signal changed);
    // The stored number when it lies in [lowest, highest], else the fallback.
    int storedNumber(const QString &key, int lowest, int highest, int fallback) const;
};
