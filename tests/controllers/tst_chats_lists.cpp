/*
 * Checks what alice's chats API reads back: lists, filters, members, unread counts, single
 * properties and limits. The set-up makes two groups and a chat with kate once, and the later
 * tests share them through the fields. Each test makes its calls inside onCore, copies the results
 * into locals and compares them after it returns, because a failed Qt Test check only returns from
 * the function it stands in and inside a lambda would not end the test. Where a test needs a
 * certain name or unread count, it sets it in the models first and then reads through the API.
 */
#include "test_registry.h"
#include "tst_chats_manage_support.h"

#include "core/controllers/chatscontroller.h"
#include "core/models/messages/usermessagesmodel.h"

#include <QtTest>

#include <atomic>

using CoreApi::APIResult;
using CoreApi::ChatMemberRole;
using zorbel::test::ChatAnswers;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

// Walks whole once and steps forward in part at each match, so part has to keep the order but may
// leave gaps. With whole {1, 2, 3, 5}, part {2, 5} takes the index to 2 and passes, while {5, 2}
// finds its 5 at the very end, stops at 1 and fails. An empty part passes.
bool isSubsequence(const QList<qint64> &part, const QList<qint64> &whole)
{
    // Both the place of the next id to find and the number found so far. It is compared with the
    // size before each access, so ids left in whole after the last match do no harm.
    int at = 0;
    for (const qint64 id : whole) {
        if (at < part.size() && part.at(at) == id)
            ++at;
    }
    return at == part.size();
}

} // namespace

// The chat list and its filter, the getters, the members and the limits, through alice's chats API.
class TstChatsLists : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so they may take the
    // ids set here as valid.
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        answers_ = std::make_unique<ChatAnswers>(chats_.get());
        club_
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Club (north)"));
        star_ = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Star*"));
        QVERIFY(club_ && star_);
        // A contact known by a phone number too, whose name holds no digit.
        kate_ = zorbel::test::namedContact(*session_, QStringLiteral("kate"), QStringLiteral("Kate"),
                                           {{CoreApi::CredentialType::Phone, QStringLiteral("+15550100")}});
        // 0 means no answer yet, -1 a refusal, and a positive value is the chat's id. Without the
        // -1 a refusal would look like silence and use up the whole wait.
        std::atomic<qint64> opened {0};
        session_->onCore([&] {
            chats_->requestOpenSingleChatV2(kate_,
                                            CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate::direct(
                                                [&](CoreApi::OpenSingleChatResult result, long long chatId) {
                                                    opened = result == CoreApi::OpenSingleChatResult::Ok ? chatId : -1;
                                                }));
        });
        // This ends on a refusal too; the check for a positive id then fails the set-up.
        QVERIFY(QTest::qWaitFor([&] { return opened.load() != 0; }, kStallMs));
        kateChat_ = opened.load();
        QVERIFY(kateChat_ > 0);
    }

    // The columns hold indexes into the list that filter() builds. A chat named in neither column
    // is left unchecked: the row "other letters" says nothing about 0, 1 and 2.
    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("included");
        QTest::addColumn<QList<int>>("excluded");
        // 0 the private chat, 1 bob's, 2 kate's, 3 "Club (north)", 4 "Star*".
        QTest::newRow("private chat's name") << QStringLiteral("PRIV") << QList<int> {0} << QList<int> {1, 2, 3, 4};
        QTest::newRow("phone number") << QStringLiteral("5550100") << QList<int> {2} << QList<int> {0, 1, 3, 4};
        // A lone bracket is no valid regular expression, and a star as a wildcard would fit every
        // name. This row and the next therefore show that the filter text is taken literally.
        QTest::newRow("bracket") << QStringLiteral("(") << QList<int> {3} << QList<int> {0, 1, 2, 4};
        QTest::newRow("star") << QStringLiteral("*") << QList<int> {4} << QList<int> {0, 1, 2, 3};
        QTest::newRow("other letters") << QStringLiteral("cLuB") << QList<int> {3} << QList<int> {4};
        QTest::newRow("empty") << QString() << QList<int> {0, 1, 2, 3, 4} << QList<int> {};
    }

    // Looks for single chats instead of comparing whole lists, so further chats in the shared
    // session do not disturb it.
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, included);
        QFETCH(QList<int>, excluded);
        const QList<qint64> chats {session_->privateChat(), session_->aliceChat(), kateChat_, club_, star_};
        QList<qint64> all;
        QList<qint64> found;
        // Both lists are read in one call, so they describe the same state when their order is
        // compared.
        session_->onCore([&] {
            all = chats_->getChatsList();
            found = chats_->getChatsListFiltered(filter);
        });
        for (const int index : included)
            QVERIFY2(found.contains(chats.at(index)), qPrintable(QString::number(index)));
        for (const int index : excluded)
            QVERIFY2(!found.contains(chats.at(index)), qPrintable(QString::number(index)));
        QVERIFY(isSubsequence(found, all));
    }

    // Administrators first, then the names in code-unit order: Zed, Bob, anna.
    void memberOrder()
    {
        // By code units 'B' is 0x42, 'Z' 0x5A and 'a' 0x61. Names alone would give Bob, Zed, anna,
        // so Zed in first place shows the role at work; an order that ignores case would put anna
        // before Bob.
        const qint64 bob = zorbel::test::namedContact(*session_, QStringLiteral("mike"), QStringLiteral("Bob"));
        const qint64 anna = zorbel::test::namedContact(*session_, QStringLiteral("lena"), QStringLiteral("anna"));
        const std::shared_ptr<ContactsModel> contacts = session_->contactsModel();
        // alice makes the group, so she is its administrator: she is Zed here.
        qint64 zed = 0;
        // The session is shared, so the user's own name is kept here and given back once the
        // results are read.
        QString ownName;
        session_->onCore([&] {
            zed = contacts->getMyId();
            contacts->getContactName(zed, ownName);
            contacts->updateContactNameStrings(zed, QStringLiteral("Zed"), QString(), true);
        });
        // The members go in as anna, bob, the reverse of the expected order, so a list that merely
        // kept the order of the request would fail.
        const qint64 group = zorbel::test::aliceGroup(*session_, *answers_, {anna, bob}, QStringLiteral("Sorted"));
        QVERIFY(group);
        CoreApi::Int64ListResult members;
        CoreApi::Int64ListResult suggested;
        CoreApi::Int64ListResult everyone;
        CoreApi::Int64ListResult own;
        CoreApi::ChatMemberRoleResult outsider;
        CoreApi::ChatMemberInfoResult outsiderInfo;
        session_->onCore([&] {
            members = chats_->getChatMembersList(group);
            // Of the three names only anna holds an n, and it matches the capital N only when case
            // is ignored.
            suggested = chats_->getChatSuggestedContacts(group, QStringLiteral("N"));
            everyone = chats_->getChatSuggestedContacts(group, QString());
            own = chats_->getChatSuggestedContacts(group, QStringLiteral("Zed"));
            outsider = chats_->getChatMemberRoleInChat(group, kate_);
            outsiderInfo = chats_->getChatMemberInfo(group, kate_);
            // Put back before the first comparison, since a failed one leaves the function at
            // once.
            contacts->updateContactNameStrings(zed, ownName, QString(), true);
        });
        QCOMPARE(members, (CoreApi::Int64ListResult {APIResult::Ok, {zed, bob, anna}}));
        // A lower-case part of a name finds it in capitals too.
        QCOMPARE(suggested, (CoreApi::Int64ListResult {APIResult::Ok, {anna}}));
        // The user, a member too, is offered neither with the others nor by his own name.
        QCOMPARE(everyone, (CoreApi::Int64ListResult {APIResult::Ok, {bob, anna}}));
        // A name that fits nobody on offer is no error: the result is Ok with an empty list.
        QCOMPARE(own, (CoreApi::Int64ListResult {APIResult::Ok, {}}));
        // kate is a known contact outside the group. Asking for her role succeeds and gives
        // Excluded; it does not give InvalidId.
        QCOMPARE(outsider, (CoreApi::ChatMemberRoleResult {APIResult::Ok, ChatMemberRole::Excluded}));
        QCOMPARE(outsiderInfo.result, APIResult::Ok);
        QCOMPARE(outsiderInfo.value, (CoreApi::ChatMemberInfo {ChatMemberRole::Excluded, QString()}));
    }

    // A single chat lists both sides and the private chat the user alone. An unknown id gives
    // InvalidId with an empty list.
    void singleChatMembersHoldTheUser()
    {
        CoreApi::Int64ListResult single;
        CoreApi::Int64ListResult own;
        CoreApi::Int64ListResult unknown;
        qint64 myId = 0;
        session_->onCore([&] {
            single = chats_->getChatMembersList(session_->aliceChat());
            own = chats_->getChatMembersList(session_->privateChat());
            unknown = chats_->getChatMembersList(987654);
            myId = session_->contactsModel()->getMyId();
        });
        QCOMPARE(single.result, APIResult::Ok);
        // Size and contents are checked apart, which leaves the order of the two open.
        QCOMPARE(single.value.size(), 2);
        QVERIFY(single.value.contains(myId) && single.value.contains(session_->bobContact()));
        QCOMPARE(own.value, QList<qint64> {myId});
        QCOMPARE(unknown, (CoreApi::Int64ListResult {APIResult::InvalidId, {}}));
    }

    void clearUnreadCount()
    {
        // Taken before bob sends, so that awaitNewMessage can tell his message from those already
        // there.
        const QList<qint64> known = session_->messagesOf(session_->aliceChat());
        QVERIFY(!session_->bob()
                     .command(op("send",
                                 {{QStringLiteral("chat"), double(session_->bobChat())},
                                  {QStringLiteral("text"), QStringLiteral("Unread for now")}}))
                     .isEmpty());
        QVERIFY(session_->awaitNewMessage(session_->aliceChat(), known));
        // The direct connection runs the counter inside the emitting call, so its value is current
        // on the next line of the lambda below. The context object is declared after the counter
        // and destroyed before it, which cuts the connection while the counter still exists.
        std::atomic<int> unreadChanges {0};
        QObject context;
        QObject::connect(
            session_->chatsModel().get(), &ChatsModelInterface::callbackChatUnreadChanged, &context,
            [&](qint64) { ++unreadChanges; }, Qt::DirectConnection);
        CoreApi::IntResult before;
        CoreApi::IntResult after;
        // These four start with values the checks reject, so a result that was never written
        // cannot pass.
        bool cleared = false;
        bool clearedAgain = false;
        int changesOfSecond = -1;
        bool unknownCleared = true;
        session_->onCore([&] {
            // Counted as the unread counters of the chat events would have counted it.
            session_->chatsModel()->setChatUnreadMessages(session_->aliceChat(), 1, 0, {});
            before = chats_->getChatUnreadMessageCount(session_->aliceChat());
            cleared = chats_->clearChatUnreadMessageCount(session_->aliceChat());
            after = chats_->getChatUnreadMessageCount(session_->aliceChat());
            const int changes = unreadChanges.load();
            // At 0 already: nothing is written.
            clearedAgain = chats_->clearChatUnreadMessageCount(session_->aliceChat());
            // The signals of the second clearing alone: with 2 counted after the first and still 2
            // here, the difference is 0.
            changesOfSecond = unreadChanges.load() - changes;
            unknownCleared = chats_->clearChatUnreadMessageCount(987654);
        });
        // Any positive count will do; what matters is that there is something to clear.
        QVERIFY(before.value > 0);
        QVERIFY(cleared);
        QCOMPARE(after, (CoreApi::IntResult {APIResult::Ok, 0}));
        // Clearing a count of 0 succeeds as well; the unknown chat below is what gives false.
        QVERIFY(clearedAgain);
        QCOMPARE(changesOfSecond, 0);
        QVERIFY(!unknownCleared);
    }

    void getters()
    {
        CoreApi::BoolResult unknownContact;
        CoreApi::BoolResult unknownChatContact;
        CoreApi::ByteArrayResult bigAvatar;
        CoreApi::BoolResult smallEmptyUnknown;
        CoreApi::StringResult clubName;
        CoreApi::Int64Result lastOfNew;
        CoreApi::Int64Result lastOfUnknown;
        CoreApi::BoolResult joined;
        CoreApi::ChatTypeResult privateType;
        session_->onCore([&] {
            unknownContact = chats_->isSingleChatWithUnknownContact(session_->aliceChat());
            // club_ is a group, so the question does not apply to it, and the answer is InvalidId
            // instead of a plain false.
            unknownChatContact = chats_->isSingleChatWithUnknownContact(club_);
            bigAvatar = chats_->getChatBigAvatarV2(session_->aliceChat());
            smallEmptyUnknown = chats_->isChatSmallAvatarEmpty(987654);
            clubName = chats_->getChatName(club_);
            // The own chat holds nothing yet; a new group holds the line of its making.
            lastOfNew = chats_->getChatLastMessageId(session_->privateChat());
            lastOfUnknown = chats_->getChatLastMessageId(987654);
            joined = chats_->getChatJoined(club_);
            privateType = chats_->getChatType(session_->privateChat());
        });
        QCOMPARE(unknownContact, (CoreApi::BoolResult {APIResult::Ok, false}));
        QCOMPARE(unknownChatContact, (CoreApi::BoolResult {APIResult::InvalidId, false}));
        // bob has no big avatar here: it is asked for, and the answer is empty meanwhile.
        QCOMPARE(bigAvatar, (CoreApi::ByteArrayResult {APIResult::Ok, QByteArray()}));
        // The value beside InvalidId is true here: an unknown chat counts as having no small
        // avatar.
        QCOMPARE(smallEmptyUnknown, (CoreApi::BoolResult {APIResult::InvalidId, true}));
        QCOMPARE(clubName, (CoreApi::StringResult {APIResult::Ok, QStringLiteral("Club (north)")}));
        // An empty chat and an unknown one both give 0 as the last message, so the result code is
        // what tells them apart.
        QCOMPARE(lastOfNew, (CoreApi::Int64Result {APIResult::Ok, 0}));
        QCOMPARE(lastOfUnknown, (CoreApi::Int64Result {APIResult::InvalidId, 0}));
        QCOMPARE(joined, (CoreApi::BoolResult {APIResult::Ok, true}));
        QCOMPARE(privateType, (CoreApi::ChatTypeResult {APIResult::Ok, CoreApi::Private}));
    }

    void limits()
    {
        QList<int> maxUsers;
        int small = 0;
        int big = 0;
        int groups = 0;
        session_->onCore([&] {
            // The list keeps the order of the loop, so the 500 below belongs to type 3. Both 4 and
            // -1 give 0.
            for (const int type : {0, 1, 2, 3, 4, -1})
                maxUsers.append(chats_->getGroupChatsMaxUsersV2(CoreApi::ChatType(type)));
            small = chats_->getSmallAvatarMaxSize();
            big = chats_->getBigAvatarMaxSize();
            groups = chats_->getGroupChatsMaxUsers();
        });
        QCOMPARE(maxUsers, (QList<int> {1, 100, 1, 500, 0, 0}));
        QCOMPARE(small, 58100);
        QCOMPARE(big, 1049076);
        // The form without a type gives the same limit as type 1 above.
        QCOMPARE(groups, 100);
    }

private:
    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    // Made from the raw pointer in chats_ and declared after it, so it is destroyed first.
    std::unique_ptr<ChatAnswers> answers_;
    qint64 club_ = 0;
    qint64 star_ = 0;
    qint64 kate_ = 0;
    qint64 kateChat_ = 0;
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a source file.
ZORBEL_TEST(TstChatsLists)
#include "tst_chats_lists.moc"
