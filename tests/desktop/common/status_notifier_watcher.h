#pragma once

#include "bus_thread_object.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>
#include <QStringList>

#include <mutex>

// The desktop's tray as the tray icon sees it: the status notifier watcher
// (org.kde.StatusNotifierWatcher), with a host always registered, which keeps the items that
// register with it. The test reads an item's properties and activates it over the bus, as a panel
// does. Its slots: its own thread; the rest: the test thread.
class StatusNotifierWatcher : public BusThreadObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    StatusNotifierWatcher();
    ~StatusNotifierWatcher() override;

    // The bus names (or "name/path") of the registered items.
    QStringList registeredItems() const;
    // As a panel that starts anew.
    void forgetItems();
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // An item's property, asked over a connection of the test thread's own; the answer comes as
    // the test thread runs its events.
    static QDBusPendingCall itemProperty(const QString &address, const QString &item, const QString &name);
    // A panel's click on the item at (x, y).
    static QDBusPendingCall activateItem(const QString &address, const QString &item, int x, int y);
    // The largest picture of an IconPixmap answer (ARGB32 in network order); null for none.
    static QImage largestPixmap(const QDBusMessage &propertyAnswer);

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    mutable std::mutex mutex_;
    QStringList items_;
};
