#include "road_steps.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_contact_card_test {

using namespace road_steps;

constexpr int kContactCardAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kContactCardStallMs = zorbel::test::kStallMs;
const QString kContactCardPassword = QStringLiteral("C0ntactCard");

// The shown popup of that name, once it is open; null when it did not open in time.
QObject *awaitOpened(const ProgramOverCore &program, const QString &objectName)
{
    QObject *popup = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            popup = program.popup(objectName);
            return popup && popup->property("opened").toBool();
        },
        kContactCardAnswerMs);
    return opened ? popup : nullptr;
}

QString onlyRowTitle(const ProgramOverCore &program)
{
    const QList<QQuickItem *> titles = itemsNamed(onlyChatRow(program), QStringLiteral("chatDelegate.title"));
    return titles.isEmpty() ? QString() : titles.first()->property("text").toString();
}

} // namespace desktop_contact_card_test

// A contact's card and editor in the real QML window offscreen, over the real core and the test
// service: alice writes to bob, who adds her, opens her card from the chat's header, gives her
// another display name in the editor and sees it in his chat list.
class TstDesktopContactCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(desktop_contact_card_test::kContactCardPassword), qPrintable(on_.failure));
    }

    void cleanupTestCase() { on_.stop(); }

    void bobRenamesAliceFromHerCard()
    {
        using namespace desktop_contact_card_test;
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kContactCardPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice writes to bob");
        CHECK(aliceWritesAndTheChatIsOpened(on_, *program, QStringLiteral("bob"), QStringLiteral("hello, it's alice"))
                  != 0,
              program->failure);

        STEP("bob adds her");
        CHECK(program->click(QStringLiteral("chatWorkspaceHeader.add")), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("Contact added")), program->failure);

        STEP("her card from the chat's header");
        CHECK(program->click(QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        QObject *card = awaitOpened(*program, QStringLiteral("contactDetails.dialog"));
        CHECK(card, QStringLiteral("no card"));
        roadShot(QStringLiteral("contact-card"));
        QQuickItem *notifications = program->scene.item(QStringLiteral("contactDetails.notifications"));
        CHECK(notifications && notifications->isVisible(), QStringLiteral("the card is not the chat's"));
        QObject *edit = program->popup(QStringLiteral("contactDetails.edit"));
        CHECK(edit && edit->property("enabled").toBool(), QStringLiteral("no Edit"));
        CHECK(QMetaObject::invokeMethod(edit, "triggered"), QStringLiteral("Edit does not trigger"));

        STEP("a new display name in the editor");
        QObject *editor = awaitOpened(*program, QStringLiteral("contactEditor.dialog"));
        CHECK(editor, QStringLiteral("no editor"));
        QQuickItem *name = program->scene.item(QStringLiteral("contactEditor.name.field"));
        CHECK(name, QStringLiteral("no name field"));
        CHECK(QTest::qWaitFor([&] { return !name->property("text").toString().isEmpty(); }, kContactCardAnswerMs),
              QStringLiteral("the editor holds no name"));
        name->setProperty("text", QStringLiteral("Alice from work"));
        roadShot(QStringLiteral("contact-editor"));
        // Leaving asks first; "Cancel" keeps the change.
        CHECK(program->click(QStringLiteral("contactEditor.cancel")), program->failure);
        QObject *question = awaitOpened(*program, QStringLiteral("contactEditor.quitConfirmation"));
        CHECK(question, QStringLiteral("no question before the change is lost"));
        roadShot(QStringLiteral("contact-editor-unsaved"));
        CHECK(program->clickButton(question, QStringLiteral("Cancel")), program->failure);
        CHECK(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, kContactCardAnswerMs),
              QStringLiteral("the question stays"));
        CHECK(program->click(QStringLiteral("contactEditor.save")), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("The changes are saved")), program->failure);

        STEP("the chat list shows it");
        CHECK(QTest::qWaitFor([&] { return onlyRowTitle(*program) == QLatin1String("Alice from work"); },
                              kContactCardStallMs),
              QStringLiteral("the row reads ") + onlyRowTitle(*program));

        // Signed up by login, he would reconfirm his login with his password.
        STEP("the reconfirmation of his login");
        CHECK(pushDialog(*program, QStringLiteral("qrc:/qml/Registration/ReconfirmDialog.qml")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *what = program->scene.item(QStringLiteral("reconfirm.what"));
                      return what
                          && what->property("text").toString()
                          == QLatin1String("You have to reconfirm your login: bob");
                  },
                  kContactCardAnswerMs),
              QStringLiteral("not his login"));
        QQuickItem *password = program->scene.item(QStringLiteral("reconfirm.password"));
        CHECK(password && password->isVisible(), QStringLiteral("no password field"));
        roadShot(QStringLiteral("reconfirm"));
        CHECK(pushDialog(*program, QStringLiteral("qrc:/qml/Registration/ReconfirmAuthenticatorCodeInputDialog.qml")),
              program->failure);
        CHECK(awaitOpened(*program, QStringLiteral("reconfirmCode.dialog")), QStringLiteral("no code dialog"));
        roadShot(QStringLiteral("reconfirm-code"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-card")};
};

ZORBEL_TEST(TstDesktopContactCard)
#include "tst_desktop_contact_card.moc"
