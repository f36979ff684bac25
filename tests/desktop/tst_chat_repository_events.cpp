/*
 * Emits core callbacks through a fake core and checks which cached records a ChatRepository
 * changes and which signals it sends. A test usually loads a record, changes the fake's row behind
 * it, emits a callback with emitAndSettle and compares the lines a SignalLog gathered. The row has
 * to change after the load, since the difference between old and new data is what shows whether an
 * event made the repository read again. emitAndSettle sends a marker behind the event and waits
 * for it, so the absence of a signal can be checked without guessing a delay.
 */
#include "deleted_during_event.h"
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/chat_repository.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_events_test {

using CoreApi::APIResult;

const APIResult kChatRepositoryEventsOk = APIResult::Ok;

// Describes a group in which each listed member is a plain user with a member entry of its own.
// Passing {11, 12} where the record was loaded with the default {11} gives a chat that has grown
// from one member to two.
FakeChatsManager::ChatRow teamRow(const QString &name, const QList<qint64> &members = {11})
{
    FakeChatsManager::ChatRow row;
    row.type = {kChatRepositoryEventsOk, CoreApi::ChatType::Group, {}};
    row.name = {kChatRepositoryEventsOk, name};
    row.avatarEmpty = {kChatRepositoryEventsOk, true};
    row.muted = {kChatRepositoryEventsOk, false};
    row.unreadMessageCount = {kChatRepositoryEventsOk, 0};
    row.unreadMentionCount = {kChatRepositoryEventsOk, 0};
    row.members = {kChatRepositoryEventsOk, members};
    for (const qint64 member : members)
        row.memberInfos.insert(
            member, {kChatRepositoryEventsOk, CoreApi::ChatMemberInfo {CoreApi::ChatMemberRole::User, QString()}});
    row.creationDateTime = {kChatRepositoryEventsOk, QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC)};
    return row;
}

// Records the repository's signals in the order they arrive, one line each.
class SignalLog
{
public:
    // Keeps a pointer to this object in every connection, so the log has to stay where it was
    // built. Tests declare it after the repository, and it is therefore destroyed first.
    explicit SignalLog(ChatRepository &repository)
    {
        const auto chatLine = [this](const char *name) {
            // The result parameter is auto because each signal has its own enum. All are written
            // as plain numbers, so values outside an enum can be logged too, and a null chat is
            // written as id 0.
            return [this, name](const QSharedPointer<Chat> &chat, auto result) {
                lines << QStringLiteral("%1 %2 %3")
                             .arg(QLatin1String(name))
                             .arg(chat ? chat->getId() : 0)
                             .arg(static_cast<int>(result));
            };
        };
        const auto idLine = [this](const char *name) {
            return [this, name](qlonglong chatId) {
                lines << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(chatId);
            };
        };
        using R = ChatRepository;
        QObject::connect(&repository, &R::newChatResult, &context_, chatLine("new"));
        QObject::connect(&repository, &R::deleteChatResult, &context_, chatLine("delete"));
        QObject::connect(&repository, &R::closeGroupResult, &context_, chatLine("close"));
        QObject::connect(&repository, &R::leaveGroupResult, &context_, chatLine("leave"));
        QObject::connect(&repository, &R::setChatAdminResult, &context_, chatLine("admin"));
        QObject::connect(&repository, &R::chatMembersChanged, &context_, idLine("members"));
        QObject::connect(&repository, &R::chatNameChanged, &context_, idLine("name"));
        QObject::connect(&repository, &R::chatAvatarUrlChanged, &context_, idLine("avatar"));
        QObject::connect(&repository, &R::chatMutedChanged, &context_, idLine("muted"));
        QObject::connect(&repository, &R::chatUnreadMessageCountChanged, &context_, idLine("unread"));
        QObject::connect(&repository, &R::chatDraftChanged, &context_, idLine("draft"));
        QObject::connect(&repository, &R::chatUpdateError, &context_, idLine("error"));
        // This signal carries a chat and no result, so chatLine does not fit it.
        QObject::connect(&repository, &R::chatClosedAndDeletedNotify, &context_,
                         [this](const QSharedPointer<Chat> &chat) {
                             lines << QStringLiteral("closedAndDeleted %1").arg(chat ? chat->getId() : 0);
                         });
        QObject::connect(&repository, &R::totalUnreadMessageCountChanged, &context_,
                         [this](int count) { lines << QStringLiteral("total %1").arg(count); });
    }

    QStringList lines;

private:
    // Receiver for all the connections: the lambdas run in the thread it was created in, and the
    // connections end with it. Declared after lines, it is destroyed before them, so no lambda can
    // write to a list that is gone.
    QObject context_;
};

// Emits a core signal and waits until everything it set off has reached the GUI thread: a count
// change emitted after it travels the same queues and arrives last.
bool emitAndSettle(FakeCoreKit &kit, SignalLog &log, const char *signal, const QVariantList &arguments)
{
    // Static, so that each call gets a number of its own: 1001 for the first, then 1002. Starting
    // this high keeps it apart from counts the tests emit themselves, such as 4.
    static int marker = 1000;
    ++marker;
    const QString last = QStringLiteral("total %1").arg(marker);
    // False when the callback could not be emitted, so that a mistyped signal name fails the test
    // instead of passing as an event without effect.
    if (!kit.chatsManager()->emitCallback(signal, arguments))
        return false;
    kit.chatsManager()->emitCallback("callbackTotalUnreadMessagesCountChanged", {marker});
    // Waiting runs the event loop, which delivers the queued signals. If the marker has not
    // arrived after 5000 ms, the result is false and the log is left as it stands.
    if (!QTest::qWaitFor([&] { return log.lines.contains(last); }, 5000))
        return false;
    // Takes the marker out again, so the tests compare only the lines of their own events, added
    // up over several calls.
    log.lines.removeAll(last);
    return true;
}

// Loads the record of an id through the repository and waits for it.
QSharedPointer<Chat> loaded(ChatRepository &repository, qint64 chatId)
{
    const QSharedPointer<Chat> chat = repository.getChatById(chatId);
    repository.load(chat);
    // Ends as soon as the record is no longer loading, which includes a failed load. A null return
    // means only that the time ran out, so a caller that needs the data has to check it.
    if (!QTest::qWaitFor([&] { return !chat->isLoading(); }, 5000))
        return nullptr;
    return chat;
}

// The chat service as the role change sees it: records the drafts it is given.
class DraftRecordingChatService : public SilentChatService
{
public:
    void setChatDraft(qint64 chatId, Draft draft) override { drafts.append({chatId, draft}); }

    QList<QPair<qint64, Draft>> drafts;
};

// Keeps the enum's own type inside the variant, so the callback receives a NewChatResult and not a
// bare number.
QVariant v(CoreApi::NewChatResult value)
{
    return QVariant::fromValue(value);
}

} // namespace chat_events_test

using namespace chat_events_test;

// The chat repository following the core's chat events over the fake core: which records change,
// which signals follow, and in what order they reach the GUI thread.
class TstChatRepositoryEvents : public QObject
{
    Q_OBJECT

private slots:
    // Three cases of a new chat: 5 is not cached and gets a filled record, 6 is already loaded and
    // keeps its data, and 0 is no chat at all. All three are announced.
    void newChatFillsOnlyAGhost()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(5, teamRow(QStringLiteral("Team")));
        kit.chatsManager()->setChat(6, teamRow(QStringLiteral("Club")));
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        const QSharedPointer<Chat> held = loaded(repository, 6);
        // Has to follow the load: the record holds "Club" while the core now says "Renamed", so
        // the name at the end shows whether the snapshot was applied.
        kit.chatsManager()->setChat(6, teamRow(QStringLiteral("Renamed")));

        QVERIFY(emitAndSettle(kit, log, "callbackSingleChatCreated", {qint64(5)}));
        QVERIFY(emitAndSettle(kit, log, "callbackCreateGroupChatResult", {qint64(6), v(CoreApi::NewChatResult(3))}));
        QVERIFY(emitAndSettle(kit, log, "callbackGroupChatCreated", {qint64(0)}));
        // The creation callback for chat 5 carries no result and is reported as 0, while the 3 of
        // the group callback is passed on unchanged. The invalid id still gives a line, but no
        // record is cached for it.
        QCOMPARE(log.lines, QStringList({"new 5 0"_s, "new 6 3"_s, "new 0 0"_s}));
        const QSharedPointer<Chat> fresh = repository.findChat(5);
        QVERIFY(fresh && fresh->isLoaded());
        QCOMPARE(fresh->getName(), QStringLiteral("Team"));
        // A loaded record keeps what it had: the snapshot is not applied.
        QCOMPARE(held->getName(), QStringLiteral("Club"));
        QVERIFY(repository.findChat(0).isNull());
    }

    // Without the mend a single chat that the core opened for an incoming text was announced to no one.
    void singleChatTheCoreOpensIsANewChat()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(8, teamRow(QStringLiteral("Nora")));
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        // The callback brings an id and nothing else. The record nobody had asked for is fetched
        // from the core and is loaded by the time the marker comes through.
        QVERIFY(emitAndSettle(kit, log, "callbackOpenSingleChatResult", {qint64(8)}));
        QCOMPARE(log.lines, QStringList({"new 8 0"_s}));
        const QSharedPointer<Chat> opened = repository.findChat(8);
        QVERIFY(opened && opened->isLoaded());
        QCOMPARE(opened->getName(), QStringLiteral("Nora"));
    }

    // The callbacks differ in their arguments, but the chat id comes first in each, and all are
    // expected to end in the same refresh.
    void memberEventsRefreshTheCachedRecord_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("refreshed");
        const QVariant chat = qint64(7);
        const QVariant user = QVariant::fromValue(CoreApi::ChatMemberRole::Admin);
        QTest::newRow("added") << QByteArray("callbackAddMembersToChat") << QVariantList {chat} << true;
        QTest::newRow("removed") << QByteArray("callbackRemoveMembersFromChat") << QVariantList {chat} << true;
        QTest::newRow("left") << QByteArray("callbackMemberLeftChat") << QVariantList {chat, qint64(12)} << true;
        QTest::newRow("joined") << QByteArray("callbackMemberJoined") << QVariantList {chat, qint64(12)} << true;
        QTest::newRow("admin") << QByteArray("callbackSetChatAdmin") << QVariantList {chat, qint64(12), user} << true;
        QTest::newRow("kicked") << QByteArray("callbackKickedFromChat") << QVariantList {chat} << true;
        // Same callback as the row above; what differs is the core's answer to the member query
        // that follows it.
        QTest::newRow("members read failed") << QByteArray("callbackKickedFromChat") << QVariantList {chat} << false;
    }

    void memberEventsRefreshTheCachedRecord()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, refreshed);
        FakeCoreKit kit;
        kit.chatsManager()->setChat(7, teamRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        const QSharedPointer<Chat> chat = loaded(repository, 7);
        FakeChatsManager::ChatRow grown = teamRow(QStringLiteral("Team"), {11, 12});
        // A failed member read must not empty the record: it keeps its one member, and no change
        // is announced.
        if (!refreshed)
            grown.members = {APIResult::InvalidId, {}};
        kit.chatsManager()->setChat(7, grown);

        QVERIFY(emitAndSettle(kit, log, signal.constData(), arguments));
        QCOMPARE(log.lines, refreshed ? QStringList({"members 7"_s}) : QStringList());
        // The held record itself is updated, so those who got it before the event see the new
        // count without asking for it again.
        QCOMPARE(chat->membersCount(), refreshed ? 2 : 1);
    }

    // A slot that runs another first posts after it: the signals arrive in the order of the table.
    void resultOrderings_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QStringList>("expected");
        // Build the enum from a number, as the rows need failing codes as well as 0 for success.
        const auto leave = [](int value) { return QVariant::fromValue(CoreApi::LeaveChatResult(value)); };
        const auto close = [](int value) { return QVariant::fromValue(CoreApi::CloseChatResult(value)); };
        // The order matters to a listener: the members are already up to date when the leave
        // result arrives, and the deletion comes last.
        QTest::newRow("leave") << QByteArray("callbackLeaveChatResult") << leave(0)
                               << QStringList({"members 8"_s, "leave 8 0"_s, "delete 8 0"_s});
        // A failure brings its own result and nothing more: no member refresh, and no deletion of
        // a chat the user is still in.
        QTest::newRow("leave failed") << QByteArray("callbackLeaveChatResult") << leave(2)
                                      << QStringList({"leave 8 2"_s});
        // Runs the whole sequence of a plain leave and then reports the deletion itself, hence the
        // second delete line.
        QTest::newRow("delete and leave")
            << QByteArray("callbackDeleteAndLeaveChatResult") << leave(0)
            << QStringList({"members 8"_s, "leave 8 0"_s, "delete 8 0"_s, "delete 8 0"_s});
        QTest::newRow("delete and leave failed")
            << QByteArray("callbackDeleteAndLeaveChatResult") << leave(1) << QStringList({"leave 8 1"_s});
        QTest::newRow("delete and close") << QByteArray("callbackDeleteAndCloseChatResult") << close(0)
                                          << QStringList({"members 8"_s, "close 8 0"_s, "delete 8 0"_s});
        // Closing alone ends after the close result; the delete line belongs to the combined
        // request above.
        QTest::newRow("close") << QByteArray("callbackCloseChatResult") << close(0)
                               << QStringList({"members 8"_s, "close 8 0"_s});
        // This callback has no result argument. The invalid variant tells the test to leave it
        // out, and the repository reports the close as successful.
        QTest::newRow("closed") << QByteArray("callbackChatClosed") << QVariant()
                                << QStringList({"members 8"_s, "close 8 0"_s});
        QTest::newRow("admin") << QByteArray("callbackSetChatAdminResult")
                               << QVariant::fromValue(CoreApi::SetAdminResult(0))
                               << QStringList({"members 8"_s, "admin 8 0"_s});
        // An unknown code such as 9 is handed on as it is and counts as no success, so the members
        // are not read again.
        QTest::newRow("admin outside the enum")
            << QByteArray("callbackSetChatAdminResult") << QVariant::fromValue(CoreApi::SetAdminResult(9))
            << QStringList({"admin 8 9"_s});
    }

    void resultOrderings()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QVariant, result);
        QFETCH(QStringList, expected);
        FakeCoreKit kit;
        kit.chatsManager()->setChat(8, teamRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        const QSharedPointer<Chat> chat = loaded(repository, 8);
        // The core now has two members where the record has one, which gives the member refresh a
        // real difference to pick up.
        kit.chatsManager()->setChat(8, teamRow(QStringLiteral("Team"), {11, 12}));
        QVariantList arguments {qint64(8)};
        // The number of arguments has to fit the callback: an invalid variant leaves the chat id
        // as the only one.
        if (result.isValid())
            arguments << result;

        QVERIFY(emitAndSettle(kit, log, signal.constData(), arguments));
        QCOMPARE(log.lines, expected);
        // A deleted chat's record stays cached.
        QCOMPARE(repository.findChat(8), chat);
    }

    // Chat 3 is cached and chat 4 is not, though the core has new data for both. Eight events give
    // five lines: the repeated name, the uncached chat 4 and the id 0 add none.
    void updateEventsChangeOnlyCachedRecords()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(3, teamRow(QStringLiteral("Team")));
        kit.chatsManager()->setChat(4, teamRow(QStringLiteral("Other")));
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        const QSharedPointer<Chat> chat = loaded(repository, 3);
        FakeChatsManager::ChatRow changed = teamRow(QStringLiteral("Renamed"));
        changed.muted = {kChatRepositoryEventsOk, true};
        changed.unreadMessageCount = {kChatRepositoryEventsOk, 4};
        changed.unreadMentionCount = {kChatRepositoryEventsOk, 1};
        kit.chatsManager()->setChat(3, changed);
        kit.chatsManager()->setChat(4, changed);
        const QVariant failed = QVariant::fromValue(CoreApi::UpdateChatResult(2));

        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatName", {qint64(3)}));
        // The record already has the new name after the first event, so this one changes nothing
        // and is not announced.
        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatName", {qint64(3)}));
        // The avatar's URL stays the same, and still the change is told.
        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatAvatar", {qint64(3)}));
        // A failing result is reported as an update error alone, without a further name or avatar
        // line.
        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatNameAndAvatarV2Result", {qint64(3), failed}));
        QVERIFY(emitAndSettle(kit, log, "callbackChatMuteChanged", {qint64(3)}));
        // One event covers both counters: messages go to 4 and mentions to 1, and a single unread
        // line is sent.
        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatUnread", {qint64(3)}));
        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatName", {qint64(4)}));
        QVERIFY(emitAndSettle(kit, log, "callbackUpdateChatUnread", {qint64(0)}));
        QCOMPARE(log.lines, QStringList({"name 3"_s, "avatar 3"_s, "error 3"_s, "muted 3"_s, "unread 3"_s}));
        QCOMPARE(chat->getName(), QStringLiteral("Renamed"));
        QVERIFY(chat->getMuted());
        QCOMPARE(chat->getUnreadMessageCount(), 4);
        QCOMPARE(chat->getUnreadMentionCount(), 1);
        // An update does not create a record: chat 4 is still unknown, and its new data will be
        // read when someone asks for it.
        QVERIFY(repository.findChat(4).isNull());
    }

    // As the contact repository's: the application deletes the repository with the core running.
    void anEventBeingReadHoldsOffTheDeletion()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(3, teamRow(QStringLiteral("Team")));
        // Made with new because the deletion is part of the test and has to come at a chosen
        // moment, while the event is still being read.
        auto *repository = new ChatRepository(kit.apiRoot());
        QVERIFY(deleteWhileAnEventIsRead(
            *kit.chatsManager(), QStringLiteral("getChatUnreadMessageCount"),
            [&kit] { return kit.chatsManager()->emitCallback("callbackUpdateChatUnread", {qint64(3)}); },
            [repository] { delete repository; }));
        // One event reads the message count and the mention count. The repository is deleted while
        // the first is read, so this single call shows that the reading went on to its end before
        // the object was gone.
        QCOMPARE(kit.chatsManager()->callCount(QStringLiteral("getChatUnreadMentionCount")), 1);
        // Lets the remaining work finish and delivers what it posted. Anything still aimed at the
        // deleted repository would come to light here, while the kit is alive.
        kit.settle();
        QCoreApplication::sendPostedEvents();
    }

    void guiThreadEvents()
    {
        FakeCoreKit kit;
        kit.chatsManager()->setChat(3, teamRow(QStringLiteral("Team")));
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        const QSharedPointer<Chat> chat = loaded(repository, 3);
        CoreApi::ChatDraftV2 draft;
        // A long text, whose full length is checked at the end, so a draft cut short on its way
        // would be noticed.
        draft.text = QString(100000, QLatin1Char('d'));
        draft.type = 1;
        draft.messageId = 40;

        // A deletion on another device carries no result and is reported as 0, the same line a
        // successful deletion gives. The next event fails with 1, and that code is passed on.
        QVERIFY(emitAndSettle(kit, log, "callbackChatDeletedOnOtherDevice", {qint64(3)}));
        QVERIFY(emitAndSettle(kit, log, "callbackDeleteChatResult",
                              {qint64(3), QVariant::fromValue(CoreApi::DeleteChatResult(1))}));
        // Chat 9 was never looked up, and still the signal brings a chat with that id.
        QVERIFY(emitAndSettle(kit, log, "callbackChatClosedAndDeleted", {qint64(9)}));
        QVERIFY(emitAndSettle(kit, log, "callbackChatDraftChanged", {qint64(3), QVariant::fromValue(draft)}));
        // Neither a ghost nor id 0 takes a draft; the ghost stays cached.
        QVERIFY(emitAndSettle(kit, log, "callbackChatDraftChanged", {qint64(5), QVariant::fromValue(draft)}));
        QVERIFY(emitAndSettle(kit, log, "callbackChatDraftChanged", {qint64(0), QVariant::fromValue(draft)}));
        QVERIFY(emitAndSettle(kit, log, "callbackTotalUnreadMessagesCountChanged", {4}));
        QCOMPARE(log.lines,
                 QStringList({"delete 3 0"_s, "delete 3 1"_s, "closedAndDeleted 9"_s, "draft 3"_s, "total 4"_s}));
        QCOMPARE(chat->getDraft().text.size(), 100000);
        const QSharedPointer<Chat> ghost = repository.findChat(5);
        QVERIFY(ghost && ghost->isGhost());
        QVERIFY(ghost->getDraft().text.isEmpty());
    }

    // Roles are given as numbers so that one outside the enum can be tried. Only the excluded role
    // clears the draft; an unknown one is treated like the roles that leave it alone.
    void excludedRoleClearsTheDraft_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("excluded") << 2 << true;
        QTest::newRow("admin") << 0 << false;
        QTest::newRow("pending") << 3 << false;
        QTest::newRow("outside the enum") << 7 << false;
    }

    void excludedRoleClearsTheDraft()
    {
        QFETCH(int, role);
        QFETCH(bool, cleared);
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        DraftRecordingChatService service;
        // Makes the service reachable for the repository during this test only. It is declared
        // after the service and so is gone before it, which keeps the captured reference valid.
        const ScopedClientRoot root({[&service] { return &service; }, {}, {}, {}});

        // The kit has no row for chat 3 and no record is loaded: the reaction rests on the id and
        // the role alone.
        QVERIFY(emitAndSettle(kit, log, "callbackMyChatRoleChanged",
                              {qint64(3), QVariant::fromValue(CoreApi::ChatMemberRole(role))}));
        QCOMPARE(service.drafts.size(), cleared ? 1 : 0);
        if (cleared) {
            QCOMPARE(service.drafts.first().first, qint64(3));
            // Clearing means handing the service an empty draft under the chat's id; there is no
            // separate call for it.
            QCOMPARE(service.drafts.first().second, Draft());
        }
    }

    // No client root is set up here, so there is no service to take the empty draft. The event has
    // to end in one log line, and the marker still comes through after it.
    void excludedRoleWithoutAChatServiceSaysSo()
    {
        FakeCoreKit kit;
        ChatRepository repository(kit.apiRoot());
        SignalLog log(repository);
        LogCapture capture(QStringLiteral("app.chatRepository=true"));
        QVERIFY(emitAndSettle(kit, log, "callbackMyChatRoleChanged",
                              {qint64(3), QVariant::fromValue(CoreApi::ChatMemberRole::Excluded)}));
        QCOMPARE(capture.lines,
                 QStringList({QStringLiteral("\"ChatRepository\" onMyChatRoleChanged Chat service is not available")}));
    }
};

// As in any source file that defines a Q_OBJECT class, the moc include has to stay below the
// class.
ZORBEL_TEST(TstChatRepositoryEvents)
#include "tst_chat_repository_events.moc"
