/*
 * Drives one long run in which settings changed by clicks are later read back from popup texts and
 * from tray pictures fetched over the session bus. The watcher starts before the program, so the
 * program's tray item has somewhere to register, and the item name it records then serves each
 * picture read and the activation. The steps lean on each other: the preview switch decides what
 * the popups say, and the picture taken before the first text is the base for the expected badge.
 * Conditions are polled up to a time limit, since events must run before they can come true.
 */
#include "hold_for_a_look.h"
#include "popup_steps.h"
#include "presenters/tray_presenter.h"
#include "qmlhost/notification_system.h"
#include "qmlhost/ui_service_qml.h"
#include "road_steps.h"
#include "settings/application_settings.h"
#include "settings_steps.h"
#include "status_notifier_watcher.h"
#include "test_registry.h"
#include "tray_steps.h"

#include <QDBusPendingCall>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

namespace desktop_settings_tray_test {

using namespace popup_steps;
using namespace road_steps;
using namespace settings_steps;

constexpr int kSettingsTrayStallMs = zorbel::test::kStallMs;
const QString kSettingsTrayPassword = QStringLiteral("Tray1settings");

// Read at each call: a namespace constant would be filled before main runs, and main is what
// starts the private bus.
QString settingsTrayBus()
{
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

// The answer of the call once the test thread's events have brought it; an error when none came.
QDBusMessage settingsTrayAnswer(QDBusPendingCall call)
{
    // The item called lives in this same process, so a wait that blocked the thread would also
    // hold up the events it needs to answer.
    return tray_steps::answerOf(call, kSettingsTrayStallMs);
}

// The tray item's picture as a panel reads it.
QImage trayPicture(const QString &item)
{
    return tray_steps::trayPicture(settingsTrayBus(), item, kSettingsTrayStallMs);
}

using tray_steps::badged;
using tray_steps::differingPixels;

} // namespace desktop_settings_tray_test

// Bob's settings, popups and tray through the real QML over the real core, on an X display and a
// session bus of the test's own whose tray is the watcher: from the side menu's "Settings" he sets
// "Text size" to "Large" and switches "Message preview" off; closing the main window hides it into
// the tray; alice's three texts pop up as "New message" and the tray's item shows a badge of 3; the
// item's activation, as a panel's click, brings the window back on the main screen.
class TstDesktopSettingsTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        using namespace desktop_settings_tray_test;
        QVERIFY(watcher_.start(settingsTrayBus()));
        QVERIFY2(on_.start(kSettingsTrayPassword), qPrintable(on_.failure));
    }

    void cleanupTestCase()
    {
        // The program is a local of the test function, so it is gone before the service and the
        // watcher it used are stopped.
        on_.stop();
        watcher_.stop();
    }

    void settingsThenTheTrayWithPopupsWithoutPreview()
    {
        using namespace desktop_settings_tray_test;
        // Owns the whole client. The settings, tray, window and popup pointers taken below are
        // borrowed from it and must not outlive it.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kSettingsTrayPassword, QStringLiteral("Bob")),
              program->failure);
        ApplicationSettings *settings = program->client.settings();
        auto *ui = qobject_cast<UiService_QML *>(program->client.uiService());
        CHECK(settings && ui && ui->trayPresenter(), QStringLiteral("no settings or no tray presenter"));
        TrayPresenter *tray = ui->trayPresenter();
        QWindow *window = ui->applicationWindow();
        CHECK(window != nullptr, QStringLiteral("no application window"));
        // "Stay in tray" is on by default: the icon is in the tray from the start.
        CHECK(settings->stayInTray(), QStringLiteral("stay in tray is off"));
        // Exactly one item is asked for, so first() below can only name this program's.
        CHECK(QTest::qWaitFor([&] { return watcher_.registeredItems().size() == 1; }, kSettingsTrayStallMs),
              QStringLiteral("%1 tray items").arg(watcher_.registeredItems().size()));
        const QString item = watcher_.registeredItems().first();
        // Room for all three popups at once: with a count of 2 the third text would close the
        // oldest, and the wait for three views would fail. The long lifetime keeps the first popup
        // up while the later texts are still being sent.
        settings->setNotificationCount(3);
        ui->setMessageNotificationLifetime(60000);

        STEP("text size");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("settings")), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(program->click(road::settingsTextSize), program->failure);
        CHECK(awaitDialog(*program, road::settingsFontsDialog), program->failure);
        CHECK(program->click(road::settingsFontSize(20)), program->failure);
        // The stored value is awaited here and the row's wording after going back, so a size that
        // is saved but not shown fails at the second wait.
        CHECK(QTest::qWaitFor([&] { return settings->fontSize() == 20; }, ProgramOverCore::kAnswerMs),
              QStringLiteral("the font size is %1").arg(settings->fontSize()));
        CHECK(goBack(*program, road::settingsFontsDialog), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(QTest::qWaitFor([&] { return rowHint(*program, road::settingsTextSize) == QLatin1String("Large"); },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the text size reads ") + rowHint(*program, road::settingsTextSize));

        STEP("message preview off");
        CHECK(program->click(road::settingsNotifications), program->failure);
        CHECK(awaitDialog(*program, road::settingsNotificationsDialog), program->failure);
        CHECK(program->click(road::settingsShowPreview), program->failure);
        // The popups read this setting later, so it must have changed before the first text is
        // sent.
        CHECK(QTest::qWaitFor([&] { return !settings->showPreviewInNotification(); }, ProgramOverCore::kAnswerMs),
              QStringLiteral("the preview is still on"));
        CHECK(goBack(*program, road::settingsNotificationsDialog), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(closeByHeader(*program, road::settingsDialog), program->failure);
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("tray-window-before"));

        STEP("closed into the tray");
        // Taken while nothing is unread, so it carries no badge. Once a text has come in, it could
        // no longer serve as the base for the expected pictures.
        const QImage plain = trayPicture(item);
        CHECK(!plain.isNull(), QStringLiteral("the tray item has no picture"));
        // Made before the close so that a quit sent during it is counted. The same spy is read
        // again after the activation and so covers both.
        QSignalSpy quits(ui->engine(), &QQmlEngine::quit);
        window->close();
        CHECK(QTest::qWaitFor([&] { return !window->isVisible(); }, kSettingsTrayStallMs),
              QStringLiteral("the window stays shown"));
        CHECK(tray->inTray(), QStringLiteral("the tray does not hold the window"));
        CHECK(quits.isEmpty(), QStringLiteral("closing quit"));

        STEP("three texts");
        NotificationSystem *popups = popupsOf(*program);
        // The loop below counts from zero: one popup left over would make two views after the
        // first text.
        CHECK(popups != nullptr && popups->views().isEmpty(), QStringLiteral("no notification system, or popups"));
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        const QStringList texts {QStringLiteral("one secret"), QStringLiteral("two secrets"),
                                 QStringLiteral("three secrets")};
        // One text at a time, so the newest view belongs to it: for index 1 the wait ends at two
        // views and at(1) is read.
        for (int index = 0; index < texts.size(); ++index) {
            CHECK(sendText(on_.alice(), aliceChat, texts.at(index)), on_.alice().errorText());
            CHECK(QTest::qWaitFor([&] { return popups->views().size() == index + 1; }, kSettingsTrayStallMs),
                  QStringLiteral("%1 popups for %2 texts").arg(popups->views().size()).arg(index + 1));
            CHECK(QTest::qWaitForWindowExposed(popups->views().at(index)), QStringLiteral("a popup is not shown"));
            CHECK(QTest::qWaitFor(
                      [&] {
                          // The whole text must match, so a popup that let "one secret" through
                          // would fail.
                          return popupText(popups, index, "notificationPopup.text", "messageText")
                              == QLatin1String("New message");
                      },
                      kSettingsTrayStallMs),
                  QStringLiteral("popup %1 reads ").arg(index)
                      + popupText(popups, index, "notificationPopup.text", "messageText"));
        }
        roadShot(QStringLiteral("tray-popups-new-message"));

        STEP("badge of 3");
        // Drawn from this item's own plain picture, so that only the badge can make a difference.
        const QImage three = badged(plain, 3);
        QImage shown;
        // The item announces its new picture as the unread total grows; a panel reads it again.
        const bool badgeOfThree = QTest::qWaitFor(
            [&] {
                // Kept outside the lambda so that the last picture read is there for the failure
                // message and the saved file. Early reads may still show a lower count, which is
                // why it polls.
                shown = trayPicture(item);
                return differingPixels(shown, three) == 0;
            },
            kSettingsTrayStallMs);
        // The second number tells a wrong count from wrong drawing: 0 pixels off a badge of 4
        // means one unread too many, while two large numbers mean the picture itself differs.
        CHECK(badgeOfThree,
              QStringLiteral("the tray's picture is %1 pixels off a badge of 3 (%2 off a badge of 4)")
                  .arg(differingPixels(shown, three))
                  .arg(differingPixels(shown, badged(plain, 4))));
        // Enlarged four times each way, so a 22 by 22 picture is saved as 88 by 88.
        if (const QString shots = qEnvironmentVariable("ZORBEL_SHOT_DIR"); !shots.isEmpty())
            shown.scaled(shown.size() * 4).save(QDir(shots).filePath(QStringLiteral("tray-item-badge.png")));
        // With the long lifetime set above they could still be up when the window returns.
        popups->closeAllNotifications();

        STEP("back from the tray");
        const QDBusMessage answer
            = settingsTrayAnswer(StatusNotifierWatcher::activateItem(settingsTrayBus(), item, 1, 1));
        // A reply shows only that the item took the call; the window's return is checked on its
        // own next.
        CHECK(answer.type() == QDBusMessage::ReplyMessage, answer.errorMessage());
        CHECK(QTest::qWaitForWindowExposed(window), QStringLiteral("the window did not come back"));
        CHECK(!tray->inTray(), QStringLiteral("the tray still holds the window"));
        CHECK(program->destination() == Navigation::MainWindow, QStringLiteral("not on the main screen"));
        CHECK(quits.isEmpty(), QStringLiteral("the activation quit"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("tray-window-after"));
        // Back from the tray, for a person's mouse.
        holdForALook(QStringLiteral("tray-window-after"));
    }

private:
    StatusNotifierWatcher watcher_;
    // One service for both sides: Bob's program connects to its port, and alice sends her texts
    // through it.
    road_steps::AliceOnService on_ {QStringLiteral("desktop-settings-tray")};
};

ZORBEL_TEST(TstDesktopSettingsTray)

#include "tst_desktop_settings_tray.moc"
