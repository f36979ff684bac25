#include "log_capture.h"
#include "notification_fixture.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/qml_registration.h"
#include "qmlhost/ui_service_qml.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace notification_system_test {

// A screen whose available part is x 0 to 1439 and y 25 to 899, as below a menu bar.
const QRect kScreen(0, 25, 1440, 875);

// The popups with the preferences, the theme catalogue and the link service that their engines
// reach as singletons. The group holds text messages 1 to 20. The sound is counted, not played.
class PopupsScene : public NotificationFixture
{
public:
    PopupsScene() : NotificationFixture("notification-system-test"_s)
    {
        addTexts(20);
        auto &shared = zorbel::desktop::qml::sharedObjects();
        shared.settings = &settings;
        shared.appLinkService = &links;
        shared.design = &design;
        factory.design_ = &design;
        system.setNetworkAccessManagerFactory(&factory);
        system.setScreenGeometrySource([] { return kScreen; });
        system.setSoundPlayer([this] { ++sounds; });
        system.setActivator([this] { ++activations; });
    }

    ~PopupsScene()
    {
        system.closeAllNotifications();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto &shared = zorbel::desktop::qml::sharedObjects();
        shared.settings = nullptr;
        shared.appLinkService = nullptr;
        shared.design = nullptr;
    }

    QPoint position(int index) const { return system.views().at(index)->position(); }

    // What the popup at that index shows of the item.
    QVariant shown(int index, const char *item, const char *property = "text") const
    {
        QQuickItem *popup = system.views().at(index)->rootObject();
        auto *found = popup ? popup->findChild<QObject *>(QLatin1String(item)) : nullptr;
        return found ? found->property(property) : QVariant();
    }

    Design design;
    UiService_QML::NamFactory factory;
    NotificationSystem system;
    int sounds = 0;
    int activations = 0;
};

} // namespace notification_system_test

// The popups of new messages, offscreen over the fakes: their corner and stacking on a screen of
// the test's choice, how many stay, the sound, the clicks, and that they never take the focus.
class TstNotificationSystem : public QObject
{
    Q_OBJECT

    using PopupsScene = notification_system_test::PopupsScene;

private slots:
    void popupsStackFromTheCorner_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::newRow("top right") << int(ApplicationSettings::TopRight) << QPoint(1053, 37) << QPoint(1053, 129);
        QTest::newRow("bottom left") << int(ApplicationSettings::BottomLeft) << QPoint(12, 802) << QPoint(12, 710);
        QTest::newRow("top left") << int(ApplicationSettings::TopLeft) << QPoint(12, 37) << QPoint(12, 129);
        QTest::newRow("bottom right") << int(ApplicationSettings::BottomRight) << QPoint(1053, 802)
                                      << QPoint(1053, 710);
        // The settings refuse a placement they do not know, so the default corner stays.
        QTest::newRow("placement 7") << 7 << QPoint(1053, 37) << QPoint(1053, 129);
    }

    void popupsStackFromTheCorner()
    {
        QFETCH(int, placement);
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        PopupsScene scene;
        scene.settings.setNotificationPlacement(ApplicationSettings::NotificationPlacement(placement));
        scene.system.showNotification(7, 1);
        scene.system.showNotification(7, 2);
        QCOMPARE(scene.system.views().size(), 2);
        QCOMPARE(scene.system.views().first()->size(), QSize(375, 86));
        QCOMPARE(scene.position(0), first);
        QCOMPARE(scene.position(1), second);
        QVERIFY(QTest::qWaitForWindowExposed(scene.system.views().at(1)));
        QCOMPARE(scene.shown(1, "notificationPopup.title"), QVariant("Team"_s));
        QCOMPARE(scene.shown(1, "notificationPopup.text", "messageText"), QVariant("Alice: message 2"_s));
        QCOMPARE(scene.sounds, 2);
    }

    // The objects behind the singletons take one QML context: the popups are made where they
    // already have it (the application's engine), or share one engine, never one each.
    void thePopupsGiveTheSingletonsNoSecondContext_data()
    {
        QTest::addColumn<bool>("inTheApplicationsEngine");
        QTest::newRow("the application's engine") << true;
        QTest::newRow("an engine of their own") << false;
    }
    void thePopupsGiveTheSingletonsNoSecondContext()
    {
        QFETCH(bool, inTheApplicationsEngine);
        QQmlEngine application;
        application.addImportPath(QStringLiteral("qrc:/qml/imports"));
        PopupsScene scene;
        LogCapture log {QString()};
        if (inTheApplicationsEngine) {
            // The window has touched them before the first popup.
            QQmlComponent window(&application);
            window.setData("import QtQuick 2.12\nimport com.desktop.project 1.0\n"
                           "Item { property var taken: [ApplicationSettings.theme, AppLinkService] }",
                           QUrl());
            std::unique_ptr<QObject> made(window.create());
            QVERIFY2(made, qPrintable(window.errorString()));
            scene.system.setEngine(&application);
        }
        for (qint64 id = 1; id <= 3; ++id)
            scene.system.showNotification(7, id);
        QCOMPARE(scene.system.views().size(), 3);
        QVERIFY(QTest::qWaitForWindowExposed(scene.system.views().at(2)));
        QCOMPARE(scene.shown(2, "notificationPopup.text", "messageText"), QVariant("Alice: message 3"_s));
        QCOMPARE(scene.system.views().at(0)->engine() == &application, inTheApplicationsEngine);
        QVERIFY2(log.lines.filter("setContextForObject"_s).isEmpty(), qPrintable(log.lines.join(u'\n')));
        scene.system.closeAllNotifications();
    }

    void aFourthPushesTheOldestOut()
    {
        PopupsScene scene;
        scene.settings.setNotificationCount(3);
        for (qint64 id = 1; id <= 3; ++id)
            scene.system.showNotification(7, id);
        const QPointer<QQuickView> oldest = scene.system.views().first();
        const QPoint corner = scene.position(0);
        const QPoint third = scene.position(2);
        scene.system.showNotification(7, 4);
        QCOMPARE(scene.system.views().size(), 3);
        QTRY_VERIFY(oldest.isNull());
        QCOMPARE(scene.position(0), corner);
        QCOMPARE(scene.position(2), third);
        QCOMPARE(scene.shown(2, "notificationPopup.text", "messageText"), QVariant("Alice: message 4"_s));
    }

    void aLowerCountTakesOneAtATime()
    {
        PopupsScene scene;
        scene.settings.setNotificationCount(5);
        for (qint64 id = 1; id <= 5; ++id)
            scene.system.showNotification(7, id);
        scene.settings.setNotificationCount(2);
        scene.system.showNotification(7, 6);
        QCOMPARE(scene.system.views().size(), 5);
    }

    void theSoundAndTheActiveWindow_data()
    {
        QTest::addColumn<bool>("popups");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("views");
        QTest::addColumn<int>("sounds");
        QTest::newRow("popups off, window active") << false << true << 0 << 1;
        QTest::newRow("popups off, window behind") << false << false << 0 << 1;
        QTest::newRow("popups on, window active") << true << true << 0 << 0;
        QTest::newRow("popups on, window behind") << true << false << 1 << 1;
    }

    void theSoundAndTheActiveWindow()
    {
        QFETCH(bool, popups);
        QFETCH(bool, active);
        QFETCH(int, views);
        QFETCH(int, sounds);
        PopupsScene scene;
        QWindow window;
        if (active) {
            window.show();
            window.requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        scene.system.setApplicationWindow(&window);
        scene.settings.setShowNotifications(popups);
        scene.system.showNotification(7, 1);
        QCOMPARE(scene.system.views().size(), views);
        QCOMPARE(scene.sounds, sounds);
    }

    void theFocusStaysWhereItWas()
    {
        PopupsScene scene;
        // Another window with a text field, typed into while the popup comes.
        QQuickWindow other;
        other.resize(300, 60);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.12\nTextInput { width: 200; height: 30; focus: true }", QUrl());
        auto *field = qobject_cast<QQuickItem *>(component.create());
        QVERIFY(field);
        field->setParentItem(other.contentItem());
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());

        scene.system.showNotification(7, 1);
        QVERIFY(QTest::qWaitForWindowExposed(scene.system.views().first()));
        QVERIFY(scene.system.views().first()->flags() & Qt::WindowDoesNotAcceptFocus);
        QCOMPARE(QGuiApplication::focusWindow(), &other);
        QVERIFY(field->hasActiveFocus());
        for (const char key : {'a', 'b', 'c'})
            QTest::keyClick(&other, key);
        QCOMPARE(field->property("text").toString(), "abc"_s);
        delete field;
    }

    void aClickRaisesTheWindowAndCloses()
    {
        PopupsScene scene;
        scene.system.showNotification(7, 1);
        QQuickView *view = scene.system.views().first();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        const QPointer<QQuickView> popup = view;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
        QCOMPARE(scene.activations, 1);
        QVERIFY(scene.system.views().isEmpty());
        QTRY_VERIFY(popup.isNull());
    }

    void theCloseButtonOnlyCloses()
    {
        PopupsScene scene;
        scene.system.showNotification(7, 1);
        scene.system.showNotification(7, 2);
        QQuickView *view = scene.system.views().first();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QSignalSpy opened(&scene.links, &AppLinkService::openChat);
        // The close icon's centre, 12 from the top and the right.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(375 - 12 - 8, 12 + 8));
        QCOMPARE(scene.activations, 0);
        QCOMPARE(scene.system.views().size(), 1);
        // The other one closes up into the corner.
        QCOMPARE(scene.position(0), QPoint(1053, 37));
        QCOMPARE(opened.count(), 0);
    }

    void aPopupEndsAfterItsLifetime()
    {
        PopupsScene scene;
        scene.system.showNotification(7, 1, 50);
        scene.system.showNotification(7, 2);
        QCOMPARE(scene.shown(1, "notificationPopup.timer", "interval"), QVariant(5000));
        QTRY_COMPARE(scene.system.views().size(), 1);
        QCOMPARE(scene.shown(0, "notificationPopup.text", "messageText"), QVariant("Alice: message 2"_s));
    }

    void aBurstKeepsTheCount()
    {
        PopupsScene scene;
        scene.settings.setNotificationCount(3);
        for (qint64 id = 1; id <= 40; ++id)
            scene.system.showNotification(7, id % 20 + 1);
        QCOMPARE(scene.system.views().size(), 3);
        scene.system.closeAllNotifications();
        QVERIFY(scene.system.views().isEmpty());
    }

    void aMessageThatIsNotThereStillPopsUp()
    {
        PopupsScene scene;
        scene.system.showNotification(99, 500);
        QCOMPARE(scene.system.views().size(), 1);
        QCOMPARE(scene.shown(0, "notificationPopup.text", "messageText"), QVariant(QString()));
        QCOMPARE(scene.messages->messageRequests.size(), 1);
    }
};

ZORBEL_TEST(TstNotificationSystem)

#include "tst_notification_system.moc"
