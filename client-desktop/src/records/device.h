#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// One device that shares the user's account, as the device screens show it: a value copied freely
// and kept in lists. QML reads its Os by name but cannot make one. Any thread, like any value.
class Device
{
    Q_GADGET

public:
    enum class Os : int { Unknown = 0, Linux = 1, Windows = 2, Android = 3, Mac = 4, Ios = 5, Count = 6 };
    Q_ENUM(Os)

    // id 0 is the interface's value for no id. The address comes before the name, the name before
    // the system, as the core's device record lists them.
    explicit Device(qint64 id = 0, const QString &ip = QString(), const QString &name = QString(), Os os = Os::Unknown,
                    const QDateTime &registered = QDateTime())
        : id_(id), ip_(ip), os_(os), name_(name), registered_(registered)
    { }

    qint64 id() const { return id_; }
    QString ip() const { return ip_; }
    Os os() const { return os_; }
    QString name() const { return name_; }
    QDateTime registered() const { return registered_; }

    void setId(qint64 id) { id_ = id; }
    void setIp(const QString &ip) { ip_ = ip; }
    void setOs(Os os) { os_ = os; }
    void setName(const QString &name) { name_ = name; }
    void setRegistered(const QDateTime &registered) { registered_ = registered; }

    // The date-times compare the instants they denote.
    bool operator==(const Device &other) const
    {
        return id_ == other.id_ && ip_ == other.ip_ && name_ == other.name_ && os_ == other.os_
            && registered_ == other.registered_;
    }
    bool operator!=(const Device &other) const { return !(*this == other); }

private:
    qint64 id_;
    QString ip_;
    Os os_;
    QString name_;
    QDateTime registered_;
};

Q_DECLARE_METATYPE(Device)
Q_DECLARE_METATYPE(QList<Device>)
