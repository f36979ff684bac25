#include "application/single_instance.h"
#include "group_steps.h"
#include "hold_for_a_look.h"
#include "identity/app_info.h"
#include "link_steps.h"
#include "links/app_link_service.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "road_steps.h"
#include "test_registry.h"
#include "url_openings.h"

#include "core/utils/async_utils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace desktop_links_test {

using namespace link_steps;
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

// Whether an item of the window shows exactly that text.
bool windowShows(QQuickItem *item, const QString &text)
{
    if (item->isVisible() && item->property("text").toString() == text)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&text](QQuickItem *child) { return windowShows(child, text); });
}

// alice's new group -> its id at alice's, 0 when it was not made.
qint64 aliceMakesGroup(E2eClient &alice, const QString &name, const QJsonArray &members)
{
    const QJsonObject made = alice.command(
        op("create_group", {{QStringLiteral("name"), name}, {QStringLiteral("members"), members}}), kLinksStallMs);
    return qint64(made.value(QStringLiteral("chat")).toDouble());
}

// The join link of alice's new group of her alone; an empty key when either failed.
JoinLink aliceGroupLink(E2eClient &alice, const QString &name)
{
    const qint64 group = aliceMakesGroup(alice, name, {});
    return group != 0 ? joinLinkOf(alice, group) : JoinLink {};
}

// alice's text to the program's user in their single chat, the program's second chat beside
// `other` -> that chat's id at the program, 0 when it did not come (*failure says why).
qint64 aliceTextsTheUser(E2eClient &alice, const ProgramOverCore &program, const QString &login, const QString &text,
                         qint64 other, QString *failure)
{
    const QJsonObject single = alice.command(op("open_chat", {{QStringLiteral("login"), login}}), kLinksStallMs);
    const qint64 aliceSingle = qint64(single.value(QStringLiteral("chat")).toDouble());
    if (aliceSingle == 0 || !sendText(alice, aliceSingle, text)) {
        *failure = alice.errorText();
        return 0;
    }
    if (!QTest::qWaitFor([&] { return listedChats(program).size() == 2; }, kLinksStallMs)) {
        *failure = QStringLiteral("the single chat never reached the list of ") + login;
        return 0;
    }
    QList<qint64> chats = listedChats(program);
    chats.removeAll(other);
    return chats.value(0);
}

// The program started a second time on the profile with the link, as the desktop's handler of
// zorbel:// links starts it: it hands the link to the running copy and ends -> whether it did.
bool secondCopyHandsOver(const QString &profile, const QString &link, QString *output)
{
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral(ZORBEL_DESKTOP_APP), {QStringLiteral("--profile"), profile, link});
    const bool ended = copy.waitForFinished(kLinksStallMs);
    *output = QString::fromUtf8(copy.readAll());
    return ended && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0
        && output->contains(QLatin1String("another copy runs on this profile"));
}

// The open dialog of the window, null without one.
QObject *openDialog(const ProgramOverCore &program)
{
    const QList<QObject *> objects = program.scene.window()->findChildren<QObject *>();
    const auto open = std::find_if(objects.begin(), objects.end(), [](QObject *object) {
        return object->inherits("QQuickDialog") && object->property("opened").toBool();
    });
    return open == objects.end() ? nullptr : *open;
}

// The titles of the dialogs the window shows.
QStringList openDialogTitles(const ProgramOverCore &program)
{
    QStringList titles;
    for (QObject *object : program.scene.window()->findChildren<QObject *>()) {
        if (object->inherits("QQuickDialog") && object->property("visible").toBool())
            titles << object->property("title").toString();
    }
    return titles;
}

// The title of the dialog the window shows, empty without one; the dialog is closed.
QString takeDialogTitle(ProgramOverCore &program)
{
    QObject *dialog = openDialog(program);
    if (dialog == nullptr)
        return QString();
    const QString title = dialog->property("title").toString();
    program.clickButton(dialog, QStringLiteral("OK"));
    return title;
}

} // namespace desktop_links_test

using namespace desktop_links_test;

// Links through the real QML window offscreen, over the real core and the test service: alice, a
// headless client, sends bob the join link of her group; bob clicks it in her message and the group
// opens. A message link naming no message says "Message not found", and the support chat link
// opens the chat with the service's support account. Join links from outside (a second start of
// the program) and the service's join pages in texts open their groups here, links the core refuses
// say why, and none reaches the browser. The service's update manifest drives the new-version
// notice.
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
        QString failure;
        const qint64 withAlice
            = aliceTextsTheUser(on_.alice(), *program, QStringLiteral("bob"), kLead + deepLink, group, &failure);
        CHECK(withAlice != 0, failure);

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

    // A link to the service's join page of a group, received in a text, opens the group in the
    // program (one the user is no member of yet), not in the browser; its details join it.
    void aJoinPageLinkInATextOpensTheGroupInTheProgram()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("hank-desktop")), on_.service().port());
        UrlOpenings browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("zorbel")});
        QString step;

        STEP("sign up; alice sends hank her group's join page");
        CHECK(signUpByWizard(*program, QStringLiteral("hank"), kLinksPassword, QStringLiteral("Hank")),
              program->failure);
        const qint64 aliceGroup = aliceMakesGroup(on_.alice(), QStringLiteral("Rivers"), {});
        CHECK(aliceGroup != 0, on_.alice().errorText());
        const JoinLink link = joinLinkOf(on_.alice(), aliceGroup);
        CHECK(link.page.startsWith(AppInfo::joinPageUrl()), QStringLiteral("join page: ") + link.page);
        const QJsonObject single
            = on_.alice().command(op("open_chat", {{QStringLiteral("login"), QStringLiteral("hank")}}), kLinksStallMs);
        const qint64 aliceSingle = qint64(single.value(QStringLiteral("chat")).toDouble());
        CHECK(aliceSingle != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceSingle, kLead + link.page), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kLinksStallMs),
              QStringLiteral("alice's text never reached hank's list"));
        const qint64 withAlice = onlyChatId(*program);

        STEP("hank clicks the link");
        CHECK(program->click(road::chatListRow(withAlice)), program->failure);
        CHECK(QTest::qWaitFor([&] { return linkText(*program, link.page) != nullptr; }, kLinksStallMs),
              QStringLiteral("the link's message is not shown"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        CHECK(clickCharacter(*program, linkText(*program, link.page), kLead.size() + 4),
              QStringLiteral("no link position"));
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) != 0 && shownChat(*program) != withAlice; },
                              kLinksStallMs),
              QStringLiteral("no other chat opened; the window says: ") + takeDialogTitle(*program));
        CHECK(QTest::qWaitFor(
                  [&] { return windowShows(program->scene.window()->contentItem(), QStringLiteral("Rivers")); },
                  kLinksStallMs),
              QStringLiteral("the opened chat is not alice's group"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-join-page-opened"));
        holdForALook(QStringLiteral("links-join-page-opened"));
        const qint64 group = shownChat(*program);
        CHECK(!listedChats(*program).contains(group), QStringLiteral("listed before it was joined"));

        STEP("hank joins it from its details");
        CHECK(group_steps::clickShown(*program, QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        CHECK(group_steps::clickShown(*program, QStringLiteral("groupDetails.join")), program->failure);
        CHECK(QTest::qWaitFor([&] { return listedChats(*program).contains(group); }, kLinksStallMs),
              QStringLiteral("the joined group is not listed"));
        CHECK(QTest::qWaitFor(
                  [&] { return group_steps::shownItem(*program, QStringLiteral("groupDetails.leave")) != nullptr; },
                  kLinksStallMs),
              QStringLiteral("the details do not offer to leave"));
        // A member now: the group takes hank's texts.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *editor
                          = group_steps::shownItem(*program, QStringLiteral("messageEditorFooter.editor"));
                      return editor && editor->isVisible();
                  },
                  kLinksStallMs),
              QStringLiteral("no message editor in the joined group"));
        CHECK(browser.opened.isEmpty(),
              QStringLiteral("the browser got ") + QUrl::toStringList(browser.opened).join(QLatin1Char(' ')));
    }

    // A zorbel: join link given to a second start of the program reaches the running copy, whose
    // window opens the group (one the user is no member of) at once; links that name no chat
    // this user may see say why in the window, and nothing goes to the browser.
    void aJoinLinkHandedOverByASecondCopyOpensItsChat()
    {
        const QString profile = on_.path(QStringLiteral("erin-desktop"));
        auto program = std::make_unique<ProgramOverCore>(profile, on_.service().port());
        UrlOpenings browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("zorbel")});
        QString step;

        STEP("sign up, as the one running copy of the profile");
        CHECK(signUpByWizard(*program, QStringLiteral("erin"), kLinksPassword, QStringLiteral("Erin")),
              program->failure);
        SingleInstance running(QFileInfo(profile).canonicalFilePath());
        CHECK(running.acquire(), QStringLiteral("the profile's lock is taken"));
        QObject::connect(&running, &SingleInstance::openUrlRequested, &program->client, &Client::addPendingUrl);

        STEP("alice's group, which erin is no member of, and its link");
        const qint64 aliceGroup = aliceMakesGroup(on_.alice(), QStringLiteral("Lakes"), {});
        CHECK(aliceGroup != 0, on_.alice().errorText());
        const JoinLink link = joinLinkOf(on_.alice(), aliceGroup);
        CHECK(!link.key.isEmpty(), QStringLiteral("join link: ") + link.page);

        STEP("a second copy hands the link over");
        QString output;
        CHECK(secondCopyHandsOver(profile, link.deepLink(), &output), output);
        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) != 0; }, kLinksStallMs),
              QStringLiteral("no chat opened; the window says: ") + takeDialogTitle(*program));
        qInfo().noquote() << "the chat of the handed-over link opened" << sinceHandOver.elapsed()
                          << "ms after the second copy ended";
        CHECK(QTest::qWaitFor(
                  [&] { return windowShows(program->scene.window()->contentItem(), QStringLiteral("Lakes")); },
                  kLinksStallMs),
              QStringLiteral("the opened chat is not alice's group"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-handed-over-chat"));
        holdForALook(QStringLiteral("links-handed-over-chat"));
        const qint64 opened = shownChat(*program);
        // Only looked at, not joined: the list does not hold it.
        CHECK(!listedChats(*program).contains(opened), QStringLiteral("the group was joined"));

        STEP("links that name no chat erin may see");
        const struct
        {
            const char *name;
            QString link;
            QString told;
        } refusals[] = {
            {"garbage key", QStringLiteral("zorbel://opench?chid=%1&key=abc").arg(link.chat),
             QStringLiteral("This link is not valid")},
            {"missing key", QStringLiteral("zorbel://opench?chid=%1").arg(link.chat),
             QStringLiteral("This link is not valid")},
            {"unknown chat", QStringLiteral("zorbel://opench?chid=987654321&key=%1").arg(link.key),
             QStringLiteral("The chat of this link is not available")},
            {"wrong key", QStringLiteral("zorbel://opench?chid=%1&key=12345").arg(link.chat),
             QStringLiteral("The chat of this link is not available")},
        };
        for (const auto &refusal : refusals) {
            step = QLatin1String(refusal.name);
            program->client.appLinkService()->openOutsideLink(refusal.link);
            CHECK(QTest::qWaitFor([&] { return openDialog(*program) != nullptr; }, kLinksStallMs),
                  QStringLiteral("nothing said"));
            if (refusal.told == QStringLiteral("This link is not valid"))
                roadShot(QStringLiteral("links-not-valid"));
            CHECK(takeDialogTitle(*program) == refusal.told, QStringLiteral("another text"));
            CHECK(shownChat(*program) == opened, QStringLiteral("the chat changed"));
        }
        CHECK(browser.opened.isEmpty(),
              QStringLiteral("the browser got ") + QUrl::toStringList(browser.opened).join(QLatin1Char(' ')));
    }

    // A group looked at by its link counts the members it has, the user not among them until he
    // joins: alice's group of her alone reads one member, and two once lena has joined.
    void aGroupLookedAtByItsLinkCountsItsMembers()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("lena-desktop")), on_.service().port());
        QString step;

        STEP("sign up; alice's group of her alone, opened by its link");
        CHECK(signUpByWizard(*program, QStringLiteral("lena"), kLinksPassword, QStringLiteral("Lena")),
              program->failure);
        const JoinLink link = aliceGroupLink(on_.alice(), QStringLiteral("Ponds"));
        CHECK(!link.key.isEmpty(), QStringLiteral("join link: ") + link.page + on_.alice().errorText());
        program->client.appLinkService()->openOutsideLink(link.deepLink());
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) != 0; }, kLinksStallMs),
              QStringLiteral("no chat opened; the window says: ") + takeDialogTitle(*program));
        const qint64 group = shownChat(*program);

        // The count the details' members row shows.
        const auto countShown = [&] {
            QQuickItem *members = group_steps::shownItem(*program, QStringLiteral("groupDetails.members"));
            return members ? members->property("detail").toString() : QStringLiteral("no members row");
        };
        const auto membersCounted = [&](const QString &count) {
            return QTest::qWaitFor([&] { return countShown() == count; }, kLinksStallMs);
        };

        STEP("its details before joining");
        CHECK(group_steps::clickShown(*program, QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        CHECK(group_steps::shownItem(*program, QStringLiteral("groupDetails.join")) != nullptr,
              QStringLiteral("the details do not offer to join"));
        CHECK(membersCounted(QStringLiteral("1")), QStringLiteral("the details count ") + countShown());
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-looked-at-group-details"));

        STEP("after joining");
        CHECK(group_steps::clickShown(*program, QStringLiteral("groupDetails.join")), program->failure);
        CHECK(QTest::qWaitFor([&] { return listedChats(*program).contains(group); }, kLinksStallMs),
              QStringLiteral("the joined group is not listed"));
        CHECK(membersCounted(QStringLiteral("2")), QStringLiteral("the details count ") + countShown());
    }

    // A text typed into a group the user only looks at by its link is refused by the service, which
    // lets only members write: the window marks it not sent, and alice, the member, never gets it.
    void aTextIntoAGroupOnlyLookedAtIsRefused()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("rita-desktop")), on_.service().port());
        QString step;
        const QString text = QStringLiteral("hello");

        STEP("sign up; alice's group of her alone, opened by its link");
        CHECK(signUpByWizard(*program, QStringLiteral("rita"), kLinksPassword, QStringLiteral("Rita")),
              program->failure);
        const qint64 aliceGroup = aliceMakesGroup(on_.alice(), QStringLiteral("Marsh"), {});
        const JoinLink link = aliceGroup != 0 ? joinLinkOf(on_.alice(), aliceGroup) : JoinLink {};
        CHECK(!link.key.isEmpty(), QStringLiteral("join link: ") + link.page + on_.alice().errorText());
        program->client.appLinkService()->openOutsideLink(link.deepLink());
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) != 0; }, kLinksStallMs),
              QStringLiteral("no chat opened; the window says: ") + takeDialogTitle(*program));
        on_.alice().discardEvents();

        STEP("a text typed without joining");
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(text);
        program->scene.keyClick(Qt::Key_Return);
        // The service's refusal is counted as a failed attempt; the last of them marks the text.
        const auto status = [&] {
            return inBubble(*program, text, QStringLiteral("messageDelegate.deliveryInfo"), "status").toString();
        };
        CHECK(QTest::qWaitFor([&] { return status() == QLatin1String("error"); }, 3 * kLinksStallMs),
              QStringLiteral("the text is marked ") + status());
        CHECK(shownTexts(*program) == QStringList {text},
              QStringLiteral("the timeline shows ") + shownTexts(*program).join(QLatin1Char('|')));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-looked-at-group-text-refused"));

        STEP("the member never gets it");
        CHECK(on_.alice().takeMessage(true, 1000, aliceGroup).isEmpty(), QStringLiteral("alice got the text"));
        CHECK(heldTimes(on_.alice(), aliceGroup, text) == 0, QStringLiteral("alice holds the text"));
        // Given up for good: no later attempt turns it into a sent text.
        QTest::qWait(6000);
        CHECK(status() == QLatin1String("error"), QStringLiteral("the text is marked ") + status());
    }

    // Links that open nothing, handed over one after the other before the first answer is closed:
    // one dialog answers them, saying what the last answer says, never one over the other.
    void linkAnswersHandedOverQuicklyShowOneDialog()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("judy-desktop")), on_.service().port());
        UrlOpenings browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("zorbel")});
        QString step;

        STEP("sign up; alice's group and its link");
        CHECK(signUpByWizard(*program, QStringLiteral("judy"), kLinksPassword, QStringLiteral("Judy")),
              program->failure);
        const JoinLink link = aliceGroupLink(on_.alice(), QStringLiteral("Dunes"));
        CHECK(!link.key.isEmpty(), QStringLiteral("join link: ") + link.page + on_.alice().errorText());
        const QString notValid = QStringLiteral("This link is not valid");
        const QString notAvailable = QStringLiteral("The chat of this link is not available");
        const QString garbageKey = QStringLiteral("zorbel://opench?chid=%1&key=abc").arg(link.chat);
        const QString unknownChat = QStringLiteral("zorbel://opench?chid=987654321&key=%1").arg(link.key);

        const struct
        {
            const char *name;
            QStringList links;
            // Each link's own answer, in the order they come.
            QStringList answers;
        } cases[] = {
            {"two answers of one kind", {garbageKey, garbageKey}, {notValid, notValid}},
            {"an answer of the service after one of the link", {garbageKey, unknownChat}, {notValid, notAvailable}},
            {"an answer of the link while the service's is open", {unknownChat, garbageKey}, {notAvailable, notValid}},
        };
        for (const auto &handed : cases) {
            step = QLatin1String(handed.name);
            for (int index = 0; index < handed.links.size(); ++index) {
                program->client.appLinkService()->openOutsideLink(handed.links.at(index));
                // Each answer comes while the one before is open.
                CHECK(QTest::qWaitFor(
                          [&] { return openDialogTitles(*program) == QStringList {handed.answers.at(index)}; },
                          kLinksStallMs),
                      QStringLiteral("after link %1 the window shows %2")
                          .arg(index + 1)
                          .arg(openDialogTitles(*program).join(QStringLiteral(" | "))));
            }
            CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
            roadShot(QStringLiteral("links-answers-one-dialog"));
            // Nothing else is on its way: the window still shows the one dialog.
            QTest::qWait(500);
            CHECK(openDialogTitles(*program) == QStringList {handed.answers.last()},
                  QStringLiteral("the window shows ") + openDialogTitles(*program).join(QStringLiteral(" | ")));
            takeDialogTitle(*program);
            CHECK(QTest::qWaitFor([&] { return openDialogTitles(*program).isEmpty(); }, kLinksStallMs),
                  QStringLiteral("a dialog is left: ") + openDialogTitles(*program).join(QStringLiteral(" | ")));
        }
        CHECK(browser.opened.isEmpty(),
              QStringLiteral("the browser got ") + QUrl::toStringList(browser.opened).join(QLatin1Char(' ')));
    }

    // alice removes fred from her group, and the service tells his copy. The group's link then
    // opens the group as his copy holds it: its last line says he was removed, it offers no
    // editor, and it stays in his list. It never hangs and never reaches the browser.
    void aJoinLinkOfAGroupTheUserWasRemovedFrom()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("fred-desktop")), on_.service().port());
        UrlOpenings browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("zorbel")});
        QString step;

        STEP("sign up; alice's group with fred, and a text from her");
        CHECK(signUpByWizard(*program, QStringLiteral("fred"), kLinksPassword, QStringLiteral("Fred")),
              program->failure);
        const qint64 aliceGroup = aliceMakesGroup(on_.alice(), QStringLiteral("Peaks"), {QStringLiteral("fred")});
        CHECK(aliceGroup != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceGroup, QStringLiteral("welcome")), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return onlyChatId(*program) != 0; }, kLinksStallMs),
              QStringLiteral("the group never reached fred's list"));
        const qint64 group = onlyChatId(*program);
        const JoinLink link = joinLinkOf(on_.alice(), aliceGroup);
        CHECK(!link.key.isEmpty(), QStringLiteral("join link: ") + link.page);
        QString failure;
        const qint64 withAlice = aliceTextsTheUser(on_.alice(), *program, QStringLiteral("fred"),
                                                   QStringLiteral("you are out"), group, &failure);
        CHECK(withAlice != 0, failure);

        STEP("alice removes fred; he looks at her text");
        const QJsonObject removed = on_.alice().command(
            op("remove_member",
               {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("login"), QStringLiteral("fred")}}),
            kLinksStallMs);
        CHECK(removed.value(QStringLiteral("result")).toInt() == 0, on_.alice().errorText());
        CHECK(program->click(road::chatListRow(withAlice)), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) == withAlice; }, kLinksStallMs),
              QStringLiteral("alice's chat did not open"));

        STEP("the link");
        program->client.appLinkService()->openOutsideLink(link.deepLink());
        CHECK(QTest::qWaitFor([&] { return shownChat(*program) == group || openDialog(*program) != nullptr; },
                              kLinksStallMs),
              QStringLiteral("neither the group nor a word"));
        CHECK(shownChat(*program) == group, QStringLiteral("the window says: ") + takeDialogTitle(*program));
        // His copy heard of the removal: the group ends with its notice, and takes no text.
        const auto removalShown = [&] {
            QQuickItem *timeline = shownTimeline(*program);
            const QList<QQuickItem *> notices = itemsNamed(timeline, road::messageEntryServiceText);
            return std::any_of(notices.begin(), notices.end(), [timeline](QQuickItem *notice) {
                return inViewport(timeline, notice)
                    && notice->property("text").toString().endsWith(QLatin1String(" removed you"));
            });
        };
        CHECK(QTest::qWaitFor(removalShown, kLinksStallMs), QStringLiteral("no notice of the removal shown"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-removed-from-group"));
        holdForALook(QStringLiteral("links-removed-from-group"));
        CHECK(group_steps::shownItem(*program, QStringLiteral("messageEditorFooter.editor")) == nullptr,
              QStringLiteral("the group offers an editor"));
        CHECK(listedChats(*program).contains(group), QStringLiteral("the group left the list"));
        CHECK(openDialog(*program) == nullptr, QStringLiteral("the window says: ") + takeDialogTitle(*program));
        CHECK(browser.opened.isEmpty(),
              QStringLiteral("the browser got ") + QUrl::toStringList(browser.opened).join(QLatin1Char(' ')));
    }

    // The service's manifest publishes a newer build: the main window's notice names its version,
    // shows its change log on request and hands its download page to the system on a click.
    void theNoticeOfANewerBuildFromTheServicesManifest()
    {
        const int updatesPort = on_.service().listening().value(QStringLiteral("updates_port")).toInt();
        UrlOpenings browser({QStringLiteral("http"), QStringLiteral("https")});
        // The check asks 2 s after the main window is made, which the sign-up below makes.
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("gina-desktop")), on_.service().port());
        const auto resetAddress = qScopeGuard([] { AppInfo::resetUpdateCheckUrl(); });
        QString step;
        STEP("the service publishes 9.4.0");
        CHECK(updatesPort != 0, QStringLiteral("the service serves no manifest"));
        const QJsonObject published
            = on_.service().command({{QStringLiteral("op"), QStringLiteral("publish_build")},
                                     {QStringLiteral("version"), QStringLiteral("9.4.0")},
                                     {QStringLiteral("changelog"), QStringLiteral("Links open their chats.")}},
                                    kLinksStallMs);
        CHECK(published.value(QStringLiteral("build")).toInt() == 90400, on_.service().errorText());
        AppInfo::overrideUpdateCheckUrl(published.value(QStringLiteral("manifest_url")).toString());
        CHECK(signUpByWizard(*program, QStringLiteral("gina"), kLinksPassword, QStringLiteral("Gina")),
              program->failure);

        STEP("the notice");
        QQuickItem *notice = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      notice = program->scene.item(QStringLiteral("mainWindow.newVersionNotification"));
                      return notice != nullptr && notice->isVisible();
                  },
                  kLinksStallMs),
              QStringLiteral("no notice"));
        CHECK(notice->property("text").toString() == QStringLiteral("New version is available: 9.4.0"),
              notice->property("text").toString());
        CHECK(program->click(QStringLiteral("mainWindow.newVersionChangelogButton")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *text = program->scene.item(QStringLiteral("mainWindow.newVersionChangelogText"));
                      return text && text->isVisible()
                          && text->property("text").toString() == QStringLiteral("Links open their chats.");
                  },
                  kLinksStallMs),
              QStringLiteral("no change log shown"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame drawn"));
        roadShot(QStringLiteral("links-new-version"));
        holdForALook(QStringLiteral("links-new-version"));

        STEP("a click hands the download page to the system");
        CHECK(program->click(QStringLiteral("mainWindow.newVersionNotificationArea")), program->failure);
        CHECK(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, kLinksStallMs),
              QStringLiteral("nothing handed to the system"));
        CHECK(browser.opened
                  == QList<QUrl> {QUrl(QStringLiteral("http://127.0.0.1:%1/desktop/download").arg(updatesPort))},
              QUrl::toStringList(browser.opened).join(QLatin1Char(' ')));
    }

    // A manifest that is not JSON, or that names an older build, shows nothing: the window's check
    // asks for it and the notice stays hidden.
    void noNoticeForABadOrOlderManifest()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("ivan-desktop")), on_.service().port());
        const auto resetAddress = qScopeGuard([] { AppInfo::resetUpdateCheckUrl(); });
        QString step;
        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("ivan"), kLinksPassword, QStringLiteral("Ivan")),
              program->failure);
        const struct
        {
            const char *name;
            QJsonObject publish;
        } manifests[] = {
            {"not JSON",
             {{QStringLiteral("version"), QStringLiteral("9.5.0")},
              {QStringLiteral("manifest"), QStringLiteral("{\"linux\": ")}}},
            {"an older build", {{QStringLiteral("version"), QStringLiteral("0.0.1")}}},
        };
        for (const auto &manifest : manifests) {
            step = QLatin1String(manifest.name);
            QJsonObject command = manifest.publish;
            command.insert(QStringLiteral("op"), QStringLiteral("publish_build"));
            const QJsonObject published = on_.service().command(command, kLinksStallMs);
            CHECK(!published.isEmpty(), on_.service().errorText());
            AppInfo::overrideUpdateCheckUrl(published.value(QStringLiteral("manifest_url")).toString());
            const auto asked = [this] {
                return on_.service()
                    .command({{QStringLiteral("op"), QStringLiteral("updates_state")}}, kLinksStallMs)
                    .value(QStringLiteral("requested"))
                    .toArray()
                    .size();
            };
            const int before = asked();
            // The next start of the program on the profile makes its main window, whose notice asks.
            program.reset();
            program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("ivan-desktop")), on_.service().port());
            CHECK(QTest::qWaitFor([&] { return asked() > before; }, kLinksStallMs), QStringLiteral("never asked"));
            // The answer is read on the next turns of the loop.
            QTest::qWait(500);
            QQuickItem *notice = program->scene.item(QStringLiteral("mainWindow.newVersionNotification"));
            CHECK(notice != nullptr, QStringLiteral("no notice item"));
            CHECK(!notice->isVisible(), QStringLiteral("the notice is shown: ") + notice->property("text").toString());
        }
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
