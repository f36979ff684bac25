/*
 * Runs one long scenario in a single test slot, where each step needs the state the step before it
 * left behind. Alice and the service live in on_ for the whole class, while bob's program is local
 * to the slot and so is gone before the service stops. The texts are posted in a fixed order,
 * which settles how many matches the search must count and how they must be sorted. What bob's
 * window shows is polled with a time limit, since it follows the events at its own pace.
 */
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "search_device_steps.h"
#include "test_registry.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace desktop_search_test {

using namespace road_steps;
using namespace search_device_steps;

// The answer limit is for what bob's program does by itself; the stall limit below is for what has
// to pass through alice and the service.
constexpr int kSearchAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kSearchStallMs = zorbel::test::kStallMs;
const QString kSearchPassword = QStringLiteral("Se4rches");
// 300 texts: twelve runs of 24 pears, each followed by one apple.
constexpr int kRuns = 12;
constexpr int kPearsPerRun = 24;
// 12 * (24 + 1) = 300. The header texts compared below spell out 12 and 11, so a change of kRuns
// has to change them too.
constexpr int kTexts = kRuns * (kPearsPerRun + 1);

// Pads the number to two digits, so 1 gives "apple 01" and 12 gives "apple 12". Each text is
// unique, which lets a row be found by its whole text.
QString appleText(int number)
{
    return QStringLiteral("apple %1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace desktop_search_test

using namespace desktop_search_test;

// The search in a chat through the real QML window offscreen, over the real core and the test
// service: alice sends bob 300 texts, twelve of them holding "apple"; bob opens her chat, presses
// Ctrl+F and types "apple", the chat list gives way to "Search in chat" with "Found 12 messages",
// newest first with their sender; a click centres and highlights that text in the timeline; a text
// alice deletes leaves the list; Escape clears the field, then closes the search back to the chats.
class TstDesktopSearch : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes QtTest skip the test slots, so they can count on a running service and
    // a signed-in alice.
    void initTestCase() { QVERIFY2(on_.start(kSearchPassword), qPrintable(on_.failure)); }
    void cleanupTestCase() { on_.stop(); }

    void findTwelveApplesAmongThreeHundred()
    {
        // Owned by the slot: an early return on a failed step also takes the program down before
        // cleanupTestCase stops the service.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kSearchPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice's 300 texts");
        E2eClient &alice = on_.alice();
        const qint64 aliceToBob = alice.openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, alice.errorText());
        QList<qint64> apples;
        // Each command is answered before the next is given, which fixes the order: apple n is
        // text 25 * n, so "apple 01" is the 25th and "apple 12" the 300th and newest.
        for (int run = 1; run <= kRuns; ++run) {
            const QJsonObject pears = alice.command(op("send_texts",
                                                       {{QStringLiteral("chat"), double(aliceToBob)},
                                                        {QStringLiteral("prefix"), QStringLiteral("pear")},
                                                        {QStringLiteral("count"), kPearsPerRun}}),
                                                    kSearchStallMs);
            CHECK(!pears.isEmpty(), alice.errorText());
            const QJsonObject apple = alice.command(
                op("send", {{QStringLiteral("chat"), double(aliceToBob)}, {QStringLiteral("text"), appleText(run)}}));
            CHECK(!apple.isEmpty(), alice.errorText());
            // JSON numbers are doubles, so the id is turned back into an integer. The list runs
            // from oldest to newest, and its first entry is the one deleted later.
            apples << qint64(apple.value(QStringLiteral("message")).toDouble());
        }
        // All 300 have to be there before the search starts, or the count of matches could fall
        // short of 12.
        CHECK(awaitOnlyRow(*program, kTexts, kSearchStallMs), QStringLiteral("alice's texts never all came"));
        // Bob's own id of the chat, read from his program; aliceToBob is the id in alice's client
        // and is used only for her commands.
        const qint64 aliceChat = onlyChatId(*program);

        STEP("open the chat");
        CHECK(program->click(road::chatListRow(aliceChat)), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownTimeline(*program) != nullptr; }, kSearchAnswerMs),
              QStringLiteral("no timeline"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *button = program->scene.item(road::chatWorkspaceHeaderSearchButton);
                      return button && button->isVisible();
                  },
                  kSearchAnswerMs),
              QStringLiteral("no search button"));

        STEP("Ctrl+F and apple");
        // Shortcuts go to the active window; under a display with no window manager it is asked for.
        program->scene.window()->requestActivate();
        CHECK(QTest::qWaitForWindowActive(program->scene.window()), QStringLiteral("the window is not active"));
        program->scene.keyClick(Qt::Key_F, Qt::ControlModifier);
        // The typing below names no target item, so the field must hold the focus first or the
        // letters would go elsewhere.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *field = program->scene.item(road::searchPanelSearchField);
                      return field && field->isVisible() && field->hasActiveFocus();
                  },
                  kSearchAnswerMs),
              QStringLiteral("the search panel did not take the keys"));
        QQuickItem *title = program->scene.item(road::searchPanelTitle);
        CHECK(title && title->property("text").toString() == QLatin1String("Search in chat"),
              QStringLiteral("no title"));
        program->scene.typeText(QStringLiteral("apple"));
        QQuickItem *header = program->scene.item(road::searchPanelHeaderText);
        CHECK(QTest::qWaitFor([&] { return header->property("text").toString() == QLatin1String("Found 12 messages"); },
                              kSearchAnswerMs),
              QStringLiteral("the header reads ") + header->property("text").toString());
        // The expected order counts down from "apple 12" to "apple 01".
        QStringList newestFirst;
        for (int run = kRuns; run >= 1; --run)
            newestFirst << appleText(run);
        // Only the first six rows are compared, "apple 12" down to "apple 07"; the full number of
        // matches is already covered by the header.
        CHECK(QTest::qWaitFor([&] { return foundTexts(*program).mid(0, 6) == newestFirst.mid(0, 6); }, kSearchAnswerMs),
              QStringLiteral("the panel shows ") + foundTexts(*program).join(QLatin1Char('|')));
        QQuickItem *newest = foundRow(*program, appleText(kRuns));
        CHECK(newest != nullptr, QStringLiteral("no row of the newest apple"));
        CHECK(QTest::qWaitFor([&] { return !road::chatRowTitleText(newest).toString().isEmpty(); }, kSearchAnswerMs),
              QStringLiteral("the newest apple has no sender"));
        roadShot(QStringLiteral("search-panel"));

        STEP("a click centres the message");
        // 12 - 5 = 7, so this is "apple 07", the sixth row from the top. It is text 175 of 300
        // with 125 newer ones after it, so showing it takes more than staying at the newest end.
        QQuickItem *sixthRow = foundRow(*program, appleText(kRuns - 5));
        CHECK(sixthRow != nullptr, QStringLiteral("no row of the sixth apple"));
        // The property holds the Int64 wrapper, so it is unwrapped before use. The object name is
        // built from the same id, and comparing both ties the row to its message.
        const qint64 sixth = sixthRow->property("messageId").value<Int64>().value();
        CHECK(sixthRow->objectName() == road::searchPanelResult(sixth), sixthRow->objectName());
        CHECK(program->scene.click(sixthRow), QStringLiteral("no click on the sixth apple"));
        QQuickItem *shown = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      shown = timelineText(*program, appleText(kRuns - 5));
                      return shown && highlightOf(shown) > 0;
                  },
                  kSearchAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // The row centres itself once when it is made and again a turn later, when the rows made
        // around it have their heights: the second placing is the one that counts.
        QQuickItem *timeline = shownTimeline(*program);
        // The row is looked up again on each poll, as its item may have been replaced since. Less
        // than a quarter of the height either way counts as centred: under 150 px in a timeline
        // 600 px high.
        CHECK(QTest::qWaitFor(
                  [&] {
                      shown = timelineText(*program, appleText(kRuns - 5));
                      return shown && qAbs(offCentre(timeline, shown)) < timeline->height() / 4;
                  },
                  kSearchAnswerMs),
              shown ? QStringLiteral("the apple is %1 px off the middle").arg(offCentre(timeline, shown))
                    : QStringLiteral("the apple's row is gone"));
        CHECK(sixthRow->property("highlighted").toBool(), QStringLiteral("the clicked row is not the current one"));
        roadShot(QStringLiteral("search-shows-message"));
        holdForALook(QStringLiteral("search-shows-message"));

        STEP("a deleted apple leaves the list");
        // This is "apple 01", the oldest match, so the rows checked above it keep their places.
        const QJsonObject removed = alice.command(op("delete", {{QStringLiteral("message"), double(apples.first())}}));
        // With -1 as the default, an answer without a result counts as a failure instead of
        // reading as 0, the value for success.
        CHECK(removed.value(QStringLiteral("result")).toInt(-1) == 0, alice.errorText());
        CHECK(QTest::qWaitFor([&] { return header->property("text").toString() == QLatin1String("Found 11 messages"); },
                              kSearchStallMs),
              QStringLiteral("the header reads ") + header->property("text").toString());
        // The row's item goes at the next turn of the events.
        CHECK(QTest::qWaitFor([&] { return !foundTexts(*program).contains(appleText(1)); }, kSearchAnswerMs),
              foundTexts(*program).join(QLatin1Char('|')));

        STEP("Escape twice");
        // The two presses are kept apart by the wait for an empty field: the first one may only
        // clear it, and the second then finds nothing to clear and closes the panel.
        program->scene.keyClick(Qt::Key_Escape);
        QQuickItem *field = program->scene.item(road::searchPanelSearchField);
        CHECK(QTest::qWaitFor([&] { return field->property("text").toString().isEmpty(); }, kSearchAnswerMs),
              QStringLiteral("the field still holds ") + field->property("text").toString());
        program->scene.keyClick(Qt::Key_Escape);
        // Closed means both that the chat's row is visible again and that the search page has left
        // the scene.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *list = program->scene.item(road::chatListRow(aliceChat));
                      return list && list->isVisible() && program->scene.item(road::searchPanelPage) == nullptr;
                  },
                  kSearchAnswerMs),
              QStringLiteral("the chat list is not back"));
        CHECK(shownTimeline(*program) != nullptr, QStringLiteral("closing the search closed the chat"));
        holdForALook(QStringLiteral("search-closed"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-search")};
};

ZORBEL_TEST(TstDesktopSearch)
#include "tst_desktop_search.moc"
