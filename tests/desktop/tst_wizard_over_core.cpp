#include "client.h"
#include "headless_processes.h"
#include "navigation.h"
#include "quick_scene.h"
#include "real_core_profile.h"
#include "services/account_service.h"
#include "test_registry.h"
#include "ui_service_qml.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace wizard_over_core_test {

// Each answer of the core or the service comes within this; creating the container takes the
// longest.
constexpr int kAnswerMs = 60000;

const QString kPassword = QStringLiteral("Secret1x");

// The program as main() makes it, offscreen: the application root with the QML user interface over
// the real core on a fresh profile, pointed at the test's service. The root goes before the core.
struct Program
{
    explicit Program(quint16 servicePort) : profile(servicePort)
    {
        client.preInitialise(profile.core());
        initialized = client.initialize();
        if (initialized)
            scene.adopt(qobject_cast<QQuickWindow *>(client.uiService()->applicationWindow()));
    }
    ~Program()
    {
        // The window goes with the user interface service: its last frame is kept before.
        if (QTest::currentTestFailed()) {
            const QString path = scene.keepGrab(QString::fromLatin1(QTest::currentTestFunction()));
            if (!path.isEmpty())
                qWarning("the failed test's last frame: %s", qPrintable(path));
        }
        client.deinitialize();
    }

    int destination() const
    {
        const auto *ui = qobject_cast<UiService_QML *>(client.uiService());
        return ui && ui->navigation() ? ui->navigation()->destination() : -1;
    }
    // The objectName of the wizard's current page, empty without one.
    QString page() const
    {
        QQuickItem *view = scene.item(QStringLiteral("registration.view"));
        auto *current = view ? view->property("currentPage").value<QObject *>() : nullptr;
        return current ? current->objectName() : QString();
    }
    QObject *popup(const QString &objectName) const
    {
        QQuickWindow *window = scene.window();
        return window ? window->findChild<QObject *>(objectName) : nullptr;
    }

    // Waits for the item to be shown and usable, then clicks it where the next frame puts it.
    bool click(const QString &objectName)
    {
        // Layouts are polished before a frame: until then an item that was just shown may still
        // sit where another one is.
        QSignalSpy swapped(scene.window(), &QQuickWindow::frameSwapped);
        scene.window()->update();
        swapped.wait(kAnswerMs);
        QQuickItem *item = nullptr;
        const bool usable = QTest::qWaitFor(
            [&] {
                item = scene.item(objectName);
                return item && item->isVisible() && item->isEnabled();
            },
            kAnswerMs);
        if (!usable)
            failure = objectName
                + QLatin1String(!item                    ? " not found"
                                    : !item->isVisible() ? " not visible"
                                                         : " not enabled");
        return usable && scene.click(item);
    }
    // From the onboarding a fresh profile opens with, to the wizard's first page over an open
    // container.
    bool toTheFirstPage()
    {
        failure = QStringLiteral("no onboarding");
        if (!initialized || !QTest::qWaitFor([this] { return destination() == Navigation::Onboarding; }, kAnswerMs))
            return false;
        if (!click(QStringLiteral("onboarding.startMessaging")))
            return false;
        failure = QStringLiteral("the first page is ") + page();
        if (!QTest::qWaitFor([this] { return page() == QLatin1String("registration.threeWay"); }, kAnswerMs))
            return false;
        failure = QStringLiteral("the container did not open");
        return QTest::qWaitFor([this] { return client.containerService()->isContainerOpened(); }, kAnswerMs);
    }
    // Waits for the wizard's error box with that text and closes it with its button.
    bool acceptError(const QString &text)
    {
        const QPointer<QObject> box = popup(QStringLiteral("registration.errorBox"));
        const auto opened = [&box] { return box && box->property("opened").toBool(); };
        if (!QTest::qWaitFor(opened, kAnswerMs)) {
            failure = QStringLiteral("no error box");
            return false;
        }
        const QString shown = box->property("description").toString();
        if (shown != text) {
            failure = QStringLiteral("the error box reads ") + shown;
            return false;
        }
        if (!clickButton(box, QStringLiteral("OK")))
            return false;
        failure = QStringLiteral("the error box stays");
        return QTest::qWaitFor([&] { return !opened(); }, kAnswerMs);
    }
    // Clicks the popup's button of that text, as a person closes a dialog.
    bool clickButton(QObject *popup, const QString &text)
    {
        auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
        // A Repeater's buttons hang in the visual tree only.
        QList<QQuickItem *> items = content ? content->childItems() : QList<QQuickItem *>();
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
                return scene.click(item);
            items += item->childItems();
        }
        failure = QStringLiteral("no button ") + text;
        return false;
    }
    // Clicks the field and types into it.
    bool type(const QString &objectName, const QString &text)
    {
        if (!click(objectName))
            return false;
        scene.typeText(text);
        QQuickItem *field = scene.item(objectName);
        const QString held = field ? field->property("text").toString() : QString();
        failure = field ? objectName + QStringLiteral(" holds ") + held
                        : objectName + QStringLiteral(" went, the page is ") + page();
        return field && held == text;
    }

    RealCoreProfile profile;
    Client client;
    QuickScene scene;
    bool initialized = false;
    // Why the last click or typing failed.
    QString failure;
};

} // namespace wizard_over_core_test

// Each step fails the test with the reason it could not be taken.
#define CLICK(objectName) QVERIFY2(program.click(QStringLiteral(objectName)), qPrintable(program.failure))
#define TYPE(objectName, text) QVERIFY2(program.type(QStringLiteral(objectName), text), qPrintable(program.failure))

using namespace wizard_over_core_test;

// The registration wizard as a person goes through it: the real QML window offscreen over the real
// core on a fresh profile and the stateful test service, every step by the items' objectNames.
class TstWizardOverCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(service_.start(state_.path()), qPrintable(service_.errorText())); }

    void cleanupTestCase() { service_.stop(); }

    // Onboarding, the three-way page's login type, "New account", a new login, its password, the
    // profile's name: the account is ready and the window shows the main view.
    void newAccountFromOnboardingToTheMainWindow()
    {
        Program program(service_.port());
        QVERIFY2(program.toTheFirstPage(), qPrintable(program.failure));
        CLICK("registration.threeWay.loginType");
        CLICK("registration.threeWay.newAccount");
        QTRY_COMPARE(program.page(), QStringLiteral("registration.enterUsername"));
        TYPE("registration.enterUsername.login", QStringLiteral("wizarduser"));
        CLICK("registration.enterUsername.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.signUpPassword"), kAnswerMs);
        TYPE("registration.signUpPassword.password", kPassword);
        TYPE("registration.signUpPassword.confirmation", kPassword);
        CLICK("registration.signUpPassword.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.setupProfile"), kAnswerMs);
        TYPE("registration.setupProfile.name", QStringLiteral("Wizard User"));
        CLICK("registration.setupProfile.next");

        QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(), CoreApi::AccountStateResult::Ready,
                                  kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(program.destination(), int(Navigation::MainWindow), kAnswerMs);
        // The main view in the wizard's place.
        QTRY_VERIFY(!program.scene.item(QStringLiteral("registration.view")));
    }

    // An account the headless client signed up, on this device: taken as a new login it is
    // refused; signed in, a wrong password first shows its error and leaves the page, the right
    // one makes the account ready.
    void headlessAccountSignsInAfterAWrongPassword()
    {
        QTemporaryDir clientProfile;
        zorbel::test::E2eClient carol(QStringLiteral("carol"), clientProfile.path());
        QVERIFY2(!carol.start(service_.port(), kAnswerMs).isEmpty(), qPrintable(carol.errorText()));
        QCOMPARE(carol.signUp(QStringLiteral("carol"), kPassword, kAnswerMs), int(CoreApi::SignInResult::Ok));
        carol.quit();

        Program program(service_.port());
        QVERIFY2(program.toTheFirstPage(), qPrintable(program.failure));
        CLICK("registration.threeWay.loginType");

        // Taken as a new login: the error, the page stays, and back to the first page.
        CLICK("registration.threeWay.newAccount");
        TYPE("registration.enterUsername.login", QStringLiteral("carol"));
        CLICK("registration.enterUsername.next");
        QVERIFY2(program.acceptError(QStringLiteral("This login already exists. Try again.")),
                 qPrintable(program.failure));
        QCOMPARE(program.page(), QStringLiteral("registration.enterUsername"));
        CLICK("registration.enterUsername.back");
        QTRY_COMPARE(program.page(), QStringLiteral("registration.threeWay"));

        CLICK("registration.threeWay.loginType");
        TYPE("registration.threeWay.login", QStringLiteral("carol"));
        CLICK("registration.threeWay.start");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.signInPassword"), kAnswerMs);

        TYPE("registration.signInPassword.password", QStringLiteral("Wrong1x"));
        CLICK("registration.signInPassword.next");
        QVERIFY2(program.acceptError(QStringLiteral("Wrong password. Try again.")), qPrintable(program.failure));
        QCOMPARE(program.page(), QStringLiteral("registration.signInPassword"));
        QVERIFY(program.client.accountService()->accountState() != CoreApi::AccountStateResult::Ready);

        // The wrong one selected and typed over.
        CLICK("registration.signInPassword.password");
        program.scene.keyClick(Qt::Key_A, Qt::ControlModifier);
        program.scene.typeText(kPassword);
        QCOMPARE(
            program.scene.item(QStringLiteral("registration.signInPassword.password"))->property("text").toString(),
            kPassword);
        CLICK("registration.signInPassword.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(), CoreApi::AccountStateResult::Ready,
                                  kAnswerMs);
        // An existing account's data may be brought over: the import is offered first.
        QTRY_COMPARE_WITH_TIMEOUT(program.destination(), int(Navigation::ImportData), kAnswerMs);
        QTRY_VERIFY(!program.scene.item(QStringLiteral("registration.view")));
    }

private:
    QTemporaryDir state_;
    zorbel::test::E2eService service_;
};

ZORBEL_TEST(TstWizardOverCore)
#include "tst_wizard_over_core.moc"
