/*
 * Takes the desktop program down two roads against one test service, with alice as a headless
 * peer. The first signs bob up, trades texts with alice, sends a reply while the service drops
 * connections, then destroys the program and makes it again on the same profile to see what comes
 * back. Once the last program is gone, the profile's files and the captured log are searched for
 * texts and the password. The second signs carol in on a fresh profile. Both share on_, so the
 * service and alice carry over from one slot to the next.
 */
#include "core_log_capture.h"
#include "road_steps.h"
#include "services/account_service.h"
#include "short_import_wait.h"
#include "test_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

namespace desktop_road_test {

using namespace road_steps;

constexpr int kRoadAnswerMs = ProgramOverCore::kAnswerMs;
// Serves every account here and is also a needle in the search at rest, so it should be a string
// that would not turn up in a profile by chance.
const QString kRoadPassword = QStringLiteral("Road1pass");

// The text in the placeholder over an empty chat list, empty while it is hidden.
bool showsNoChat(const ProgramOverCore &program)
{
    // True when the placeholder is visible and a visible item somewhere below it holds exactly the
    // expected sentence.
    QQuickItem *placeholder = program.scene.item(road::chatListPlaceholder);
    if (!placeholder || !placeholder->isVisible())
        return false;
    // The sentence may sit at any depth, so the tree is walked level by level: an item is taken
    // from the front and its children join at the back. isVisible is false below a hidden parent,
    // so a text in a hidden branch does not match.
    QList<QQuickItem *> items = placeholder->childItems();
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (item->isVisible() && item->property("text").toString() == QLatin1String("You don't have any chat"))
            return true;
        items += item->childItems();
    }
    return false;
}

// The profile's files that hold any of the needles as UTF-8 or UTF-16 bytes.
QStringList filesHolding(const QString &profile, const QStringList &needles)
{
    QStringList found;
    // QDir::Hidden brings in dot files, which the listing would otherwise leave out.
    QDirIterator files(profile, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Read whole, so that a needle cannot be missed by lying across two blocks.
        const QByteArray bytes = file.readAll();
        for (const QString &needle : needles) {
            // size() counts UTF-16 units of two bytes, hence the doubling. The bytes are in the
            // machine's order: "hi" is 68 00 69 00 on a little-endian one.
            const QByteArray wide(reinterpret_cast<const char *>(needle.utf16()), needle.size() * 2);
            // A file is listed once per needle it holds, even if it has that needle in both
            // encodings.
            if (bytes.contains(needle.toUtf8()) || bytes.contains(wide))
                found << file.fileName() + QStringLiteral(": ") + needle;
        }
    }
    return found;
}

} // namespace desktop_road_test

using namespace desktop_road_test;

// The desktop's main road as a person walks it: the application root and its QML window in this
// process, offscreen, over the real core and the stateful test service, a headless client as the
// other user. A sign-up through the wizard, a text in, a restart on the same profile, and no text
// in clear on disk; and a sign-in to an account another device made.
class TstDesktopRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kRoadPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    // The steps form one chain: the chat opened here is the one looked for after the restart, and
    // the texts sent are those searched for on disk.
    void signUpTextAndRestart()
    {
        // Kept in a variable because the restart and the final search need the very same
        // directory.
        const QString profile = on_.path(QStringLiteral("bob-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        // bob's log as the program writes it, at the default level; the core takes the process's
        // log over as it is made, so the capture follows each core.
        auto log = std::make_unique<CoreLogCapture>();
        // An empty string drops the rules set earlier through this call. It is repeated for the
        // second core below.
        QLoggingCategory::setFilterRules(QString());
        // Gathers the lines of both captures, since a capture is destroyed before its program.
        QStringList logged;
        QString step;

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kRoadPassword, QStringLiteral("Bob")), program->failure);
        // The list has to be empty first, so that the row awaited next can come from nothing but
        // alice's text.
        CHECK(QTest::qWaitFor([&] { return showsNoChat(*program); }, kRoadAnswerMs),
              QStringLiteral("the main window does not show its empty chat list"));

        STEP("text in");
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceChat, QStringLiteral("hello bob")), on_.alice().errorText());
        // The text travels from alice through the service to bob, so this waits for kStallMs and
        // not the usual answer time.
        CHECK(awaitOnlyRow(*program, 1, zorbel::test::kStallMs), QStringLiteral("no row with one unread text"));
        // Asked once and not polled: with the row there, the placeholder has to be gone already.
        CHECK(!showsNoChat(*program), QStringLiteral("the placeholder stays over the row"));
        // Lets the new row be laid out and drawn before a click is aimed at it.
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));

        STEP("chat open");
        // The chat has an id on each side: aliceChat belongs to alice's client, chatId to bob's
        // program. Neither may be used in place of the other.
        const qint64 chatId = onlyChatId(*program);
        CHECK(program->click(road::chatListRow(chatId)), program->failure);
        // Compares the whole list, so a repeated or extra text fails as well as a missing one.
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program) == QStringList {QStringLiteral("hello bob")}; },
                              kRoadAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // Opening the chat reads the text, so the counter goes from 1 to 0 here, and alice is told
        // of it just below.
        CHECK(awaitOnlyRow(*program, 0, kRoadAnswerMs), QStringLiteral("the counter stays"));
        // Passes over status events other than Read, so an earlier one for the same text does not
        // end the wait.
        CHECK(!on_.alice()
                   .takeEvent(QStringLiteral("status"), zorbel::test::kStallMs,
                              [](const QJsonObject &event) {
                                  return event.value(QStringLiteral("status")).toInt()
                                      == int(CoreApi::MessageDeliveryStatus::Read);
                              })
                   .isEmpty(),
              QStringLiteral("alice does not see her text read"));

        STEP("reply");
        TYPE("messageEditor.textArea", QStringLiteral("hi alice"));
        program->scene.keyClick(Qt::Key_Return);
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownTexts(*program)
                          == QStringList {QStringLiteral("hello bob"), QStringLiteral("hi alice")};
                  },
                  kRoadAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        CHECK(editorText(*program).isEmpty(), QStringLiteral("the editor keeps ") + editorText(*program));
        const QJsonObject reply = on_.alice().takeMessage(true, zorbel::test::kStallMs, aliceChat);
        CHECK(reply.value(QStringLiteral("text")).toString() == QLatin1String("hi alice"),
              QStringLiteral("alice received ") + reply.value(QStringLiteral("text")).toString());
        // A count of one, since receiving the text does not rule out a second copy in the chat.
        CHECK(heldTimes(on_.alice(), aliceChat, QStringLiteral("hi alice")) == 1,
              QStringLiteral("alice holds it twice"));

        // With the service dropping connections and posts (a fixed seed), a second reply still
        // reaches alice once.
        STEP("reply through faults");
        // Gives back the service's answer, which is empty when the command failed. Switching off
        // sends the same drop and seed and changes just "on".
        const auto faults = [this](bool on) {
            return on_.service().command(
                op("faults", {{QStringLiteral("on"), on}, {QStringLiteral("drop"), 0.3}, {QStringLiteral("seed"), 7}}));
        };
        CHECK(!faults(true).isEmpty(), on_.service().errorText());
        TYPE("messageEditor.textArea", QStringLiteral("again alice"));
        program->scene.keyClick(Qt::Key_Return);
        // Waited for while the faults are still on; after they stop, the text could arrive over a
        // calm connection and the step would prove nothing.
        const QJsonObject again = on_.alice().takeMessage(true, zorbel::test::kStallMs, aliceChat);
        // Switched off before the result is checked, so a text that did not arrive does not leave
        // the shared service faulty for the next slot.
        const QJsonObject faultState = faults(false);
        CHECK(!faultState.isEmpty(), on_.service().errorText());
        CHECK(again.value(QStringLiteral("text")).toString() == QLatin1String("again alice"),
              QStringLiteral("alice received ") + again.value(QStringLiteral("text")).toString());
        // A post whose answer is lost may be sent again, and that second try must not become a
        // second message.
        CHECK(heldTimes(on_.alice(), aliceChat, QStringLiteral("again alice")) == 1,
              QStringLiteral("alice holds it twice"));

        STEP("unsent");
        // No Return follows: the text stays in the editor and is looked for there after the
        // restart.
        TYPE("messageEditor.textArea", QStringLiteral("unsent"));

        STEP("restart");
        // Taken before the capture goes, or the lines of the first run would be lost with it.
        logged += log->taken();
        log.reset();
        // The old core has to be gone first. The assignment alone would make the new program
        // before destroying the old one, and two cores would be open on one profile.
        program.reset();
        program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        // Made after the new core, which has just taken the log over; a capture made earlier would
        // be displaced.
        log = std::make_unique<CoreLogCapture>();
        QLoggingCategory::setFilterRules(QString());
        program->grabTag = step;
        CHECK(program->initialized, QStringLiteral("the program did not come up again"));
        // Read before any waiting, so it is the very first screen. The main window must then come
        // without anything typed, from the session kept in the profile.
        CHECK(program->destination() == Navigation::Splash,
              QStringLiteral("it opens on %1, not the splash").arg(program->destination()));
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; }, kRoadAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        CHECK(!program->scene.item(QStringLiteral("registration.view")), QStringLiteral("the wizard shows"));
        // One row with no unread texts: both the chat and its read state outlived the restart.
        CHECK(awaitOnlyRow(*program, 0, kRoadAnswerMs), QStringLiteral("the chat is not back, read"));

        // The window at its smallest: the row still opens the chat.
        STEP("minimum size");
        QQuickWindow *window = program->scene.window();
        // A resize may take effect later through the window system, so the size is polled before
        // anything is clicked.
        window->resize(window->minimumSize());
        CHECK(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }, kRoadAnswerMs),
              QStringLiteral("the window did not shrink"));
        // The same id as before the restart, so this is the stored chat and not a new one with the
        // same person.
        CHECK(onlyChatId(*program) == chatId, QStringLiteral("another chat in the list"));
        CHECK(program->click(road::chatListRow(chatId)), program->failure);
        QQuickItem *view = program->scene.item(road::mainWindowView);
        CHECK(view
                  && QTest::qWaitFor([&] { return view->property("currentChatId").value<Int64>() == chatId; },
                                     kRoadAnswerMs),
              QStringLiteral("the click opened no chat"));
        auto *page = program->scene.item(road::mainWindowWorkspaceStack)->property("currentItem").value<QQuickItem *>();
        // The current chat id does not tell what is on screen, so the page on top of the stack is
        // checked by name too.
        CHECK(page && page->objectName() == road::mainWindowChatPage, QStringLiteral("the workspace shows no chat"));
        // The text sent through the faults has to appear once here as well, in its place after the
        // others.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownTexts(*program)
                          == QStringList {QStringLiteral("hello bob"), QStringLiteral("hi alice"),
                                          QStringLiteral("again alice")};
                  },
                  kRoadAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        CHECK(QTest::qWaitFor([&] { return editorText(*program) == QLatin1String("unsent"); }, kRoadAnswerMs),
              QStringLiteral("the editor holds ") + editorText(*program));
        logged += log->taken();
        log.reset();
        // The program goes before the search, so that what it writes while closing is on disk by
        // then.
        program.reset();

        // At rest: neither the text nor the password in clear in the profile's files.
        const QStringList inClear
            = filesHolding(profile, {QStringLiteral("hello bob"), QStringLiteral("hi alice"), kRoadPassword});
        QVERIFY2(inClear.isEmpty(), qPrintable(QStringLiteral("in clear: ") + inClear.join(QStringLiteral(", "))));
        // An empty log would pass the two checks below without showing anything.
        QVERIFY2(!logged.isEmpty(), "nothing was logged");
        QVERIFY2(logged.filter(QStringLiteral("hello bob")).isEmpty(), "the text is in the log");
        QVERIFY2(logged.filter(kRoadPassword).isEmpty(), "the password is in the log");
    }

    // carol, an account a headless client made and then quit, signed in to on a fresh profile by
    // its login: a text alice then sends shows in the list.
    void signInToAnAccountMadeElsewhere()
    {
        // Her headless profile and the desktop one are separate directories, so what the desktop
        // knows of the account has to come from the service.
        E2eClient carol(QStringLiteral("carol"), on_.path(QStringLiteral("carol")));
        QVERIFY2(!carol.start(on_.service().port(), kRoadAnswerMs).isEmpty(), qPrintable(carol.errorText()));
        QCOMPARE(carol.signUp(QStringLiteral("carol"), kRoadPassword, kRoadAnswerMs), int(CoreApi::SignInResult::Ok));
        // The first device is gone before the desktop signs in, so it cannot answer for the
        // account or take alice's text.
        QVERIFY(carol.quit());

        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("carol-desktop")), on_.service().port());
        QString step;
        STEP("sign in");
        // carol has no messages: the import after the sign-in ends once her chats are known to hold
        // none; the short wait bounds it should that answer come late.
        CHECK(shortenImportMessageWait(program->client.getImportAccountDataManager()),
              QStringLiteral("the import's wait is not the core's"));
        CHECK(program->toTheFirstPage(), program->failure);
        CLICK("registration.threeWay.loginType");
        TYPE("registration.threeWay.login", QStringLiteral("carol"));
        CLICK("registration.threeWay.start");
        // The click on start is answered by a change of page, which takes a while, so the page
        // name is polled before a password is typed.
        CHECK(QTest::qWaitFor([&] { return program->page() == QLatin1String("registration.signInPassword"); },
                              kRoadAnswerMs),
              QStringLiteral("the page is ") + program->page());
        TYPE("registration.signInPassword.password", kRoadPassword);
        CLICK("registration.signInPassword.next");
        // The import screen may come in between; this waits past it and does not ask for it.
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; }, kRoadAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));

        STEP("text in");
        // A new chat, apart from the one alice may still have with bob from the slot before.
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("carol"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceChat, QStringLiteral("hello carol")), on_.alice().errorText());
        // Sent after the sign-in, so it reaches the list as a live text and not through the
        // import.
        CHECK(awaitOnlyRow(*program, 1, zorbel::test::kStallMs), QStringLiteral("no row with one unread text"));
    }

private:
    // Started once for the class and shared by its slots; accounts are kept apart by their logins
    // and by their directories under on_.path.
    AliceOnService on_ {QStringLiteral("desktop-road")};
};

// The moc output is included here because the class with Q_OBJECT has no header of its own.
ZORBEL_TEST(TstDesktopRoad)
#include "tst_desktop_road.moc"
