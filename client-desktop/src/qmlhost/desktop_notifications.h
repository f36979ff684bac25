#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class NotificationPresenter;
class QTimer;

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), where popups of our own cannot be placed: the chat's name as the summary, the
// popup's one line as the body, one "default" action that opens the chat, and the lifetime as the
// expiry. Past notificationCount the oldest is closed. Only the service's own signals about
// notifications sent from here are acted on. GUI thread.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static const QString kService;
    static const QString kPath;
    static const QString kInterface;
    // How long a notification waits for its chat and message to load before it goes as it is.
    static constexpr int kContentWaitMs = 1000;

    explicit DesktopNotifications(QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Sends the notification once its content is known; false when there is no service to send to.
    bool show(qint64 chatId, qint64 messageId, int lifetimeMs, int count);
    void closeAll();
    // The service's ids of the notifications shown, oldest first.
    QList<uint> shownIds() const;

signals:
    // The user chose a notification; the chat was opened.
    void clicked();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Entry
    {
        NotificationPresenter *presenter = nullptr;
        QTimer *wait = nullptr;
        int lifetimeMs = 0;
        // The service's id once it answered; 0 before.
        uint id = 0;
        bool sent = false;
    };

    void send(NotificationPresenter *presenter);
    void close(Entry &entry);
    void closeId(uint id);
    void removeEntry(NotificationPresenter *presenter);
    Entry *entryOf(NotificationPresenter *presenter);
    bool serviceSpeaksMarkup();

    QList<Entry> entries_;
    bool connected_ = false;
    int markup_ = -1;
};
