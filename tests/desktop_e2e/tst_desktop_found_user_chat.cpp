#include "base/int64.h"
#include "road_steps.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_found_user_chat_test {

using namespace road_steps;

constexpr int kFoundUserAnswerMs = ProgramOverCore::kAnswerMs;
const QString kFoundUserPassword = QStringLiteral("F0undUser");
const QString kFoundUserText = QStringLiteral("hello alice, you do not know me yet");

QString textOf(const ProgramOverCore &program, const QString &objectName)
{
    QQuickItem *item = program.scene.item(objectName);
    return item ? item->property("text").toString() : QString();
}

QString onlyRowTitle(const ProgramOverCore &program)
{
    const QList<QQuickItem *> titles = itemsNamed(onlyChatRow(program), QStringLiteral("chatDelegate.title"));
    return titles.isEmpty() ? QString() : titles.first()->property("text").toString();
}

// The chat's row in the list and the open chat's header both name her, and the header still
// offers to add her: she is not a contact.
bool namedAndNotAContact(const ProgramOverCore &program)
{
    QQuickItem *add = program.scene.item(QStringLiteral("chatWorkspaceHeader.add"));
    return onlyRowTitle(program) == QLatin1String("alice")
        && textOf(program, QStringLiteral("chatWorkspaceHeader.title")) == QLatin1String("alice") && add
        && add->isVisible();
}

} // namespace desktop_found_user_chat_test

// A chat with a user found by search, through the real QML window offscreen over the real core
// and the test service: bob finds alice in the contacts dialog, writes to her from her card
// without adding her, and after his program's restart the chat's row and header still name her.
class TstDesktopFoundUserChat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(desktop_found_user_chat_test::kFoundUserPassword), qPrintable(on_.failure));
    }

    void cleanupTestCase() { on_.stop(); }

    void theChatKeepsHerNameAfterARestart()
    {
        using namespace desktop_found_user_chat_test;
        const QString profile = on_.path(QStringLiteral("bob-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        QString step;

        STEP("bob signs up and finds alice");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kFoundUserPassword, QStringLiteral("Bob")),
              program->failure);
        CHECK(openFoundUserCard(*program, QStringLiteral("alice"), kFoundUserAnswerMs), program->failure);

        STEP("bob writes to her from her card");
        CLICK("contactDetails.sendMessage");
        QQuickItem *view = program->scene.item(road::mainWindowView);
        CHECK(view
                  && QTest::qWaitFor([&] { return view->property("currentChatId").value<Int64>() != 0; },
                                     kFoundUserAnswerMs),
              QStringLiteral("no chat opened"));
        CHECK(QTest::qWaitFor([&] { return shownTimeline(*program) != nullptr; }, kFoundUserAnswerMs),
              QStringLiteral("the workspace shows no chat"));
        TYPE("messageEditor.textArea", kFoundUserText);
        program->scene.keyClick(Qt::Key_Return);
        const QJsonObject received = on_.alice().takeMessage(true, zorbel::test::kStallMs);
        CHECK(received.value(QStringLiteral("text")).toString() == kFoundUserText, on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return namedAndNotAContact(*program); }, kFoundUserAnswerMs),
              QStringLiteral("row '%1', header '%2'")
                  .arg(onlyRowTitle(*program), textOf(*program, QStringLiteral("chatWorkspaceHeader.title"))));

        STEP("after the restart");
        program.reset();
        program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        program->grabTag = step;
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kFoundUserAnswerMs),
              QStringLiteral("the chat is not in the list"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);
        CHECK(QTest::qWaitFor([&] { return namedAndNotAContact(*program); }, kFoundUserAnswerMs),
              QStringLiteral("row '%1', header '%2'")
                  .arg(onlyRowTitle(*program), textOf(*program, QStringLiteral("chatWorkspaceHeader.title"))));
        program.reset();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-found-user")};
};

ZORBEL_TEST(TstDesktopFoundUserChat)
#include "tst_desktop_found_user_chat.moc"
