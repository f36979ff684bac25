/*
 * Drives the presenter's chat actions in both directions: requests going out to a fake core, and
 * results coming back through the repository's signals. Results are emitted directly, so their
 * effect can be checked at once, while requests reach the core later and are waited for or fenced
 * off by a marker request. Several presenters on one repository stand for several screens, which
 * shows who reacts to a result and who stays silent. The closing test adds the chat list model, so
 * that a chat deleted on the server is followed from the core's callback to the removed row.
 */
#include "chat_list_fixture.h"
#include "log_capture.h"
#include "models/chatlist/chat_list_model.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tst_chat_presenter_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace chat_presenter_test;

namespace chat_presenter_actions_test {

// The first id for members other than the user; where more are needed, the ids count up from here.
constexpr qint64 kActionsOther = 30;

// Which result signal of the repository a row sends.
enum class Outcome { Delete, Close, Leave, SetAdmin, Clear };

// Sends the result of a kind for the record, as the repository does when the core answers.
void sendActionResult(ChatRepository &chats, Outcome outcome, const QSharedPointer<Chat> &chat, int value)
{
    // The number is cast without a check, which lets the rows send values outside the enumerators,
    // such as 42. A new kind of outcome needs its own case, or nothing would be sent for it.
    switch (outcome) {
    case Outcome::Delete:
        emit chats.deleteChatResult(chat, CoreApi::DeleteChatResult(value));
        break;
    case Outcome::Close:
        emit chats.closeGroupResult(chat, CoreApi::CloseChatResult(value));
        break;
    case Outcome::Leave:
        emit chats.leaveGroupResult(chat, CoreApi::LeaveChatResult(value));
        break;
    case Outcome::SetAdmin:
        emit chats.setChatAdminResult(chat, CoreApi::SetAdminResult(value));
        break;
    case Outcome::Clear:
        // Here zero means failure and any other value success, the reverse of the other four
        // kinds, whose success is 0.
        emit chats.clearChatMessagesResult(chat, value != 0);
        break;
    }
}

// Whether the fake core has been asked name for the chat; a later close request marks the end of
// what the presenter sent, so a missing request is missing for good.
int actionRequestsAfterMarker(PresenterWorld &world, ChatPresenter &presenter, const QString &name)
{
    // Taken before the marker is sent, so that close requests made earlier in the test are not
    // mistaken for it.
    const int closes = world.chatsArea()->callCount("requestCloseChat"_s);
    presenter.closeChat();
    // A marker that never arrives gives -1, which no call count can equal, so the comparison fails
    // for an expected 0 as well as for an expected 1.
    if (!QTest::qWaitFor([&] { return world.chatsArea()->callCount("requestCloseChat"_s) == closes + 1; }, 5000))
        return -1;
    // Rests on the requests reaching the core in the order they were made: once the close has
    // arrived, whatever was asked before it has been counted.
    return world.chatsArea()->callCount(name);
}

} // namespace chat_presenter_actions_test

using namespace chat_presenter_actions_test;
// A test column needs its type known to the meta-type system. The macro specialises a template of
// the global namespace, so it stands after the enum's namespace and names the enum in full.
Q_DECLARE_METATYPE(chat_presenter_actions_test::Outcome)

// The chat actions over the fake core: what each asks of the core, the last administrator's rule,
// the texts a failed result shows by the bound chat's kind, results meant for another chat, and a
// chat closed and deleted on the server going from every screen once.
class TstChatPresenterActions : public QObject
{
    Q_OBJECT

private slots:
    void failedResultsShowTheirText_data()
    {
        // The log column may be empty, and then the row checks the shown text alone.
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("log");
        // Held as int because the type column is one: an enumerator streamed directly would carry
        // its own type and not match.
        const int single = Chat::SingleChat;
        const int group = Chat::GroupChat;
        const int channel = Chat::Channel;
        const int unknown = Chat::UnknownChat;
        QTest::newRow("delete single, invalid id")
            << Outcome::Delete << single << 1 << "Delete chat failed. Try again later."_s
            << "onDeleteChatResult Delete chat failed! Chat ID: 5 Result: InvalidId"_s;
        QTest::newRow("delete group, unknown")
            << Outcome::Delete << group << 2 << "Delete group failed. Try again later."_s << QString();
        // Deletion knows two wordings, chat and group, and a channel gets the one for a group.
        // Closing and leaving have a wording for channels too.
        QTest::newRow("delete channel") << Outcome::Delete << channel << 1 << "Delete group failed. Try again later."_s
                                        << QString();
        // 42 is no enumerator of the result. The user still gets the general text, and the log
        // names the value as invalid instead of failing on it.
        QTest::newRow("delete, value outside")
            << Outcome::Delete << single << 42 << "Delete chat failed. Try again later."_s
            << "onDeleteChatResult Delete chat failed! Chat ID: 5 Result: ::CoreApi::DeleteChatResult(<Invalid>)"_s;
        // Of the values tried for closing, 4 is the one with a text about the network; 2, 5 and 8
        // all end in "Try again later."
        QTest::newRow("close channel, network")
            << Outcome::Close << channel << 4 << "Close channel failed. Network error."_s
            << "onCloseGroupResult Close group error! Chat ID: 5 Result: NetworkError"_s;
        QTest::newRow("close group, network")
            << Outcome::Close << group << 4 << "Close group failed. Network error."_s << QString();
        QTest::newRow("close single, rights")
            << Outcome::Close << single << 2 << "Close group failed. Try again later."_s << QString();
        QTest::newRow("close channel, not for single")
            << Outcome::Close << channel << 5 << "Close channel failed. Try again later."_s << QString();
        QTest::newRow("close channel, value outside")
            << Outcome::Close << channel << 8 << "Close channel failed. Try again later."_s << QString();
        // The last administrator's refusal can also come from the core, as value 2, and has its
        // own text by kind. It differs from the one that leaveChat shows before it asks.
        QTest::newRow("leave group, last admin")
            << Outcome::Leave << group << 2 << "Select a new group administrator to leave the group"_s
            << "onLeaveGroupResult Leave group error! Chat ID: 5 Result: LastAdminError"_s;
        QTest::newRow("leave channel, last admin")
            << Outcome::Leave << channel << 2 << "Select a new channel administrator to leave the channel"_s
            << QString();
        // Apart from the last administrator's case, failures to leave use the wording for closing,
        // so "Close channel failed" is what this row expects.
        QTest::newRow("leave channel, network")
            << Outcome::Leave << channel << 4 << "Close channel failed. Network error."_s << QString();
        // A chat of unknown kind is worded as a group here. The refusal tested in
        // lastAdministratorMayNotLeave words the same kind as a channel.
        QTest::newRow("leave unknown kind, invalid id")
            << Outcome::Leave << unknown << 1 << "Close group failed. Try again later."_s << QString();
        QTest::newRow("leave group, value outside")
            << Outcome::Leave << group << 42 << "Close group failed. Try again later."_s
            << "onLeaveGroupResult Leave group error! Chat ID: 5 Result: ::CoreApi::LeaveChatResult(<Invalid>)"_s;
        // Value 3 has a text about rights and 6 one about the network; the others tried here, 7, 8
        // and 42, share the general text. None of them depends on the kind of chat.
        QTest::newRow("set admin, rights")
            << Outcome::SetAdmin << group << 3 << "Not enough rights."_s
            << "onSetChatAdminResult Set admin error! Chat ID: 5 Result: InsufficientPrivileges"_s;
        QTest::newRow("set admin channel, network")
            << Outcome::SetAdmin << channel << 6 << "Set Admin failed. Network error."_s << QString();
        QTest::newRow("set admin, pending")
            << Outcome::SetAdmin << group << 7 << "Set Admin failed. Try again later."_s << QString();
        QTest::newRow("set admin, not for single")
            << Outcome::SetAdmin << single << 8 << "Set Admin failed. Try again later."_s << QString();
        QTest::newRow("set admin, value outside")
            << Outcome::SetAdmin << group << 42 << "Set Admin failed. Try again later."_s << QString();
        QTest::newRow("clear history") << Outcome::Clear << group << 0 << "Clear history failed. Try again later."_s
                                       << "onClearHistoryResult Clear history failed! Chat ID: 5"_s;
    }
    void failedResultsShowTheirText()
    {
        QFETCH(Outcome, outcome);
        QFETCH(int, type);
        QFETCH(int, value);
        QFETCH(QString, log);
        PresenterWorld world;
        // The user is an administrator in each row, so what the rows compare is the kind of chat
        // and the result, not the user's role.
        QVERIFY(addChatOfKind(world, Chat::Type(type), true, false, Chat::Admin, false, false));
        ChatPresenter presenter;
        presenter.setChatId(5);
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        QSignalSpy deleted(&presenter, &ChatPresenter::chatDeleted);
        QSignalSpy left(&presenter, &ChatPresenter::chatLeft);
        // What binding the chat asked of the fake core may still be logging on its worker.
        // A rights change's outcome is told by the screen that asked for it.
        if (outcome == Outcome::SetAdmin)
            presenter.setMemberToAdmin(Int64(kActionsOther));
        // The rights request just made also runs on that worker, so settling comes after it and
        // before the capture.
        world.kit.settle();
        LogCapture capture(kPresenterLog);
        sendActionResult(*world.repositories.chats(), outcome, world.repositories.chats()->findChat(5), value);
        // No wait is needed, as the presenter answers within the emit. Exactly one error is
        // required: two would show the user the same failure twice.
        QCOMPARE(errors.count(), 1);
        // A failure must not close the screen, so neither of the signals that say the chat is gone
        // may appear.
        QCOMPARE(deleted.count() + left.count(), 0);
        // QTEST reads the expected value from the text column itself, which is why that column is
        // not fetched above.
        QTEST(errors.at(0).at(0).toString(), "text");
        if (!log.isEmpty())
            QVERIFY2(capture.lines.contains(log), qPrintable(capture.lines.join(u'\n')));
    }

    void successesAndOtherChatsResults_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("value");
        QTest::addColumn<qint64>("chatId");
        // What a single answer makes the presenter emit; the test sends each answer twice and
        // doubles this list.
        QTest::addColumn<QStringList>("signalsGiven");
        const qint64 bound = 5;
        QTest::newRow("deleted") << Outcome::Delete << 0 << bound << QStringList {"chatDeleted"_s};
        QTest::newRow("left") << Outcome::Leave << 0 << bound << QStringList {"chatLeft"_s};
        // Closing, naming an administrator and clearing the history succeed silently; deleting and
        // leaving are the successes that the presenter passes on.
        QTest::newRow("closed") << Outcome::Close << 0 << bound << QStringList {};
        QTest::newRow("admin set") << Outcome::SetAdmin << 0 << bound << QStringList {};
        // Success for clearing is 1, where the rows above use 0; the 0 in the row of another
        // chat's clear is thus a failure.
        QTest::newRow("history cleared") << Outcome::Clear << 1 << bound << QStringList {};
        QTest::newRow("another chat deleted") << Outcome::Delete << 0 << qint64(6) << QStringList {};
        QTest::newRow("another chat's failure") << Outcome::Leave << 4 << qint64(6) << QStringList {};
        QTest::newRow("another chat's clear") << Outcome::Clear << 0 << qint64(6) << QStringList {};
        // No chat with id 0 is added, so the answer carries whatever getChatById gives for an
        // unknown id. Although 1 is a failure, it must neither crash nor show an error.
        QTest::newRow("no record") << Outcome::Delete << 1 << qint64(0) << QStringList {};
    }
    void successesAndOtherChatsResults()
    {
        QFETCH(Outcome, outcome);
        QFETCH(int, value);
        QFETCH(qint64, chatId);
        PresenterWorld world;
        QVERIFY(addChatOfKind(world, Chat::GroupChat, true, false, Chat::Admin, false, false));
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true, {member(kSelf)}));
        ChatPresenter presenter;
        presenter.setChatId(5);
        SignalOrder order(&presenter);
        ChatRepository &chats = *world.repositories.chats();
        // Twice: each answer is taken on its own.
        sendActionResult(chats, outcome, chats.getChatById(chatId), value);
        sendActionResult(chats, outcome, chats.getChatById(chatId), value);
        QStringList twice;
        QFETCH(QStringList, signalsGiven);
        // For the row "deleted" this gives chatDeleted twice: the presenter does not remember that
        // it has already reported the deletion.
        twice << signalsGiven << signalsGiven;
        QCOMPARE(order.take(), twice);
        // Unbound, nothing concerns the presenter.
        presenter.setChatId(0);
        // Drops the signals of the unbinding, so the empty record below speaks of the result
        // alone.
        order.take();
        // Sends the result for chat 5 whatever the row's own id, as that is the chat the presenter
        // was bound to a moment ago.
        sendActionResult(chats, outcome, chats.getChatById(5), value);
        QVERIFY(order.take().isEmpty());
    }

    // Two screens of one chat, the members dialog's asking: a refusal shows once, from the screen
    // that asked, and an answer it did not wait for shows nowhere.
    void aRightsRefusalShowsOnTheScreenThatAsked()
    {
        PresenterWorld world;
        QVERIFY(addChatOfKind(world, Chat::GroupChat, true, false, Chat::Admin, false, false));
        ChatPresenter asking;
        ChatPresenter other;
        asking.setChatId(5);
        other.setChatId(5);
        QSignalSpy askingErrors(&asking, &ChatPresenter::chatActionError);
        QSignalSpy otherErrors(&other, &ChatPresenter::chatActionError);
        asking.setMemberToAdmin(Int64(kActionsOther));
        ChatRepository &chats = *world.repositories.chats();
        // The first refusal answers the request and ends the waiting; the second finds nobody
        // waiting. Without that rule the asking screen would show two errors, and the other one
        // might show them too.
        for (int answer = 0; answer < 2; ++answer)
            sendActionResult(chats, Outcome::SetAdmin, chats.findChat(5),
                             int(CoreApi::SetAdminResult::WrongCurrentRole));
        QCOMPARE(askingErrors.count(), 1);
        QCOMPARE(otherErrors.count(), 0);
    }

    void actionsAskTheCoreAboutTheBoundChat()
    {
        PresenterWorld world;
        // The user is a plain member, so the rule for the last administrator can't hold back the
        // leave request.
        QVERIFY(addChatOfKind(world, Chat::GroupChat, true, false, Chat::User, false, false));
        ChatPresenter presenter;
        presenter.setChatId(5);
        presenter.deleteChat();
        presenter.deleteGroupChat();
        presenter.clearHistory();
        presenter.leaveChat();
        FakeChatsManager &core = *world.chatsArea();
        // Leaving is the last of the four actions, so after its request has arrived the deletions
        // before it can be read without further waits.
        QTRY_COMPARE(core.callCount("requestLeaveChat"_s), 1);
        QCOMPARE(core.calls("requestDeleteChat"_s).at(0).arguments, QVariantList {qint64(5)});
        QCOMPARE(core.calls("requestDeleteAndCloseChat"_s).at(0).arguments, QVariantList {qint64(5)});
        QCOMPARE(core.calls("requestLeaveChat"_s).at(0).arguments, QVariantList {qint64(5)});
        // The helper closes the chat to mark the end, and that close request is the one whose
        // argument the next line checks.
        QCOMPARE(actionRequestsAfterMarker(world, presenter, "clearChatMessages"_s), 1);
        QCOMPARE(core.calls("requestCloseChat"_s).at(0).arguments, QVariantList {qint64(5)});
    }

    void lastAdministratorMayNotLeave_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("selfRole");
        // The other members' roles, after the user.
        QTest::addColumn<QList<int>>("others");
        QTest::addColumn<QString>("refusal");
        // The two wordings must match the presenter's letter for letter, as the test compares the
        // whole text.
        const QString group = "You can't leave group because you're the only administrator. You should make other "
                              "user administrator or delete group."_s;
        const QString channel = "You can't leave channel because you're the only administrator. You should make "
                                "other user administrator or delete channel."_s;
        QTest::newRow("only admin, one other")
            << int(Chat::GroupChat) << int(Chat::Admin) << QList<int> {Chat::User} << group;
        QTest::newRow("only admin, two others")
            << int(Chat::GroupChat) << int(Chat::Admin) << QList<int> {Chat::User, Chat::PendingUser} << group;
        QTest::newRow("only admin of a channel")
            << int(Chat::Channel) << int(Chat::Admin) << QList<int> {Chat::User} << channel;
        // A kind that is not known to be a group gets the channel wording.
        QTest::newRow("only admin, unknown kind")
            << int(Chat::UnknownChat) << int(Chat::Admin) << QList<int> {Chat::User} << channel;
        // One more administrator among the others is enough to let the user go, wherever in the
        // list that member stands.
        QTest::newRow("another admin") << int(Chat::GroupChat) << int(Chat::Admin)
                                       << QList<int> {Chat::User, Chat::Admin} << QString();
        // With nobody else in the chat there is no one to name as administrator, so leaving is
        // allowed. The refusal needs three things at once: the user is an administrator, others
        // are there, and none of them is one.
        QTest::newRow("the only member") << int(Chat::GroupChat) << int(Chat::Admin) << QList<int> {} << QString();
        QTest::newRow("not an admin") << int(Chat::Channel) << int(Chat::User) << QList<int> {Chat::User} << QString();
    }
    void lastAdministratorMayNotLeave()
    {
        QFETCH(int, type);
        QFETCH(int, selfRole);
        QFETCH(QList<int>, others);
        QFETCH(QString, refusal);
        PresenterWorld world;
        QVERIFY(world.repositories.signIn(kSelf));
        // The user comes first and the others follow with ids 30, 31 and so on, so a row with two
        // others makes a chat of three.
        QList<Chat::Member> members {member(kSelf, Chat::ContactRole(selfRole))};
        for (int index = 0; index < others.size(); ++index)
            members.append(member(kActionsOther + index, Chat::ContactRole(others.at(index))));
        world.repositories.addChat(makeChat(5, Chat::Type(type), true, members));
        ChatPresenter presenter;
        presenter.setChatId(5);
        QCOMPARE(presenter.hasAdminRights(), selfRole == Chat::Admin);
        QSignalSpy errors(&presenter, &ChatPresenter::chatActionError);
        presenter.leaveChat();
        // An empty refusal means that leaving is allowed: one request and no error. Otherwise the
        // presenter stops before asking the core, and the marker makes sure that the 0 is not just
        // a request still on its way.
        QCOMPARE(actionRequestsAfterMarker(world, presenter, "requestLeaveChat"_s), refusal.isEmpty() ? 1 : 0);
        QCOMPARE(errors.count(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(errors.at(0).at(0).toString(), refusal);
    }

    void removeDeletedChatClosesEveryScreenOfTheChat()
    {
        PresenterWorld world;
        QVERIFY(addChatOfKind(world, Chat::GroupChat, true, false, Chat::User, false, false));
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true, {member(kSelf)}));
        ChatPresenter first;
        ChatPresenter second;
        ChatPresenter elsewhere;
        first.setChatId(5);
        second.setChatId(5);
        elsewhere.setChatId(6);
        QSignalSpy firstDeleted(&first, &ChatPresenter::chatDeleted);
        QSignalSpy secondDeleted(&second, &ChatPresenter::chatDeleted);
        QSignalSpy elsewhereDeleted(&elsewhere, &ChatPresenter::chatDeleted);
        // Called on a screen bound to chat 6, to show that the id passed decides who is told, not
        // the chat of the presenter that is asked.
        elsewhere.removeDeletedChat(5);
        QCOMPARE(firstDeleted.count(), 1);
        QCOMPARE(secondDeleted.count(), 1);
        QCOMPARE(elsewhereDeleted.count(), 0);
        // An id of 0 tells nobody, so the sum stays at the two signals counted above.
        elsewhere.removeDeletedChat(0);
        QCOMPARE(firstDeleted.count() + secondDeleted.count() + elsewhereDeleted.count(), 2);
    }

    void closedAndDeletedChatLeavesTheListOnce_data()
    {
        // Serves as a switch: any number above 0 binds both presenters, to chats 1 and 2.
        QTest::addColumn<int>("screens");
        QTest::newRow("no screen") << 0;
        QTest::newRow("its screen and another") << 2;
    }
    void closedAndDeletedChatLeavesTheListOnce()
    {
        QFETCH(int, screens);
        ChatListFixture fixture;
        fixture.addChat(1, "one"_s, 100, 900);
        fixture.addChat(2, "two"_s, 100, 300);
        ChatListModel model;
        // The model has to hold both rows before the callback comes, or there would be no row
        // whose removal could be counted.
        QVERIFY(ChatListFixture::loadFully(model));
        ChatRepository *chats = fixture.repository();
        // Both presenters exist in either row of the table, so the spies below can be set up the
        // same way; without screens they just stay unbound.
        ChatPresenter bound;
        ChatPresenter other;
        if (screens > 0) {
            bound.setChatId(1);
            other.setChatId(2);
        }
        QSignalSpy notices(&bound, &ChatPresenter::chatClosedAndDeletedNotify);
        QSignalSpy otherNotices(&other, &ChatPresenter::chatClosedAndDeletedNotify);
        QSignalSpy deletions(chats, &ChatRepository::deleteChatResult);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        // The list model's lines alone: the chat repository's requests log on the fake core's
        // worker, also those the bound screens made before.
        fixture.kit().settle();
        // The first rule silences every category and the second opens one again. Their order
        // matters, because a later rule overrides an earlier one.
        LogCapture capture("*=false\ncom.zorbel.models.ChatListModel*=true"_s);
        QVERIFY(fixture.kit().chatsManager()->emitCallback("callbackChatClosedAndDeleted", {qint64(1)}));
        // The removed row is the sign that the callback has got through; the counts below are read
        // after it.
        QTRY_COMPARE(removals.count(), 1);
        QCOMPARE(ChatListFixture::chatIds(model), QList<qint64> {2});
        // No screen echoes the notice as a deletion; the bound one alone tells its workspace.
        QCOMPARE(deletions.count(), 0);
        QCOMPARE(otherNotices.count(), 0);
        QCOMPARE(notices.count(), screens > 0 ? 1 : 0);
        if (screens > 0) {
            QCOMPARE(notices.at(0).at(0).toLongLong(), 1);
            // The workspace's alert has closed: every screen of the chat learns it once.
            QSignalSpy deleted(&bound, &ChatPresenter::chatDeleted);
            // The notice by itself did not say chatDeleted. This call does, through one
            // deleteChatResult of the repository, which is why deletions rises from 0 to 1.
            bound.removeDeletedChat(1);
            QCOMPARE(deleted.count(), 1);
            QCOMPARE(deletions.count(), 1);
        }
        // Repeated on purpose: the deletion announced for the screens also reaches the list's
        // repository, and chat 1, already gone from the list, must not cost a second row.
        QCOMPARE(removals.count(), 1);
        // The list model must also stay quiet in its log about removeChat; on failure the captured
        // lines are printed.
        QVERIFY2(capture.lines.filter("removeChat"_s).isEmpty(), qPrintable(capture.lines.join(u'\n')));
    }
};

ZORBEL_TEST(TstChatPresenterActions)
#include "tst_chat_presenter_actions.moc"
