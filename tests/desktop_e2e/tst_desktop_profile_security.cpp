/*
 * Walks one account through its security settings in a live program window: sign-up, two-factor
 * sign-in on and off, a password change, logout, then a sign-in on a second profile. The bool
 * helpers poll the QML scene with QTest::qWaitFor and leave a reason in program.failure for the
 * caller to print. The steps lean on one another: the key shown when two-factor goes on yields the
 * code, and the changed password opens the second profile. The service behind on_ outlives both
 * programs, so the second finds the account the first one made.
 */
#include "hold_for_a_look.h"
#include "qmlhost/ui_service_qml.h"
#include "road_steps.h"
#include "short_import_wait.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

namespace desktop_profile_security_test {

using namespace road_steps;

// Bob signs up with the first and changes to the second. They have to differ, or the probe that
// expects a refusal of the old one would sign in.
const QString kOldPassword = QStringLiteral("Account1pass");
const QString kNewPassword = QStringLiteral("Account2pass");

// The code an authenticator app shows now for the secret, as the test service computes it.
QString authenticatorCode(const QString &secret)
{
    // With -c, Python puts "-c" itself in sys.argv[0], so the directory of the totp module is
    // argv[1] and the secret argv[2]. Passed as an argument, the secret needs no quoting inside
    // the script.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import totp; print(totp.code(sys.argv[2]))"),
         QStringLiteral(ZORBEL_SOURCE_DIR "/tests/peer"), secret});
    // False when python3 could not start as well as when it runs past 30 seconds. A script that
    // raises writes to standard error, so the output read below is empty then too; the caller
    // catches these cases by asking for a length of 6.
    if (!python.waitForFinished(30000))
        return {};
    // print ends its line with a newline, which would make the length 7 without the trim.
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

// The text of a shown item's "text" property; empty while it is not there.
QString shownText(const ProgramOverCore &program, const QString &objectName)
{
    QQuickItem *item = program.scene.item(objectName);
    // An item without a "text" property gives an empty string as well, because an invalid QVariant
    // converts to one.
    return item ? item->property("text").toString() : QString();
}

bool awaitChecked(ProgramOverCore &program, const QString &objectName, bool checked)
{
    // Written before the wait so that it is in place on a timeout. After a success it stays behind
    // and means nothing.
    program.failure = objectName + (checked ? QStringLiteral(" is not on") : QStringLiteral(" is not off"));
    return QTest::qWaitFor(
        [&] {
            // Looked up again on every poll, since the dialog may still be loading when the wait
            // begins and a null result then just means another round.
            QQuickItem *item = program.scene.item(objectName);
            return item && item->isVisible() && item->property("checked").toBool() == checked;
        },
        ProgramOverCore::kAnswerMs);
}

// The objectNames of the window's dialogs and popups that show, opening ones included.
QStringList openedDialogs(const ProgramOverCore &program)
{
    // Without a window the result is an empty list, the same as with no popup showing.
    QStringList opened;
    QQuickWindow *window = program.scene.window();
    // A popup is a QObject but not a QQuickItem, so the search goes through the window's QObject
    // children and not its item tree.
    const QList<QObject *> objects = window ? window->findChildren<QObject *>() : QList<QObject *>();
    for (QObject *object : objects) {
        // "visible" holds during the enter and exit transitions too, while "opened" would miss a
        // popup that is halfway. The class is matched by name, so dialogs, which derive from it,
        // count as well. A popup without an objectName adds an empty string, which still makes the
        // list non-empty.
        if (object->inherits("QQuickPopup") && object->property("visible").toBool())
            opened << object->objectName();
    }
    return opened;
}

// Six digits that are not the code: the service takes a step either side, so half the range away.
QString otherCode(const QString &code)
{
    // 123456 becomes 623456; 700000 wraps to 200000; 500042 wraps to 42 and is padded to "000042",
    // so the field still gets six digits.
    return QString::number((code.toInt() + 500000) % 1000000).rightJustified(6, QLatin1Char('0'));
}

// A code typed into the code dialog and sent, which the service refuses: the dialog says why and
// stays, its field emptied for the next try.
bool refusedCode(ProgramOverCore &program, const QString &code)
{
    // A failed type or click returns before program.failure is written here, so the caller prints
    // the reason those left.
    if (!program.type(road::authenticatorCodeInput, code) || !program.click(road::authenticatorCodeNext))
        return false;
    program.failure = QStringLiteral("no notice of the refused code");
    return QTest::qWaitFor(
        [&] {
            // "opened" turns true once the enter transition is over, so the OK button is ready for
            // closeRefusal. The title is compared too, so that another error in the same notice
            // does not pass for a refused code.
            QObject *notice = program.popup(QStringLiteral("authenticatorCode.errorNotice"));
            return notice && notice->property("opened").toBool()
                && notice->property("title").toString() == QLatin1String("Invalid code. Try again.");
        },
        ProgramOverCore::kAnswerMs);
}

// Call it after refusedCode has returned true, while the notice is up. When it returns true the
// code dialog is ready for another code.
bool closeRefusal(ProgramOverCore &program)
{
    QObject *notice = program.popup(QStringLiteral("authenticatorCode.errorNotice"));
    if (!program.clickButton(notice, QStringLiteral("OK")))
        return false;
    program.failure = QStringLiteral("the code dialog went with the notice");
    return QTest::qWaitFor(
        [&] {
            QQuickItem *input = program.scene.item(road::authenticatorCodeInput);
            // shownText is empty for a missing item too, so the input is tested first; otherwise a
            // dialog that had closed would pass for one with an emptied field.
            return input && input->isVisible() && shownText(program, road::authenticatorCodeInput).isEmpty()
                && !notice->property("opened").toBool();
        },
        ProgramOverCore::kAnswerMs);
}

// Every text the import screen's status line showed, from the moment the view is loaded.
class StatusTrail : public QObject
{
    Q_OBJECT

public:
    // Make it before the sign-in that leads to the import. It listens to signals instead of
    // polling, so a text that shows briefly between two polls is still kept.
    explicit StatusTrail(ProgramOverCore &program) : program_(program)
    {
        // With another kind of UI service, or none, nothing is connected and texts stays empty,
        // which the test then reports as a missing import text.
        auto *ui = qobject_cast<UiService_QML *>(program.client.uiService());
        if (ui && ui->navigation())
            connect(ui->navigation(), &Navigation::destinationChanged, this, &StatusTrail::follow);
    }
    // In the order shown, starting with the text the status line had when it was found, even if
    // that was empty.
    QStringList texts;

private slots:
    // Runs at each change of destination. Where no status line exists there is nothing to follow,
    // and the one already followed is skipped, since a second connection would record its texts
    // twice.
    void follow()
    {
        QQuickItem *status = program_.scene.item(road::importDataStatus);
        if (status == nullptr || status == followed_)
            return;
        followed_ = status;
        // The item already has this text by now, so no textChanged will announce it.
        texts << status->property("text").toString();
        // QQuickItem declares no textChanged, so the connection is made by name at run time. The
        // slot drops the argument and reads the property instead.
        connect(status, SIGNAL(textChanged(QString)), this, SLOT(record()));
    }
    void record()
    {
        if (followed_)
            texts << followed_->property("text").toString();
    }

private:
    ProgramOverCore &program_;
    // Turns null when the item is destroyed with its view, so a new status line that lands on the
    // old address is not mistaken for the one already followed.
    QPointer<QQuickItem> followed_;
};

} // namespace desktop_profile_security_test

using namespace desktop_profile_security_test;

// Bob opens his profile, switches two-factor sign-in on in "Security options" with the code of his
// new key and off again, each after a wrong code the service refuses, and changes his account
// password, which his old one no longer opens. He logs out from his profile, and no dialog stays
// over the first screen. His second desktop profile's first sign-in imports his account's data,
// then shows the main window.
class TstDesktopProfileSecurity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kOldPassword), qPrintable(on_.failure)); }
    void cleanupTestCase() { on_.stop(); }

    void profileTwoFactorSignInPasswordAndImport()
    {
        // Held by pointer because the first program has to be gone before the second is made
        // further down.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kOldPassword, QStringLiteral("Bob")), program->failure);

        STEP("profile");
        CHECK(pushSettingsDialog(*program, QStringLiteral("ProfileDialog.qml")), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownText(*program, road::profileCredential) == QLatin1String("bob"); },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the credential is ") + shownText(*program, road::profileCredential));
        roadShot(QStringLiteral("profile"));
        holdForALook(QStringLiteral("profile"));

        STEP("two-factor on");
        CHECK(pushSettingsDialog(*program, QStringLiteral("SecurityOptionsDialog.qml")), program->failure);
        // The starting state has to be known: the click below toggles, so from "on" it would
        // switch two-factor off.
        CHECK(awaitChecked(*program, road::securityOptionsVerificationKey, false), program->failure);
        roadShot(QStringLiteral("security-options"));
        CHECK(program->click(road::securityOptionsVerificationKey), program->failure);
        CHECK(QTest::qWaitFor([&] { return !shownText(*program, road::authenticatorKeyText).isEmpty(); },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("no key shown"));
        // Copied while its dialog is still up; the item may be gone after Next.
        const QString key = shownText(*program, road::authenticatorKeyText);
        roadShot(QStringLiteral("authenticator-key"));
        CHECK(program->click(road::authenticatorKeyNext), program->failure);
        // Worked out once and used twice, first shifted to a wrong code and then as it is. It is
        // therefore a little old when it is finally sent, which the step either side that the
        // service accepts covers.
        const QString code = authenticatorCode(key);
        // Without this an empty code would go on unnoticed for a while: otherCode turns it into
        // "500000", which the service could refuse just as expected.
        CHECK(code.size() == 6, QStringLiteral("no code for the key: ") + code);
        CHECK(refusedCode(*program, otherCode(code)), program->failure);
        roadShot(QStringLiteral("two-factor-code-refused"));
        CHECK(closeRefusal(*program), program->failure);
        CHECK(program->type(road::authenticatorCodeInput, code), program->failure);
        CHECK(program->click(road::authenticatorCodeNext), program->failure);
        // Declared outside the lambda, which stores what it finds, so the click on OK gets the
        // very notice the wait saw.
        QObject *notice = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      notice = program->popup(QStringLiteral("authenticatorCode.enabledNotice"));
                      return notice && notice->property("opened").toBool();
                  },
                  ProgramOverCore::kAnswerMs),
              QStringLiteral("no notice that two-factor sign-in is on"));
        CHECK(program->clickButton(notice, QStringLiteral("OK")), program->failure);
        CHECK(awaitChecked(*program, road::securityOptionsVerificationKey, true), program->failure);

        STEP("two-factor off");
        CHECK(program->click(road::securityOptionsVerificationKey), program->failure);
        // Taken from the service's record of bob and not from the key read off the dialog, so it
        // also shows that switching on reached the service.
        const QString offCode = twoFactorCodeOf(on_.service(), QStringLiteral("bob"));
        CHECK(offCode.size() == 6, QStringLiteral("the service keeps no secret for bob"));
        CHECK(refusedCode(*program, otherCode(offCode)), program->failure);
        CHECK(closeRefusal(*program), program->failure);
        CHECK(program->type(road::authenticatorCodeInput, offCode), program->failure);
        CHECK(program->click(road::authenticatorCodeNext), program->failure);
        // The sign-ins below depend on this: they go from the password straight on, with no step
        // for a code.
        CHECK(awaitChecked(*program, road::securityOptionsVerificationKey, false), program->failure);

        STEP("account password");
        CHECK(program->click(road::securityOptionsChangeAccountPassword), program->failure);
        CHECK(program->type(road::accountPasswordCurrent, kOldPassword), program->failure);
        CHECK(program->type(road::accountPasswordNew, kNewPassword), program->failure);
        CHECK(program->type(road::accountPasswordConfirmation, kNewPassword), program->failure);
        roadShot(QStringLiteral("account-password"));
        CHECK(program->click(road::accountPasswordNext), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Password updated")), program->failure);

        STEP("the old password is refused");
        {
            // The probe has a profile directory of its own and leaves bob's running program alone.
            // Its block ends before the logout begins.
            E2eClient probe(QStringLiteral("bob-probe"), on_.path(QStringLiteral("bob-probe")));
            CHECK(!probe.start(on_.service().port(), ProgramOverCore::kAnswerMs).isEmpty(), probe.errorText());
            const QJsonObject refused = probe.command(
                op("sign_in",
                   {{QStringLiteral("login"), QStringLiteral("bob")}, {QStringLiteral("password"), kOldPassword}}),
                ProgramOverCore::kAnswerMs);
            // An empty answer must not count as a refusal: it has no "result", and toInt would
            // give 0 for it whatever Ok is.
            CHECK(!refused.isEmpty()
                      && refused.value(QStringLiteral("result")).toInt() != int(CoreApi::SignInResult::Ok),
                  QStringLiteral("the old password signed in"));
            probe.stop();
        }

        STEP("logout");
        QObject *view = program->scene.item(road::mainWindowView);
        // Stays null when there is no main view; the two checks below tell the cases apart.
        QObject *requests = view ? view->property("requests").value<QObject *>() : nullptr;
        // The dialogs of the steps above go first, so that only the profile's own Logout shows.
        CHECK(view && QMetaObject::invokeMethod(view, "resetWorkspace"), QStringLiteral("no main window"));
        // invokeMethod looks for a method by name and exact argument types, so the string and the
        // empty map are both wrapped as QVariant.
        CHECK(requests
                  && QMetaObject::invokeMethod(requests, "openSettings",
                                               Q_ARG(QVariant, QStringLiteral("ProfileDialog")),
                                               Q_ARG(QVariant, QVariantMap())),
              QStringLiteral("no profile request"));
        CLICK("selfContactActions.logout");
        // Logging out takes this second click before the destination changes.
        CLICK("mainWindow.deletionAccept");
        CHECK(QTest::qWaitFor([&] { return program->destination() != Navigation::MainWindow; },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        // A frame later, once the next screen is drawn, nothing of the account is left over it.
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        // Read once, without a wait: a popup that is still fading out over the first screen counts
        // as open.
        CHECK(openedDialogs(*program).isEmpty(),
              QStringLiteral("still open: ") + openedDialogs(*program).join(QLatin1String(", ")));
        roadShot(QStringLiteral("after-logout"));

        STEP("second profile imports");
        // Without this, the assignment below would build the second program while the first was
        // still alive.
        program.reset();
        program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-second")), on_.service().port());
        // The step began before this program existed, so the tag is handed to it here.
        program->grabTag = step;
        StatusTrail trail(*program);
        // bob has no messages: the import ends once his chats are known to hold none; the short wait
        // bounds it should that answer come late.
        CHECK(shortenImportMessageWait(program->client.getImportAccountDataManager()),
              QStringLiteral("the import's wait is not the core's"));
        CHECK(program->toTheFirstPage(), program->failure);
        CLICK("registration.threeWay.loginType");
        TYPE("registration.threeWay.login", QStringLiteral("bob"));
        CLICK("registration.threeWay.start");
        PAGE("registration.signInPassword");
        // Getting in with the new password shows that the change reached the account and not just
        // the first profile.
        TYPE("registration.signInPassword.password", kNewPassword);
        CLICK("registration.signInPassword.next");
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::ImportData; },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        roadShot(QStringLiteral("import"));
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; },
                              ProgramOverCore::kAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        // Looks for one text among those recorded, because the status line may show others before
        // or after it.
        CHECK(trail.texts.contains(QStringLiteral("Import contacts")),
              QStringLiteral("the import showed ") + trail.texts.join(QLatin1String(" | ")));
        CHECK(program->scene.item(road::mainWindowView) != nullptr, QStringLiteral("no main window"));
        program.reset();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-profile-security")};
};

// The classes with Q_OBJECT are declared in this .cpp, so the moc output has to be included at its
// end.
ZORBEL_TEST(TstDesktopProfileSecurity)
#include "tst_desktop_profile_security.moc"
