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

// Pushes a settings dialog on the program's dialog stack, as the main window's menus are to do
// -> whether it was made.
bool pushSettingsDialog(ProgramOverCore &program, const QString &file)
{
    QQuickWindow *window = program.scene.window();
    QQmlEngine *engine = window ? qmlEngine(window) : nullptr;
    if (engine == nullptr) {
        program.failure = QStringLiteral("no application engine");
        return false;
    }
    QQmlComponent component(engine);
    component.setData("import QtQml 2.12\nimport com.desktop.controls 1.0\n"
                      "QtObject { function push(url) { return DialogStack.push(url, {}) !== null } }",
                      QUrl(QStringLiteral("qrc:/qml/Settings/DialogPusher.qml")));
    std::unique_ptr<QObject> pusher(component.create());
    QVariant pushed;
    if (!pusher
        || !QMetaObject::invokeMethod(pusher.get(), "push", Q_RETURN_ARG(QVariant, pushed),
                                      Q_ARG(QVariant, QStringLiteral("qrc:/qml/Settings/") + file))
        || !pushed.toBool()) {
        program.failure = file + QStringLiteral(" was not pushed: ") + component.errorString();
        return false;
    }
    return true;
}

// Waits for the main window's toast to say that.
bool awaitToast(ProgramOverCore &program, const QString &text)
{
    const bool shown = QTest::qWaitFor(
        [&] {
            QQuickItem *toast = program.scene.item(QStringLiteral("mainWindow.toast"));
            return toast && toast->property("shown").toBool() && toast->property("text").toString() == text;
        },
        ProgramOverCore::kAnswerMs);
    QQuickItem *toast = program.scene.item(QStringLiteral("mainWindow.toast"));
    program.failure = QStringLiteral("the toast says ") + (toast ? toast->property("text").toString() : QString());
    return shown;
}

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
