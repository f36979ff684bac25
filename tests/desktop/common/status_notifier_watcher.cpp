/*
 * Plays both ends of the tray protocol: the slots record the items that register over the bus, and
 * the static functions ask those items for properties or activate them, as a panel would. The list
 * is shared between the bus thread and the test thread, so it is touched under the mutex only.
 * Reading goes over a separate named connection, and a property's answer can then be handed to
 * largestPixmap().
 */
#include "status_notifier_watcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QtEndian>

namespace {

// Qt keeps connections by name, so while this one is open later calls get it back, whatever
// address they pass.
QDBusConnection readerConnection(const QString &address)
{
    return QDBusConnection::connectToBus(address, QStringLiteral("zorbel-test-tray-reader"));
}

} // namespace

StatusNotifierWatcher::StatusNotifierWatcher()
    : BusThreadObject(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"))
{ }

StatusNotifierWatcher::~StatusNotifierWatcher() = default;

QStringList StatusNotifierWatcher::registeredItems() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return items_;
}

void StatusNotifierWatcher::forgetItems()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

// QtDBus fills in the trailing message itself. With it, "/StatusNotifierItem" from the caller
// ":1.7" is kept as ":1.7/StatusNotifierItem".
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // An item may name itself by its path alone: its bus name is then the caller's.
    const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
    {
        // The lock ends before the signal, so a directly connected slot may call registeredItems()
        // without deadlock. A repeated registration is listed once but announced again.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!items_.contains(item))
            items_.append(item);
    }
    emit StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &service)
{
    Q_UNUSED(service)
    emit StatusNotifierHostRegistered();
}

// The item is used whole as the destination, so it must be a plain bus name here.
QDBusPendingCall StatusNotifierWatcher::itemProperty(const QString &address, const QString &item, const QString &name)
{
    QDBusMessage get
        = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    return readerConnection(address).asyncCall(get);
}

QDBusPendingCall StatusNotifierWatcher::activateItem(const QString &address, const QString &item, int x, int y)
{
    QDBusMessage activate
        = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                         QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << x << y;
    return readerConnection(address).asyncCall(activate);
}

QImage StatusNotifierWatcher::largestPixmap(const QDBusMessage &propertyAnswer)
{
    if (propertyAnswer.arguments().isEmpty())
        return {};
    // Get wraps the property in a variant, which holds an array of (width, height, bytes)
    // structures.
    const QDBusArgument pixmaps
        = propertyAnswer.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QImage largest;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> data;
        pixmaps.endStructure();
        // The entry has been read to its end by now, so skipping it leaves the cursor at the next
        // one. A 22x22 picture needs 1936 bytes; of equal widths the first wins.
        if (width <= 0 || height <= 0 || data.size() != width * height * 4 || width <= largest.width())
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto *argb = reinterpret_cast<const quint32 *>(data.constData());
        // The bytes 80 FF 00 00 become 0x80FF0000, half-transparent red, on a host of either byte
        // order.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qFromBigEndian(argb[y * width + x]));
        }
        largest = image;
    }
    pixmaps.endArray();
    return largest;
}

#include "moc_status_notifier_watcher.cpp"
