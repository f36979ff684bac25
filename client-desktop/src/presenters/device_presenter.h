#pragma once

#include "base/int64.h"
#include "records/device.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class IDeviceService;

// The device the application runs on, as the devices screen shows it, and the removal of another
// device of the account. Reads are lazy: the first read of a value not known yet asks the device
// service (reading id asks each time until it is known). A list that comes before this device's id
// is kept and applied when the id comes; every later list, whoever asked, refreshes the record. A
// removal answer reaches every presenter; a refused removal is reported only by a presenter that
// asked for one. The service comes from the application root at each use. GUI thread, where the
// service emits.
class DevicePresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Int64 id READ id NOTIFY idChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY ipChanged)
    Q_PROPERTY(int os READ os NOTIFY osChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QDateTime registered READ registered NOTIFY registeredChanged)

public:
    explicit DevicePresenter(QObject *parent = nullptr);

    Int64 id();
    QString ip();
    int os();
    QString name();
    QDateTime registered();

public slots:
    void removeDevice(Int64 id);

signals:
    void idChanged();
    void ipChanged();
    void osChanged();
    void nameChanged();
    void registeredChanged();
    void deviceRemoved(Int64 id);
    void deviceRemovedError(const QString &error);

private slots:
    void onDeviceList(const QList<Device> &devices);

private:
    void makeConnection(IDeviceService *service);
    void setId(qlonglong id);
    // Asks for the list once, when the field read has no value yet.
    void requestDeviceListFor(bool fieldKnown);
    void onDeviceRemoved(qlonglong id);
    void onDeviceRemovedError(const QString &error);

    bool deviceListRequested_ = false;
    qint64 id_ = 0;
    Device device_;
    // The last list that came before this device's id.
    std::optional<QList<Device>> earlyList_;
    // The removals this presenter asked for that have no answer yet, oldest first.
    QList<qint64> pendingRemovals_;
};
