#include "fake_notification_service.h"
#include "notification_fixture.h"
#include "qmlhost/desktop_notifications.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/qml_registration.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include "core/utils/async_utils.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

namespace desktop_notifications_test {

// The notification system sending to a fake notification service on the private session bus; the
// group holds texts 1 to 8 and a ninth with markup.
class ServiceScene : public NotificationFixture
{
public:
    ServiceScene() : NotificationFixture("desktop-notifications-test"_s)
    {
        addTexts(8);
        messages->addEntry(textEntry(9, 7, 50, "<b>bold</b> & more"_s));
        zorbel::desktop::qml::sharedObjects().appLinkService = &links;
        system.setRoute(NotificationSystem::Route::DesktopService);
        system.setSoundPlayer([this] { ++sounds; });
        system.setActivator([this] { ++activations; });
    }

    ~ServiceScene() { zorbel::desktop::qml::sharedObjects().appLinkService = nullptr; }

    NotificationSystem system;
    int sounds = 0;
    int activations = 0;
};

} // namespace desktop_notifications_test

// Where popups cannot be placed, notifications go to the desktop's notification service: what is
// sent, the oldest closed past the count, the user's choice opening the chat, the service's own
// closing, and markup that a service would draw escaped.
class TstDesktopNotificationsSession : public QObject
{
    Q_OBJECT

    using ServiceScene = desktop_notifications_test::ServiceScene;

private slots:
    void init()
    {
        service_.reset();
        QVERIFY(service_.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
    }

    // A scene closes what it showed as it goes, by calls the bus delivers later. The bus keeps one
    // sender's calls in order, so a call made after them answers once the service has taken them,
    // and the next test's record does not start with them.
    void cleanup()
    {
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.freedesktop.Notifications"_s, "/org/freedesktop/Notifications"_s,
                                           "org.freedesktop.Notifications"_s, "GetCapabilities"_s),
            QDBus::Block, 10000);
        service_.stop();
    }

    void theOldestGoesPastTheCount()
    {
        ServiceScene scene;
        scene.settings.setNotificationCount(2);
        for (qint64 id = 1; id <= 3; ++id) {
            scene.system.showNotification(7, id);
            QTRY_COMPARE(service_.notified().size(), int(id));
        }
        const auto notified = service_.notified();
        QCOMPARE(notified.first().summary, "Team"_s);
        QCOMPARE(notified.first().body, "Alice: message 1"_s);
        QCOMPARE(notified.first().actions.first(), "default"_s);
        QCOMPARE(notified.first().expireTimeout, 5000);
        QTRY_COMPARE(service_.closed(), QList<uint> {1});
        QTRY_COMPARE(scene.system.desktopNotifications()->shownIds(), (QList<uint> {2, 3}));
        QCOMPARE(scene.sounds, 3);
        QVERIFY(scene.system.views().isEmpty());
    }

    void theUsersChoiceOpensTheChat()
    {
        ServiceScene scene;
        scene.system.showNotification(7, 1);
        QTRY_COMPARE(scene.system.desktopNotifications()->shownIds(), QList<uint> {1});
        // Another action, or a notification not sent from here, does nothing.
        service_.invokeAction(1, "other"_s);
        service_.invokeAction(77, "default"_s);
        service_.invokeAction(1, "default"_s);
        QTRY_COMPARE(scene.activations, 1);
        QTest::qWait(50);
        QCOMPARE(scene.activations, 1);
    }

    void theServiceClosingIsFollowed()
    {
        ServiceScene scene;
        scene.system.showNotification(7, 1);
        scene.system.showNotification(7, 2);
        QTRY_COMPARE(scene.system.desktopNotifications()->shownIds(), (QList<uint> {1, 2}));
        invokeBlocking(&service_, [this] { service_.CloseNotification(1); });
        QTRY_COMPARE(scene.system.desktopNotifications()->shownIds(), QList<uint> {2});
        scene.system.closeAllNotifications();
        QTRY_COMPARE(service_.closed(), (QList<uint> {1, 2}));
    }

    void markupIsEscapedForAServiceThatReadsIt_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain service") << false << "Alice: <b>bold</b> & more"_s;
        QTest::newRow("markup service") << true << "Alice: &lt;b&gt;bold&lt;/b&gt; &amp; more"_s;
    }

    void markupIsEscapedForAServiceThatReadsIt()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        service_.setBodyMarkup(markup);
        ServiceScene scene;
        scene.system.showNotification(7, 9);
        QTRY_COMPARE(service_.notified().size(), 1);
        QCOMPARE(service_.notified().first().body, body);
    }

    void noServiceNoSound()
    {
        service_.stop();
        ServiceScene scene;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No desktop notification service"_s));
        scene.system.showNotification(7, 1);
        QCOMPARE(scene.sounds, 0);
    }

private:
    FakeNotificationService service_;
};

ZORBEL_TEST(TstDesktopNotificationsSession)

#include "tst_desktop_notifications_session.moc"
