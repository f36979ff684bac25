/*
 * Drives one desktop program through its settings screens by clicks alone and checks each change
 * in up to three places: the live settings object, the stored QSettings value and the hint on the
 * overview row. The steps share that one program and run in a fixed order, each leaving its dialog
 * for the overview that the next step clicks in. The theme comes last, so the earlier shots are
 * taken before the switch to dark.
 */
#include "desktop_test_kit.h"
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "settings/application_settings.h"
#include "settings_steps.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QSettings>
#include <QTest>

#include <memory>

namespace desktop_settings_test {

using namespace road_steps;
using namespace settings_steps;

// Given both to the service at its start and to Bob's wizard.
const QString kSettingsPassword = QStringLiteral("Settings1pass");

} // namespace desktop_settings_test

using namespace desktop_settings_test;

// Bob opens "Settings" from the side menu of his desktop over the real core: "Text size" set to
// "Large" reads "Large" in the overview and is stored, "Message preview" switched off in
// "Notifications" is stored, and a dark theme turns the overview dark. Each screen is
// shot on the way when a shot command is given.
class TstDesktopSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kSettingsPassword), qPrintable(on_.failure)); }
    void cleanupTestCase() { on_.stop(); }

    void settingsFromTheSideMenuChangeTextSizeThemeAndPreview()
    {
        // The program is local to the test, so it is destroyed when the function ends, before
        // cleanupTestCase stops the service whose port it uses.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kSettingsPassword, QStringLiteral("Bob")),
              program->failure);
        // The checks read this object directly, while the changes go through clicks, so a control
        // that moves on screen but isn't wired to the settings is caught.
        ApplicationSettings *settings = program->client.settings();
        CHECK(settings, QStringLiteral("no settings"));

        STEP("overview");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("settings")), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        // These starting values give the later checks their meaning: "Large" proves a change only
        // because the row read "Medium" first.
        CHECK(rowHint(*program, road::settingsTextSize) == QLatin1String("Medium"),
              QStringLiteral("the text size reads ") + rowHint(*program, road::settingsTextSize));
        CHECK(rowHint(*program, road::settingsNotifications) == QLatin1String("On"),
              QStringLiteral("notifications read ") + rowHint(*program, road::settingsNotifications));
        CHECK(!rowHint(*program, road::settingsCryptocontainer).isEmpty(), QStringLiteral("no container size"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("settings-overview-light"));
        holdForALook(QStringLiteral("settings-overview-light"));

        STEP("text size");
        CHECK(program->click(road::settingsTextSize), program->failure);
        CHECK(awaitDialog(*program, road::settingsFontsDialog), program->failure);
        roadShot(QStringLiteral("settings-text-size"));
        // The size 20 is followed all the way: the click sets fontSize() to 20, QSettings holds 20
        // under "fontSize", and the overview row then reads "Large".
        CHECK(program->click(road::settingsFontSize(20)), program->failure);
        CHECK(QTest::qWaitFor([&] { return settings->fontSize() == 20; }, ProgramOverCore::kAnswerMs),
              QStringLiteral("the font size is %1").arg(settings->fontSize()));
        // A missing key reads as 0 here, so the comparison alone also fails when nothing was
        // stored.
        CHECK(QSettings().value(QStringLiteral("fontSize")).toInt() == 20, QStringLiteral("the size is not stored"));
        CHECK(goBack(*program, road::settingsFontsDialog), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(rowHint(*program, road::settingsTextSize) == QLatin1String("Large"),
              QStringLiteral("the text size reads ") + rowHint(*program, road::settingsTextSize));

        // This screen is only opened, shot and left; no setting is changed on it.
        STEP("auto-download");
        CHECK(program->click(road::settingsAutoDownload), program->failure);
        CHECK(awaitDialog(*program, road::settingsAutoDownloadDialog), program->failure);
        roadShot(QStringLiteral("settings-auto-download"));
        CHECK(goBack(*program, road::settingsAutoDownloadDialog), program->failure);

        STEP("notifications");
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(program->click(road::settingsNotifications), program->failure);
        CHECK(awaitDialog(*program, road::settingsNotificationsDialog), program->failure);
        CHECK(program->click(road::settingsShowPreview), program->failure);
        CHECK(QTest::qWaitFor([&] { return !settings->showPreviewInNotification(); }, ProgramOverCore::kAnswerMs),
              QStringLiteral("the preview is still on"));
        // The key's presence is checked first because a missing value also converts to false, and
        // a switch that was never stored would pass.
        CHECK(QSettings().contains(QStringLiteral("showPreviewInNotification"))
                  && !QSettings().value(QStringLiteral("showPreviewInNotification")).toBool(),
              QStringLiteral("the preview's switch is not stored"));
        // Guards against the click reaching a neighbouring switch, or one switch turning the
        // others off with it.
        CHECK(settings->showNotifications() && settings->showAuthorInNotification(),
              QStringLiteral("another notification setting changed"));
        roadShot(QStringLiteral("settings-notifications"));
        CHECK(goBack(*program, road::settingsNotificationsDialog), program->failure);

        STEP("theme");
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        CHECK(program->click(road::settingsThemeColor), program->failure);
        CHECK(awaitDialog(*program, road::settingsThemeDialog), program->failure);
        roadShot(QStringLiteral("settings-theme-color"));
        CHECK(program->click(road::settingsTheme(QStringLiteral("dark"))), program->failure);
        // The wait keeps the event loop running, so the click's effect can arrive; the check fails
        // only once kAnswerMs has passed without "dark".
        CHECK(QTest::qWaitFor([&] { return settings->theme() == QLatin1String("dark"); }, ProgramOverCore::kAnswerMs),
              QStringLiteral("the theme is ") + settings->theme());
        CHECK(goBack(*program, road::settingsThemeDialog), program->failure);
        CHECK(awaitDialog(*program, road::settingsDialog), program->failure);
        // The setting holds "dark" in lower case, while the row shows the label "Dark".
        CHECK(rowHint(*program, road::settingsThemeColor) == QLatin1String("Dark"),
              QStringLiteral("the theme reads ") + rowHint(*program, road::settingsThemeColor));
        // The setting can change before the window is painted again, so a new frame is awaited
        // before the shot.
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("settings-overview-dark"));
        holdForALook(QStringLiteral("settings-overview-dark"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-settings-test")};
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included after its
// definition.
ZORBEL_TEST(TstDesktopSettings)
#include "tst_desktop_settings.moc"
