#include "fake_notification_service.h"

FakeNotificationService::FakeNotificationService()
    : BusThreadObject(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"))
{ }

FakeNotificationService::~FakeNotificationService() = default;

QList<FakeNotificationService::Notification> FakeNotificationService::notified() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return notified_;
}

QList<uint> FakeNotificationService::closed() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void FakeNotificationService::setBodyMarkup(bool markup)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    markup_ = markup;
}

void FakeNotificationService::reset()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    notified_.clear();
    closed_.clear();
    markup_ = false;
    nextId_ = 1;
}

void FakeNotificationService::invokeAction(uint id, const QString &action)
{
    onServiceThread([this, id, action] { emit ActionInvoked(id, action); });
}

uint FakeNotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int expireTimeout)
{
    Q_UNUSED(replacesId)
    Q_UNUSED(appIcon)
    Q_UNUSED(hints)
    const std::lock_guard<std::mutex> lock(mutex_);
    notified_.append({nextId_, appName, summary, body, actions, expireTimeout});
    return nextId_++;
}

void FakeNotificationService::CloseNotification(uint id)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_.append(id);
    }
    // 3: closed by a call.
    emit NotificationClosed(id, 3);
}

QStringList FakeNotificationService::GetCapabilities()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    QStringList capabilities {QStringLiteral("actions"), QStringLiteral("body")};
    if (markup_)
        capabilities << QStringLiteral("body-markup");
    return capabilities;
}

QString FakeNotificationService::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("zorbel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake notifications");
}

#include "moc_fake_notification_service.cpp"
