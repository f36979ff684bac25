#include "hold_for_a_look.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "road_steps.h"
#include "services/links/app_link_service.h"
#include "test_registry.h"

#include "core/utils/async_utils.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace desktop_links_test {

using namespace road_steps;

constexpr int kLinksStallMs = zorbel::test::kStallMs;
const QString kLinksPassword = QStringLiteral("L1nks!");
const QString kLead = QStringLiteral("join us: ");

// The ids of the chats the list shows.
QList<qint64> listedChats(const ProgramOverCore &program)
{
    QList<qint64> ids;
    ChatListModel *model = shownChatList(program);
    for (int row = 1; model && row < model->rowCount(); ++row)
        ids << model->index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>();
    return ids;
}

qint64 shownChat(const ProgramOverCore &program)
{
    QQuickItem *view = program.scene.item(QStringLiteral("mainWindow.view"));
    return view ? view->property("currentChatId").value<Int64>().value() : 0;
}

// Whether an item of the window shows exactly that text.
bool windowShows(QQuickItem *item, const QString &text)
{
    if (item->isVisible() && item->property("text").toString() == text)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&text](QQuickItem *child) { return windowShows(child, text); });
}

// The shown message text that begins with the lead, or null.
QQuickItem *linkText(const ProgramOverCore &program)
{
    for (QQuickItem *text : itemsNamed(shownTimeline(program), QStringLiteral("messageEntryText.text"))) {
        if (text->property("text").toString().contains(QLatin1String("opench")))
            return text;
    }
    return nullptr;
}

// Clicks the text's character at that plain-text position, as a person clicks a link.
bool clickCharacter(ProgramOverCore &program, QQuickItem *text, int position)
{
    QRectF box;
    if (!QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, position)))
        return false;
    const QPointF at = text->mapToScene(box.center() + QPointF(2, 0));
    QTest::mouseClick(program.scene.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return true;
}

} // namespace desktop_links_test

using namespace desktop_links_test;

// Links through the real QML window offscreen, over the real core and the test service: alice, a
// headless client, sends bob the join link of her group; bob clicks it in her message and the group
// opens. A message link naming no message says "Message not found", and the support chat link
// opens the chat with the service's support account.
class TstDesktopLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kLinksPassword), qPrintable(on_.failure)); }

    void cleanupTestCase() { on_.stop(); }

    void aJoinLinkInAMessageOpensItsChat()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kLinksPassword, QStringLiteral("Bob")), program->failure);

        STEP("alice's group reaches bob");
        const QJsonObject made
            = on_.alice().command(op("create_group",
                                     {{QStringLiteral("name"), QStringLiteral("Trips")},
                                      {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}),
                                  kLinksStallMs);
        const qint64 aliceGroup = qint64(made.value(QStringLiteral("chat")).toDouble());
        CHECK(aliceGroup != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceGroup, QStringLiteral("hello group")), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kLinksStallMs),
              QStringLiteral("the group never reached bob's list"));
        const qint64 group = onlyChatId(*program);

        STEP("alice sends the group's join link to bob");
        const QString joinUrl
            = on_.alice()
                  .command(op("join_url", {{QStringLiteral("chat"), double(aliceGroup)}}), kLinksStallMs)
                  .value(QStringLiteral("url"))
                  .toString();
        // The service hands out its page of the link, /<chat on the server>/<key>; the link a
        // client shares is the application's own.
        const QStringList parts = QUrl(joinUrl).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        CHECK(parts.size() == 2, QStringLiteral("join link: ") + joinUrl);
        const QString deepLink = QStringLiteral("zorbel://opench?chid=%1&key=%2").arg(parts.at(0), parts.at(1));
        const QJsonObject single
            = on_.alice().command(op("open_chat", {{QStringLiteral("login"), QStringLiteral("bob")}}), kLinksStallMs);
        const qint64 aliceSingle = qint64(single.value(QStringLiteral("chat")).toDouble());
        CHECK(aliceSingle != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceSingle, kLead + deepLink), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return listedChats(*program).size() == 2; }, kLinksStallMs),
              QStringLiteral("the single chat never reached bob's list"));
        QList<qint64> chats = listedChats(*program);
        chats.removeAll(group);
        const qint64 withAlice = chats.value(0);

        STEP("bob opens alice's chat and clicks the link");
        CHECK(program->click(road::chatListRow(withAlice)), program->failure);
        CHECK(QTest::qWaitFor([&] { return linkText(*program) != nullptr; }, kLinksStallMs),
              QStringLiteral("the link's message is not shown"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-message"));
        CHECK(clickCharacter(*program, linkText(*program), kLead.size() + 4), QStringLiteral("no link position"));
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) == group; }, kLinksStallMs),
              QStringLiteral("the shown chat is %1, not the group %2").arg(shownChat(*program)).arg(group));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-opened-chat"));
        holdForALook(QStringLiteral("links-opened-chat"));

        STEP("a message link that names no message");
        program->client.appLinkService()->openLink(AppLinkService::makeMessageUrl(group, 987654321));
        CHECK(QTest::qWaitFor(
                  [&] {
                      return windowShows(program->scene.window()->contentItem(), QStringLiteral("Message not found"));
                  },
                  kLinksStallMs),
              QStringLiteral("no \"Message not found\""));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-message-not-found"));
        holdForALook(QStringLiteral("links-message-not-found"));
        CHECK(shownChat(*program) == group, QStringLiteral("the chat changed"));
    }

    // The service's support account: once the core has met it, the support chat link opens the
    // chat with it.
    void theSupportChatOpensWithTheSupportAccount()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("dan-desktop")), on_.service().port());
        QString step;
        STEP("the service's support account");
        const auto support = on_.signUpAnother(QStringLiteral("support_bot"), kLinksPassword);
        CHECK(support != nullptr, on_.failure);

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("dan"), kLinksPassword, QStringLiteral("Dan")), program->failure);
        const qint64 supportId = findContactByLogin(*program, QStringLiteral("support_bot"), kLinksStallMs);
        CHECK(supportId != 0, QStringLiteral("support_bot not found"));

        STEP("the support chat link");
        QSignalSpy opened(program->client.appLinkService(), &AppLinkService::openChatWithContact);
        program->client.appLinkService()->openLink(AppLinkService::supportChatLink());
        CHECK(opened.wait(kLinksStallMs), QStringLiteral("no chat with the support contact asked for"));
        CHECK(opened.first().first().value<Int64>().value() == supportId,
              QStringLiteral("asked for contact %1").arg(opened.first().first().value<Int64>().value()));
        support->stop();
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-links-test")};
};

ZORBEL_TEST(TstDesktopLinks)
#include "tst_desktop_links.moc"
