#include "qmlhost/desktop_notifications.h"

#include "links/app_link_service.h"
#include "presenters/notification_presenter.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/qml_registration.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QTimer>
#include <QVariantMap>

#include <utility>

const QString DesktopNotifications::kService = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifications::kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString DesktopNotifications::kInterface = QStringLiteral("org.freedesktop.Notifications");

namespace {

const QString kDefaultAction = QStringLiteral("default");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(DesktopNotifications::kService, DesktopNotifications::kPath,
                                          DesktopNotifications::kInterface, method);
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent) : QObject(parent)
{ }

DesktopNotifications::~DesktopNotifications()
{
    closeAll();
}

bool DesktopNotifications::show(qint64 chatId, qint64 messageId, int lifetimeMs, int count)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService)) {
        qCWarning(lcNotifications) << Q_FUNC_INFO << "No desktop notification service";
        return false;
    }
    if (!connected_) {
        // Signals from the service's owner only, whoever else speaks on the bus.
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
        connected_ = true;
    }
    while (!entries_.isEmpty() && entries_.size() >= qMax(count, 1)) {
        Entry oldest = entries_.takeFirst();
        close(oldest);
    }

    auto *presenter = new NotificationPresenter(this);
    presenter->setChatId(chatId);
    presenter->setMessageId(messageId);
    Entry entry;
    entry.presenter = presenter;
    entry.lifetimeMs = lifetimeMs;
    entries_.append(entry);
    if (!presenter->messageText().isEmpty() && !presenter->chatName().isEmpty()) {
        send(presenter);
        return true;
    }
    // The content loads: it goes when the text comes, or after the wait as it is then.
    auto *wait = new QTimer(presenter);
    wait->setSingleShot(true);
    wait->setInterval(kContentWaitMs);
    entries_.last().wait = wait;
    connect(wait, &QTimer::timeout, this, [this, presenter] { send(presenter); });
    connect(presenter, &NotificationPresenter::messageTextChanged, this, [this, presenter] {
        if (!presenter->messageText().isEmpty() && !presenter->chatName().isEmpty())
            send(presenter);
    });
    wait->start();
    return true;
}

DesktopNotifications::Entry *DesktopNotifications::entryOf(NotificationPresenter *presenter)
{
    for (Entry &entry : entries_) {
        if (entry.presenter == presenter)
            return &entry;
    }
    return nullptr;
}

bool DesktopNotifications::serviceSpeaksMarkup()
{
    if (markup_ < 0) {
        const QDBusReply<QStringList> reply
            = QDBusConnection::sessionBus().call(call(QStringLiteral("GetCapabilities")), QDBus::Block, 2000);
        markup_ = reply.isValid() && reply.value().contains(QStringLiteral("body-markup")) ? 1 : 0;
    }
    return markup_ == 1;
}

void DesktopNotifications::send(NotificationPresenter *presenter)
{
    Entry *entry = entryOf(presenter);
    if (entry == nullptr || entry->sent)
        return;
    if (entry->wait != nullptr)
        entry->wait->stop();
    disconnect(presenter, &NotificationPresenter::messageTextChanged, this, nullptr);
    // Sent once: a later change of the text does not send it again.
    entry->sent = true;

    QString summary = presenter->chatName();
    if (summary.isEmpty())
        summary = QCoreApplication::applicationName();
    QString body = presenter->messageText();
    // A service that reads markup would draw what the sender wrote as such.
    if (serviceSpeaksMarkup())
        body = body.toHtmlEscaped();
    QDBusMessage notify = call(QStringLiteral("Notify"));
    notify << QCoreApplication::applicationName() << uint(0) << QString() << summary << body
           << QStringList {kDefaultAction, NotificationPresenter::tr("Open")} << QVariantMap() << entry->lifetimeMs;
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(notify);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    const QPointer<NotificationPresenter> guard(presenter);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, guard](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        Entry *sent = guard ? entryOf(guard) : nullptr;
        if (reply.isError() || reply.value() == 0) {
            qCWarning(lcNotifications) << "The notification service refused a notification" << reply.error().message();
            if (sent != nullptr)
                removeEntry(sent->presenter);
            return;
        }
        if (sent == nullptr) {
            // Pushed out or closed while it was on its way.
            closeId(reply.value());
            return;
        }
        sent->id = reply.value();
    });
}

void DesktopNotifications::removeEntry(NotificationPresenter *presenter)
{
    for (int index = 0; index < entries_.size(); ++index) {
        if (entries_.at(index).presenter == presenter) {
            presenter->deleteLater();
            entries_.removeAt(index);
            return;
        }
    }
}

void DesktopNotifications::closeId(uint id)
{
    QDBusMessage closing = call(QStringLiteral("CloseNotification"));
    closing << id;
    QDBusConnection::sessionBus().asyncCall(closing);
}

void DesktopNotifications::close(Entry &entry)
{
    if (entry.id != 0)
        closeId(entry.id);
    if (entry.presenter != nullptr)
        entry.presenter->deleteLater();
    entry.presenter = nullptr;
}

void DesktopNotifications::closeAll()
{
    const QList<Entry> entries = std::exchange(entries_, {});
    for (Entry entry : entries)
        close(entry);
}

QList<uint> DesktopNotifications::shownIds() const
{
    QList<uint> ids;
    for (const Entry &entry : entries_) {
        if (entry.id != 0)
            ids.append(entry.id);
    }
    return ids;
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    if (id == 0 || action != kDefaultAction)
        return;
    for (int index = 0; index < entries_.size(); ++index) {
        if (entries_.at(index).id != id)
            continue;
        const QString url = entries_.at(index).presenter->callbackUrl();
        if (AppLinkService *links = zorbel::desktop::qml::sharedObjects().appLinkService)
            links->openLink(url);
        emit clicked();
        return;
    }
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (id == 0)
        return;
    for (int index = 0; index < entries_.size(); ++index) {
        if (entries_.at(index).id == id) {
            removeEntry(entries_.at(index).presenter);
            return;
        }
    }
}

#include "moc_desktop_notifications.cpp"
