/*
 * Runs two end-to-end tests against one test service and one headless client, alice, both kept in
 * on_ from initTestCase to cleanupTestCase. Each test builds its own ProgramOverCore on a profile
 * of its own, signs a new user up through the wizard, then alternates between commands sent
 * through alice and clicks in the window. Outcomes are read back from QML items found by object
 * name, mostly by polling with QTest::qWaitFor, because the window follows the core and the
 * service asynchronously. The steps of a test form one chain: each relies on the chat, contact or
 * dialog that the earlier ones left behind.
 */
#include "road_steps.h"
#include "test_registry.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_contact_actions_test {

using namespace road_steps;

// The shorter-named answer limit is used for reactions to bob's own actions, such as toasts, rows
// and dialogs; the stall limit is for what alice sends and has to come through the service.
constexpr int kContactActionsAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kContactActionsStallMs = zorbel::test::kStallMs;
const QString kContactActionsPassword = QStringLiteral("C0ntacts");

// Gives an empty string while the toast is hidden, so a text left in the item from an earlier
// toast is not taken for a new one. The steps compare against the exact wording, and the failure
// messages print the same value.
QString toastText(const ProgramOverCore &program)
{
    QQuickItem *toast = program.scene.item(QStringLiteral("mainWindow.toast"));
    return toast && toast->property("shown").toBool() ? toast->property("text").toString() : QString();
}

// The result is not checked here, and the blocking step reads a property from it directly, so the
// chat page has to be in the scene already; there it is, the chat having been opened and its
// header clicked.
QObject *workspaceOf(const ProgramOverCore &program)
{
    return program.scene.item(road::mainWindowChatPage);
}

// Evaluated in the main window's context, as its own QML would run it.
QVariant inMainWindow(const ProgramOverCore &program, const QString &expression)
{
    // The view gives both the context and the scope object, so names such as DialogStack resolve
    // as they do there. Without a view or a QML context the result is an invalid QVariant, and a
    // failed evaluation gives one too; a caller that ignores the result has to notice failure by
    // its effect.
    QQuickItem *view = program.scene.item(road::mainWindowView);
    if (!view || !qmlContext(view))
        return {};
    QQmlExpression run(qmlContext(view), view, expression);
    return run.evaluate();
}

} // namespace desktop_contact_actions_test

// A stranger in the real QML window offscreen, over the real core and the test service: alice, a
// headless client bob does not know, writes to him; bob adds her from the chat's header, blocks
// her, and unblocks her from the blocked-contacts dialog.
class TstDesktopContactActions : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a started
    // service.
    void initTestCase()
    {
        QVERIFY2(on_.start(desktop_contact_actions_test::kContactActionsPassword), qPrintable(on_.failure));
    }

    void cleanupTestCase() { on_.stop(); }

    // Follows one chat through three changes of state. After each change both the toast and the
    // control that depends on the state are checked, since the toast alone would not show that the
    // header or the footer followed.
    void aStrangerIsAddedBlockedAndUnblocked()
    {
        using namespace desktop_contact_actions_test;
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kContactActionsPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice writes to bob");
        // This is the chat's id on alice's side, kept for the two texts she sends later; 0 means
        // that the chat was not reached.
        const qint64 aliceChat
            = aliceWritesAndTheChatIsOpened(on_, *program, QStringLiteral("bob"), QStringLiteral("hello, it's alice"));
        CHECK(aliceChat != 0, program->failure);

        STEP("bob adds her from the header");
        CHECK(program->click(QStringLiteral("chatWorkspaceHeader.add")), program->failure);
        CHECK(QTest::qWaitFor([&] { return toastText(*program) == QLatin1String("Contact added"); },
                              kContactActionsAnswerMs),
              QStringLiteral("the toast says ") + toastText(*program));
        // The item is looked up once and then watched, which relies on the header hiding the
        // button rather than destroying it.
        QQuickItem *add = program->scene.item(QStringLiteral("chatWorkspaceHeader.add"));
        CHECK(QTest::qWaitFor([&] { return !add->isVisible(); }, kContactActionsAnswerMs),
              QStringLiteral("she is still a stranger"));

        // The card that blocks a contact of the list is not there yet; its presenter is.
        STEP("bob blocks her");
        QObject *presenter = workspaceOf(*program)->property("contactPresenter").value<QObject *>();
        // invokeMethod finds blockContact by name and returns false when there is no such
        // invokable method. A true result says no more than that the call was made, hence the two
        // waits that follow.
        CHECK(presenter && QMetaObject::invokeMethod(presenter, "blockContact"), QStringLiteral("no presenter"));
        CHECK(QTest::qWaitFor([&] { return toastText(*program) == QLatin1String("Contact blocked"); },
                              kContactActionsAnswerMs),
              QStringLiteral("the toast says ") + toastText(*program));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *row = program->scene.item(QStringLiteral("messageEditorFooter.unblockRow"));
                      return row && row->isVisible();
                  },
                  kContactActionsAnswerMs),
              QStringLiteral("no Unblock row"));

        STEP("her text while blocked");
        // Only the sending is checked at this point. That bob does not see the text yet would
        // prove nothing, as it could still be on its way; the last check of the test settles it.
        CHECK(sendText(on_.alice(), aliceChat, QStringLiteral("while you blocked me")), on_.alice().errorText());

        STEP("bob unblocks her from the blocked list");
        // The result of the push is dropped; if the dialog fails to open, the wait for its list
        // below runs out.
        inMainWindow(*program, QStringLiteral("DialogStack.push(\"qrc:/qml/Settings/BlockedContactListDialog.qml\")"));
        QQuickItem *unblock = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *list = program->scene.item(QStringLiteral("blockedContacts.list"));
                      const QList<QQuickItem *> buttons = itemsNamed(list, QStringLiteral("blockedContacts.unblock"));
                      // Exactly one button has to be there, visible and enabled. With none or two,
                      // the pointer goes back to null, so a button found on an earlier try is not
                      // kept for the click.
                      unblock = buttons.size() == 1 && buttons.first()->isVisible() && buttons.first()->isEnabled()
                          ? buttons.first()
                          : nullptr;
                      return unblock != nullptr;
                  },
                  kContactActionsAnswerMs),
              QStringLiteral("she is not listed"));
        CHECK(program->scene.click(unblock), QStringLiteral("Unblock is not clickable"));
        QObject *confirmation = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      confirmation = program->popup(QStringLiteral("blockedContacts.confirmation"));
                      // For a Qt Quick popup, opened turns true once the enter transition has
                      // ended, so the click below does not meet a dialog that is still moving.
                      return confirmation && confirmation->property("opened").toBool();
                  },
                  kContactActionsAnswerMs),
              QStringLiteral("no confirmation"));
        CHECK(program->clickButton(confirmation, QStringLiteral("Unblock")), program->failure);
        CHECK(QTest::qWaitFor([&] { return toastText(*program) == QLatin1String("Contact unblocked"); },
                              kContactActionsAnswerMs),
              QStringLiteral("the toast says ") + toastText(*program));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *row = program->scene.item(QStringLiteral("messageEditorFooter.unblockRow"));
                      // The row has to exist and be hidden. A missing row does not pass, otherwise
                      // a footer that was gone altogether would look like a successful unblock.
                      return row && !row->isVisible();
                  },
                  kContactActionsAnswerMs),
              QStringLiteral("the Unblock row stays"));

        // Her next text shows; the one sent while she was blocked, which came before it, does not.
        STEP("her text after the unblock");
        CHECK(sendText(on_.alice(), aliceChat, QStringLiteral("friends again")), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program).contains(QStringLiteral("friends again")); },
                              kContactActionsStallMs),
              QStringLiteral("bob sees ") + shownTexts(*program).join(QLatin1Char('|')));
        // No wait is needed here: the text sent later is already on screen, so an earlier one that
        // had been let through would be there as well.
        CHECK(!shownTexts(*program).contains(QStringLiteral("while you blocked me")),
              QStringLiteral("bob sees ") + shownTexts(*program).join(QLatin1Char('|')));
    }

    // Dave is a fresh user with no other chats, which lets the test speak of the only row and the
    // only chat id once the group arrives.
    void aGroupSenderShowsWithNameAndAvatar()
    {
        using namespace desktop_contact_actions_test;
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("dave-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("dave"), kContactActionsPassword, QStringLiteral("Dave")),
              program->failure);

        STEP("alice's group");
        const QJsonObject made
            = on_.alice().command(op("create_group",
                                     {{QStringLiteral("name"), QStringLiteral("Walks")},
                                      {QStringLiteral("members"), QJsonArray {QStringLiteral("dave")}}}),
                                  kContactActionsStallMs);
        const qint64 aliceGroup = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(aliceGroup != 0, on_.alice().errorText());
        // Sent before the wait below, so that the group's row in dave's list has something unread
        // to show.
        CHECK(sendText(on_.alice(), aliceGroup, QStringLiteral("saturday at ten")), on_.alice().errorText());
        CHECK(awaitOnlyUnreadRow(*program, kContactActionsStallMs),
              QStringLiteral("the group never reached dave's list"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);

        STEP("her text shows her name and avatar");
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program).contains(QStringLiteral("saturday at ten")); },
                              kContactActionsStallMs),
              QStringLiteral("dave sees ") + shownTexts(*program).join(QLatin1Char('|')));
        QQuickItem *avatar = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      const QList<QQuickItem *> avatars
                          = itemsNamed(shownTimeline(*program), QStringLiteral("messageDelegate.senderAvatar"));
                      // Takes the last avatar found and starts from null on each try. It counts
                      // once it is visible and its text is filled, since the item may exist before
                      // the sender's name is known.
                      avatar = avatars.isEmpty() ? nullptr : avatars.last();
                      return avatar && avatar->isVisible() && !avatar->property("text").toString().isEmpty();
                  },
                  kContactActionsStallMs),
              QStringLiteral("no sender avatar"));
        // The avatar's parent carries the sender's name. No particular name is expected, just a
        // non-empty one that equals the avatar's text, so both must come from the same sender.
        const QString sender = avatar->parentItem()->property("sender").toString();
        CHECK(!sender.isEmpty() && sender == avatar->property("text").toString(),
              QStringLiteral("the sender reads ") + sender);
    }

private:
    // Shared by both tests, so accounts and chats made in one are still on the service in the
    // other; that is why they sign up different logins, bob and dave.
    AliceOnService on_ {QStringLiteral("desktop-contacts")};
};

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
ZORBEL_TEST(TstDesktopContactActions)
#include "tst_desktop_contact_actions.moc"
