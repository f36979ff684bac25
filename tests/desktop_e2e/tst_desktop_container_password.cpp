#include "road_steps.h"
#include "test_registry.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

namespace desktop_container_password_test {

using namespace road_steps;

const QString kAccountPassword = QStringLiteral("Account1pass");
const QString kContainerPassword = QStringLiteral("Container1pass");
const QString kBackupPassword = QStringLiteral("Backup1pass");

// Empties a field as a person selecting its text and deleting it would.
void emptyField(ProgramOverCore &program, const QString &objectName)
{
    if (QQuickItem *field = program.scene.item(objectName))
        field->setProperty("text", QString());
}

} // namespace desktop_container_password_test

using namespace desktop_container_password_test;

// Bob protects his container with a password in "Security options", finds the unlock screen on
// the next start, which refuses a wrong password and opens with his, then backs his keys up from
// "Cryptocontainer" and imports the file back.
class TstDesktopContainerPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kAccountPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        on_.stop();
    }

    void aPasswordProtectsTheContainerAndTheKeysGoIntoABackupAndBack()
    {
        const QString profile = on_.path(QStringLiteral("bob-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        QString step;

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
        CHECK(awaitToast(*program, QStringLiteral("Password updated")), program->failure);

        STEP("unlock screen");
        program.reset();
        program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        program->grabTag = step;
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::OpenContainer; },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        CHECK(program->type(road::openContainerPassword, kAccountPassword), program->failure);
        CHECK(program->click(road::openContainerUnlock), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *highlight = program->scene.item(road::openContainerWrongHighlight);
                      return highlight && highlight->isVisible();
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("a wrong password is not highlighted"));
        emptyField(*program, road::openContainerPassword);
        CHECK(program->type(road::openContainerPassword, kContainerPassword), program->failure);
        CHECK(program->click(road::openContainerUnlock), program->failure);
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));

        STEP("export");
        const QString backup = on_.path(QStringLiteral("bob.backup"));
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(backup));
        CHECK(pushSettingsDialog(*program, QStringLiteral("CryptocontainerDialog.qml")), program->failure);
        CHECK(program->click(road::cryptocontainerCreateBackup), program->failure);
        CHECK(program->click(road::exportKeysExplanationNext), program->failure);
        CHECK(program->type(road::exportKeysPassword, kBackupPassword), program->failure);
        CHECK(program->type(road::exportKeysConfirmation, kBackupPassword), program->failure);
        CHECK(program->click(road::exportKeysNext), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Export successful")), program->failure);
        CHECK(QFile(backup).size() > 0, QStringLiteral("no backup file"));

        STEP("import");
        CHECK(pushSettingsDialog(*program, QStringLiteral("CryptocontainerDialog.qml")), program->failure);
        CHECK(program->click(road::cryptocontainerImportBackup), program->failure);
        CHECK(program->type(road::importKeysPassword, kBackupPassword), program->failure);
        CHECK(program->click(road::importKeysNext), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Backup file has been imported successfully")), program->failure);
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        program.reset();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-container-password")};
};

ZORBEL_TEST(TstDesktopContainerPassword)
#include "tst_desktop_container_password.moc"
