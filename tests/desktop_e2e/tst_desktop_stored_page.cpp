#include "road_steps.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

namespace desktop_stored_page_test {

using namespace road_steps;

constexpr int kStoredPageAnswerMs = ProgramOverCore::kAnswerMs;
// What a person waits for a chat they read before, the message service gone: a few seconds, not
// the service's deadline of a minute.
constexpr int kStoredPageMs = 8000;
const QString kStoredPagePassword = QStringLiteral("Page1pass");

} // namespace desktop_stored_page_test

using namespace desktop_stored_page_test;

// A chat whose texts were shown, opened again after a restart while the message service closes
// every request it gets (the frontend stays up): the stored page shows within a few seconds.
class TstDesktopStoredPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kStoredPagePassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void aReadChatOpensFromTheContainerWithoutTheMessageService()
    {
        const QString profile = on_.path(QStringLiteral("bob-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        QString step;

        STEP("wizard");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kStoredPagePassword, QStringLiteral("Bob")),
              program->failure);

        STEP("texts in");
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        const QStringList texts {QStringLiteral("first of two"), QStringLiteral("second of two")};
        for (const QString &text : texts)
            CHECK(sendText(on_.alice(), aliceChat, text), on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, 2, zorbel::test::kStallMs), QStringLiteral("no row with two unread texts"));

        STEP("read");
        const qint64 chatId = onlyChatId(*program);
        CHECK(program->click(road::chatListRow(chatId)), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program) == texts; }, kStoredPageAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        // The texts shown are not yet the chat read: the program is closed only once its row says
        // so, or the restart finds the chat as it was before, unread.
        CHECK(awaitOnlyRow(*program, 0, kStoredPageAnswerMs), QStringLiteral("the chat stays unread"));

        STEP("message service gone");
        program.reset();
        CHECK(!on_.service()
                   .command(op("faults",
                               {{QStringLiteral("on"), true},
                                {QStringLiteral("drop"), 0.0},
                                {QStringLiteral("get_drop"), 1.0},
                                {QStringLiteral("seed"), 11}}))
                   .isEmpty(),
              on_.service().errorText());
        program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        program->grabTag = step;
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; }, kStoredPageAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
        CHECK(awaitOnlyRow(*program, 0, kStoredPageAnswerMs), QStringLiteral("the chat is not back, read"));

        STEP("stored page");
        QElapsedTimer opened;
        opened.start();
        CHECK(program->click(road::chatListRow(chatId)), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program) == texts; }, kStoredPageMs),
              QStringLiteral("after %1 ms the timeline shows ").arg(opened.elapsed())
                  + shownTexts(*program).join(QLatin1Char('|')));
        const QJsonObject faults = on_.service().command(op("faults", {{QStringLiteral("on"), false}}));
        CHECK(!faults.isEmpty(), on_.service().errorText());
        // The service did close the page requests it was sent.
        CHECK(faults.value(QStringLiteral("drops")).toObject().value(QStringLiteral("get")).toInt() > 0,
              QStringLiteral("no request of the message service was closed: ")
                  + QString::fromUtf8(QJsonDocument(faults).toJson(QJsonDocument::Compact)));
        program.reset();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-stored-page")};
};

ZORBEL_TEST(TstDesktopStoredPage)
#include "tst_desktop_stored_page.moc"
