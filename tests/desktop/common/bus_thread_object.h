#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

// A D-Bus service of the test's own that lives on a thread and a bus connection of its own, as
// another program would: the code under test may call it with blocking calls from the test
// thread. start() registers the object under its path and name, stop() takes both back and ends
// the thread. Its own members: its thread, after start.
class BusThreadObject : public QObject
{
    Q_OBJECT

public:
    ~BusThreadObject() override;

    // Blocks until the name is the service's on the bus at that address; false when it is not.
    bool start(const QString &address);
    // The name goes away, as when the program ends.
    void stop();
    bool isRunning() const { return thread_.isRunning(); }

protected:
    BusThreadObject(QString service, QString path);
    // Runs on the service's thread and waits for it.
    void onServiceThread(const std::function<void()> &work);
    QDBusConnection connection() const { return connection_; }

private:
    const QString service_;
    const QString path_;
    const QString connectionName_;
    QThread thread_;
    QDBusConnection connection_ {QString()};
};
