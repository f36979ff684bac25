#include "log_capture.h"
#include "notification_fixture.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/ui_service_qml.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "settings/navigation.h"
#include "status_notifier_watcher.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QDBusPendingCall>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace stay_in_tray_test {

// The application window of the QML service over the fixture, with "stay in tray" on before it
// starts.
class TrayWindowScene : public NotificationFixture
{
public:
    TrayWindowScene() : NotificationFixture("stay-in-tray-test"_s)
    {
        settings.setStayInTray(true);
        service.start();
    }

    QWindow *window() const { return service.applicationWindow(); }

    ClientFeatures features;
    ClientProperties properties;
    UiService_QML service {{&settings, &features, &properties, &links}};
};

} // namespace stay_in_tray_test

// The window's stay-in-tray rules under a private session bus with a tray watcher: closing the main
// screen hides the window into the tray and the tray item's activation brings it back; closing
// another screen quits; so does closing on a desktop whose tray went away.
class TstStayInTraySession : public QObject
{
    Q_OBJECT

    using TrayWindowScene = stay_in_tray_test::TrayWindowScene;

private slots:
    void init() { QVERIFY(watcher_.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"))); }

    void cleanup()
    {
        watcher_.stop();
        watcher_.forgetItems();
    }

    void closingTheMainScreenHidesIntoTheTray()
    {
        TrayWindowScene scene;
        QWindow *window = scene.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        TrayPresenter *tray = scene.service.trayPresenter();
        // Shown at start, with the application's name and the theme's icon.
        QTRY_COMPARE(watcher_.registeredItems().size(), 1);
        QCOMPARE(tray->toolTip(), QGuiApplication::applicationDisplayName());
        QVERIFY(tray->iconPath().startsWith("icon://"_s));
        QVERIFY(!tray->iconPixmap().isNull());

        scene.service.showMainWindow();
        QSignalSpy quits(scene.service.engine(), &QQmlEngine::quit);
        window->close();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(tray->inTray());
        QCOMPARE(quits.count(), 0);

        const QDBusMessage answer = [this] {
            QDBusPendingCall call = StatusNotifierWatcher::activateItem(
                qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), watcher_.registeredItems().first(), 1, 1);
            (void)QTest::qWaitFor([&call] { return call.isFinished(); }, 10000);
            return call.reply();
        }();
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(!tray->inTray());
        QCOMPARE(quits.count(), 0);
    }

    void closingAnotherScreenQuits()
    {
        TrayWindowScene scene;
        QVERIFY(QTest::qWaitForWindowExposed(scene.window()));
        scene.service.navigation()->setDestination(Navigation::OpenContainer);
        QSignalSpy quits(scene.service.engine(), &QQmlEngine::quit);
        scene.window()->close();
        QCOMPARE(quits.count(), 1);
    }

    void withoutATrayClosingQuits()
    {
        TrayWindowScene scene;
        QVERIFY(QTest::qWaitForWindowExposed(scene.window()));
        scene.service.showMainWindow();
        watcher_.stop();
        QTRY_VERIFY(!scene.service.trayPresenter()->isTrayAvailable());
        QSignalSpy quits(scene.service.engine(), &QQmlEngine::quit);
        scene.window()->close();
        QCOMPARE(quits.count(), 1);
    }

    void theSettingOffQuits()
    {
        TrayWindowScene scene;
        QVERIFY(QTest::qWaitForWindowExposed(scene.window()));
        scene.service.showMainWindow();
        QTRY_COMPARE(watcher_.registeredItems().size(), 1);
        scene.settings.setStayInTray(false);
        QSignalSpy quits(scene.service.engine(), &QQmlEngine::quit);
        scene.window()->close();
        QCOMPARE(quits.count(), 1);
    }

    // Hidden into the tray, the window comes back when it could no longer be brought back from
    // there: the desktop's tray goes away, or "stay in tray" is switched off.
    void theWindowComesBackWhenTheTrayCannotHoldIt_data()
    {
        QTest::addColumn<bool>("trayGoes");
        QTest::newRow("the tray goes away") << true;
        QTest::newRow("the setting is switched off") << false;
    }

    void theWindowComesBackWhenTheTrayCannotHoldIt()
    {
        QFETCH(bool, trayGoes);
        TrayWindowScene scene;
        QWindow *window = scene.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        scene.service.showMainWindow();
        QTRY_COMPARE(watcher_.registeredItems().size(), 1);
        window->close();
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(scene.service.trayPresenter()->inTray());

        LogCapture quiet("app.trayPresenter.warning=false"_s);
        if (trayGoes)
            watcher_.stop();
        else
            scene.settings.setStayInTray(false);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(!scene.service.trayPresenter()->inTray());
    }

private:
    StatusNotifierWatcher watcher_;
};

ZORBEL_TEST(TstStayInTraySession)

#include "tst_stay_in_tray_session.moc"
