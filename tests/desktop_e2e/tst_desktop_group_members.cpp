/*
 * Drives the desktop program's real QML through making a group and then a channel, and checks the
 * outcome from several sides: the program's own screen and core, the test service's records, and
 * what the headless clients list or are told. The service and the clients of alice and carol are
 * started once and shared by both tests, while each test builds its own program over its own
 * directory. Chat ids are kept per client, so an id read from alice's client is used with her
 * client only. Changes that have to travel are polled with a time limit, because nothing here is
 * signalled directly between the parties.
 */
#include "chat_list_rows.h"
#include "group_steps.h"
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "test_pictures.h"
#include "test_registry.h"

#include "core/utils/async_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace desktop_group_members_test {

using namespace group_steps;
using namespace road_steps;

// Limit for what the program answers by itself, such as a page or a popup opening; kGroupStallMs
// below bounds waits that depend on the service or on another client.
constexpr int kGroupAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kGroupStallMs = zorbel::test::kStallMs;
const QString kGroupPassword = QStringLiteral("Gr0upPass");
// Typed by dave, then compared whole with what each subscriber receives and with alice's history
// at the end, so the three places have to share one constant.
const QString kChannelPost = QStringLiteral("Opening hours from Monday");
// A post of a channel reaches a subscriber well within this on loopback.
constexpr int kPostReachesMs = 2000;

// The field of the client's chat of that id, as the client lists it; undefined without it.
QJsonValue chatField(E2eClient &client, qint64 chatId, const QString &field)
{
    // The client is asked anew on every call, so a caller inside a wait sees the present list and
    // not an earlier copy.
    for (const QJsonValue &chat : client.command(op("chats")).value(QStringLiteral("chats")).toArray()) {
        // JSON carries numbers as doubles, so the id is cast back to qint64 before comparing; that
        // is exact for ids up to 2^53.
        if (qint64(chat.toObject().value(QStringLiteral("id")).toDouble()) == chatId)
            return chat.toObject().value(field);
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Empty while the client does not list the chat, so a wait for a certain name simply goes on until
// the chat appears and bears it.
QString nameOnClient(E2eClient &client, qint64 chatId)
{
    return chatField(client, chatId, QStringLiteral("name")).toString();
}

// Asks the client's core what changed in the chat.
void refreshChat(E2eClient &client, qint64 chat)
{
    // The reply is dropped; what the refresh brings is picked up afterwards from the client's
    // events.
    client.command(op("refresh", {{QStringLiteral("chat"), double(chat)}}));
}

} // namespace desktop_group_members_test

using namespace desktop_group_members_test;

// A new group and its administration through the real QML, offscreen, over the real core and the
// test service, alice and carol headless clients in bob's contacts: bob creates "Team" with an
// avatar and both of them, opens its details from the chat's header, makes alice an administrator
// once her client accepted the invitation, renames the group and removes carol; alice and carol
// see each change. Then dave makes a channel of the two, whose post reaches both, and clears the
// channel's history on his device only. The flows
// start from the side menu's "Create group" and "Create channel".
class TstDesktopGroupMembers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests and skips them when it fails, so both may use carol_
    // without a null check.
    void initTestCase()
    {
        QVERIFY2(on_.start(kGroupPassword), qPrintable(on_.failure));
        carol_ = on_.signUpAnother(QStringLiteral("carol"), kGroupPassword);
        QVERIFY2(carol_, qPrintable(on_.failure));
    }

    void cleanupTestCase()
    {
        // The variable belongs to the whole process, so it is taken back here, where it also
        // happens after a test that stopped halfway.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        // carol_ is still null when the start or her sign-up failed, and this function runs even
        // then. Her client is stopped before on_, which holds the service it talks to.
        if (carol_)
            carol_->stop();
        on_.stop();
    }

    // Each step goes on from the page the one before left open, so steps cannot be reordered or
    // dropped without changing the clicks that follow. The ids alice and carol are bob's contact
    // ids, and team is the group's id in bob's program; aliceTeam and carolTeam are the same group
    // as their own clients number it.
    void createAdministerAndRemove()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up with two contacts");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kGroupPassword, QStringLiteral("Bob")), program->failure);
        const qint64 alice = addContactByLogin(*program, QStringLiteral("alice"));
        const qint64 carol = addContactByLogin(*program, QStringLiteral("carol"));
        CHECK(alice != 0 && carol != 0, QStringLiteral("alice and carol are not in bob's contacts"));

        STEP("name and avatar");
        // Removes the directory and the picture when the test function ends, so it has to live in
        // this scope for as long as the program may read the file.
        QTemporaryDir pictures;
        const QString picture = QDir(pictures.path()).filePath(QStringLiteral("team.png"));
        QFile file(picture);
        // write() gives -1 on failure and 0 for empty data, so asking for more than 0 refuses
        // both.
        CHECK(file.open(QIODevice::WriteOnly)
                  && file.write(test_pictures::portraitPng(900, QColor(QStringLiteral("#2a7ab0")), true)) > 0,
              QStringLiteral("no picture"));
        // Closing flushes what QFile still buffers; the program opens the picture by its path and
        // could otherwise find it incomplete.
        file.close();
        // Has to be set before changeAvatar is clicked, since that click is what asks for a file.
        // The check after it expects the same URL back in the dialog's avatar.
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QUrl::fromLocalFile(picture).toString().toUtf8());
        // From the side menu, as a person starts a group.
        CHECK(clickSideMenuEntry(*program, QStringLiteral("createGroup")), program->failure);
        CHECK(clickShown(*program, QStringLiteral("newChatName.avatarButton")), program->failure);
        CHECK(clickShown(*program, QStringLiteral("newChatName.changeAvatar")), program->failure);
        QQuickItem *nameDialogAvatar = shownItem(*program, QStringLiteral("newChatName.avatar"));
        CHECK(nameDialogAvatar
                  && nameDialogAvatar->property("replacementImage").toUrl() == QUrl::fromLocalFile(picture),
              QStringLiteral("the avatar was not taken"));
        TYPE("newChatName.name.field", QStringLiteral("Team"));
        roadShot(QStringLiteral("group-name"));
        CHECK(clickShown(*program, QStringLiteral("newChatName.next")), program->failure);

        STEP("members");
        CHECK(clickShown(*program, QStringLiteral("newChatMembers.row.%1").arg(alice)), program->failure);
        CHECK(clickShown(*program, QStringLiteral("newChatMembers.row.%1").arg(carol)), program->failure);
        // The count includes bob himself: two picked contacts and the creator make 3 of 100.
        QQuickItem *subtitle = shownItem(*program, QStringLiteral("membersDialogHeader.subtitle"));
        CHECK(subtitle && subtitle->property("text").toString() == QLatin1String("3 / 100"),
              subtitle ? subtitle->property("text").toString() : QStringLiteral("no count"));
        roadShot(QStringLiteral("group-members-picker"));
        CHECK(clickShown(*program, QStringLiteral("newChatMembers.create")), program->failure);

        STEP("the group opens");
        qint64 team = 0;
        QJsonObject onService;
        // The row, the service's record and the header title may arrive in any order, so one poll
        // asks for all three together. team and onService are written by reference and keep the
        // values of the last poll, which the checks below go on to use.
        CHECK(QTest::qWaitFor(
                  [&] {
                      team = chatListRowNamed(*shownChatList(*program), QStringLiteral("Team"));
                      onService = serviceGroupNamed(on_.service(), QStringLiteral("Team"));
                      QQuickItem *title = shownItem(*program, QStringLiteral("chatWorkspaceHeader.title"));
                      return team != 0 && !onService.isEmpty() && title
                          && title->property("text").toString() == QLatin1String("Team");
                  },
                  kGroupStallMs),
              QStringLiteral("the group did not open"));
        CHECK(!onService.value(QStringLiteral("small_avatar")).toString().isEmpty()
                  && !onService.value(QStringLiteral("big_avatar")).toString().isEmpty(),
              QStringLiteral("the service holds no avatar"));
        const auto chats = program->client.getChatsManager();
        bool avatarEmpty = true;
        // Asks bob's core itself, as the service holding the avatar does not show that his side
        // has it. avatarEmpty starts as true, so only an answer from the core can end the wait.
        CHECK(QTest::qWaitFor(
                  [&] {
                      postSyncCall(chats.get(), [&] { avatarEmpty = chats->isChatSmallAvatarEmpty(team).value; });
                      return !avatarEmpty;
                  },
                  kGroupStallMs),
              QStringLiteral("the group has no avatar"));
        // The members have the group from the service; bob's first text reaches them in it.
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(QStringLiteral("welcome to the team"));
        program->scene.keyClick(Qt::Key_Return);
        qint64 aliceTeam = 0;
        qint64 carolTeam = 0;
        // One pass per member: the text must arrive first, because the member's own id for the
        // group is read from it, and only then can the name be looked up under that id.
        for (E2eClient *member : {&on_.alice(), carol_.get()}) {
            const QJsonObject text = member->takeMessage(true, kGroupStallMs);
            CHECK(text.value(QStringLiteral("text")).toString() == QLatin1String("welcome to the team"),
                  member->errorText());
            // The conditional yields the variable itself, not its value, so the id is stored in
            // carolTeam for carol and in aliceTeam for alice.
            const qint64 theirs = qint64(text.value(QStringLiteral("chat")).toDouble());
            (member == carol_.get() ? carolTeam : aliceTeam) = theirs;
            CHECK(
                QTest::qWaitFor([&] { return nameOnClient(*member, theirs) == QLatin1String("Team"); }, kGroupStallMs),
                QStringLiteral("a member does not list Team"));
        }
        const qint64 aliceTeamOnServer
            = qint64(chatField(on_.alice(), aliceTeam, QStringLiteral("server_id")).toDouble());
        // Drops what creating the group left queued, so that the later look for carol's removal is
        // not answered by something older.
        on_.alice().discardEvents();
        carol_->discardEvents();

        STEP("details from the header");
        CHECK(clickShown(*program, QStringLiteral("chatWorkspaceHeader.title")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      // The item is looked up again at each poll, since the page may not be there
                      // yet; the detail reads 3 for bob, alice and carol.
                      QQuickItem *members = shownItem(*program, QStringLiteral("groupDetails.members"));
                      return members && members->property("detail").toString() == QLatin1String("3");
                  },
                  kGroupAnswerMs),
              QStringLiteral("the details do not count three members"));
        roadShot(QStringLiteral("group-details"));
        CHECK(clickShown(*program, QStringLiteral("groupDetails.members")), program->failure);

        STEP("alice becomes an administrator");
        // Invited until her client accepted, which it does on its own as it meets the group: a
        // group's administrators are made from its members.
        CHECK(awaitShownRole(*program, alice, Chat::User), QStringLiteral("alice's acceptance does not show"));
        CHECK(aliceTeamOnServer != 0, QStringLiteral("alice's group has no server id"));
        CHECK(pointAtMember(*program, alice), program->failure);
        roadShot(QStringLiteral("group-members"));
        CHECK(makeAdmin(*program, alice), program->failure);
        // The service holds her as an administrator (flag bit 0), and told her so.
        const QString aliceHash
            = QString::fromLatin1(QCryptographicHash::hash("alice", QCryptographicHash::Sha256).toHex());
        // The service lists members by the hex SHA-256 of their login, so alice is found by
        // hashing her name. The group is fetched afresh at each poll; without her entry the answer
        // is false and the wait goes on.
        CHECK(QTest::qWaitFor(
                  [&] {
                      const QJsonObject group = serviceGroupNamed(on_.service(), QStringLiteral("Team"));
                      for (const QJsonValue &member : group.value(QStringLiteral("members")).toArray()) {
                          // Only the lowest bit decides: flags of 3 give 3 & 1 = 1 and pass, flags
                          // of 2 give 0 and do not, whatever other bits are set.
                          if (member.toObject().value(QStringLiteral("hash")).toString() == aliceHash)
                              return (member.toObject().value(QStringLiteral("flags")).toInt() & 1) != 0;
                      }
                      return false;
                  },
                  kGroupStallMs),
              QStringLiteral("the service does not hold alice as an administrator"));
        // The third view of the same change: alice's own client has to learn of the role, which
        // the service's record alone does not show. On failure the message carries her client's
        // member list.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return roleOn(on_.alice(), aliceTeam, QStringLiteral("alice"))
                          == int(CoreApi::ChatMemberRole::Admin);
                  },
                  kGroupStallMs),
              QStringLiteral("alice's client does not hold her as an administrator: ")
                  + QString::fromUtf8(
                      QJsonDocument(on_.alice().command(op("members", {{QStringLiteral("chat"), double(aliceTeam)}})))
                          .toJson(QJsonDocument::Compact)));

        STEP("the group is renamed");
        // The member list was opened from the details, so the way to the editor leads back through
        // them first.
        CHECK(clickShown(*program, QStringLiteral("membersDialogHeader.back")), program->failure);
        CHECK(clickShown(*program, QStringLiteral("dialogHeader.details")), program->failure);
        CHECK(clickShown(*program, QStringLiteral("chatDetails.edit")), program->failure);
        QQuickItem *field = nullptr;
        // The assignment inside the condition is intended: the pointer is null, and so false,
        // until the field is shown, and afterwards field holds the item for the next line.
        CHECK(QTest::qWaitFor([&] { return (field = shownItem(*program, QStringLiteral("chatEditor.name.field"))); },
                              kGroupAnswerMs),
              QStringLiteral("no editor"));
        // Emptied first, so that the typed text becomes the whole name and does not join what the
        // field already holds; the checks below compare the name exactly.
        field->setProperty("text", QString());
        TYPE("chatEditor.name.field", QStringLiteral("Team Renamed"));
        roadShot(QStringLiteral("group-editor"));
        CHECK(clickShown(*program, QStringLiteral("chatEditor.save")), program->failure);
        CHECK(awaitToast(*program, QStringLiteral("The changes are saved")), program->failure);
        // The service tells the members of the new name.
        CHECK(QTest::qWaitFor([&] { return nameOnClient(on_.alice(), aliceTeam) == QLatin1String("Team Renamed"); },
                              kGroupStallMs),
              QStringLiteral("alice does not list the new name"));
        // Read once without a wait, so the details must carry the new name by the time alice's
        // client lists it.
        QQuickItem *shownName = shownItem(*program, QStringLiteral("groupDetails.name"));
        CHECK(shownName && shownName->property("text").toString() == QLatin1String("Team Renamed"),
              QStringLiteral("the details keep the old name"));

        STEP("carol is removed");
        CHECK(clickShown(*program, QStringLiteral("groupDetails.members")), program->failure);
        CHECK(memberAction(*program, carol, QStringLiteral("remove")), program->failure);
        CHECK(clickShown(*program, QStringLiteral("confirmationDialog.proceed")), program->failure);
        // A row's object name ends in the contact id, so this waits for carol's row alone to go
        // and is not affected by the others moving up.
        CHECK(QTest::qWaitFor([&] { return !shownItem(*program, QStringLiteral("chatMemberList.row.%1").arg(carol)); },
                              kGroupStallMs),
              QStringLiteral("carol's row stays"));
        // Told either way: as kicked, or as her role turned Excluded.
        refreshChat(*carol_, carolTeam);
        // The chat is compared with carolTeam, carol's own id for the group, so events of her
        // other chats are passed over. A role event counts only with the role Excluded; any other
        // role leaves the search running. An empty result means that no such event came in time.
        CHECK(!carol_
                   ->takeEvent(QString(), kGroupStallMs,
                               [carolTeam](const QJsonObject &event) {
                                   const QString name = event.value(QStringLiteral("event")).toString();
                                   return qint64(event.value(QStringLiteral("chat")).toDouble()) == carolTeam
                                       && (name == QLatin1String("kicked")
                                           || (name == QLatin1String("role")
                                               && event.value(QStringLiteral("role")).toInt()
                                                   == int(CoreApi::ChatMemberRole::Excluded)));
                               })
                   .isEmpty(),
              carol_->errorText());
        // Down from 3 to 2: bob and alice remain.
        QQuickItem *count = shownItem(*program, QStringLiteral("membersDialogHeader.subtitle"));
        CHECK(count && count->property("text").toString() == QLatin1String("2 / 100"),
              count ? count->property("text").toString() : QStringLiteral("no count"));
        holdForALook(QStringLiteral("group-members-end"));
    }

    // Independent of the group made above: dave has his own directory and his own contact ids.
    // alice's and carol's clients are the same ones as before, however, and bring along whatever
    // they gathered until now.
    void aChannelPostReachesItsSubscribersAndItsHistoryIsClearedHereOnly()
    {
        auto program
            = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("dave-desktop")), on_.service().port());
        QString step;

        STEP("sign up with two contacts");
        CHECK(signUpByWizard(*program, QStringLiteral("dave"), kGroupPassword, QStringLiteral("Dave")),
              program->failure);
        const qint64 alice = addContactByLogin(*program, QStringLiteral("alice"));
        const qint64 carol = addContactByLogin(*program, QStringLiteral("carol"));
        CHECK(alice != 0 && carol != 0, QStringLiteral("alice and carol are not in dave's contacts"));
        // Leftovers of the other test and of becoming dave's contacts go before the channel
        // exists, so the next message taken from each client can be the post.
        on_.alice().discardEvents();
        carol_->discardEvents();

        STEP("a channel of the two");
        CHECK(createGroupByMenu(*program, QStringLiteral("Notices"), {alice, carol}, QStringLiteral("createChannel")),
              program->failure);
        qint64 channel = 0;
        CHECK(QTest::qWaitFor(
                  [&] {
                      channel = chatListRowNamed(*shownChatList(*program), QStringLiteral("Notices"));
                      QQuickItem *title = shownItem(*program, QStringLiteral("chatWorkspaceHeader.title"));
                      return channel != 0 && title && title->property("text").toString() == QLatin1String("Notices");
                  },
                  kGroupStallMs),
              QStringLiteral("the channel did not open"));

        STEP("a post reaches both subscribers");
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.typeText(kChannelPost);
        program->scene.keyClick(Qt::Key_Return);
        qint64 aliceChannel = 0;
        // Taken one after the other, each with its own limit. Only alice's id for the channel is
        // kept, because only her history is read again below.
        for (E2eClient *member : {&on_.alice(), carol_.get()}) {
            const QJsonObject text = member->takeMessage(true, kPostReachesMs);
            CHECK(text.value(QStringLiteral("text")).toString() == kChannelPost,
                  member->errorText() + QStringLiteral(" at ") + member->profile());
            if (member == &on_.alice())
                aliceChannel = qint64(text.value(QStringLiteral("chat")).toDouble());
        }

        STEP("dave clears the channel's history on his device");
        roadShot(QStringLiteral("channel-post"));
        CHECK(clickShown(*program, QStringLiteral("chatWorkspaceHeader.details")), program->failure);
        CHECK(clickShown(*program, QStringLiteral("chatDetailsMenu.clearHistory")), program->failure);
        // A Qt Quick popup is a QObject and not an item, so it is awaited through its own helper
        // and not through shownItem.
        QObject *asked
            = awaitOpenedPopup(*program, QStringLiteral("chatWorkspace.clearHistoryConfirmation"), kGroupAnswerMs);
        CHECK(asked, QStringLiteral("no confirmation"));
        // Checked before proceeding, so the confirmation has to name this channel before anything
        // is cleared.
        CHECK(asked->property("title").toString().contains(QLatin1String("Notices")),
              asked->property("title").toString());
        CHECK(clickShown(*program, QStringLiteral("confirmationDialog.proceed")), program->failure);
        const auto chats = program->client.getChatsManager();
        qint64 last = -1;
        // Polls dave's core for the id of the channel's last message; above 0 a message is still
        // there, and 0 or less counts as cleared.
        CHECK(QTest::qWaitFor(
                  [&] {
                      postSyncCall(chats.get(), [&] { last = chats->getChatLastMessageId(channel).value; });
                      return last <= 0;
                  },
                  kGroupStallMs),
              QStringLiteral("dave's channel keeps message %1").arg(last));
        // alice keeps hers.
        int kept = 0;
        // Adds 1 for each line whose text is the post and 0 for any other line. The sum must be
        // exactly 1: 0 would mean that the clearing reached alice too, 2 that she holds the post
        // twice.
        for (const QJsonValue &line : on_.alice().list(aliceChannel))
            kept += line.toObject().value(QStringLiteral("text")).toString() == kChannelPost ? 1 : 0;
        CHECK(kept == 1, QStringLiteral("alice holds the post %1 times").arg(kept));
        holdForALook(QStringLiteral("channel-end"));
    }

private:
    // Members are destroyed in reverse order, so carol_, signed up through on_, goes first; keep
    // on_ declared above it.
    AliceOnService on_ {QStringLiteral("desktop-group-members")};
    std::unique_ptr<E2eClient> carol_;
};

// The class with Q_OBJECT sits in a .cpp, so its moc file has to be included here, after the class
// is complete.
ZORBEL_TEST(TstDesktopGroupMembers)
#include "tst_desktop_group_members.moc"
