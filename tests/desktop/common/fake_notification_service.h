#pragma once

#include "bus_thread_object.h"

#include <QStringList>
#include <QVariantMap>

#include <mutex>

// The desktop's notification service (org.freedesktop.Notifications) as a recorder: every Notify
// and CloseNotification in order, ids from 1 up; closing one announces it as the service does. The
// test chooses whether it reads markup and makes the user choose a notification. Its slots: its own
// thread; the rest: the test thread.
class FakeNotificationService : public BusThreadObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        uint id = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        int expireTimeout = 0;
    };

    FakeNotificationService();
    ~FakeNotificationService() override;

    QList<Notification> notified() const;
    QList<uint> closed() const;
    void setBodyMarkup(bool markup);
    // Forgets what was recorded; ids count from 1 again and markup is off.
    void reset();

    // The user chooses the notification's action; announced from the service's own connection.
    void invokeAction(uint id, const QString &action);

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);

private:
    mutable std::mutex mutex_;
    QList<Notification> notified_;
    QList<uint> closed_;
    bool markup_ = false;
    uint nextId_ = 1;
};
