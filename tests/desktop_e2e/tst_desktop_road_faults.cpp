#include "road_steps.h"

#include "core/utils/text/text_entity.h"
#include "settings/navigation.h"
#include "test_registry.h"

#include <algorithm>
#include <memory>

using namespace road_steps;

namespace {

constexpr int kRoadFaultsAnswerMs = ProgramOverCore::kAnswerMs;
const QString kRoadFaultsPassword = QStringLiteral("Road1pass");

// The login check the wizard asks before a new account's password page.
const QString kCheckLoginCode = QStringLiteral("0x08C3");
constexpr int kCheckLogin = 0x08C3;

// A test that fails takes the program down while it is still the current test, so the frame kept
// carries its name; the next test signs up anew.
struct DropOnFailure
{
    std::unique_ptr<ProgramOverCore> &program;
    ~DropOnFailure()
    {
        if (QTest::currentTestFailed())
            program.reset();
    }
};

// How many answers to that request code the service holds back.
int heldAnswers(zorbel::test::E2eService &service, int code)
{
    int held = 0;
    for (const QJsonValue &entry : service.command(op("groups_state")).value(QStringLiteral("held")).toArray())
        held += entry.toObject().value(QStringLiteral("code")).toInt() == code ? 1 : 0;
    return held;
}

int keptPosts(zorbel::test::E2eService &service)
{
    return service.command(op("messages_state", {{QStringLiteral("service"), QStringLiteral("messages")}}))
        .value(QStringLiteral("messages"))
        .toArray()
        .size();
}

// The message the client holds with that text, or an empty object.
QJsonObject messageHeld(zorbel::test::E2eClient &client, qint64 chat, const QString &text)
{
    for (const QJsonValue &message : client.list(chat)) {
        if (message.toObject().value(QStringLiteral("text")).toString() == text)
            return message.toObject();
    }
    return {};
}

// Whether the held message's entities hold a link over exactly that address of its text.
bool hasLinkOver(const QJsonObject &message, const QString &text, const QString &link)
{
    const int begin = text.indexOf(link);
    const QList<TextEntity> entities
        = TextEntity::listFromJson(message.value(QStringLiteral("entities")).toString().toUtf8());
    return begin >= 0 && std::any_of(entities.cbegin(), entities.cend(), [&](const TextEntity &entity) {
               return entity.type == TextEntity::InlineUrl && entity.begin == begin
                   && entity.end == begin + link.size();
           });
}

// The rich text a shown row of that text draws, or an empty string.
QString shownHtmlOf(const ProgramOverCore &program, const QString &text)
{
    QQuickItem *timeline = shownTimeline(program);
    for (QQuickItem *row : itemsNamed(timeline, road::messageEntryText)) {
        if (row->property("messageText").toString() == text)
            return row->property("text").toString();
    }
    return {};
}

} // namespace

// The main road when the service misbehaves: an answer that comes late keeps the wizard busy and
// then lets it go on; a text whose post loses its connection goes once after the reconnect. The
// program signs "dave" up once, on the first test that needs it.
class TstDesktopRoadFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kRoadFaultsPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        program_.reset();
        on_.stop();
    }

    // The login check answered late: the page stays, busy and not to be submitted again, until the
    // answer comes; then the wizard goes on to the password page and the sign-up ends as usual.
    void lateAnswerKeepsTheWizardBusy()
    {
        const DropOnFailure drop {program_};
        signUp(true);
    }

    void droppedPostGoesOnceAfterReconnect_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("text");
        QTest::newRow("closed") << QStringLiteral("close") << QStringLiteral("through a closed post");
        QTest::newRow("reset") << QStringLiteral("abort") << QStringLiteral("through a reset post");
    }

    // The post of a text loses its connection before the service keeps it: the row stays, and
    // once the program has reconnected alice holds the text exactly once.
    void droppedPostGoesOnceAfterReconnect()
    {
        QFETCH(QString, drop);
        QFETCH(QString, text);
        const DropOnFailure dropOnFailure {program_};
        toAliceChat();
        if (QTest::currentTestFailed())
            return;
        auto &program = program_;
        QString step;

        STEP("post dropped");
        const int keptBefore = keptPosts(on_.service());
        const QJsonObject rule
            = on_.service().command(op("on",
                                       {{QStringLiteral("service"), QStringLiteral("messages")},
                                        {QStringLiteral("path"), QStringLiteral("/encrypted_chat_message_v2")},
                                        {QStringLiteral("method"), QStringLiteral("POST")},
                                        {QStringLiteral("drop"), drop},
                                        {QStringLiteral("times"), 1}}));
        CHECK(!rule.isEmpty(), on_.service().errorText());
        TYPE("messageEditor.textArea", text);
        program->scene.keyClick(Qt::Key_Return);
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program).contains(text); }, kRoadFaultsAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));

        STEP("sent once");
        const QJsonObject received = on_.alice().takeMessage(true, zorbel::test::kStallMs, aliceChat_);
        CHECK(received.value(QStringLiteral("text")).toString() == text,
              QStringLiteral("alice received ") + received.value(QStringLiteral("text")).toString());
        CHECK(heldTimes(on_.alice(), aliceChat_, text) == 1,
              QStringLiteral("alice holds it %1 times").arg(heldTimes(on_.alice(), aliceChat_, text)));
        const int kept = keptPosts(on_.service());
        CHECK(kept == keptBefore + 1, QStringLiteral("the service keeps %1 more posts").arg(kept - keptBefore));
    }

    // A text with a link, edited by either side, keeps its link on both: alice holds the edit with
    // a link entity over the new address, and dave's row draws it as a link.
    void editedLinkKeepsItsEntity()
    {
        const DropOnFailure dropOnFailure {program_};
        toAliceChat();
        if (QTest::currentTestFailed())
            return;
        auto &program = program_;
        QString step;

        STEP("dave sends a link");
        TYPE("messageEditor.textArea", QStringLiteral("see https://example.org/first"));
        program->scene.keyClick(Qt::Key_Return);
        const QJsonObject sent = on_.alice().takeMessage(true, zorbel::test::kStallMs, aliceChat_);
        CHECK(sent.value(QStringLiteral("text")).toString() == QLatin1String("see https://example.org/first"),
              QStringLiteral("alice received ") + sent.value(QStringLiteral("text")).toString());

        STEP("dave edits it");
        CHECK(QTest::qWaitFor([&] { return editorText(*program).isEmpty(); }, kRoadFaultsAnswerMs),
              QStringLiteral("the editor holds ") + editorText(*program));
        // Up edits the last text the timeline holds: dave's row comes from his core, and alice can
        // have it before it is there.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownTexts(*program).join(QLatin1Char('\n')).contains(QLatin1String("example.org/first"));
                  },
                  kRoadFaultsAnswerMs),
              QStringLiteral("dave's timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        program->scene.keyClick(Qt::Key_Up);
        CHECK(QTest::qWaitFor([&] { return editorText(*program) == QLatin1String("see https://example.org/first"); },
                              kRoadFaultsAnswerMs),
              QStringLiteral("the editor holds ") + editorText(*program));
        program->scene.keyClick(Qt::Key_A, Qt::ControlModifier);
        const QString edited = QStringLiteral("now at https://example.org/second");
        program->scene.typeText(edited);
        CHECK(editorText(*program) == edited, QStringLiteral("the editor holds ") + editorText(*program));
        program->scene.keyClick(Qt::Key_Return);

        STEP("alice holds the edit with its link");
        QJsonObject held;
        CHECK(QTest::qWaitFor(
                  [&] {
                      held = messageHeld(on_.alice(), aliceChat_, edited);
                      return held.value(QStringLiteral("edited")).toBool();
                  },
                  zorbel::test::kStallMs),
              QStringLiteral("alice holds no edit"));
        CHECK(hasLinkOver(held, edited, QStringLiteral("https://example.org/second")),
              QStringLiteral("alice's entities: ") + held.value(QStringLiteral("entities")).toString());

        STEP("dave's row draws the link");
        CHECK(
            QTest::qWaitFor([&] { return shownHtmlOf(*program, edited).contains(QLatin1String("example.org/second")); },
                            kRoadFaultsAnswerMs),
            QStringLiteral("dave's row: ") + shownHtmlOf(*program, edited));
        CHECK(shownHtmlOf(*program, edited).contains(QLatin1String("href=\"https://example.org/second\"")),
              QStringLiteral("dave's row: ") + shownHtmlOf(*program, edited));

        STEP("alice sends and edits a link");
        CHECK(sendText(on_.alice(), aliceChat_, QStringLiteral("mine https://example.org/third")),
              on_.alice().errorText());
        const QJsonObject own = messageHeld(on_.alice(), aliceChat_, QStringLiteral("mine https://example.org/third"));
        CHECK(!own.isEmpty(), QStringLiteral("alice holds no text of her own"));
        CHECK(QTest::qWaitFor(
                  [&] { return shownTexts(*program).contains(QStringLiteral("mine https://example.org/third")); },
                  kRoadFaultsAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        const QString aliceEdit = QStringLiteral("mine moved to https://example.org/fourth");
        CHECK(!on_.alice()
                   .command(op("edit",
                               {{QStringLiteral("message"), own.value(QStringLiteral("id")).toDouble()},
                                {QStringLiteral("text"), aliceEdit}}))
                   .isEmpty(),
              on_.alice().errorText());
        CHECK(QTest::qWaitFor(
                  [&] {
                      return shownHtmlOf(*program, aliceEdit)
                          .contains(QLatin1String("href=\"https://example.org/fourth\""));
                  },
                  zorbel::test::kStallMs),
              QStringLiteral("dave's row: ") + shownHtmlOf(*program, aliceEdit));
    }

private:
    // dave signed up, and his chat with alice opened with her first text on its timeline; each made
    // once.
    void toAliceChat()
    {
        if (!program_) {
            signUp(false);
            if (QTest::currentTestFailed())
                return;
        }
        auto &program = program_;
        QString step;
        STEP("chat open");
        if (aliceChat_ == 0) {
            aliceChat_ = on_.alice().openChat(login_);
            CHECK(aliceChat_ != 0, on_.alice().errorText());
            CHECK(sendText(on_.alice(), aliceChat_, QStringLiteral("hello dave")), on_.alice().errorText());
            CHECK(awaitOnlyRow(*program, 1, zorbel::test::kStallMs), QStringLiteral("no row with one unread text"));
            CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);
        }
        CHECK(QTest::qWaitFor([&] { return shownTexts(*program).contains(QStringLiteral("hello dave")); },
                              kRoadFaultsAnswerMs),
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
    }

    // dave through the wizard to the main window; with `late`, the login check's answer held back
    // until the page has shown itself busy.
    void signUp(bool late)
    {
        // A sign-up that failed half-way leaves its profile and perhaps its login behind.
        ++signUps_;
        login_ = signUps_ == 1 ? QStringLiteral("dave") : QStringLiteral("dave%1").arg(signUps_);
        aliceChat_ = 0;
        program_
            = std::make_unique<ProgramOverCore>(on_.path(login_ + QStringLiteral("-desktop")), on_.service().port());
        auto &program = program_;
        QString step;

        STEP("wizard");
        CHECK(program->toTheFirstPage(), program->failure);
        CLICK("registration.threeWay.loginType");
        CLICK("registration.threeWay.newAccount");
        PAGE("registration.enterUsername");
        TYPE("registration.enterUsername.login", login_);
        if (late) {
            STEP("late answer");
            CHECK(!on_.service()
                       .command(op("stateful",
                                   {{QStringLiteral("late"), QJsonObject {{kCheckLoginCode, 1}}},
                                    {QStringLiteral("login"), false}}))
                       .isEmpty(),
                  on_.service().errorText());
        }
        CLICK("registration.enterUsername.next");
        if (late) {
            QQuickItem *next = program->scene.item(QStringLiteral("registration.enterUsername.next"));
            QQuickItem *page = program->scene.item(QStringLiteral("registration.enterUsername"));
            CHECK(page && QTest::qWaitFor([&] { return page->property("busy").toBool(); }, kRoadFaultsAnswerMs),
                  QStringLiteral("the page does not show itself busy"));
            CHECK(QTest::qWaitFor([&] { return heldAnswers(on_.service(), kCheckLogin) == 1; }, kRoadFaultsAnswerMs),
                  QStringLiteral("the service holds no answer"));
            CHECK(page->property("busy").toBool(), QStringLiteral("the page is no longer busy"));
            // A frame drawn while the answer is still held: the page and its disabled button stay.
            CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
            CHECK(program->page() == QLatin1String("registration.enterUsername"),
                  QStringLiteral("the page is ") + program->page());
            CHECK(next && !next->isEnabled(), QStringLiteral("the next button takes a second click"));
            const QJsonObject released
                = on_.service().command(op("release", {{QStringLiteral("code"), kCheckLoginCode}}));
            CHECK(released.value(QStringLiteral("parts")).toInt() == 1,
                  QStringLiteral("the service held %1 answers").arg(released.value(QStringLiteral("parts")).toInt()));
            STEP("answered");
        }
        PAGE("registration.signUpPassword");
        CHECK(!program->scene.item(QStringLiteral("registration.signUpPassword"))->property("busy").toBool(),
              QStringLiteral("the wizard stays busy"));
        TYPE("registration.signUpPassword.password", kRoadFaultsPassword);
        TYPE("registration.signUpPassword.confirmation", kRoadFaultsPassword);
        CLICK("registration.signUpPassword.next");
        PAGE("registration.setupProfile");
        TYPE("registration.setupProfile.name", QStringLiteral("Dave"));
        CLICK("registration.setupProfile.next");
        CHECK(QTest::qWaitFor([&] { return program->destination() == Navigation::MainWindow; }, kRoadFaultsAnswerMs),
              QStringLiteral("the destination is %1").arg(program->destination()));
    }

    AliceOnService on_ {QStringLiteral("desktop-road-faults")};
    std::unique_ptr<ProgramOverCore> program_;
    int signUps_ = 0;
    QString login_;
    qint64 aliceChat_ = 0;
};

ZORBEL_TEST(TstDesktopRoadFaults)
#include "tst_desktop_road_faults.moc"
