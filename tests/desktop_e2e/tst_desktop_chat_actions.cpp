/*
 * Runs one long scenario in which a desktop window for bob and two headless clients act on the
 * same chats, and checks each action where it shows: in the list's model, the drawn items, bob's
 * core, the service and the other clients. The helpers read those places; the single test method
 * polls them, since results arrive later than the click or command that causes them. Its steps
 * build on each other: the chats and ids gathered at the start are used to the end, and each
 * deletion leaves fewer chats for the steps after it.
 */
#include "chat_list_rows.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "road_steps.h"
#include "test_registry.h"

#include "core/utils/async_utils.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/new_chat_descriptor.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <memory>

namespace desktop_chat_actions_test {

using namespace road_steps;

// Bounds the waits for the window's own reactions, such as a menu, a popup or the focus.
constexpr int kActionsAnswerMs = ProgramOverCore::kAnswerMs;
// Bounds the waits for results that have to come through the core, the service or another client.
constexpr int kActionsStallMs = zorbel::test::kStallMs;
// All three accounts, alice's, bob's and carol's, are created with this one password.
const QString kActionsPassword = QStringLiteral("Acts1pass");

// The chat ids of the list's rows in their order, after the placeholder.
QList<qint64> actionsRowIds(const ProgramOverCore &program)
{
    // Row 0 is the placeholder, so a model of three rows gives two ids. With no list shown the
    // result is empty, just as for a list without chats.
    QList<qint64> ids;
    ChatListModel *model = shownChatList(program);
    for (int row = 1; model && row < model->rowCount(); ++row)
        ids << qint64(model->index(row, 0).data(ChatListModel::ChatIdRole).value<Int64>());
    return ids;
}

// The other member of a single chat of the user's, 0 while the record does not say.
qint64 actionsPeerOf(ProgramOverCore &program, qint64 chatId, qint64 selfId)
{
    // The manager can be null while there is no core; the member list then stays empty and the
    // answer is 0, which callers poll on as "not known yet".
    const auto chats = program.client.getChatsManager();
    QList<qint64> members;
    if (chats)
        postSyncCall(chats.get(), [&] { members = chats->getChatMembersList(chatId).value; });
    // The first member who is not the user is taken: with members 7 and 9 and the user 7, the
    // answer is 9. In a group this would be just one of several, so it is meant for single chats.
    for (const qint64 member : members) {
        if (member != selfId)
            return member;
    }
    return 0;
}

// The id of the client's chat of that name, 0 while it lists none.
qint64 actionsChatNamed(E2eClient &client, const QString &name)
{
    // JSON carries numbers as doubles, so the id is read as a double and turned back into an
    // integer. If several chats share the name, the first one listed is returned.
    for (const QJsonValue &chat : client.command(op("chats")).value(QStringLiteral("chats")).toArray()) {
        if (chat.toObject().value(QStringLiteral("name")).toString() == name)
            return qint64(chat.toObject().value(QStringLiteral("id")).toDouble());
    }
    return 0;
}

// The shown item of that name: dialogs that closed may linger hidden until they are collected.
QQuickItem *actionsShownItem(const ProgramOverCore &program, const QString &objectName)
{
    // The search runs from the back, so among several visible items of the same name the last one
    // found wins.
    const QList<QQuickItem *> shown = itemsNamed(program.scene.window()->contentItem(), objectName);
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    return nullptr;
}

// The open popup of that title, null while none is.
QObject *actionsOpenPopup(const ProgramOverCore &program, const QString &title)
{
    // Popups are not items of the visual tree, so they are sought among the window's child
    // objects. An object without these properties yields empty values and is passed over. A popup
    // counts as opened only once its enter transition has ended.
    for (QObject *popup : program.scene.window()->findChildren<QObject *>()) {
        if (popup->property("title").toString() == title && popup->property("opened").toBool())
            return popup;
    }
    return nullptr;
}

} // namespace desktop_chat_actions_test

using namespace desktop_chat_actions_test;

// The chat list's context menu and the chat actions through the real QML, offscreen, over the real
// core and the test service, alice and carol headless clients: bob mutes alice's chat from its row,
// deletes a group of his for everyone through the confirmation (alice's client hears it), is told
// in the group's details why he may not leave a group he alone administers, loses alice's chat
// from his list when she deletes it for both, and deletes carol's for both from her card.
class TstDesktopChatActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The service has to run before carol can sign up on it, and alice comes with it.
        QVERIFY2(on_.start(kActionsPassword), qPrintable(on_.failure));
        carol_ = on_.signUpAnother(QStringLiteral("carol"), kActionsPassword);
        QVERIFY2(carol_, qPrintable(on_.failure));
    }

    void cleanupTestCase()
    {
        // carol_ is null when her sign-up failed. She is stopped before the service she is
        // connected to.
        if (carol_)
            carol_->stop();
        on_.stop();
    }

    void muteDeleteAndTheLastAdministrator()
    {
        // The program is local to the test, so bob's window and core are gone before
        // cleanupTestCase stops the service.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kActionsPassword, QStringLiteral("Bob")),
              program->failure);
        // Each client numbers its chats for itself. aliceToBob is alice's id and fits only her
        // commands and events; aliceChat below is bob's id for the same chat. The same holds for
        // carolToBob and carolChat.
        const qint64 aliceToBob = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, QStringLiteral("hello from alice")), on_.alice().errorText());
        // Waiting for exactly one row before carol writes is what makes that row surely alice's.
        CHECK(QTest::qWaitFor([&] { return actionsRowIds(*program).size() == 1; }, kActionsStallMs),
              QStringLiteral("no chat"));
        const qint64 aliceChat = actionsRowIds(*program).first();
        const qint64 carolToBob = carol_->openChat(QStringLiteral("bob"));
        CHECK(carolToBob != 0, carol_->errorText());
        CHECK(sendText(*carol_, carolToBob, QStringLiteral("hello from carol")), carol_->errorText());
        CHECK(QTest::qWaitFor([&] { return actionsRowIds(*program).size() == 2; }, kActionsStallMs),
              QStringLiteral("no second chat"));
        // The chat with the newest message stands on top, so the first of the two rows is carol's.
        // The mute step relies on the same order when it expects alice's row beneath hers.
        const qint64 carolChat = actionsRowIds(*program).first();
        const auto chats = program->client.getChatsManager();
        CHECK(chats, QStringLiteral("no core"));
        qint64 self = 0;
        // The user's own id and both peers can arrive after the rows do, so all three are polled
        // together until none is 0. The lookup of the peers needs the user's id first, as it would
        // otherwise take the user for a peer.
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
        // These are contact ids in bob's core, not chat ids; the groups below are created with
        // them as members.
        const qint64 alice = actionsPeerOf(*program, aliceChat, self);
        const qint64 carol = actionsPeerOf(*program, carolChat, self);

        // A right click on alice's row, and "Mute".
        STEP("mute");
        // The list makes a new row's item on a later frame than the row comes into the model.
        QQuickItem *aliceRow = nullptr;
        QQuickItem *carolRow = nullptr;
        // Both items are looked up anew at each poll, and the pointers of the last poll are the
        // ones used from here on.
        CHECK(QTest::qWaitFor(
                  [&] {
                      aliceRow = program->scene.item(road::chatListRow(aliceChat));
                      carolRow = program->scene.item(road::chatListRow(carolChat));
                      return aliceRow && carolRow;
                  },
                  kActionsAnswerMs),
              QStringLiteral("the rows are not drawn"));
        // The row has to start out audible, or the later wait for "muted" would pass without the
        // click having done anything.
        CHECK(!aliceRow->property("muted").toBool(), QStringLiteral("no audible row"));
        // The rows move into their places in an animation: a person clicks once they stand still.
        CHECK(QTest::qWaitFor([&] { return aliceRow->y() == carolRow->y() + carolRow->height(); }, kActionsAnswerMs),
              QStringLiteral("alice's row is not under carol's"));
        CHECK(program->scene.click(aliceRow, Qt::RightButton), QStringLiteral("no right click"));
        // The text belongs to the condition: the entry must offer to mute, not merely be visible.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *mute = program->scene.item(road::chatContextMenuMute);
                      return mute && mute->isVisible() && mute->property("text").toString() == QLatin1String("Mute");
                  },
                  kActionsAnswerMs),
              QStringLiteral("no menu"));
        // alice's text is unread: the menu offers to mark it read.
        CHECK(program->scene.item(road::chatContextMenuMarkRead)->isVisible(), QStringLiteral("no mark as read"));
        roadShot(QStringLiteral("context-menu"));
        CLICK("chatContextMenu.mute");
        CHECK(QTest::qWaitFor([&] { return aliceRow->property("muted").toBool(); }, kActionsStallMs),
              QStringLiteral("the row shows no mute"));
        // The row's property shows only what the window believes; asking the core proves that the
        // mute reached it. The call is synchronous, so the captured variable is filled when it
        // returns.
        bool muted = false;
        postSyncCall(chats.get(), [&] { muted = chats->getChatMuted(aliceChat).value; });
        CHECK(muted, QStringLiteral("the core holds the chat audible"));

        // Two groups of bob's with the others; the service holds both.
        STEP("groups");
        // The groups are only the setting for later steps, so they are requested from the chat
        // service directly instead of by clicks. The empty delegates report nothing back, which is
        // why their arrival is polled.
        IChatService *service = program->client.chatService();
        CHECK(service, QStringLiteral("no chat service"));
        NewChatDescriptor doomed;
        doomed.members = {alice};
        doomed.chatName = QStringLiteral("Doomed");
        service->requestCreateGroupChat(doomed, Delegate<long long>());
        NewChatDescriptor team;
        // With bob himself this makes three members, the number the group's page and the service
        // are later checked for.
        team.members = {alice, carol};
        team.chatName = QStringLiteral("Team");
        service->requestCreateGroupChat(team, Delegate<long long>());
        // Both bob's list and the service must know the groups before one is deleted; otherwise
        // their absence afterwards would prove nothing.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return chatListRowNamed(*shownChatList(*program), QStringLiteral("Doomed")) != 0
                          && chatListRowNamed(*shownChatList(*program), QStringLiteral("Team")) != 0
                          && !serviceGroupNamed(on_.service(), QStringLiteral("Doomed")).isEmpty()
                          && !serviceGroupNamed(on_.service(), QStringLiteral("Team")).isEmpty();
                  },
                  kActionsStallMs),
              QStringLiteral("the groups did not come"));
        // chatListRowNamed gives the chat's id, not a row number, and 0 when no row has that name.
        const qint64 doomedChat = chatListRowNamed(*shownChatList(*program), QStringLiteral("Doomed"));
        const qint64 teamChat = chatListRowNamed(*shownChatList(*program), QStringLiteral("Team"));
        // alice's own id for the group has to be fetched while she still lists it: the event of
        // its deletion names the chat by id alone.
        qint64 aliceDoomed = 0;
        CHECK(QTest::qWaitFor(
                  [&] { return (aliceDoomed = actionsChatNamed(on_.alice(), QStringLiteral("Doomed"))) != 0; },
                  kActionsStallMs),
              QStringLiteral("alice's client does not list Doomed"));

        // "Delete" asks first; "Cancel" keeps the chat, "Delete" deletes it for everyone.
        STEP("delete");
        // Cancel comes first because it leaves the chat in place for the second round, which
        // deletes it.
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
                roadShot(QStringLiteral("delete-confirmation"));
                CHECK(program->scene.click(shownButton(road::chatContextMenuConfirmCancel)),
                      QStringLiteral("no Cancel"));
                // The first confirmation must be gone before the next round, or its focused Cancel
                // could be taken for that of the second one.
                CHECK(
                    QTest::qWaitFor([&] { return !shownButton(road::chatContextMenuConfirmCancel); }, kActionsAnswerMs),
                    QStringLiteral("the confirmation stays"));
                // Cancelling is checked twice, in bob's list and on the service, since a deletion
                // could show in one before the other.
                CHECK(chatListRowNamed(*shownChatList(*program), QStringLiteral("Doomed")) == doomedChat,
                      QStringLiteral("cancel deleted"));
                CHECK(!serviceGroupNamed(on_.service(), QStringLiteral("Doomed")).isEmpty(),
                      QStringLiteral("cancel deleted"));
            } else {
                // Nothing is awaited here; the checks after the loop follow the deletion through
                // bob's list, the service and alice's client.
                CHECK(program->scene.click(shownButton(road::chatContextMenuConfirmDelete)),
                      QStringLiteral("no Delete"));
            }
        }
        CHECK(QTest::qWaitFor([&] { return !actionsRowIds(*program).contains(doomedChat); }, kActionsStallMs),
              QStringLiteral("the row stays"));
        CHECK(QTest::qWaitFor([&] { return serviceGroupNamed(on_.service(), QStringLiteral("Doomed")).isEmpty(); },
                              kActionsStallMs),
              QStringLiteral("alice's group list on the service still holds it"));
        // alice's client hears that the administrator deleted it, and lists it no more.
        const QJsonObject deletedOnAlice = on_.alice().takeEvent(
            QStringLiteral("closed_and_deleted"), kActionsStallMs, [aliceDoomed](const QJsonObject &event) {
                return qint64(event.value(QStringLiteral("chat")).toDouble()) == aliceDoomed;
            });
        // takeEvent answers with an empty object when no matching event came in time.
        CHECK(!deletedOnAlice.isEmpty(), QStringLiteral("alice's client was not told: ") + on_.alice().errorText());
        CHECK(actionsChatNamed(on_.alice(), QStringLiteral("Doomed")) == 0,
              QStringLiteral("alice's client still lists Doomed"));
        // Only Doomed may go: the chats the later steps need are still there.
        CHECK(actionsRowIds(*program).contains(aliceChat) && actionsRowIds(*program).contains(teamChat),
              QStringLiteral("other chats went"));

        // Leaving the group he alone administers, from its details that the chat's header opens:
        // the leave is asked first, then the details' alert says why not.
        STEP("last administrator");
        CHECK(program->click(road::chatListRow(teamChat)), program->failure);
        // The page is ready when its presenter knows both facts the step rests on: bob has
        // administrator rights, and the group counts bob, alice and carol. Clicking on earlier
        // could meet a page that does not yet treat him as administrator.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *workspace = program->scene.item(road::mainWindowChatPage);
                      QObject *presenter
                          = workspace ? workspace->property("chatPresenter").value<QObject *>() : nullptr;
                      return presenter && presenter->property("hasAdminRights").toBool()
                          && presenter->property("membersCount").toInt() == 3;
                  },
                  kActionsStallMs),
              QStringLiteral("the group's page is not there"));
        // Waits until the item is visible, enabled and has a height, as an item not yet laid out
        // has no area to hit, and then clicks it. Gives false when the item never gets that far,
        // so callers can name what was missing.
        const auto clickShownItem = [&](const QString &name) {
            QQuickItem *item = nullptr;
            const bool came = QTest::qWaitFor(
                [&] {
                    item = actionsShownItem(*program, name);
                    return item && item->isEnabled() && item->height() > 0;
                },
                kActionsAnswerMs);
            // Popups move into place in an animation: the click goes where the next frame puts it.
            if (came)
                program->awaitFrame();
            return came && program->scene.click(item);
        };
        // In a group the header's title opens the group's details; in a single chat, as in the
        // last step, it opens the contact's card.
        CHECK(clickShownItem(QStringLiteral("chatWorkspaceHeader.title")), QStringLiteral("no header title"));
        // The details move into place first: a person clicks once they stand still.
        CHECK(QTest::qWaitFor(
                  [&] {
                      const auto shown
                          = program->scene.window()->findChildren<QObject *>(QStringLiteral("groupDetails.dialog"));
                      return !shown.isEmpty() && shown.last()->property("opened").toBool();
                  },
                  kActionsAnswerMs),
              QStringLiteral("the group's details do not open"));
        CHECK(clickShownItem(QStringLiteral("groupDetails.leave")), QStringLiteral("no Leave group in the details"));
        QObject *confirmation = nullptr;
        // The pointer is cleared at each poll, so it names a confirmation that is open now and not
        // one seen open earlier.
        CHECK(QTest::qWaitFor(
                  [&] {
                      confirmation = nullptr;
                      for (QObject *popup : program->scene.window()->findChildren<QObject *>(
                               QStringLiteral("chatDetails.confirmation"))) {
                          if (popup->property("opened").toBool())
                              confirmation = popup;
                      }
                      return confirmation != nullptr;
                  },
                  kActionsAnswerMs),
              QStringLiteral("no leave confirmation"));
        // The text holds the group's name, so the comparison also shows that the question is about
        // the chat that was opened.
        CHECK(confirmation->property("text").toString()
                  == QLatin1String("Group \"Team\" will be removed from chat list. Are you sure want to leave?"),
              confirmation->property("text").toString());
        roadShot(QStringLiteral("leave-confirmation"));
        CHECK(clickShownItem(QStringLiteral("confirmationDialog.proceed")), QStringLiteral("no Leave to accept"));
        QObject *alert = nullptr;
        CHECK(QTest::qWaitFor([&] { return (alert = actionsOpenPopup(*program, QStringLiteral("Error"))) != nullptr; },
                              kActionsAnswerMs),
              QStringLiteral("no alert"));
        CHECK(alert->property("description").toString()
                  == QLatin1String("You can't leave group because you're the only administrator. You should make "
                                   "other user administrator or delete group."),
              alert->property("description").toString());
        roadShot(QStringLiteral("last-admin-alert"));
        // The alert has to be closed by its own button before the details beneath can take clicks
        // again.
        CHECK(program->clickButton(alert, QStringLiteral("OK")), program->failure);
        // The screen is not left blocked: the details are back and answer clicks.
        CHECK(QTest::qWaitFor(
                  [&] {
                      QQuickItem *leave = actionsShownItem(*program, QStringLiteral("groupDetails.leave"));
                      return leave && leave->isEnabled() && !actionsOpenPopup(*program, QStringLiteral("Error"));
                  },
                  kActionsAnswerMs),
              QStringLiteral("the details do not come back"));
        // At the window's smallest size the details scroll down to their last entry, inside the window.
        const QSize placed = program->scene.window()->size();
        program->scene.window()->resize(800, 500);
        QQuickItem *sections = nullptr;
        // The content must be taller than the view at this size; if everything fitted, scrolling
        // to the end would show nothing.
        CHECK(QTest::qWaitFor(
                  [&] {
                      sections = actionsShownItem(*program, QStringLiteral("groupDetails.flickable"));
                      return sections && sections->property("contentHeight").toReal() > sections->height();
                  },
                  kActionsAnswerMs),
              QStringLiteral("the details do not scroll at 800 x 500"));
        // The furthest scroll position is the content's height less the view's: 700 of content in
        // a view of 400 ends at 300.
        sections->setProperty("contentY", sections->property("contentHeight").toReal() - sections->height());
        program->awaitFrame();
        QQuickItem *last = actionsShownItem(*program, QStringLiteral("groupDetails.delete"));
        CHECK(last, QStringLiteral("no Delete group in the details"));
        // Both lower edges are turned into scene coordinates, since the button and the view each
        // have their own. Half a pixel is allowed for fractional positions, and 500 is the
        // window's height set above.
        const qreal lastBottom = last->mapToScene(QPointF(0, last->height())).y();
        const qreal sectionsBottom = sections->mapToScene(QPointF(0, sections->height())).y();
        CHECK(lastBottom <= sectionsBottom + 0.5 && sectionsBottom <= 500,
              QStringLiteral("Delete group ends at %1, the details at %2").arg(lastBottom).arg(sectionsBottom));
        roadShot(QStringLiteral("details-at-the-smallest-size"));
        program->scene.window()->resize(placed);
        CHECK(clickShownItem(QStringLiteral("dialogHeader.close")), QStringLiteral("no close in the details"));
        CHECK(QTest::qWaitFor([&] { return !actionsShownItem(*program, QStringLiteral("groupDetails.leave")); },
                              kActionsAnswerMs),
              QStringLiteral("the details stay"));
        // The service still counts all three members, so the refusal was more than an alert over a
        // leave that happened anyway.
        CHECK(serviceGroupNamed(on_.service(), QStringLiteral("Team")).value(QStringLiteral("members")).toArray().size()
                  == 3,
              QStringLiteral("he left"));
        CHECK(actionsRowIds(*program).contains(teamChat), QStringLiteral("the group's row went"));

        // The group closed and deleted on the server while its page is open (the core's notice, as
        // it reaches the chat repository): the page says so, and closes when the alert does.
        STEP("closed and deleted");
        auto *repository = Registry::object<ChatRepository>();
        CHECK(repository, QStringLiteral("no chat repository"));
        // The notice is handed straight to the repository with bob's id for the chat; no client
        // asks the service to delete Team in this step.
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
        // The row goes at once, while the page waits for the alert to be confirmed.
        CHECK(!actionsRowIds(*program).contains(teamChat), QStringLiteral("the row stays under the notice"));
        roadShot(QStringLiteral("chat-unavailable"));
        CHECK(program->clickButton(notice, QStringLiteral("OK")), program->failure);
        // The logo page is what the window shows with no chat open, so its return means that the
        // group's page has closed. The item may not exist yet, hence the null check before its
        // visibility.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return program->scene.item(road::mainWindowLogoPage) != nullptr
                          && program->scene.item(road::mainWindowLogoPage)->isVisible();
                  },
                  kActionsAnswerMs),
              QStringLiteral("the page stays open"));
        CHECK(actionsRowIds(*program).contains(aliceChat), QStringLiteral("another chat went"));

        // alice deletes her chat with bob for both: it leaves bob's list and his core, and alice's.
        STEP("deleted for both");
        roadShot(QStringLiteral("before-deleted-for-both"));
        const QJsonObject deleted
            = on_.alice().command(op("delete_chat", {{QStringLiteral("chat"), double(aliceToBob)}}));
        // The default of -1 makes an answer without a result count as a failure; a plain toInt
        // would turn it into 0, which is success here.
        CHECK(deleted.value(QStringLiteral("result")).toInt(-1) == 0,
              QStringLiteral("alice's deletion: ") + on_.alice().errorText());
        CHECK(QTest::qWaitFor([&] { return !actionsRowIds(*program).contains(aliceChat); }, kActionsStallMs),
              QStringLiteral("bob's list still holds alice's chat"));
        // The list in the window and the chats in the core are separate, so the core is asked once
        // the row has gone.
        QList<qint64> coreChats;
        postSyncCall(chats.get(), [&] { coreChats = chats->getChatsList(); });
        CHECK(!coreChats.contains(aliceChat), QStringLiteral("bob's core still holds alice's chat"));
        const QJsonArray aliceChats = on_.alice().command(op("chats")).value(QStringLiteral("chats")).toArray();
        // The ids are compared by alice's own number, converted from JSON in the same way as in
        // actionsChatNamed.
        CHECK(std::none_of(aliceChats.begin(), aliceChats.end(),
                           [aliceToBob](const QJsonValue &chat) {
                               return qint64(chat.toObject().value(QStringLiteral("id")).toDouble()) == aliceToBob;
                           }),
              QStringLiteral("alice's client still lists the chat"));
        CHECK(actionsRowIds(*program).contains(carolChat), QStringLiteral("carol's chat went too"));
        roadShot(QStringLiteral("after-deleted-for-both"));

        // bob deletes his chat with carol for both from her card, as a person does: the question
        // opens with the focus on "Cancel", so a Space struck without a look keeps the chat;
        // "Delete" takes it from his list and from carol's client.
        STEP("delete for both from the card");
        CHECK(program->click(road::chatListRow(carolChat)), program->failure);
        CHECK(clickShownItem(QStringLiteral("chatWorkspaceHeader.title")), QStringLiteral("no header title"));
        // Finds an opened popup by its object name, where actionsOpenPopup goes by the title, and
        // waits for it. Gives null when none opens in time, so the result can be checked directly.
        const auto openedPopup = [&](const QString &name) {
            QObject *opened = nullptr;
            const bool came = QTest::qWaitFor(
                [&] {
                    for (QObject *popup : program->scene.window()->findChildren<QObject *>(name)) {
                        if (popup->property("opened").toBool())
                            opened = popup;
                    }
                    return opened != nullptr;
                },
                kActionsAnswerMs);
            return came ? opened : nullptr;
        };
        CHECK(openedPopup(QStringLiteral("contactDetails.dialog")), QStringLiteral("carol's card does not open"));
        // As with the group, the round that keeps the chat comes first. The card stays open after
        // it, so the second round starts from the same button.
        for (const bool accept : {false, true}) {
            CHECK(clickShownItem(QStringLiteral("contactDetails.deleteChat")), QStringLiteral("no Delete chat"));
            QObject *question = openedPopup(QStringLiteral("contactDetails.confirmation"));
            CHECK(question
                      && question->property("text").toString()
                          == QLatin1String("The chat will be deleted for you and your conversation partner"),
                  QStringLiteral("no question of a deletion for both"));
            // The key goes to whatever holds the focus, so Space may be struck only once Cancel
            // has it.
            CHECK(QTest::qWaitFor(
                      [&] {
                          QQuickItem *focused = program->scene.window()->activeFocusItem();
                          return focused && focused->objectName() == QLatin1String("confirmationDialog.cancel");
                      },
                      kActionsAnswerMs),
                  QStringLiteral("the question's focus is not on Cancel"));
            if (!accept) {
                roadShot(QStringLiteral("delete-for-both-question"));
                QTest::keyClick(program->scene.window(), Qt::Key_Space);
                CHECK(QTest::qWaitFor([&] { return !question->property("opened").toBool(); }, kActionsAnswerMs),
                      QStringLiteral("Space leaves the question open"));
                // One more frame passes before the list is read, so the check does not fall in the
                // same moment as the question's closing.
                program->awaitFrame();
                CHECK(actionsRowIds(*program).contains(carolChat), QStringLiteral("Space deleted the chat"));
            } else {
                CHECK(clickShownItem(QStringLiteral("confirmationDialog.proceed")), QStringLiteral("no Delete"));
            }
        }
        // A single chat deleted for both reaches the other client as "chat_deleted", unlike the
        // group's "closed_and_deleted". The event is matched by carol's own id for the chat.
        const QJsonObject deletedOnCarol = carol_->takeEvent(
            QStringLiteral("chat_deleted"), kActionsStallMs, [carolToBob](const QJsonObject &event) {
                return qint64(event.value(QStringLiteral("chat")).toDouble()) == carolToBob;
            });
        CHECK(!deletedOnCarol.isEmpty(), QStringLiteral("carol's client was not told: ") + carol_->errorText());
        CHECK(QTest::qWaitFor([&] { return !actionsRowIds(*program).contains(carolChat); }, kActionsStallMs),
              QStringLiteral("bob's list still holds carol's chat"));
        roadShot(QStringLiteral("after-delete-for-both-from-the-card"));
    }

private:
    // Declared before carol_, so it is destroyed after her: members go in reverse order, and the
    // service outlives its client.
    AliceOnService on_ {QStringLiteral("desktop-chat-actions")};
    std::unique_ptr<E2eClient> carol_;
};

// The moc file is included below because a class with Q_OBJECT is defined in this .cpp and not in
// a header.
ZORBEL_TEST(TstDesktopChatActions)
#include "tst_desktop_chat_actions.moc"
