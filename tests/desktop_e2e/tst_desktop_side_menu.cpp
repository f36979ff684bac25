/*
 * Walks through the side menu of one running program, comparing the dialog that the main window's
 * view asks for after each click with an expected file. A signal spy on the view records the
 * requests, so it has to exist before the first click, and the loop resets the workspace after
 * each entry. The logout comes last, since its confirmation is left open until Cancel is clicked,
 * and the closing checks show that core, container and window are as before.
 */
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "services/container_service.h"
#include "services/core_service.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace desktop_side_menu_test {

using namespace road_steps;

const QString kSideMenuPassword = QStringLiteral("SideMenu1pass");

// The dialogs the main window was asked to open, by file, as its view announces them.
class Requests
{
public:
    // The signal is named by its text signature because the view is handled as a plain QQuickItem,
    // which has no such C++ member. With a signature that doesn't match, the spy records nothing
    // and the first count check fails.
    explicit Requests(QQuickItem *view) : spy_(view, SIGNAL(dialogRequested(QString, QVariant))) { }
    QString last() const { return spy_.isEmpty() ? QString() : spy_.last().at(0).toString(); }
    QVariantMap lastProperties() const
    {
        // Properties passed from QML as a JavaScript object can arrive wrapped in a QJSValue,
        // which has to be unwrapped before it becomes a map. With no request yet, the empty
        // variant gives an empty map.
        const QVariant value = spy_.isEmpty() ? QVariant() : spy_.last().at(1);
        return value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
    }
    int count() const { return spy_.count(); }

private:
    QSignalSpy spy_;
};

} // namespace desktop_side_menu_test

using namespace desktop_side_menu_test;

// Dana signs up and opens the side menu from the chats panel: her name heads it, each entry asks
// for its screen and closes the menu, and the logout confirmation, cancelled, keeps her data and
// her window.
class TstDesktopSideMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kSideMenuPassword), qPrintable(on_.failure)); }
    void cleanupTestCase() { on_.stop(); }

    void theSideMenuOpensEachScreenAndTheLogoutCanBeCancelled()
    {
        const QString profile = on_.path(QStringLiteral("dana-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        QString step;

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("dana"), kSideMenuPassword, QStringLiteral("Dana Scott")),
              program->failure);
        QQuickItem *view = program->scene.item(road::mainWindowView);
        CHECK(view, QStringLiteral("no main window"));
        Requests requests(view);

        // The two lists are read by the same index, so a new entry needs its file at the same
        // place. Creating a group and creating a channel expect the same file, so this test
        // doesn't tell those two dialogs apart.
        const QStringList entries {QStringLiteral("createGroup"), QStringLiteral("createChannel"),
                                   QStringLiteral("contacts"),    QStringLiteral("calls"),
                                   QStringLiteral("settings"),    QStringLiteral("header")};
        const QStringList files {QStringLiteral("../ChatCreation/NewChatNameDialog.qml"),
                                 QStringLiteral("../ChatCreation/NewChatNameDialog.qml"),
                                 QStringLiteral("../ContactsPanel/ContactsDialog.qml"),
                                 QStringLiteral("../Call/CallListDialog.qml"),
                                 QStringLiteral("../Settings/SettingsDialog.qml"),
                                 QStringLiteral("../Settings/ProfileDialog.qml")};
        QObject *menu = view->findChild<QObject *>(road::mainWindowSideMenu);
        CHECK(menu, QStringLiteral("no side menu"));
        for (int at = 0; at < entries.size(); ++at) {
            STEP("side menu");
            CHECK(program->click(road::chatsPanelSideMenuButton), program->failure);
            // The menu has to be fully out before an entry is clicked, as a click aimed at a
            // moving entry could miss it.
            CHECK(
                QTest::qWaitFor([&] { return menu->property("position").toReal() == 1.0; }, ProgramOverCore::kAnswerMs),
                QStringLiteral("the menu did not open"));
            // The name is checked on the first opening only. The item is looked up anew on each
            // poll, so it may appear, or get its text, after the menu has opened.
            if (at == 0) {
                CHECK(QTest::qWaitFor(
                          [&] {
                              QQuickItem *name = program->scene.item(road::mainWindowSideMenuName);
                              return name && name->property("text").toString() == QLatin1String("Dana Scott");
                          },
                          ProgramOverCore::kAnswerMs),
                      QStringLiteral("the header does not name Dana"));
                CHECK(program->awaitFrame(), QStringLiteral("no frame"));
                holdForALook(QStringLiteral("side-menu"));
            }
            STEP("entry");
            // Taken before the click, so that exactly one new request can be demanded. Without it
            // "createChannel" would pass even if it asked for nothing, because the last request
            // would still be the same file from "createGroup".
            const int before = requests.count();
            CHECK(program->click(road::mainWindowSideMenuEntry(entries.at(at))), program->failure);
            CHECK(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, ProgramOverCore::kAnswerMs),
                  entries.at(at) + QStringLiteral(" left the menu open"));
            CHECK(requests.count() == before + 1 && requests.last() == files.at(at),
                  entries.at(at) + QStringLiteral(" asked for ") + requests.last());
            // A screen that opened goes again before the next entry.
            QMetaObject::invokeMethod(view, "resetWorkspace");
        }

        STEP("logout");
        // This is the view's own "requests" property, an object with a logout method, and not the
        // local spy of the same name.
        QObject *table = view->property("requests").value<QObject *>();
        CHECK(table && QMetaObject::invokeMethod(table, "logout"), QStringLiteral("no logout request"));
        // The title is read without a wait, so the request has to be made during the logout call
        // itself. A request without a title gives an empty string and fails.
        CHECK(requests.lastProperties().value(QStringLiteral("title")).toString()
                  == QLatin1String("Do you really want to logout?"),
              QStringLiteral("the confirmation is titled ")
                  + requests.lastProperties().value(QStringLiteral("title")).toString());
        // Focus is part of the condition because the Return sent below goes to whatever item holds
        // it. Visibility alone would let the key arrive before Cancel has the focus.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *cancel = program->scene.item(road::mainWindowDeletionCancel);
                      return cancel && cancel->isVisible() && cancel->hasActiveFocus();
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("no confirmation with the focus on Cancel"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        holdForALook(QStringLiteral("logout-confirmation"));
        // A stray Return deletes nothing; Cancel closes it.
        QTest::keyClick(program->scene.window(), Qt::Key_Return);
        // Clicked after the Return, so the confirmation is expected to have outlived that key.
        CLICK("mainWindow.deletionCancel");
        // Closed means that the button can no longer be found in the scene, not merely that it is
        // hidden.
        CHECK(QTest::qWaitFor([&] { return !program->scene.item(road::mainWindowDeletionCancel); },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the confirmation stays"));
        STEP("kept");
        // Lets events that are already queued run first, so that a logout set off by mistake has a
        // chance to show in the checks below.
        QCoreApplication::processEvents();
        CHECK(program->client.coreService()->isCoreStarted(), QStringLiteral("the core went down"));
        // 3: the container is there and open.
        CHECK(
            program->client.containerService()->getContainerState() == 3,
            QStringLiteral("the container's state is %1").arg(program->client.containerService()->getContainerState()));
        // Leaving the main window would show here even with the core and the container untouched.
        CHECK(program->destination() == Navigation::MainWindow,
              QStringLiteral("the destination is %1").arg(program->destination()));
    }

private:
    // Started once for the whole class and stopped after the last test; it provides both the
    // profile's path and the port that the program connects to.
    AliceOnService on_ {QStringLiteral("desktop-side-menu-test")};
};

ZORBEL_TEST(TstDesktopSideMenu)
#include "tst_desktop_side_menu.moc"
