/*
 * Binds a chat presenter to chats held by a fake core and compares what it announces, which rules
 * it answers and what it asks of the core. Most tests put a chat into the repository, bind the
 * presenter by id and record its signals; others leave the data on the core's side, so that the
 * presenter has to wait for it to load. The expected signal lists and rule maps come from shared
 * helpers, so a change in the presenter's announcements or rules is followed there first. Recorded
 * signals are taken before a step whose own signals matter, or those of the binding would mix with
 * them.
 */
#include "log_capture.h"
#include "models/chat_contact_list_model.h"
#include "qmlhost/qml_registration.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "test_registry.h"
#include "text_literal.h"
#include "tst_chat_presenter_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace chat_presenter_test;

namespace chat_presenter_binding_test {

// The presenter's own lines among what a capture holds.
QStringList presenterLines(const QStringList &lines)
{
    // Matches by substring, so a line of another class that mentions the presenter is kept too;
    // the order of the lines is preserved.
    return lines.filter(QStringLiteral("ChatPresenter"));
}

// What initProperties announces, in its order, around the own flags' rules.
QStringList initSignals(bool bound)
{
    // The tests compare whole lists, so the order here is part of the expectation: moving one
    // announcement in the presenter fails them even if the same signals are still sent.
    QStringList names {"canCallChanged"_s, "canEditChatPropertiesChanged"_s};
    // The two sending rules are announced for a bound chat alone, which gives 21 names when bound
    // and 19 when not.
    if (bound)
        names << "canSendMessageChanged"_s
              << "canSendAttachmentChanged"_s;
    names << "chatTypeChanged"_s
          << "chatEncryptedChanged"_s
          << "broadcastChanged"_s
          << "commentChatChanged"_s
          << "deviceBotChatChanged"_s
          << "chatNameChanged"_s
          << "chatAvatarUrlChanged"_s
          << "chatMutedChanged"_s
          << "canSearchChanged"_s
          << "canLeaveChatChanged"_s
          << "canOpenDetailsChanged"_s
          << "showFilesAndMediaChanged"_s
          << "showMemberListChanged"_s
          << "membersChanged"_s
          << "membersCountChanged"_s
          << "unreadMessageCountChanged"_s
          << "draftChanged"_s;
    return names;
}

// The own flags' rules open the list of initSignals, so they are cut from its front: four names
// when bound, and two when not, because the sending rules are missing there. A name put in front
// of them in initSignals would shift this cut.
QStringList selfSignals(bool bound)
{
    return initSignals(bound).mid(0, bound ? 4 : 2);
}

// The rules and flags a screen reads, as one row of booleans.
QVariantMap rules(const ChatPresenter &presenter)
{
    // The keys have to be the same as in expected(), since the two maps are compared whole: a rule
    // added to one of them alone fails every row of permissionRules.
    return {{"canCall"_s, presenter.canCall()},
            {"canEditChatProperties"_s, presenter.canEditChatProperties()},
            {"canLeaveChat"_s, presenter.canLeaveChat()},
            {"canSearch"_s, presenter.canSearch()},
            {"canSendMessage"_s, presenter.canSendMessage()},
            {"canSendAttachment"_s, presenter.canSendAttachment()},
            {"canOpenDetails"_s, presenter.canOpenDetails()},
            {"showFilesAndMedia"_s, presenter.showFilesAndMedia()},
            {"showMemberList"_s, presenter.showMemberList()},
            {"deviceBotChat"_s, presenter.deviceBotChat()},
            {"broadcast"_s, presenter.broadcast()},
            {"commentChat"_s, presenter.commentChat()}};
}

// The rules that differ from an encrypted group where the user is a plain member.
QVariantMap expected(const QVariantMap &changes)
{
    // A row of the table names just its differences. With no changes the map says that a plain
    // member may call, leave, search, write, attach and open details, but not edit the chat.
    QVariantMap row {{"canCall"_s, true},        {"canEditChatProperties"_s, false},
                     {"canLeaveChat"_s, true},   {"canSearch"_s, true},
                     {"canSendMessage"_s, true}, {"canSendAttachment"_s, true},
                     {"canOpenDetails"_s, true}, {"showFilesAndMedia"_s, true},
                     {"showMemberList"_s, true}, {"deviceBotChat"_s, false},
                     {"broadcast"_s, false},     {"commentChat"_s, false}};
    // An existing key has its value replaced. A misspelt key would instead become a thirteenth
    // entry, and the comparison with the twelve real rules would fail rather than pass unnoticed.
    for (auto change = changes.cbegin(); change != changes.cend(); ++change)
        row.insert(change.key(), change.value());
    return row;
}

// A group as the core would answer for it, with each answer marked Ok. The list of members and the
// role of each member are separate answers, so an id added to members needs its entry in
// memberInfos as well.
FakeChatsManager::ChatRow presenterGroupRow(const QString &name)
{
    FakeChatsManager::ChatRow row;
    row.type = {CoreApi::APIResult::Ok, CoreApi::ChatType::Group, {}};
    row.name = {CoreApi::APIResult::Ok, name};
    row.unreadMessageCount = {CoreApi::APIResult::Ok, 3};
    row.members = {CoreApi::APIResult::Ok, {kSelf, kPeer}};
    row.memberInfos.insert(kSelf, {CoreApi::APIResult::Ok, {CoreApi::ChatMemberRole::Admin, QString()}});
    row.memberInfos.insert(kPeer, {CoreApi::APIResult::Ok, {CoreApi::ChatMemberRole::User, QString()}});
    return row;
}

// The same contact is built twice with the flag turned round, which is how a test plays a peer
// being unblocked.
FakeContactsManager::ContactRow person(const QString &name, bool blocked)
{
    FakeContactsManager::ContactRow row;
    row.displayName = {CoreApi::APIResult::Ok, name};
    row.blocked = {CoreApi::APIResult::Ok, blocked};
    return row;
}

} // namespace chat_presenter_binding_test

using namespace chat_presenter_binding_test;

// The chat presenter bound to a chat over the fake core: what it announces when bound and unbound,
// its permission rules for every kind of chat, the handlers that keep it in step, the read mark.
class TstChatPresenter : public QObject
{
    Q_OBJECT

private slots:
    void bindingAnnouncesTheChat()
    {
        PresenterWorld world;
        QVERIFY(world.repositories.signIn(kSelf));
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true, {member(kSelf, Chat::Admin), member(kPeer)}));
        ChatPresenter presenter;
        SignalOrder order(&presenter);
        presenter.setChatId(5);
        // Binding gives 27 signals: the id, the admin rights, the 21 of the properties and then
        // the four own rules once more. Those four are therefore announced twice in one binding,
        // and the list keeps both.
        QStringList bound {"chatIdChanged"_s, "adminRightsChanged"_s};
        bound << initSignals(true) << selfSignals(true);
        QCOMPARE(order.take(), bound);
        QCOMPARE(presenter.chatId().value(), 5);
        QVERIFY(presenter.hasAdminRights());
        QCOMPARE(presenter.members(),
                 (QVariantList {QVariant::fromValue(Int64(kSelf)), QVariant::fromValue(Int64(kPeer))}));
        QCOMPARE(presenter.membersCount(), 2);

        // Setting the id that is already bound is no change and announces nothing. The empty
        // record also relies on take() having cleared what the first binding left.
        presenter.setChatId(5);
        QVERIFY(order.take().isEmpty());

        // Unbound: every chat value empty and every rule false but details; the own flags stay.
        presenter.setChatId(0);
        // The admin rights are not announced here because they do not change: hasAdminRights still
        // answers true below. That leaves 22 signals, the id, 19 and 2.
        QStringList unbound {"chatIdChanged"_s};
        unbound << initSignals(false) << selfSignals(false);
        QCOMPARE(order.take(), unbound);
        QCOMPARE(presenter.chatType(), -1);
        QCOMPARE(presenter.membersCount(), 0);
        QVERIFY(presenter.members().isEmpty());
        QVERIFY(presenter.chatName().isEmpty());
        QVERIFY(presenter.draft().isEmpty());
        QVERIFY(presenter.hasAdminRights());
        // Two rules are absent from the changes because their defaults already fit:
        // canEditChatProperties is false and canOpenDetails stays true.
        QCOMPARE(rules(presenter),
                 expected({{"canCall"_s, false},
                           {"canLeaveChat"_s, false},
                           {"canSearch"_s, false},
                           {"canSendMessage"_s, false},
                           {"canSendAttachment"_s, false},
                           {"showFilesAndMedia"_s, false},
                           {"showMemberList"_s, false}}));
    }

    void anUnloadedChatFillsWhenItLoads()
    {
        PresenterWorld world;
        // The chat is given to the fake core and not to the repository, so at the moment of
        // binding there is no loaded record to show and the type reads -1.
        world.chatsArea()->setChat(8, presenterGroupRow("Team"_s));
        ChatPresenter presenter;
        SignalOrder order(&presenter);
        presenter.setChatId(8);
        QCOMPARE(presenter.chatType(), -1);
        // Binding has already announced chatNameChanged once for the empty name. Dropping the
        // record here makes the later check prove that the load announced it again.
        order.take();
        QTRY_COMPARE(presenter.chatName(), "Team"_s);
        QCOMPARE(presenter.chatType(), int(Chat::GroupChat));
        QCOMPARE(presenter.unreadMessageCount(), 3);
        QCOMPARE(presenter.membersCount(), 2);
        QVERIFY(order.take().contains("chatNameChanged"_s));
        // An id the core does not know binds too, and shows nothing.
        presenter.setChatId(-1);
        QCOMPARE(presenter.chatId().value(), -1);
        // Waiting for the error state matters: before it, a type of -1 would just mean that the
        // answer has not come yet.
        QTRY_VERIFY(world.repositories.chats()->findChat(-1)->isError());
        QCOMPARE(presenter.chatType(), -1);
    }

    void permissionRules_data()
    {
        // The values of each row are streamed in the order of these columns and with their exact
        // types, which is why the enumerators are cast to int below.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("freeToJoin");
        QTest::addColumn<int>("selfRole");
        QTest::addColumn<bool>("deviceBot");
        QTest::addColumn<bool>("peerBlocked");
        QTest::addColumn<QVariantMap>("rules");
        // Used as the user's role in the single, private and device bot rows, where the chat gives
        // the user no role of its own.
        const int none = kNotAMember;
        QTest::newRow("group, member") << int(Chat::GroupChat) << true << false << int(Chat::User) << false << false
                                       << expected({});
        QTest::newRow("group, admin") << int(Chat::GroupChat) << true << false << int(Chat::Admin) << false << false
                                      << expected({{"canEditChatProperties"_s, true}});
        // An excluded user loses calling and both ways of sending, yet may still search, leave and
        // see the members.
        QTest::newRow("group, excluded")
            << int(Chat::GroupChat) << true << false << int(Chat::Excluded) << false << false
            << expected({{"canCall"_s, false}, {"canSendMessage"_s, false}, {"canSendAttachment"_s, false}});
        // Without encryption the group loses calls, search and attachments, while plain text can
        // still be sent.
        QTest::newRow("unencrypted group")
            << int(Chat::GroupChat) << false << false << int(Chat::User) << false << false
            << expected({{"canCall"_s, false}, {"canSearch"_s, false}, {"canSendAttachment"_s, false}});
        // Differs from the row before in freeToJoin alone, and that turns the unencrypted group
        // into a comment chat, which also hides files and the member list.
        QTest::newRow("comment chat") << int(Chat::GroupChat) << false << true << int(Chat::User) << false << false
                                      << expected({{"canCall"_s, false},
                                                   {"canSearch"_s, false},
                                                   {"canSendAttachment"_s, false},
                                                   {"showFilesAndMedia"_s, false},
                                                   {"showMemberList"_s, false},
                                                   {"commentChat"_s, true}});
        // These hold for a channel without encryption. An encrypted channel, in a row further
        // down, does not count as a broadcast and answers like a plain group.
        const QVariantMap broadcastRules {{"canCall"_s, false},           {"canSearch"_s, false},
                                          {"canSendMessage"_s, false},    {"canSendAttachment"_s, false},
                                          {"showFilesAndMedia"_s, false}, {"showMemberList"_s, false},
                                          {"broadcast"_s, true}};
        QTest::newRow("broadcast, member")
            << int(Chat::Channel) << false << false << int(Chat::User) << false << false << expected(broadcastRules);
        // An administrator of a broadcast gains text and editing; attachments, calls and search
        // stay off, as they do for its members.
        QVariantMap adminBroadcast = broadcastRules;
        adminBroadcast.insert("canSendMessage"_s, true);
        adminBroadcast.insert("canEditChatProperties"_s, true);
        QTest::newRow("broadcast, admin")
            << int(Chat::Channel) << false << false << int(Chat::Admin) << false << false << expected(adminBroadcast);
        QTest::newRow("encrypted channel")
            << int(Chat::Channel) << true << false << int(Chat::User) << false << false << expected({});
        QTest::newRow("single chat") << int(Chat::SingleChat) << true << false << none << false << false
                                     << expected({{"canEditChatProperties"_s, true},
                                                  {"canLeaveChat"_s, false},
                                                  {"showMemberList"_s, false}});
        // Blocking the peer changes the two sending rules and nothing else: compared with the row
        // before, calls and search stay allowed.
        QTest::newRow("single chat, blocked peer") << int(Chat::SingleChat) << true << false << none << false << true
                                                   << expected({{"canEditChatProperties"_s, true},
                                                                {"canLeaveChat"_s, false},
                                                                {"canSendMessage"_s, false},
                                                                {"canSendAttachment"_s, false},
                                                                {"showMemberList"_s, false}});
        // Unlike a single chat, a private one can neither be called nor have its properties
        // edited, though text and attachments may be sent.
        QTest::newRow("private chat") << int(Chat::Private) << true << false << none << false << false
                                      << expected({{"canCall"_s, false},
                                                   {"canLeaveChat"_s, false},
                                                   {"showMemberList"_s, false}});
        // The type is the same as in the single chat row; the deviceBot column alone closes calls,
        // search, sending and details. Editing stays allowed.
        QTest::newRow("device bot") << int(Chat::SingleChat) << true << false << none << true << false
                                    << expected({{"canCall"_s, false},
                                                 {"canEditChatProperties"_s, true},
                                                 {"canLeaveChat"_s, false},
                                                 {"canSearch"_s, false},
                                                 {"canSendMessage"_s, false},
                                                 {"canSendAttachment"_s, false},
                                                 {"canOpenDetails"_s, false},
                                                 {"showMemberList"_s, false},
                                                 {"deviceBotChat"_s, true}});
    }

    // Runs once for each row above. The chat is in place before the presenter binds, so the rules
    // can be read at once, without waiting for a load.
    void permissionRules()
    {
        QFETCH(int, type);
        QFETCH(bool, encrypted);
        QFETCH(bool, freeToJoin);
        QFETCH(int, selfRole);
        QFETCH(bool, deviceBot);
        QFETCH(bool, peerBlocked);
        QFETCH(QVariantMap, rules);
        PresenterWorld world;
        QVERIFY(addChatOfKind(world, Chat::Type(type), encrypted, freeToJoin, selfRole, deviceBot, peerBlocked));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // The qualified name is needed: QFETCH has declared a local variable called rules, which
        // hides the helper function of the same name.
        QCOMPARE(chat_presenter_binding_test::rules(presenter), rules);
    }

    // The core lists the user beside the peer of a single chat, in name order, and answers Excluded
    // for the user's role there: the peer is still the other one, and the chat is open.
    void aSingleChatAsTheCoreListsIt()
    {
        PresenterWorld world;
        QVERIFY(world.repositories.signIn(kSelf));
        world.repositories.addContact(kPeer, "Peer"_s);
        // The role Excluded closes a group, as the table above has it. In a single chat it must
        // not, and the user, listed first here, must not be taken for the peer.
        world.repositories.addChat(makeChat(5, Chat::SingleChat, true, {member(kSelf, Chat::Excluded), member(kPeer)}));
        ChatPresenter presenter;
        presenter.setChatId(5);
        QCOMPARE(presenter.singleChatContactId().value(), kPeer);
        QVERIFY(!presenter.chatClosed());
        QVERIFY(presenter.canSendMessage());
        QVERIFY(presenter.canSendAttachment());
        QVERIFY(presenter.canCall());
    }

    void withoutTheFeatureSwitchesNoSingleChatIsEditable()
    {
        PresenterWorld world;
        // Replaces the providers with the chat service alone and leaves the other three empty. The
        // single chat rows of permissionRules expect editing to be allowed, so the answer false
        // below comes from what is left out here.
        ClientRoot::set({[&world] { return static_cast<IChatService *>(&world.service); }, {}, {}, {}});
        world.repositories.addContact(kPeer, "Peer"_s);
        world.repositories.addChat(makeChat(5, Chat::SingleChat, true, {member(kPeer)}));
        ChatPresenter presenter;
        presenter.setChatId(5);
        QVERIFY(!presenter.canEditChatProperties());
        QCOMPARE(presenter.singleChatContactId().value(), kPeer);
    }

    // Nobody else may have asked for the peer's record: the presenter does, or a blocked peer
    // would look open.
    void aBlockedPeerIsLoadedAndFollowed()
    {
        PresenterWorld world;
        // The contact exists in the fake core but is not added to the repository, so its blocked
        // state becomes known only if somebody asks for it.
        world.kit.contactsManager()->setContact(kPeer, person("Peer"_s, true));
        world.repositories.addChat(makeChat(5, Chat::SingleChat, true, {member(kPeer)}));
        ChatPresenter presenter;
        SignalOrder order(&presenter);
        presenter.setChatId(5);
        // The rules are read after the record has loaded; read earlier, they would say nothing
        // about the blocked flag.
        QTRY_VERIFY(world.repositories.contacts()->findContact(kPeer)->isLoaded());
        QVERIFY(!presenter.canSendMessage());
        QVERIFY(!presenter.canSendAttachment());
        // Clears what the binding and the load announced, so the check at the end can be met only
        // by the unblocking.
        order.take();
        // Unblocked on another device: both rules are announced again and read open.
        world.kit.contactsManager()->setContact(kPeer, person("Peer"_s, false));
        // The callback carries the id and a field, not the new state, so the record has to be read
        // again before the presenter can see the peer unblocked.
        world.kit.contactsManager()->emitCallback("callbackContactChanged",
                                                  {kPeer, QVariant::fromValue(CoreApi::ContactChangedField(0))});
        QTRY_VERIFY(presenter.canSendMessage());
        QVERIFY(presenter.canSendAttachment());
        QVERIFY(order.take().contains("canSendMessageChanged"_s));
    }

    void theOwnRecordArrivingRefreshesTheOwnFlags()
    {
        PresenterWorld world;
        // The chat lists kSelf as an administrator, but nobody has signed in yet, so the presenter
        // can't match that member to the user and both flags read false.
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true, {member(kSelf, Chat::Admin)}));
        ChatPresenter presenter;
        presenter.setChatId(5);
        QVERIFY(!presenter.hasAdminRights());
        QVERIFY(!presenter.canEditChatProperties());
        // Recording starts after the binding, so adminRightsChanged in the record stems from the
        // sign-in.
        SignalOrder order(&presenter);
        QVERIFY(world.repositories.signIn(kSelf));
        QTRY_VERIFY(presenter.hasAdminRights());
        QVERIFY(presenter.canEditChatProperties());
        QVERIFY(order.take().contains("adminRightsChanged"_s));
    }

    void handlersKeepToTheBoundChat()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true));
        ChatRepository *chats = world.repositories.chats();
        ChatPresenter presenter;
        presenter.setChatId(5);
        SignalOrder order(&presenter);
        QStringList errors;
        connect(&presenter, &ChatPresenter::chatUpdateError, this, [&](const QString &text) { errors << text; });
        // Chat 6 is in the repository but not bound, and 0 is the id of no chat. Neither may reach
        // the presenter, whichever of the seven signals carries it.
        for (const qlonglong chatId : {qlonglong(6), qlonglong(0)}) {
            emit chats->chatNameChanged(chatId);
            emit chats->chatAvatarUrlChanged(chatId);
            emit chats->chatMutedChanged(chatId);
            emit chats->chatUnreadMessageCountChanged(chatId);
            emit chats->chatJoined(chatId, true);
            emit chats->chatUpdateError(chatId);
            emit chats->chatDataLoaded(chatId);
        }
        QVERIFY(order.take().isEmpty());
        emit chats->chatNameChanged(5);
        emit chats->chatAvatarUrlChanged(5);
        emit chats->chatMutedChanged(5);
        emit chats->chatUnreadMessageCountChanged(5);
        emit chats->chatJoined(5, true);
        emit chats->chatUpdateError(5);
        // Six signals went in and seven come out, because a change of the unread counter announces
        // the unread mentions as well. The repository's signals are handled within the emit, so no
        // wait is needed.
        QCOMPARE(order.take(),
                 QStringList({"chatNameChanged"_s, "chatAvatarUrlChanged"_s, "chatMutedChanged"_s,
                              "unreadMessageCountChanged"_s, "unreadMentionCountChanged"_s, "joinedChanged"_s,
                              "chatUpdateError"_s}));
        QVERIFY(presenter.joined());
        QCOMPARE(errors, QStringList({"Update error. Try again later."_s}));
        emit chats->chatDataLoaded(5);
        // A load refreshes the properties, then the members.
        QStringList loaded = initSignals(true);
        // The member step repeats the four own rules before the two member signals. With the 21
        // names of the properties the whole load announces 27.
        loaded << "canCallChanged"_s
               << "canEditChatPropertiesChanged"_s
               << "canSendMessageChanged"_s
               << "canSendAttachmentChanged"_s
               << "membersChanged"_s
               << "membersCountChanged"_s;
        QCOMPARE(order.take(), loaded);
    }

    void theMemberModelIsMadeOnceAndFollowsTheBinding()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true, {member(30), member(kPeer)}));
        world.repositories.addChat(makeChat(6, Chat::GroupChat, true, {member(40)}));
        ChatPresenter presenter;
        presenter.setChatId(5);
        auto *model = qobject_cast<ChatContactListModel *>(presenter.chatMembers());
        QVERIFY(model);
        // A view may hold on to the model, so asking again has to give the same object and not a
        // fresh one.
        QCOMPARE(presenter.chatMembers(), model);
        QCOMPARE(model->getMembers(), (QList<Chat::Member> {member(30), member(kPeer)}));
        // Another chat: the model keeps its list until the members change.
        presenter.setChatId(6);
        QCOMPARE(model->getMembers(), (QList<Chat::Member> {member(30), member(kPeer)}));
        // Unbinding resets the model, so the binding that follows fills it anew. Going from 5 to 6
        // directly left members 30 and kPeer in it; going through 0 gives member 40.
        presenter.setChatId(0);
        QVERIFY(!model->isInitialized());
        presenter.setChatId(6);
        QCOMPARE(model->getMembers(), (QList<Chat::Member> {member(40)}));
        ChatPresenter unbound;
        auto *empty = qobject_cast<ChatContactListModel *>(unbound.chatMembers());
        // A presenter that was never bound still hands out a model, though one without a member
        // list, so a caller need not expect null.
        QVERIFY(empty && !empty->isInitialized());
    }

    void readMarkAndUnreadCounterGoToTheService()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        // Called before any binding on purpose: the request still goes out, with chat id 0, and is
        // the first of the two counted below.
        presenter.clearUnreadMessageCount();
        presenter.setChatId(5);
        presenter.setMessageReadStatus(77);
        presenter.clearUnreadMessageCount();
        // The second clearing is the last request made, so once it has been counted the read mark
        // sent before it is looked up without a wait of its own.
        QTRY_COMPARE(world.chatsArea()->callCount("clearChatUnreadMessageCount"_s), 2);
        QCOMPARE(world.chatsArea()->calls("clearChatUnreadMessageCount"_s).at(0).arguments, QVariantList({qint64(0)}));
        QCOMPARE(world.chatsArea()->calls("clearChatUnreadMessageCount"_s).at(1).arguments, QVariantList({qint64(5)}));
        QCOMPARE(world.chatsArea()->calls("setMessageReadStatus"_s).first().arguments,
                 QVariantList({qint64(77), true}));
    }

    // Without a chat service, clearing the counter does nothing, as the read mark does.
    void withoutAChatServiceNothingIsAsked()
    {
        PresenterWorld world;
        // The world sets up the services, so they are taken away after it is made and before the
        // presenter exists.
        ClientRoot::clear();
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // Capturing begins after the binding, so the exact list below holds the lines of these two
        // calls alone.
        LogCapture log(kPresenterLog);
        presenter.clearUnreadMessageCount();
        presenter.setMessageReadStatus(77);
        QCOMPARE(presenterLines(log.lines),
                 QStringList({"\"ChatPresenter\" clearUnreadMessageCount Chat service is not available!"_s,
                              "\"ChatPresenter\" setMessageReadStatus Chat service is not available!"_s}));
        // Holds for the binding too: with the chat already in the repository, nothing was asked of
        // the core's chats.
        QVERIFY(world.chatsArea()->calls().isEmpty());
    }

    void withoutAChatRepositoryNothingBinds()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::GroupChat, true, {member(kPeer)}));
        ChatPresenter presenter;
        presenter.setChatId(5);
        // The presenter is bound while the repository still exists and loses it afterwards, so the
        // getters are tried with a chat id but no place to look it up.
        Registry::unregisterObject<ChatRepository>();
        LogCapture log(kPresenterLog);
        QVERIFY(presenter.members().isEmpty());
        QVERIFY(presenter.draft().isEmpty());
        presenter.setChatId(6);
        // A failed binding does not keep the previous chat: the id falls to 0, neither the
        // requested 6 nor the old 5.
        QCOMPARE(presenter.chatId().value(), 0);
        // The lines stand in the order of the calls. The last two both come from setChatId, which
        // reports the missing repository and still goes on to refresh the properties.
        QCOMPARE(presenterLines(log.lines),
                 QStringList({"\"ChatPresenter\" members Chat repository is not available!"_s,
                              "\"ChatPresenter\" draft Chat repository is not available!"_s,
                              "void ChatPresenter::setChatId(Int64) Unable to access chat repository"_s,
                              "\"ChatPresenter\" initProperties Chat repository is not available!"_s}));
    }

    // QML makes the presenter and binds it by writing its id as text.
    void qmlBindsByChatId()
    {
        PresenterWorld world;
        world.repositories.addChat(makeChat(5, Chat::Channel, true));
        // The types have to be registered before the component gets its text, or the import and
        // the ChatPresenter name in it can't be resolved.
        zorbel::desktop::qml::registerTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.12\nimport com.desktop.project 1.0\n"
                          "ChatPresenter { chatId: \"5\"; property bool leave: canLeaveChat }",
                          QUrl());
        // The created object has no parent and belongs to this pointer. Being declared after the
        // engine, it is destroyed first, while the engine is still alive.
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        auto *presenter = qobject_cast<ChatPresenter *>(made.get());
        QVERIFY(presenter);
        QCOMPARE(presenter->chatId().value(), 5);
        // An unbound presenter answers false to canLeaveChat, so true here shows that the QML
        // binding read the rule with the chat already bound, or was told when it changed.
        QVERIFY(made->property("leave").toBool());
    }
};

ZORBEL_TEST(TstChatPresenter)
#include "tst_chat_presenter.moc"
