/*
 * Checks the message popups of bob's program against texts sent by a headless alice: when they
 * appear, where they stand, their colours and what a click on them does. A popup is expected only
 * while bob's window is inactive, so each test first makes that window active, lets the preparing
 * messages arrive, and then shows a second window that takes the focus. One test uses a program of
 * its own, while the table-driven one keeps a single signed-up program for its rows and therefore
 * puts popups and theme back at the end of a row. Both talk to the same service and the same
 * alice, which live as long as the test class.
 */
#include "hold_for_a_look.h"
#include "popup_steps.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/ui_service_qml.h"
#include "road_steps.h"
#include "search_device_steps.h"
#include "settings/application_settings.h"
#include "test_registry.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

namespace desktop_popups_test {

using namespace popup_steps;
using namespace road_steps;

constexpr int kPopupsStallMs = zorbel::test::kStallMs;
const QString kPopupsPassword = QStringLiteral("P0pups!x");
// The title the popups must show, as bob sees alice under the name she signed up with.
const QString kPopupsAliceName = QStringLiteral("alice");

// Gives the zero id both when no chat is open and when the main view is not found, so a comparison
// with Int64() means that no open chat could be read.
Int64 openChatId(const ProgramOverCore &program)
{
    QQuickItem *view = program.scene.item(road::mainWindowView);
    return view ? view->property("currentChatId").value<Int64>() : Int64();
}

// The popup showing that text, null while there is none.
QQuickView *popupShowing(NotificationSystem *popups, const QString &text)
{
    // The text must match in full and the first match wins. The view still belongs to the
    // notification system, so after its popup is closed the pointer is good for comparing only,
    // not for use.
    for (int index = 0; index < popups->views().size(); ++index)
        if (popupText(popups, index, "notificationPopup.text", "messageText") == text)
            return popups->views().at(index);
    return nullptr;
}

// Why no popup shows that text: whether it reached the chat list, the settings, the window's state,
// the popups shown.
QString noPopupFor(const ProgramOverCore &program, NotificationSystem *popups, const QString &text)
{
    QStringList shown;
    for (int index = 0; index < popups->views().size(); ++index)
        shown << popupText(popups, index, "notificationPopup.text", "messageText");
    const ApplicationSettings *settings = program.client.settings();
    const QWindow *window = program.client.uiService()->applicationWindow();
    const QWindow *focus = QGuiApplication::focusWindow();
    // Separates two failures: a text that never arrived, and one that reached the chat list but
    // raised no popup. The lookup gives 0 when no chat's last line starts with the text.
    const bool listed = search_device_steps::chatWhoseLastLineStarts(program, text) != 0;
    // All six values go into one arg() call, which fills the places in a single pass. A text that
    // itself contains something like "%2" is then left as it is, which chained calls would
    // replace.
    return QStringLiteral("no popup shows \"%1\" (the chat list's last line %2; popups %3; the window %4, the focus "
                          "on %5; the popups: %6)")
        .arg(text, listed ? QStringLiteral("is it") : QStringLiteral("is not it"),
             settings && settings->showNotifications() ? QStringLiteral("on") : QStringLiteral("off"),
             window && window->isActive() ? QStringLiteral("active") : QStringLiteral("inactive"),
             focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("no window"),
             shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", ")));
}

} // namespace desktop_popups_test

// The popups of new messages through the real QML over the real core, offscreen: alice, a headless
// client, writes bob three texts while bob's window is behind another one; three popups stack from
// the corner bob chose, titled with the chat's name and showing each text, and a click on one
// brings bob's window forward on that chat.
class TstDesktopPopups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(desktop_popups_test::kPopupsPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        // Bob's program goes first, while the service it is connected to is still running. The
        // pointer is null when the table's test made no program, and reset() accepts that.
        bob_.reset();
        on_.stop();
    }

    void threeTextsStackAndAClickOpensTheChat()
    {
        using namespace desktop_popups_test;
        // A local program with a profile folder and user of its own, separate from bob_, so the
        // settings changed here do not reach the table's rows.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kPopupsPassword, QStringLiteral("Bob")),
              program->failure);
        // The expected positions and the three popups at once rest on this setting and the next,
        // so both are made before any text is sent.
        program->client.settings()->setNotificationPlacement(ApplicationSettings::BottomRight);
        program->client.settings()->setNotificationCount(3);
        QWindow *window = program->client.uiService()->applicationWindow();
        CHECK(window != nullptr, QStringLiteral("no application window"));
        window->requestActivate();
        // Must hold before "hello bob" is sent, as the check that no popup came is about an active
        // window.
        CHECK(QTest::qWaitForWindowActive(window), QStringLiteral("bob's window never became active"));
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceChat, QStringLiteral("hello bob")), on_.alice().errorText());
        CHECK(awaitOnlyUnreadRow(*program, kPopupsStallMs), QStringLiteral("the chat never reached bob's list"));
        // Bob's id for the chat. The one alice uses for the same chat is aliceChat, and it serves
        // only in commands to her.
        const qint64 chatId = onlyChatId(*program);
        NotificationSystem *popups = popupsOf(*program);
        // Long enough for the steps below on a slow machine, and for a person's mouse.
        qobject_cast<UiService_QML *>(program->client.uiService())->setMessageNotificationLifetime(60000);
        CHECK(popups != nullptr, QStringLiteral("no notification system"));
        // The window was active: the first text popped nothing up.
        CHECK(popups->views().isEmpty(), QStringLiteral("a popup on the active window"));

        STEP("bob's window behind another");
        QWindow other;
        other.resize(300, 200);
        other.show();
        other.requestActivate();
        CHECK(QTest::qWaitForWindowActive(&other), QStringLiteral("the other window never became active"));
        // Checked on its own, because the popups expected below depend on bob's window being
        // inactive and not merely on another one being shown.
        CHECK(!window->isActive(), QStringLiteral("bob's window stays active"));

        STEP("three texts");
        const QStringList texts {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
        for (const QString &text : texts) {
            CHECK(sendText(on_.alice(), aliceChat, text), on_.alice().errorText());
            // One at a time, so the popups stack in the texts' order.
            const int count = texts.indexOf(text) + 1;
            // The index of the text plus one gives 1, 2 and 3, the number of popups due after each
            // text. This needs the texts to differ, since indexOf would give two equal ones the
            // same index.
            CHECK(QTest::qWaitFor([&] { return popups->views().size() == count; }, kPopupsStallMs),
                  QStringLiteral("%1 popups for %2 texts").arg(popups->views().size()).arg(count));
        }
        for (int index = 0; index < 3; ++index) {
            // A view can be in the list before the window system shows it, and its position is
            // compared further down.
            CHECK(QTest::qWaitForWindowExposed(popups->views().at(index)), QStringLiteral("a popup is not shown"));
            // The chat's name: alice's, as she signed up; the chat list's row may still be loading it.
            CHECK(QTest::qWaitFor(
                      [&] { return popupText(popups, index, "notificationPopup.title", "text") == kPopupsAliceName; },
                      kPopupsStallMs),
                  popupText(popups, index, "notificationPopup.title", "text"));
            // views() is in order of arrival: index 0 must show "one" and index 2 "three". The
            // stacking check relies on the same order.
            CHECK(QTest::qWaitFor(
                      [&] {
                          return popupText(popups, index, "notificationPopup.text", "messageText") == texts.at(index);
                      },
                      kPopupsStallMs),
                  popupText(popups, index, "notificationPopup.text", "messageText"));
        }
        const QRect screen = window->screen()->availableGeometry();
        // The size and the margins must equal those of the real popups, as the position is
        // compared to the pixel. A change to the popup's size or spacing has to be repeated here
        // and in the loop below.
        const QPoint corner
            = NotificationSystem::cornerPosition(screen, QSize(375, 86), ApplicationSettings::BottomRight, 12, 12);
        // One popup takes 86 of height and 6 of gap, so they stand 92 apart. As y grows downwards,
        // index 0 is in the corner, index 1 is 92 above it and index 2 is 184 above it.
        for (int index = 0; index < 3; ++index)
            CHECK(popups->views().at(index)->position() == corner - QPoint(0, index * (86 + 6)),
                  QStringLiteral("popup %1 is not stacked from the corner").arg(index));
        // Showing a popup must not activate it, or it would take the keyboard from whatever the
        // user is typing in.
        CHECK(other.isActive(), QStringLiteral("a popup took the focus"));
        roadShot(QStringLiteral("popups-stacked"));

        // The popups follow the theme while they are shown, each in its own engine.
        STEP("dark popups");
        const QString light = popupText(popups, 0, "notificationPopup.background", "color");
        program->client.settings()->setTheme(QStringLiteral("dark"));
        // The colour noted is that of the first popup and the one watched is the last, so the
        // change has to reach the far end of the stack. It relies on both having had the same
        // colour before.
        CHECK(QTest::qWaitFor([&] { return popupText(popups, 2, "notificationPopup.background", "color") != light; },
                              kPopupsStallMs),
              QStringLiteral("the popups stay ") + light);
        roadShot(QStringLiteral("popups-stacked-dark"));
        program->client.settings()->setTheme(QStringLiteral("light"));

        STEP("a click opens the chat");
        // The middle popup is taken, so opening its chat cannot be owed to its being the first or
        // the last. The pointer is fetched before the click, which removes the view from the list.
        QQuickView *second = popups->views().at(1);
        // The event goes straight to the popup's own window, and the point counts from its top
        // left corner: 150 and 60 lie well inside its 375 by 86.
        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
        CHECK(QTest::qWaitFor([&] { return window->isActive(); }, kPopupsStallMs),
              QStringLiteral("bob's window did not come forward"));
        // Awaited apart from the activation, since the window can be in front before its view has
        // changed chats.
        CHECK(QTest::qWaitFor([&] { return openChatId(*program) == Int64(chatId); }, kPopupsStallMs),
              QStringLiteral("the chat is not open"));
        CHECK(popups->views().size() == 2, QStringLiteral("the clicked popup stays"));
        // The two left, for a person's mouse.
        holdForALook(QStringLiteral("popups-left"));
        // With a lifetime of 60 seconds the two left would otherwise still be up when the program
        // is taken down at the end of this function.
        popups->closeAllNotifications();
    }

    // A click on a popup opens its chat whatever became of bob's window meanwhile: behind another
    // window, minimized, or hidden into the tray; and where the chat was already open under a
    // dialog, scrolled up, the dialog goes and the chat shows its last message. A popup made in the
    // dark theme is dark, as the window is.
    void aClickOpensTheChatInEveryWindowState_data()
    {
        // The window state travels as the number of its enum value and is compared in that form.
        // The same number goes into the row's message text, which keeps the rows' texts apart.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("theme");
        QTest::newRow("focused elsewhere") << int(WindowState::Behind) << QStringLiteral("light");
        // Each row ends in the light theme, so a dark row truly changes it before its popup is
        // made.
        QTest::newRow("minimized, dark") << int(WindowState::Minimized) << QStringLiteral("dark");
        QTest::newRow("hidden into the tray") << int(WindowState::Hidden) << QStringLiteral("light");
        QTest::newRow("its chat open under a dialog") << int(WindowState::UnderDialog) << QStringLiteral("dark");
    }
    void aClickOpensTheChatInEveryWindowState()
    {
        using namespace desktop_popups_test;
        QFETCH(int, state);
        QFETCH(QString, theme);
        QString step;
        // One bob for the table's rows.
        std::unique_ptr<ProgramOverCore> &program = bob_;
        // Whichever row runs first signs bob up, and later rows find the program in bob_. A row
        // picked on its own therefore still gets its setup.
        if (!program) {
            program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-states")), on_.service().port());
            STEP("sign up");
            CHECK(signUpByWizard(*program, QStringLiteral("bobstates"), kPopupsPassword, QStringLiteral("Bob")),
                  program->failure);
            qobject_cast<UiService_QML *>(program->client.uiService())->setMessageNotificationLifetime(60000);
            // Alice's id for this chat, kept in a member because later rows skip this block but
            // still write to the chat.
            bobChat_ = on_.alice().openChat(QStringLiteral("bobstates"));
            CHECK(bobChat_ != 0, on_.alice().errorText());
            CHECK(sendText(on_.alice(), bobChat_, QStringLiteral("hello")), on_.alice().errorText());
            CHECK(awaitOnlyUnreadRow(*program, kPopupsStallMs), QStringLiteral("the chat never reached bob's list"));
        }
        QWindow *window = program->client.uiService()->applicationWindow();
        NotificationSystem *popups = popupsOf(*program);
        CHECK(window != nullptr && popups != nullptr, QStringLiteral("no window or no popups"));
        // Bob's id for the chat, valid in his views and list. The program has only the one chat,
        // so it can be read anew in each row.
        const qint64 chatId = onlyChatId(*program);

        // Each row starts from an active window, whatever the row before left. The twenty lines of
        // the dialog's row also depend on it, as they must raise no popups.
        window->requestActivate();
        CHECK(QTest::qWaitForWindowActive(window), QStringLiteral("bob's window never became active"));
        QQuickItem *view = program->scene.item(road::mainWindowView);
        if (state == int(WindowState::UnderDialog)) {
            STEP("the chat open, scrolled up, the settings over it");
            // Enough lines to overfill the view, so that it can be scrolled away from its end. If
            // they all fitted, atYEnd would stay true and the check on scrolling up would fail.
            for (int line = 0; line < 20; ++line)
                CHECK(sendText(on_.alice(), bobChat_, QStringLiteral("line %1").arg(line)), on_.alice().errorText());
            // Every line in before the window turns inactive: one still on its way would pop up.
            CHECK(QTest::qWaitFor(
                      [&] { return search_device_steps::chatWhoseLastLineStarts(*program, QStringLiteral("line 19")); },
                      kPopupsStallMs),
                  QStringLiteral("the last line never reached bob's list"));
            // An untyped parameter of a QML function is a QVariant to the meta-object system, so
            // the id is wrapped in one. With another argument type the function would not be found
            // and nothing would be called, which the next check would show.
            QMetaObject::invokeMethod(view, "openChat", Q_ARG(QVariant, QVariant::fromValue(Int64(chatId))));
            CHECK(openChatId(*program) == Int64(chatId), QStringLiteral("the chat did not open"));
            QQuickItem *timeline = program->scene.item(QStringLiteral("chatWorkspace.timeline"));
            CHECK(timeline != nullptr, QStringLiteral("no timeline"));
            // The chat is open at once, but its rows may load later. Scrolling before they are in
            // would leave the view at its end.
            CHECK(QTest::qWaitFor([&] { return timeline->property("count").toInt() >= 20; }, kPopupsStallMs),
                  QStringLiteral("the lines never reached bob's chat"));
            QMetaObject::invokeMethod(timeline, "positionViewAtBeginning");
            CHECK(QTest::qWaitFor([&] { return !timeline->property("atYEnd").toBool(); }, kPopupsStallMs),
                  QStringLiteral("the chat does not scroll up"));
            CHECK(pushSettingsDialog(*program, QStringLiteral("SettingsDialog.qml")), program->failure);
            CHECK(QTest::qWaitFor([&] { return settingsShown(*program); }, kPopupsStallMs),
                  QStringLiteral("the settings are not shown"));
        } else {
            STEP("no chat open");
            // Within one program the row before leaves its chat open. Without this reset the check
            // after the click would pass even if the click opened nothing.
            QMetaObject::invokeMethod(view, "resetWorkspace");
            CHECK(openChatId(*program) == Int64(), QStringLiteral("a chat stays open"));
        }

        STEP("the window state");
        QWindow other;
        other.resize(300, 200);
        other.show();
        other.requestActivate();
        CHECK(QTest::qWaitForWindowActive(&other), QStringLiteral("the other window never became active"));
        // The other two states need nothing more here: the second window already covers "behind",
        // and the dialog was opened above.
        if (state == int(WindowState::Minimized))
            window->showMinimized();
        else if (state == int(WindowState::Hidden))
            qobject_cast<UiService_QML *>(program->client.uiService())->trayPresenter()->hideIntoTray();
        CHECK(!window->isActive(), QStringLiteral("bob's window stays active"));

        STEP("a text and its popup");
        // Set before the text is sent, so the popup is made in this theme rather than changed to
        // it while shown, which the other test covers.
        program->client.settings()->setTheme(theme);
        // A text of the row's own, its popup found by it: a count would also be met, or never, by a
        // popup of another line.
        const QString look = QStringLiteral("look %1").arg(state);
        CHECK(sendText(on_.alice(), bobChat_, look), on_.alice().errorText());
        const auto shown = [&] { return popupShowing(popups, look) != nullptr; };
        CHECK(QTest::qWaitFor(shown, kPopupsStallMs), noPopupFor(*program, popups, look));
        // Found again by its text now that the wait has shown it exists. From here on the view is
        // kept rather than its index, which can shift when another popup goes.
        QQuickView *popup = popupShowing(popups, look);
        CHECK(QTest::qWaitForWindowExposed(popup), QStringLiteral("the popup is not shown"));
        // name() gives the colour as text in the form "#rrggbb", which is then compared with the
        // text read from the popup's background.
        const QString windowColour = window->property("backgroundColor").value<QColor>().name();
        CHECK(QTest::qWaitFor(
                  [&] {
                      return popupText(popups, popups->views().indexOf(popup), "notificationPopup.background", "color")
                          == windowColour;
                  },
                  kPopupsStallMs),
              QStringLiteral("the popup is not in the window's colour ") + windowColour);

        STEP("the click");
        QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
        // Both are asked for because the tray row starts from a hidden window and the others from
        // one that is merely inactive or minimized.
        CHECK(QTest::qWaitFor([&] { return window->isVisible() && window->isActive(); }, kPopupsStallMs),
              QStringLiteral("bob's window did not come forward"));
        // The states are flags that can be combined, for instance with maximized, so only the
        // minimized bit is tested.
        CHECK(!(window->windowStates() & Qt::WindowMinimized), QStringLiteral("bob's window stays minimized"));
        CHECK(QTest::qWaitFor([&] { return openChatId(*program) == Int64(chatId); }, kPopupsStallMs),
              QStringLiteral("the chat is not open"));
        // Only the pointer's value is compared, so this holds even when the view has been deleted
        // by the click.
        CHECK(!popups->views().contains(popup), QStringLiteral("the clicked popup stays"));
        // Rows without the dialog pass at once, as settingsShown is false when there is no such
        // popup.
        CHECK(QTest::qWaitFor([&] { return !settingsShown(*program); }, kPopupsStallMs),
              QStringLiteral("the settings stay over the chat"));
        if (state == int(WindowState::UnderDialog)) {
            QQuickItem *timeline = program->scene.item(QStringLiteral("chatWorkspace.timeline"));
            CHECK(timeline != nullptr, QStringLiteral("no timeline"));
            // The view was left at its beginning, so reaching the end means the click moved it,
            // although the chat was already the open one.
            CHECK(QTest::qWaitFor([&] { return timeline->property("atYEnd").toBool(); }, kPopupsStallMs),
                  QStringLiteral("the chat does not show its last message"));
        }
        // The next row uses the same program and must start without this row's popups and in the
        // light theme.
        popups->closeAllNotifications();
        program->client.settings()->setTheme(QStringLiteral("light"));
    }

private:
    // The values count from 0, so the rows send "look 0" for Behind up to "look 3" for
    // UnderDialog.
    enum class WindowState { Behind, Minimized, Hidden, UnderDialog };

    static bool settingsShown(const ProgramOverCore &program)
    {
        // The dialog object may be missing, or may exist while it is hidden. Both count as not
        // shown.
        QObject *settings = program.popup(QStringLiteral("settings.dialog"));
        return settings != nullptr && settings->property("visible").toBool();
    }

    // Declared before bob_, and members are destroyed in reverse order, so the service also
    // outlives bob's program when cleanupTestCase has not released it.
    road_steps::AliceOnService on_ {QStringLiteral("desktop-popups")};
    std::unique_ptr<ProgramOverCore> bob_;
    qint64 bobChat_ = 0;
};

ZORBEL_TEST(TstDesktopPopups)

#include "tst_desktop_popups.moc"
