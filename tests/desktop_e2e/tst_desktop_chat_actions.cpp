#include "chat_list_rows.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "road_steps.h"
#include "test_registry.h"

#include "core/utils/async_utils.h"
#include "services/interfaces/i_chat_service.h"
#include "services/interfaces/new_chat_descriptor.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace desktop_chat_actions_test {

using namespace road_steps;

constexpr int kActionsAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kActionsStallMs = zorbel::test::kStallMs;
const QString kActionsPassword = QStringLiteral("Acts1pass");

// The chat ids of the list's rows in their order, after the placeholder.
QList<qint64> actionsRowIds(const ProgramOverCore &program)
{
    QList<qint64> ids;
    ChatListModel *model = shownChatList(program);
    for (int row = 1; model && row < model->rowCount(); ++row)
        ids << qint64(model->index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>());
    return ids;
}

// The other member of a single chat of the user's, 0 while the record does not say.
qint64 actionsPeerOf(ProgramOverCore &program, qint64 chatId, qint64 selfId)
{
    const auto chats = program.client.getChatsManager();
    QList<qint64> members;
    if (chats)
        postSyncCall(chats.get(), [&] { members = chats->getChatMembersList(chatId).value; });
    for (const qint64 member : members) {
        if (member != selfId)
            return member;
    }
    return 0;
}

} // namespace desktop_chat_actions_test

using namespace desktop_chat_actions_test;

// The chat list's context menu and the chat actions through the real QML, offscreen, over the real
// core and the test service, alice and carol headless clients: bob mutes alice's chat from its row,
// deletes a group of his for everyone through the confirmation, and is told why he may not leave a
// group he alone administers.
class TstDesktopChatActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(kActionsPassword), qPrintable(on_.failure));
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), on_.path(QStringLiteral("carol")));
        QVERIFY2(!carol_->start(on_.service().port(), kActionsAnswerMs).isEmpty(), qPrintable(carol_->errorText()));
        QCOMPARE(carol_->signUp(QStringLiteral("carol"), kActionsPassword, kActionsAnswerMs),
                 int(CoreApi::SignInResult::Ok));
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
        on_.stop();
    }

    void muteDeleteAndTheLastAdministrator()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kActionsPassword, QStringLiteral("Bob")),
              program->failure);
        const qint64 aliceToBob = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, QStringLiteral("hello from alice")), on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return actionsRowIds(*program).size() == 1; }, kActionsStallMs),
              QStringLiteral("no chat"));
        const qint64 aliceChat = actionsRowIds(*program).first();
        const qint64 carolToBob = carol_->openChat(QStringLiteral("bob"));
        CHECK(carolToBob != 0, carol_->errorText());
        CHECK(sendText(*carol_, carolToBob, QStringLiteral("hello from carol")), carol_->errorText());
        CHECK(QTest::qWaitFor([&] { return actionsRowIds(*program).size() == 2; }, kActionsStallMs),
              QStringLiteral("no second chat"));
        const qint64 carolChat = actionsRowIds(*program).first();
        const auto chats = program->client.getChatsManager();
        CHECK(chats, QStringLiteral("no core"));
        qint64 self = 0;
        CHECK(QTest::qWaitFor(
                  [&] {
                      const auto contacts = program->client.getContactsManager();
                      if (contacts)
                          postSyncCall(contacts.get(), [&] { self = contacts->getMyContactId(); });
                      return self != 0 && actionsPeerOf(*program, aliceChat, self) != 0
                          && actionsPeerOf(*program, carolChat, self) != 0;
                  },
                  kActionsStallMs),
              QStringLiteral("the chats' members are unknown"));
        const qint64 alice = actionsPeerOf(*program, aliceChat, self);
        const qint64 carol = actionsPeerOf(*program, carolChat, self);

        // A right click on alice's row, and "Mute".
        STEP("mute");
        QQuickItem *aliceRow = program->scene.item(road::chatListRow(aliceChat));
        QQuickItem *carolRow = program->scene.item(road::chatListRow(carolChat));
        CHECK(aliceRow && carolRow && !aliceRow->property("muted").toBool(), QStringLiteral("no audible row"));
        // The rows move into their places in an animation: a person clicks once they stand still.
        CHECK(QTest::qWaitFor([&] { return aliceRow->y() == carolRow->y() + carolRow->height(); }, kActionsAnswerMs),
              QStringLiteral("alice's row is not under carol's"));
        CHECK(program->scene.click(aliceRow, Qt::RightButton), QStringLiteral("no right click"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *mute = program->scene.item(road::chatContextMenuMute);
                      return mute && mute->isVisible() && mute->property("text").toString() == QLatin1String("Mute");
                  },
                  kActionsAnswerMs),
              QStringLiteral("no menu"));
        // alice's text is unread: the menu offers to mark it read.
        CHECK(program->scene.item(road::chatContextMenuMarkRead)->isVisible(), QStringLiteral("no mark as read"));
        personShot(QStringLiteral("context-menu"));
        CLICK("chatContextMenu.mute");
        CHECK(QTest::qWaitFor([&] { return aliceRow->property("muted").toBool(); }, kActionsStallMs),
              QStringLiteral("the row shows no mute"));
        bool muted = false;
        postSyncCall(chats.get(), [&] { muted = chats->getChatMuted(aliceChat).value; });
        CHECK(muted, QStringLiteral("the core holds the chat audible"));

        // Two groups of bob's with the others; the service holds both.
        STEP("groups");
        IChatService *service = program->client.chatService();
        CHECK(service, QStringLiteral("no chat service"));
        NewChatDescriptor doomed;
        doomed.members = {alice};
        doomed.chatName = QStringLiteral("Doomed");
        service->requestCreateGroupChat(doomed, Delegate<long long>());
        NewChatDescriptor team;
        team.members = {alice, carol};
        team.chatName = QStringLiteral("Team");
        service->requestCreateGroupChat(team, Delegate<long long>());
        CHECK(QTest::qWaitFor(
                  [&] {
                      return chatListRowNamed(*shownChatList(*program), QStringLiteral("Doomed")) != 0
                          && chatListRowNamed(*shownChatList(*program), QStringLiteral("Team")) != 0
                          && !serviceGroupNamed(on_.service(), QStringLiteral("Doomed")).isEmpty()
                          && !serviceGroupNamed(on_.service(), QStringLiteral("Team")).isEmpty();
                  },
                  kActionsStallMs),
              QStringLiteral("the groups did not come"));
        const qint64 doomedChat = chatListRowNamed(*shownChatList(*program), QStringLiteral("Doomed"));
        const qint64 teamChat = chatListRowNamed(*shownChatList(*program), QStringLiteral("Team"));

        // "Delete" asks first; "Cancel" keeps the chat, "Delete" deletes it for everyone.
        STEP("delete");
        for (const bool accept : {false, true}) {
            QQuickItem *row = program->scene.item(road::chatListRow(doomedChat));
            CHECK(row && program->scene.click(row, Qt::RightButton), QStringLiteral("no row to right-click"));
            CLICK("chatContextMenu.delete");
            // The keyboard's focus is on "Cancel": Return or Space without a look keeps the chat.
            CHECK(QTest::qWaitFor(
                      [&] {
                          QQuickItem *focused = program->scene.window()->activeFocusItem();
                          return focused && focused->isVisible()
                              && focused->objectName() == road::chatContextMenuConfirmCancel;
                      },
                      kActionsAnswerMs),
                  QStringLiteral("no confirmation with the focus on Cancel"));
            // A closed confirmation may linger hidden until it is collected: the shown one is clicked.
            const auto shownButton = [&](const QString &name) {
                const QList<QQuickItem *> shown = itemsNamed(program->scene.window()->contentItem(), name);
                return shown.isEmpty() ? nullptr : shown.first();
            };
            if (!accept) {
                personShot(QStringLiteral("delete-confirmation"));
                CHECK(program->scene.click(shownButton(road::chatContextMenuConfirmCancel)),
                      QStringLiteral("no Cancel"));
                CHECK(
                    QTest::qWaitFor([&] { return !shownButton(road::chatContextMenuConfirmCancel); }, kActionsAnswerMs),
                    QStringLiteral("the confirmation stays"));
                CHECK(chatListRowNamed(*shownChatList(*program), QStringLiteral("Doomed")) == doomedChat,
                      QStringLiteral("cancel deleted"));
                CHECK(!serviceGroupNamed(on_.service(), QStringLiteral("Doomed")).isEmpty(),
                      QStringLiteral("cancel deleted"));
            } else {
                CHECK(program->scene.click(shownButton(road::chatContextMenuConfirmDelete)),
                      QStringLiteral("no Delete"));
            }
        }
        CHECK(QTest::qWaitFor([&] { return !actionsRowIds(*program).contains(doomedChat); }, kActionsStallMs),
              QStringLiteral("the row stays"));
        CHECK(QTest::qWaitFor([&] { return serviceGroupNamed(on_.service(), QStringLiteral("Doomed")).isEmpty(); },
                              kActionsStallMs),
              QStringLiteral("alice's group list on the service still holds it"));
        CHECK(actionsRowIds(*program).contains(aliceChat) && actionsRowIds(*program).contains(teamChat),
              QStringLiteral("other chats went"));

        // Leaving the group he alone administers: the workspace's alert says why not.
        STEP("last administrator");
        CHECK(program->click(road::chatListRow(teamChat)), program->failure);
        QQuickItem *workspace = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      workspace = program->scene.item(road::mainWindowChatPage);
                      QObject *presenter
                          = workspace ? workspace->property("chatPresenter").value<QObject *>() : nullptr;
                      return presenter && presenter->property("hasAdminRights").toBool()
                          && presenter->property("membersCount").toInt() == 3;
                  },
                  kActionsStallMs),
              QStringLiteral("the group's page is not there"));
        QObject *presenter = workspace->property("chatPresenter").value<QObject *>();
        QMetaObject::invokeMethod(presenter, "leaveChat");
        QObject *alert = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      for (QObject *popup : program->scene.window()->findChildren<QObject *>()) {
                          if (popup->property("title").toString() == QLatin1String("Error")
                              && popup->property("opened").toBool())
                              alert = popup;
                      }
                      return alert != nullptr;
                  },
                  kActionsAnswerMs),
              QStringLiteral("no alert"));
        CHECK(alert->property("description").toString()
                  == QLatin1String("You can't leave group because you're the only administrator. You should make "
                                   "other user administrator or delete group."),
              alert->property("description").toString());
        personShot(QStringLiteral("last-admin-alert"));
        CHECK(program->clickButton(alert, QStringLiteral("OK")), program->failure);
        CHECK(serviceGroupNamed(on_.service(), QStringLiteral("Team")).value(QStringLiteral("members")).toArray().size()
                  == 3,
              QStringLiteral("he left"));
        CHECK(actionsRowIds(*program).contains(teamChat), QStringLiteral("the group's row went"));

        // The group closed and deleted on the server while its page is open (the core's notice, as
        // it reaches the chat repository): the page says so, and closes when the alert does.
        STEP("closed and deleted");
        auto *repository = Registry::object<ChatRepository>();
        CHECK(repository, QStringLiteral("no chat repository"));
        repository->onCallbackChatClosedAndDeleted(teamChat);
        QObject *notice = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      for (QObject *popup : program->scene.window()->findChildren<QObject *>()) {
                          if (popup->property("title").toString() == QLatin1String("This chat is unavailable.")
                              && popup->property("opened").toBool())
                              notice = popup;
                      }
                      return notice != nullptr;
                  },
                  kActionsAnswerMs),
              QStringLiteral("no notice"));
        CHECK(!actionsRowIds(*program).contains(teamChat), QStringLiteral("the row stays under the notice"));
        personShot(QStringLiteral("chat-unavailable"));
        CHECK(program->clickButton(notice, QStringLiteral("OK")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      return program->scene.item(road::mainWindowLogoPage) != nullptr
                          && program->scene.item(road::mainWindowLogoPage)->isVisible();
                  },
                  kActionsAnswerMs),
              QStringLiteral("the page stays open"));
        CHECK(actionsRowIds(*program).contains(aliceChat), QStringLiteral("another chat went"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-chat-actions")};
    std::unique_ptr<E2eClient> carol_;
};

ZORBEL_TEST(TstDesktopChatActions)
#include "tst_desktop_chat_actions.moc"
