/*
 * Follows one profile through three runs of the program: the container password is set in the
 * first, used and changed in the second, and tried again in the third. Between the runs the
 * program is destroyed and built anew on the same path, so what the next run knows has to come
 * from disk or from the service. The keys are exported and imported in the second run, with the
 * file dialog answered through an environment variable instead of by hand. Wrong passwords are
 * tried before right ones, because a successful attempt leaves the screen or dialog that asks.
 */
#include "road_steps.h"
#include "settings_steps.h"
#include "test_registry.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace desktop_container_password_test {

using namespace road_steps;
using namespace settings_steps;

// Four different values, so that a mix-up shows: the unlock screen has to refuse the account
// password, and the import has to refuse the container password.
const QString kAccountPassword = QStringLiteral("Account1pass");
const QString kContainerPassword = QStringLiteral("Container1pass");
const QString kBackupPassword = QStringLiteral("Backup1pass");
const QString kNewContainerPassword = QStringLiteral("Container2pass");

} // namespace desktop_container_password_test

using namespace desktop_container_password_test;

// Bob protects his container with a password in "Security options", finds the unlock screen on
// the next start, which refuses a wrong password in words and opens with his, then backs his keys
// up from "Cryptocontainer" and imports the file back; the import dialog stays open after a wrong
// backup password for the right one. He changes the password from "Security options", and after
// a restart only the new one unlocks.
class TstDesktopContainerPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kAccountPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        // Repeated here because a failed check can leave the test before it clears the variable
        // itself. The environment belongs to the whole process, so a later test would otherwise
        // get this file as its answer.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        on_.stop();
    }

    void aPasswordProtectsTheContainerAndTheKeysGoIntoABackupAndBack()
    {
        // Kept in a variable because each restart has to open this same profile.
        const QString profile = on_.path(QStringLiteral("bob-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        QString step;
        // The program started anew on the profile, as far as the screen that asks for the password.
        const auto restartAtTheUnlockScreen = [&] {
            // The old program has to go first. Assigning the new one directly would build it while
            // the old one still had the profile open.
            program.reset();
            program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
            // The new object knows nothing of the step in progress, so the tag is set again.
            program->grabTag = step;
            // A container without a password would not lead to this destination, so arriving here
            // also shows that the protection outlived the restart.
            return QTest::qWaitFor([&] { return program->destination() == Navigation::OpenContainer; },
                                   ProgramOverCore::kAnswerMs);
        };

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kAccountPassword, QStringLiteral("Bob")),
              program->failure);
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));

        STEP("set password");
        CHECK(pushSettingsDialog(*program, QStringLiteral("SecurityOptionsDialog.qml")), program->failure);
        CHECK(program->click(road::securityOptionsProtectByPassword), program->failure);
        CHECK(program->type(road::containerPasswordNew, kContainerPassword), program->failure);
        CHECK(program->type(road::containerPasswordConfirmation, kContainerPassword), program->failure);
        CHECK(program->click(road::containerPasswordAccept), program->failure);
        // Waiting for the toast matters beyond the wording: the next step destroys the program,
        // and without the wait that could happen before the new password is stored.
        CHECK(awaitToast(*program, QStringLiteral("Password updated")), program->failure);

        STEP("unlock screen");
        CHECK(restartAtTheUnlockScreen(), QStringLiteral("the destination is %1").arg(program->destination()));
        // The last argument is the expected outcome. The refused attempt leaves the unlock screen
        // in place for the right password after it.
        CHECK(unlocks(*program, kAccountPassword, false), program->failure);
        roadShot(QStringLiteral("unlock-refused"));
        CHECK(unlocks(*program, kContainerPassword, true), program->failure);

        STEP("export");
        const QString backup = on_.path(QStringLiteral("bob.backup"));
        // Set before the clicks that lead to the file dialog, and left in place so that the import
        // picks the file the export wrote. encodeName turns the path into the bytes the file
        // system uses, which is what qputenv takes.
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(backup));
        CHECK(pushSettingsDialog(*program, QStringLiteral("CryptocontainerDialog.qml")), program->failure);
        CHECK(program->click(road::cryptocontainerCreateBackup), program->failure);
        CHECK(program->click(road::exportKeysExplanationNext), program->failure);
        CHECK(program->type(road::exportKeysPassword, kBackupPassword), program->failure);
        CHECK(program->type(road::exportKeysConfirmation, kBackupPassword), program->failure);
        CHECK(program->click(road::exportKeysNext), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Export successful")), program->failure);
        // size() is 0 for a missing file as well as for an empty one, so one check covers both.
        CHECK(QFile(backup).size() > 0, QStringLiteral("no backup file"));

        STEP("import");
        CHECK(pushSettingsDialog(*program, QStringLiteral("CryptocontainerDialog.qml")), program->failure);
        CHECK(program->click(road::cryptocontainerImportBackup), program->failure);
        // The container password is a real one, but not this backup's, so the refusal shows that
        // the backup is tied to the password chosen at export.
        CHECK(program->type(road::importKeysPassword, kContainerPassword), program->failure);
        CHECK(program->click(road::importKeysNext), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *hint = program->scene.item(road::importKeysPasswordHint);
                      return hint && hint->isVisible()
                          && hint->property("text").toString() == QLatin1String("The password does not match");
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("a wrong backup password is not told under the field"));
        roadShot(QStringLiteral("import-password-refused"));
        // Emptied first, since typing could otherwise add to the refused password and make a
        // second wrong one.
        emptyField(*program, road::importKeysPassword);
        CHECK(program->type(road::importKeysPassword, kBackupPassword), program->failure);
        CHECK(program->click(road::importKeysNext), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Backup file has been imported successfully")), program->failure);
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");

        STEP("change password");
        CHECK(pushSettingsDialog(*program, QStringLiteral("SecurityOptionsDialog.qml")), program->failure);
        CHECK(program->click(road::securityOptionsChangeContainerPassword), program->failure);
        // Unlike the first time, the current password is asked for too, now that one is set.
        CHECK(program->type(road::containerPasswordCurrent, kContainerPassword), program->failure);
        CHECK(program->type(road::containerPasswordNew, kNewContainerPassword), program->failure);
        CHECK(program->type(road::containerPasswordConfirmation, kNewContainerPassword), program->failure);
        roadShot(QStringLiteral("change-container-password"));
        CHECK(program->click(road::containerPasswordAccept), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Password updated")), program->failure);

        STEP("the new password unlocks");
        CHECK(restartAtTheUnlockScreen(), QStringLiteral("the destination is %1").arg(program->destination()));
        // The old password goes first: once the new one has unlocked the container, there is no
        // screen left to try the old one on.
        CHECK(unlocks(*program, kContainerPassword, false), program->failure);
        CHECK(unlocks(*program, kNewContainerPassword, true), program->failure);
        program.reset();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-container-password")};
};

ZORBEL_TEST(TstDesktopContainerPassword)
#include "tst_desktop_container_password.moc"
