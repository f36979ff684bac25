/*
 * Starts the QML UI service on a fresh set of root objects for each case, drives it from outside
 * and reads the outcome back through window properties, item names and signal spies. The service's
 * clock reads now_, so a case moves time by assigning that field. Whatever touches the window, the
 * engine or the design needs start() first, while the image URLs, the alert, the fonts and the
 * locale are tried without it. A stop() followed by start() stands for a restart of the program,
 * which is how kept sizes and places are checked. The free helpers look items up by objectName and
 * hand made-up events straight to a window.
 */
#include "desktop_test_kit.h"
#include "links/app_link_service.h"
#include "preferences_store.h"
#include "qmlhost/ui_service_qml.h"
#include "settings/application_settings.h"
#include "settings/client_features.h"
#include "settings/client_properties.h"
#include "settings/navigation.h"
#include "test_registry.h"
#include "text_literal.h"
#include "theme/design.h"
#include "ui_root_objects.h"

#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace ui_service_test {

using Root = UiRootObjects;

// The window is searched first and its content item second, because the two searches walk
// different QObject trees. An item found under the window wins over one of the same name under the
// content item.
QQuickItem *findItem(QWindow *window, const QString &objectName)
{
    // Declared items are QObject children of the window; made ones hang under its content item.
    auto *quick = qobject_cast<QQuickWindow *>(window);
    // The cast gives null for a null window as well as for one that is not a Quick window, so both
    // end here.
    if (!quick)
        return nullptr;
    if (auto *declared = quick->findChild<QQuickItem *>(objectName))
        return declared;
    return quick->contentItem()->findChild<QQuickItem *>(objectName);
}

// The objectName of the view the window's loader shows.
QString shownView(QWindow *window)
{
    // The two failures come back as words rather than as an empty string, so a failed comparison
    // prints which step was missing: the loader itself, or an item in it.
    QQuickItem *loader = findItem(window, QStringLiteral("application.viewLoader"));
    if (!loader)
        return QStringLiteral("no loader");
    // The item is read as a property, which needs no C++ type for the loader. It is null while the
    // loader holds no view.
    auto *view = loader->property("item").value<QQuickItem *>();
    return view ? view->objectName() : QStringLiteral("nothing");
}

// The event is delivered synchronously, so event filters have run by the time this returns and a
// spy can be read on the next line without waiting. Neither a real pointer nor keyboard focus is
// needed.
void send(QWindow *window, QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress: {
        // A move carries no button, so it is a plain hover and not a drag. A press names the left
        // button both as the one that changed and as the one held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(10, 10), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case QEvent::Wheel: {
        // The angle delta of 120 is one notch of an ordinary wheel, with no pixel delta and no
        // scroll phase.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    case QEvent::FocusOut: {
        QFocusEvent event(QEvent::FocusOut);
        QCoreApplication::sendEvent(window, &event);
        break;
    }
    default:
        // The failure is recorded but returns from this helper only; the calling case runs on to
        // its next check.
        QFAIL("no such event here");
    }
}

// The platform reports a move later: the window's place is kept from that report.
void moveAndWait(QWindow *window, const QPoint &position)
{
    // The spy has to exist before the window is moved, or an early report would be missed. It
    // listens to y alone, so the new position must differ from the old one in y: a move sideways
    // would wait until the timeout and fail.
    QSignalSpy moved(window, &QWindow::yChanged);
    window->setPosition(position);
    QTRY_VERIFY(moved.count() > 0);
}

} // namespace ui_service_test

using namespace ui_service_test;

// The QML service started as the application root starts it, offscreen: the window with the view
// of the navigation destination, the theme bound to the preferences, the user's activity, the
// image URLs, and the locale and translations it chooses.
class TstUiServiceQml : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the window, theme or settings objects of the row before.
    void init()
    {
        // The store is made before the root objects and the service and freed after them, so it is
        // there for as long as they are.
        store_ = std::make_unique<PreferencesStore>("ui-service-test"_s, "ui-service-test"_s);
        QVERIFY(store_->isValid());
        root_ = std::make_unique<Root>();
        service_ = std::make_unique<UiService_QML>(root_->objects());
        // The lambda reads now_ on each call instead of copying it, so a case that assigns now_
        // later changes the time the service sees without setting the clock again.
        service_->setClock([this] { return now_; });
        now_ = 1000;
    }

    // Runs after a failed case too. The order is the reverse of init's: the service was built from
    // objects belonging to root_ and has to go before them.
    void cleanup()
    {
        service_.reset();
        root_.reset();
        store_.reset();
        // The default locale belongs to the whole process and initLocale changes it, so without
        // this a Russian row would leave its locale to the cases after it.
        QLocale::setDefault(QLocale::c());
    }

    void startShowsTheWindowWithTheSplash()
    {
        QVERIFY(service_->applicationWindow() == nullptr);
        service_->start();
        QWindow *window = service_->applicationWindow();
        QVERIFY(window);
        QCOMPARE(window->objectName(), "application.window"_s);
        QCOMPARE(window->size(), QSize(1000, 750));
        QCOMPARE(window->minimumSize(), QSize(800, 500));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(shownView(window), "splash.view"_s);
        QCOMPARE(service_->navigation()->destination(), int(Navigation::Splash));
        QCOMPARE(QGuiApplication::font().family(), "Lato"_s);
        QCOMPARE(service_->userLastActionTimestamp(), 0);

        // The logo comes through the icon scheme, drawn in the theme of the moment.
        QQuickItem *logo = findItem(window, "splash.logo"_s);
        QVERIFY(logo);
        // Polled, since the image may become ready some time after the window is exposed.
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
        QVERIFY(logo->property("source").toString().endsWith("?theme=light"_s));
        QCOMPARE(logo->property("sourceSize").toSize(), QSize(240, 200));
        QQuickItem *background = findItem(window, "application.background"_s);
        QVERIFY(background);
        QCOMPARE(background->property("color").value<QColor>(), QColor("#ffffff"));

        // One write to the settings has to reach the design, the logo's URL and the background's
        // colour, with nothing else called in between.
        root_->settings.setTheme("dark"_s);
        QCOMPARE(service_->design()->theme(), "dark"_s);
        // The URL and the colour follow through bindings, so they are compared at once. Only the
        // loading of the new image is waited for, because a changed URL starts a new load.
        QVERIFY(logo->property("source").toString().endsWith("?theme=dark"_s));
        QTRY_COMPARE(logo->property("status").toInt(), 1);
        QCOMPARE(background->property("color").value<QColor>(), QColor("#181d24"));
    }

    void theLoaderFollowsTheDestination_data()
    {
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("view");
        QTest::newRow("registration") << int(Navigation::RegistrationWizard) << "registration.view"_s;
        QTest::newRow("main window") << int(Navigation::MainWindow) << "mainWindow.view"_s;
        QTest::newRow("back to the splash") << int(Navigation::Splash) << "splash.view"_s;
        // Destinations whose views are not there yet, and values outside the destinations.
        QTest::newRow("onboarding") << int(Navigation::Onboarding) << "onboarding.view"_s;
        QTest::newRow("update") << int(Navigation::Update) << "update.view"_s;
        QTest::newRow("open container") << int(Navigation::OpenContainer) << "openContainer.view"_s;
        QTest::newRow("container to recreate")
            << int(Navigation::NeedRecreateContainer) << "needRecreateContainer.view"_s;
        // A number on either side of the known range still puts an item in the loader, the unknown
        // view, rather than leaving it empty.
        QTest::newRow("past the last") << 9 << "application.unknownView"_s;
        QTest::newRow("negative") << -1 << "application.unknownView"_s;
    }

    void theLoaderFollowsTheDestination()
    {
        QFETCH(int, destination);
        QFETCH(QString, view);
        service_->start();
        QWindow *window = service_->applicationWindow();
        // The main window's row goes by way of the splash, the other rows by way of the main
        // window. The splash row shows why: the service already starts on the splash, so setting
        // that destination directly would prove nothing.
        QVERIFY(window);
        // From a view of another kind, so the loader has to change.
        service_->navigation()->setDestination(destination == Navigation::MainWindow ? Navigation::Splash
                                                                                     : Navigation::MainWindow);
        service_->navigation()->setDestination(destination);
        // Compared with no wait, so the loader has to have swapped its view by the time
        // setDestination returns.
        QCOMPARE(shownView(window), view);
        auto *loader = findItem(window, "application.viewLoader"_s);
        auto *item = loader->property("item").value<QQuickItem *>();
        // The new view must take the active focus over from the old one, or key presses would not
        // reach it.
        QVERIFY(item->hasActiveFocus());
    }

    // The theme module (and with it the theme's values in Style) is made once the splash's first
    // frame is drawn, or as soon as another view is asked for, before it is made.
    void theThemeIsMadeAfterTheFirstFrameOrForAnotherView()
    {
        service_->start();
        QWindow *window = service_->applicationWindow();
        QVERIFY(window);
        // No events have been processed since start, so no frame has been drawn and the name is
        // still empty. Waiting for the window before this check would spoil it.
        QCOMPARE(window->property("themeName").toString(), QString());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE(window->property("themeName").toString(), "light"_s);
        QCOMPARE(shownView(window), "splash.view"_s);

        // The restart brings back the state before the theme is made. It also makes a new window,
        // so the pointer has to be fetched again.
        service_->stop();
        service_->start();
        window = service_->applicationWindow();
        QVERIFY(window);
        QCOMPARE(window->property("themeName").toString(), QString());
        // This time there is no wait for a frame: the change of destination alone must make the
        // theme, and the comparison right after it would fail if that were put off.
        service_->navigation()->setDestination(Navigation::Onboarding);
        QCOMPARE(window->property("themeName").toString(), "light"_s);
        QCOMPARE(shownView(window), "onboarding.view"_s);
    }

    void theShowOperationsSetTheDestination()
    {
        service_->start();
        // Pairs each operation with the number it must set. The import is not in the table because
        // its view moves on by itself and has a case of its own. The splash stands last, so the
        // check after the loop can tell that the loader followed too.
        const QList<QPair<void (UiService_QML::*)(), int>> operations {
            {&UiService_QML::showOnboarding, Navigation::Onboarding},
            {&UiService_QML::showRegistrationWindow, Navigation::RegistrationWizard},
            {&UiService_QML::showOpenContainerWindow, Navigation::OpenContainer},
            {&UiService_QML::showSessionDestroyedWindow, Navigation::ThisSessionDestroyed},
            {&UiService_QML::showNeedRecreateContainerWindow, Navigation::NeedRecreateContainer},
            {&UiService_QML::showMainWindow, Navigation::MainWindow},
            {&UiService_QML::showUpdateWindow, Navigation::Update},
            {&UiService_QML::showSplashWindow, Navigation::Splash},
        };
        // The raw pointer is taken because unique_ptr has no operator for calling through a
        // pointer to member.
        for (const auto &operation : operations) {
            (service_.get()->*operation.first)();
            QCOMPARE(service_->navigation()->destination(), operation.second);
        }
        QCOMPARE(shownView(service_->applicationWindow()), "splash.view"_s);
    }

    // The program has no import view yet: the import offered after a sign-in shows the main
    // window rather than the unknown view.
    // The import's view, which goes on to the main window after 10 ms when nothing is left to
    // import (here no import is offered at all).
    void theImportShowsItsViewThenTheMainWindow()
    {
        service_->start();
        // Expected messages are announced before the call that logs them. Qt Test fails the case
        // if one of them never comes, so these lines also check that the missing service is
        // reported.
        QTest::ignoreMessage(QtCriticalMsg,
                             "ImportAccountDataPresenter cannot get ImportAccountDataService from registry!");
        QTest::ignoreMessage(QtWarningMsg, "cannot import, no importService!");
        // Made after start, so it counts only the changes that the import itself causes.
        QSignalSpy destinations(service_->navigation(), &Navigation::destinationChanged);
        service_->showImportDataWindow();
        QCOMPARE(service_->navigation()->destination(), int(Navigation::ImportData));
        QCOMPARE(shownView(service_->applicationWindow()), road::importDataView);
        // Nothing to import: the view goes on after the short wait, not the finished import's.
        QQuickItem *loader = findItem(service_->applicationWindow(), QStringLiteral("application.viewLoader"));
        QVERIFY(loader);
        // No events are processed between showing the import and this lookup, so the short timer
        // cannot have fired and the import's view is still in the loader.
        auto *view = loader->property("item").value<QQuickItem *>();
        QObject *wait = view ? view->findChild<QObject *>(QStringLiteral("importData.toMainWindow")) : nullptr;
        QVERIFY(wait);
        QCOMPARE(wait->property("interval").toInt(), 10);
        QTRY_COMPARE(shownView(service_->applicationWindow()), "mainWindow.view"_s);
        QCOMPARE(service_->navigation()->destination(), int(Navigation::MainWindow));
        // One change to the import and one to the main window; a third would mean a stop at some
        // other view on the way.
        QCOMPARE(destinations.count(), 2);
    }

    // Mouse moves and key presses are the user's actions, reported once per new millisecond;
    // presses of buttons, the wheel and key releases are not.
    void theUsersActivity()
    {
        service_->start();
        QWindow *window = service_->applicationWindow();
        QSignalSpy actions(service_.get(), &UiServiceInterface::userLastActionTimeChanged);
        QSignalSpy focusLost(service_.get(), &UiServiceInterface::userFocusLost);

        send(window, QEvent::MouseMove);
        send(window, QEvent::KeyPress);
        // The move and the key press both fall in millisecond 1000, so the second reports nothing:
        // there is one signal, carrying 1000.
        QCOMPARE(actions.count(), 1);
        QCOMPARE(actions.at(0).at(0).toLongLong(), 1000);
        QCOMPARE(service_->userLastActionTimestamp(), 1000);

        // The clock moves on before the three events that must not count. Their silence is then
        // due to their type, and not to a millisecond already reported; the key press that follows
        // at 1001 is reported.
        now_ = 1001;
        send(window, QEvent::MouseButtonPress);
        send(window, QEvent::KeyRelease);
        send(window, QEvent::Wheel);
        QCOMPARE(actions.count(), 1);
        send(window, QEvent::KeyPress);
        QCOMPARE(actions.count(), 2);
        QCOMPARE(actions.at(1).at(0).toLongLong(), 1001);

        QCOMPARE(focusLost.count(), 0);
        send(window, QEvent::FocusOut);
        QCOMPARE(focusLost.count(), 1);

        // Another window's events, such as a popup's, do not count.
        now_ = 1002;
        // The service is installed as this window's event filter, so the events do reach it and it
        // has to tell them apart by the window they were sent to. The new time of 1002 keeps the
        // once per millisecond rule from hiding a move wrongly counted.
        QWindow popup;
        popup.installEventFilter(service_.get());
        send(&popup, QEvent::MouseMove);
        send(&popup, QEvent::FocusOut);
        QCOMPARE(actions.count(), 2);
        QCOMPARE(focusLost.count(), 1);
    }

    void theThemeIsBoundToThePreferences()
    {
        // Set before start, so the design has to take its first value from the settings. The
        // writes below then go both ways, from the design to the settings and back.
        root_->settings.setTheme("dark"_s);
        service_->start();
        Design *design = service_->design();
        QCOMPARE(design->theme(), "dark"_s);
        QCOMPARE(design->themeName(), "Dark"_s);
        design->setTheme("light"_s);
        QCOMPARE(root_->settings.theme(), "light"_s);
        root_->settings.setTheme("dark"_s);
        QCOMPARE(design->theme(), "dark"_s);
    }

    void imageUrls()
    {
        // The clock's value becomes the "unique" part of avatar URLs, so the same avatar gets a
        // different URL at a later time. Thumbnail URLs below carry the id alone.
        now_ = 1234;
        QCOMPARE(service_->makeAvatarUrl("contact/avatar"_s, 77).toString(),
                 "image://zorbel/contact/avatar?unique=1234&id=77"_s);
        // This id is 2^53 + 1, the first whole number a double cannot hold. Had it passed through
        // a floating-point number, the URL would end in 992 instead of 993.
        QCOMPARE(service_->makeAvatarUrl("chat"_s, 9007199254740993).toString(),
                 "image://zorbel/chat?unique=1234&id=9007199254740993"_s);
        // The flag alone picks the image provider; the path and the id stay the same.
        QCOMPARE(service_->makeMessageThumbnailUrl(5, true).toString(), "image://provider/thumbnail?id=5"_s);
        QCOMPARE(service_->makeMessageThumbnailUrl(5, false).toString(), "image://zorbel/thumbnail?id=5"_s);
    }

    void stopLeavesNoWindowNoEngineNoDesign()
    {
        service_->start();
        // A QPointer turns null when its object is destroyed, so the checks after stop prove
        // deletion and not merely that the service dropped its pointers. They run with no event
        // loop between, so a deletion put off until later would fail them.
        QPointer<QWindow> window = service_->applicationWindow();
        QPointer<Design> design = service_->design();
        service_->stop();
        QVERIFY(window.isNull());
        QVERIFY(design.isNull());
        QVERIFY(service_->applicationWindow() == nullptr);
        QVERIFY(service_->engine() == nullptr);
        QVERIFY(!service_->hasFocus());
        // Both calls must be harmless on a stopped service, and the second must not bring a window
        // back without an engine.
        service_->activateApplicationWindow();
        service_->createApplicationWindow();
        QVERIFY(service_->applicationWindow() == nullptr);
    }

    void theWindowIsRaised()
    {
        service_->start();
        QWindow *window = service_->applicationWindow();
        window->showMinimized();
        service_->activateApplicationWindow();
        // Window states are flags that can be set together, so the minimized bit is tested by
        // itself.
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
        QVERIFY(window->isVisible());
    }

    // Until there is a tray, closing the window quits whatever the tray preference says.
    void closingTheWindowQuits()
    {
        root_->settings.setStayInTray(true);
        service_->start();
        // The spy is made after start because the engine exists only between start and stop.
        QSignalSpy quit(service_->engine(), &QQmlEngine::quit);
        service_->applicationWindow()->close();
        QCOMPARE(quit.count(), 1);
    }

    void theWindowsGeometryIsKept()
    {
        service_->start();
        // This size lies above the minimum of 800 by 500 and differs from the first size of 1000
        // by 750, so neither a clamp nor the default could produce it by chance.
        service_->applicationWindow()->resize(900, 600);
        service_->applicationWindow()->setProperty("centralPanelWidth", 321);
        service_->stop();
        service_->start();
        QCOMPARE(service_->applicationWindow()->size(), QSize(900, 600));
        QCOMPARE(service_->applicationWindow()->property("centralPanelWidth").toInt(), 321);
    }

    // Two profiles' windows: one without a place of its own yet opens a step below and right of the
    // window placed last; then each comes back where it stood.
    void aSecondProfilesWindowOpensOffsetFromTheFirst()
    {
        service_->start();
        moveAndWait(service_->applicationWindow(), QPoint(200, 150));
        service_->stop();

        Root other;
        UiService_QML second(other.objects());
        // Given before start, because the directory decides under which category the window's
        // place is kept, and the place is needed when the window opens.
        second.setProfileDirectory("/profiles/b"_s);
        second.start();
        // The step is 40 each way from the first window's last place: 200 + 40 and 150 + 40.
        QTRY_COMPARE(second.applicationWindow()->position(), QPoint(240, 190));
        moveAndWait(second.applicationWindow(), QPoint(600, 400));
        second.stop();

        service_->start();
        // The window placed last is now the second one, at 600, 400. The first still opens at its
        // own place and not a step from there, at 640, 440: a kept place wins over the step.
        QTRY_COMPARE(service_->applicationWindow()->position(), QPoint(200, 150));
        service_->stop();
        second.start();
        QTRY_COMPARE(second.applicationWindow()->position(), QPoint(600, 400));
        second.stop();
        // Without a profile directory the category is plain "ui". Different directories must give
        // different categories, or two profiles would overwrite each other's place.
        QCOMPARE(UiService_QML::windowPlaceCategory(QString()), "ui"_s);
        QVERIFY(UiService_QML::windowPlaceCategory("/profiles/b"_s)
                != UiService_QML::windowPlaceCategory("/profiles/c"_s));
    }

    // A window left off every screen (a screen unplugged since, or many profiles' steps) comes back
    // at the screen's corner, and the next new profile's window a step from there.
    void aWindowKeptOffTheScreensComesBackOnThem()
    {
        service_->start();
        // The available area leaves out panels and docks, so its corner need not be 0, 0.
        const QPoint corner = service_->applicationWindow()->screen()->availableGeometry().topLeft();
        moveAndWait(service_->applicationWindow(), QPoint(12962, 12962));
        service_->stop();

        service_->start();
        // At the corner, give or take the frame the platform draws.
        const QRect nearCorner(corner, QSize(8, 8));
        QTRY_VERIFY(nearCorner.contains(service_->applicationWindow()->position()));
        // The second window is measured from the place really reached and not from the corner, so
        // an offset added by the platform's frame does not upset the sum below.
        const QPoint back = service_->applicationWindow()->position();
        service_->stop();
        Root other;
        UiService_QML second(other.objects());
        second.setProfileDirectory("/profiles/b"_s);
        second.start();
        QTRY_COMPARE(second.applicationWindow()->position(), back + QPoint(40, 40));
        second.stop();
    }

    // The engine's warnings about connections are dropped, and category rules set later (the
    // core's, from its log settings) still work beside that.
    void connectionWarningsStayOff()
    {
        service_->start();
        QLoggingCategory connections("qt.qml.connections");
        QVERIFY(!connections.isWarningEnabled());
        // One rule silences c.front, the other asks for the connection warnings. The first must
        // take effect and the second must not, so the service's choice has to hold over the rules
        // and not be one of them.
        QLoggingCategory::setFilterRules("c.front.*=false\nqt.qml.connections.warning=true"_s);
        QLoggingCategory front("c.front.ui");
        QVERIFY(!front.isDebugEnabled());
        QVERIFY(!connections.isWarningEnabled());
        // Clearing the rules gives the front category its debug lines back, while the connection
        // warnings remain off.
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(front.isDebugEnabled());
        QVERIFY(!connections.isWarningEnabled());
    }

    void theAlertIsADebugLine()
    {
        // The expected text must match exactly, including the quotes that debug output puts around
        // a string. The duration is not part of the line, and no started service is needed.
        QTest::ignoreMessage(QtDebugMsg, "ALERT! \"Saved\"");
        service_->showAlert("Saved"_s, 3000);
    }

    void emojiAreDrawnInColour_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("thumbs up in Lato") << "Lato"_s
                                           << "\U0001F44D"_s;
        QTest::newRow("party popper in Lato") << "Lato"_s
                                              << "\U0001F389"_s;
        QTest::newRow("grinning face in Lato") << "Lato"_s
                                               << "\U0001F600"_s;
        QTest::newRow("grinning face in Comfortaa") << "Comfortaa"_s
                                                    << "\U0001F600"_s;
    }

    // The theme's faces fall back on the colour emoji face: drawn with a black pen, an emoji still
    // comes out in colour, not as a box or a black outline.
    void emojiAreDrawnInColour()
    {
        QFETCH(QString, family);
        QFETCH(QString, emoji);
        UiService_QML::loadFonts();
        // Skipped rather than failed, since the face comes from the system's fonts and its absence
        // says nothing about the service.
        if (!QFontDatabase().families().contains("Noto Color Emoji"_s))
            QSKIP("the colour emoji face (fonts-noto-color-emoji) is not installed");
        QVERIFY(QFont::substitutes(family).contains("Noto Color Emoji"_s, Qt::CaseInsensitive));
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter painter(&image);
            QFont font(family);
            font.setPixelSize(32);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(image.rect(), Qt::AlignCenter, emoji);
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // White, black and the greys between them have a saturation of 0, so an outline or
                // an empty box counts nothing. The floor on the value drops almost black pixels,
                // which can still be highly saturated: (10, 0, 0) has saturation 255 but a value
                // of 10.
                coloured += pixel.hsvSaturation() > 100 && pixel.value() > 60 ? 1 : 0;
            }
        }
        QVERIFY2(coloured > 100, qPrintable("%1 coloured pixels"_s.arg(coloured)));
    }

    void theLocaleAndItsTranslations_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("light");
        QTest::newRow("Russian: its files") << "ru_RU"_s
                                            << "ru_RU"_s
                                            << "Тёмная"_s
                                            << "Светлая"_s;
        QTest::newRow("German: English") << "de_DE"_s
                                         << "en_US"_s
                                         << "Dark"_s
                                         << "Light"_s;
        // The language alone does not decide: this system speaks Russian too, yet the territory
        // differs and English is chosen.
        QTest::newRow("Russian of Ukraine: English") << "ru_UA"_s
                                                     << "en_US"_s
                                                     << "Dark"_s
                                                     << "Light"_s;
    }

    void theLocaleAndItsTranslations()
    {
        QFETCH(QString, system);
        QFETCH(QString, chosen);
        QFETCH(QString, dark);
        QFETCH(QString, light);
        const QString dir = QStringLiteral(ZORBEL_TEST_I18N_DIR);
        if (chosen == QLatin1String("ru_RU")) {
            // The fixture's _base file has no text in it.
            QTest::ignoreMessage(QtDebugMsg,
                                 qPrintable("initLocale Skip empty translation \"%1/_base_ru_RU.qm\""_s.arg(dir)));
        } else {
            // The fixture directory yields no English files, so a warning is expected for each
            // base name. All are announced before initLocale runs.
            for (const QString &base : UiService_QML::I18nFiles)
                QTest::ignoreMessage(QtWarningMsg,
                                     qPrintable("initLocale Unable to load \"%1\" translation!"_s.arg(base)));
        }
        // Owns the translators. They are destroyed with it at the end of the case and take
        // themselves out of the application, so the next row starts untranslated.
        QObject translators;
        const QLocale locale = UiService_QML::initLocale(QLocale(system), &translators, dir);
        QCOMPARE(locale.name(), chosen);
        QCOMPARE(QLocale().name(), chosen);
        // In the English rows no file was loaded, so the source text itself comes back.
        QCOMPARE(QCoreApplication::translate("Design", "Dark"), dark);
        QCOMPARE(QCoreApplication::translate("Design", "Light"), light);
    }

    void theProgramsOwnTranslations()
    {
        // The desktop's English file holds the plural forms; the other two are still empty.
        QTest::ignoreMessage(QtDebugMsg, "initLocale Skip empty translation \":/i18n/_base_en_US.qm\"");
        QTest::ignoreMessage(QtDebugMsg, "initLocale Skip empty translation \":/i18n/zorbel_en_US.qm\"");
        QObject translators;
        // With no directory given, the files come from the program's resources under :/i18n.
        QCOMPARE(UiService_QML::initLocale(QLocale("de_DE"_s), &translators).name(), "en_US"_s);
        QVERIFY(translators.findChildren<QTranslator *>().size() == 2);
        // The count picks the plural form and replaces %n.
        QCOMPARE(QCoreApplication::translate("DragAndDropDialog", "Send %n file(s)", nullptr, 1), "Send 1 file"_s);
        QCOMPARE(QCoreApplication::translate("DragAndDropDialog", "Send %n file(s)", nullptr, 3), "Send 3 files"_s);
        // The search's header, by the count it was given.
        const QList<QPair<int, QString>> found {{0, "Found 0 messages"_s},
                                                {1, "Found 1 message"_s},
                                                {2, "Found 2 messages"_s},
                                                {21, "Found 21 messages"_s}};
        // In English only 1 takes the singular. 21 is the telling row: Russian rules would give it
        // the same form as 1, so a wrong plural rule shows there.
        for (const auto &[count, header] : found)
            QCOMPARE(QCoreApplication::translate("MessagesSearchPresenter", "Found %n messages", "header text", count),
                     header);
    }

private:
    // Members are destroyed in reverse order of declaration, so the service would go first and the
    // store last even without cleanup.
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<Root> root_;
    std::unique_ptr<UiService_QML> service_;
    qint64 now_ = 1000;
};

ZORBEL_TEST(TstUiServiceQml)
#include "tst_ui_service_qml.moc"
