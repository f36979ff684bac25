/*
 * Creates, changes and ends chats through alice's chats API and checks what each call returns,
 * which answers reach the collector, and what the models or the test service hold afterwards.
 * Requests go out inside onCore; an answer given within the call is compared right after it, a
 * later one is awaited. Some tests first tell the service through its frontend to refuse a request
 * or hold its answer back, and a refusal is lifted before the outcome is checked, since the
 * session is shared. One collector serves all the tests, so they look at the answers of one chat
 * or at a difference in count.
 */
#include "core_log_capture.h"
#include "test_registry.h"
#include "tst_chats_manage_support.h"

#include "core/controllers/chatscontroller.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/utils/chat_type_properties.h"

#include <QtTest>

using CoreApi::ChatTypeProperties;
using CoreApi::ContactIdWithDescription;
using zorbel::test::ChatAnswer;
using zorbel::test::ChatAnswers;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;

namespace {

// The creation forms, by the arguments each takes.
enum Variant : int {
    // The values pass through the data table as int and are cast back in creationForms, so a new
    // form needs a row there and a case in its switch.
    V2,
    WithAvatarV2,
    V3,
    WithAvatarV3,
    V4,
    WithAvatarV4,
    V5,
    WithAvatarV5,
    // The last three take no properties from the caller; the form itself decides them, and the
    // table holds the bits expected of each.
    Channel,
    UnencryptedChannel,
    UnencryptedFreeToJoinGroup,
};

// The service's refusal of a change by someone who may not make it.
const qint64 kRejected = 0x4000000200000014LL;
// The request that adds one member to a group.
const int kAddMember = 0x0B1C;

// The inverse of the packing that creationForms applies to the stored chat. Bits 1 and 5, for
// example, are 2 + 32 = 34.
ChatTypeProperties propertiesOf(qint64 bits)
{
    ChatTypeProperties properties;
    unpackChatPropertiesFromBits(properties, bits);
    return properties;
}

// Gives {"op": "stateful", key: value}. The setting outlasts the command, so the tests that set a
// refusal send an empty object under the same key to lift it.
QJsonObject stateful(const QString &key, const QJsonValue &value)
{
    return {{QStringLiteral("op"), QStringLiteral("stateful")}, {key, value}};
}

} // namespace

// Opening, creating, closing, leaving and deleting chats, and the member-by-member changes, through
// alice's chats API against the test service.
class TstChatsManage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        answers_ = std::make_unique<ChatAnswers>(chats_.get());
    }

    // Pairs each creation form with the properties its chat must end up with, which are the
    // caller's for V3 to V5 and the form's own for the rest.
    void creationForms_data()
    {
        QTest::addColumn<int>("variant");
        // The properties the chat is stored with, packed; and whether the avatars go along.
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("withAvatars");
        // Flags 1 (a channel) and 5 (unencrypted) as the caller gives them to the newer forms.
        const qint64 caller = (1 << 1) | (1 << 5);
        // The two V2 forms have no parameter for properties, so their chats are stored with none
        // set.
        QTest::newRow("V2") << int(V2) << qint64(0) << false;
        QTest::newRow("with avatar V2") << int(WithAvatarV2) << qint64(0) << true;
        QTest::newRow("V3") << int(V3) << caller << false;
        QTest::newRow("with avatar V3") << int(WithAvatarV3) << caller << true;
        QTest::newRow("V4") << int(V4) << caller << false;
        QTest::newRow("with avatar V4") << int(WithAvatarV4) << caller << true;
        QTest::newRow("V5") << int(V5) << caller << false;
        QTest::newRow("with avatar V5") << int(WithAvatarV5) << caller << true;
        // 0x1F is bits 0 to 4, and 0x7F in the next row adds bits 5 and 6. The last row comes to 1
        // + 4 + 32 + 64 = 101 with bit 1 clear, so that chat has to be a group.
        QTest::newRow("channel") << int(Channel) << qint64(0x1F) << true;
        QTest::newRow("unencrypted channel") << int(UnencryptedChannel) << qint64(0x7F) << true;
        QTest::newRow("unencrypted free-to-join group")
            << int(UnencryptedFreeToJoinGroup) << qint64((1 << 0) | (1 << 2) | (1 << 5) | (1 << 6)) << true;
    }

    // Runs one form per row: the call returns the id, the answer follows under that id, and then
    // the stored type and small avatar are read back.
    void creationForms()
    {
        QFETCH(int, variant);
        QFETCH(qint64, bits);
        QFETCH(bool, withAvatars);
        // The two avatars differ in letter and length, so a form that mixed them up would show
        // when the small one is read back.
        const QByteArray big(2000, 'B');
        const QByteArray small(300, 's');
        const QList<qint64> ids {session_->bobContact()};
        const QList<ContactIdWithDescription> described {{session_->bobContact(), QStringLiteral("the reader")}};
        // The same flags as caller in the data table; if one changes, the other has to follow.
        const ChatTypeProperties given = propertiesOf((1 << 1) | (1 << 5));
        const QString name = QStringLiteral("Form %1").arg(variant);
        qint64 chatId = 0;
        CoreApi::ChatTypeResultV2 type;
        CoreApi::ByteArrayResult avatar;
        // -1 is no possible count, so the check for 0 also proves that the lambda ran to its end.
        int answersAtReturn = -1;
        session_->onCore([&] {
            switch (Variant(variant)) {
            case V2:
                chatId = chats_->requestCreateGroupChatV2(ids, name);
                break;
            case WithAvatarV2:
                chatId = chats_->requestCreateGroupChatWithAvatarV2(ids, name, big, small);
                break;
            case V3:
                chatId = chats_->requestCreateGroupChatV3(ids, name, given);
                break;
            case WithAvatarV3:
                chatId = chats_->requestCreateGroupChatWithAvatarV3(ids, name, big, small, given);
                break;
            case V4:
                chatId = chats_->requestCreateGroupChatV4(described, name, given);
                break;
            case WithAvatarV4:
                chatId = chats_->requestCreateGroupChatWithAvatarV4(described, name, big, small, given);
                break;
            case V5:
                chatId = chats_->requestCreateGroupChatV5(described, name, given);
                break;
            case WithAvatarV5:
                chatId = chats_->requestCreateGroupChatWithAvatarV5(described, name, big, small, given);
                break;
            case Channel:
                chatId = chats_->requestCreateChannelWithAvatar(ids, name, big, small);
                break;
            case UnencryptedChannel:
                chatId = chats_->requestCreateUnencryptedChannel(ids, name, big, small);
                break;
            case UnencryptedFreeToJoinGroup:
                chatId = chats_->requestCreateUnencryptedFreeToJoinGroupChat(ids, name, big, small);
                break;
            }
            // Counted inside the same core call as the request. The answer must not come before
            // the caller holds the id, or it could not tell which request is meant.
            answersAtReturn = answers_->of(chatId).size();
        });
        QVERIFY(chatId > 0);
        QCOMPARE(answersAtReturn, 0);
        QVERIFY(answers_->await({QStringLiteral("create"), chatId, int(CoreApi::NewChatResult::Ok)}, 3 * kStallMs));
        session_->onCore([&] {
            // Read in a second call, after the Ok answer, when the creation is complete.
            type = chats_->getChatTypeV2(chatId);
            avatar = chats_->getChatSmallAvatarV2(chatId);
        });
        QCOMPARE(type.result, CoreApi::APIResult::Ok);
        // Packing the properties lets one comparison cover all the flags, including those that
        // must stay clear.
        QCOMPARE(packChatPropertiesIntoBits(type.properties), bits);
        // Bit 1 alone decides the type: 34 & 2 is 2, a channel, while 101 & 2 is 0, a group.
        QCOMPARE(type.type, (bits & (1 << 1)) ? CoreApi::Channel : CoreApi::Group);
        QCOMPARE(avatar.result, CoreApi::APIResult::Ok);
        // A form without avatars still answers Ok here, with an empty array.
        QCOMPARE(avatar.value, withAvatars ? small : QByteArray());
    }

    // A name of blanks, tab and newline counts as empty. The request still returns a positive id,
    // and the refusal comes later under that id.
    void emptyNameAnswersAfterTheId()
    {
        qint64 chatId = 0;
        int answersBefore = -1;
        int answersAtReturn = -1;
        session_->onCore([&] {
            // Counted over all chats, because the id is not known before the call. An equal count
            // afterwards means that nothing was answered within it.
            answersBefore = answers_->all().size();
            chatId = chats_->requestCreateGroupChatV2({session_->bobContact()}, QStringLiteral(" \t\n"));
            answersAtReturn = answers_->all().size();
        });
        QVERIFY(chatId > 0);
        QCOMPARE(answersAtReturn, answersBefore);
        QVERIFY(
            answers_->await({QStringLiteral("create"), chatId, int(CoreApi::NewChatResult::UnacceptableGroupName)}));
    }

    // Close, leave and delete answers reach the request that asked.
    void closeRefusedToNonAdmin()
    {
        // A group that alice may not close; 0 means it could not be had, and groupFailure() says
        // why.
        const qint64 group = session_->group(false);
        QVERIFY2(group, qPrintable(session_->groupFailure()));
        const int refused = int(CoreApi::CloseChatResult::InsufficientPrivileges);
        session_->onCore([&] { chats_->requestCloseChat(group); });
        QVERIFY(answers_->await({QStringLiteral("close"), group, refused}));
        session_->onCore([&] { chats_->requestDeleteAndCloseChat(group); });
        QVERIFY(answers_->await({QStringLiteral("deleteAndClose"), group, refused}));
        // One answer for each request: a refused deleteAndClose must not report a refused close as
        // well.
        QCOMPARE(answers_->of(group).size(), 2);
        bool exists = false;
        // A refusal must leave the chat in place on this device too.
        session_->onCore([&] { exists = session_->chatsModel()->isChatExist(group); });
        QVERIFY(exists);
    }

    void privateChatDeletionKeepsItsMessages()
    {
        const ChatsSession::Sent note = session_->sendText(session_->privateChat(), QStringLiteral("Keep this"));
        QCOMPARE(int(note.result), int(CoreApi::SendMessageResult::Ok));
        // Read after the note was sent, so the comparison at the end is not one of two empty
        // lists.
        const QList<qint64> before = session_->messagesOf(session_->privateChat());
        QVERIFY(before.contains(note.messageId));
        session_->onCore([&] { chats_->requestDeleteChat(session_->privateChat()); });
        // The answer is there when the call returns, so nothing is awaited. The whole list is
        // compared: the deletion gives a single answer, and it is named deleteAndClose although
        // only a deletion was asked for.
        QCOMPARE(answers_->of(session_->privateChat()),
                 (QList<ChatAnswer> {{QStringLiteral("deleteAndClose"), session_->privateChat(),
                                      int(CoreApi::CloseChatResult::UnknownError)}}));
        QCOMPARE(session_->messagesOf(session_->privateChat()), before);
    }

    void deletionOfOwnGroupClearsItsMessages()
    {
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Short-lived"));
        QVERIFY(group);
        // Gives the group a message of the user's own, so that there is something to clear.
        const ChatsSession::Sent text = session_->sendText(group, QStringLiteral("Soon gone"));
        QCOMPARE(int(text.result), int(CoreApi::SendMessageResult::Ok));
        session_->onCore([&] { chats_->requestDeleteChat(group); });
        // As with the private chat, this is answered within the call and as deleteAndClose. The
        // creation's answer is in the list already, so the last one is the one to look at.
        QCOMPARE(answers_->of(group).constLast(),
                 (ChatAnswer {QStringLiteral("deleteAndClose"), group, int(CoreApi::CloseChatResult::Ok)}));
        // The deletion must not be reported a second time under the other name.
        QVERIFY(!answers_->all().contains({QStringLiteral("delete"), group, 0}));
        QVERIFY(session_->messagesOf(group).isEmpty());
    }

    void deleteAndCloseClosesThenDeletes()
    {
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Closing soon"));
        QVERIFY(group);
        session_->onCore([&] { chats_->requestDeleteAndCloseChat(group); });
        // Unlike requestDeleteChat in the test above, this answer is awaited.
        QVERIFY(answers_->await({QStringLiteral("deleteAndClose"), group, int(CoreApi::CloseChatResult::Ok)}));
        QCOMPARE(answers_->of(group).size(), 2); // the creation's and this one
    }

    // Has a leave refused and then deletes the same group. If the refused leave were still
    // remembered, the deletion would be reported as its answer.
    void answeredLeaveIsNotReportedAgainByADeletion()
    {
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Not leaving"));
        QVERIFY(group);
        // The result code goes as text because a JSON number read as a double would not keep it:
        // near 2^62 doubles lie 1024 apart, so the final 0x14 would be lost.
        QVERIFY(!zorbel::test::frontend(*session_,
                                        stateful(QStringLiteral("results"),
                                                 QJsonObject {{QStringLiteral("0x0B07"), QString::number(kRejected)}}))
                     .isEmpty());
        session_->onCore([&] { chats_->requestLeaveChat(group); });
        // Waits for a second answer after the creation's, whatever it is; its name and result are
        // checked once the wait is over.
        const bool refused = QTest::qWaitFor([&] { return answers_->of(group).size() == 2; }, kStallMs);
        // Lifted before the outcome is checked, since a failed check returns at once and would
        // leave later tests with a service that refuses.
        zorbel::test::frontend(*session_, stateful(QStringLiteral("results"), QJsonObject {}));
        QVERIFY(refused);
        QCOMPARE(answers_->of(group).constLast().signal, QStringLiteral("leave"));
        QVERIFY(answers_->of(group).constLast().result != 0);
        // Deleted on this device alone, later: a deletion, not the leave's second answer.
        session_->onCore([&] { session_->chatsModel()->requestDeleteChat(group); });
        QCOMPARE(answers_->of(group).constLast(), (ChatAnswer {QStringLiteral("delete"), group, 0}));
    }

    void membersAddedOneByOne()
    {
        const qint64 carol = zorbel::test::namedContact(*session_, QStringLiteral("carol"), QStringLiteral("Carol"));
        const qint64 dave = zorbel::test::namedContact(*session_, QStringLiteral("dave"), QStringLiteral("Dave"));
        const qint64 erin = zorbel::test::namedContact(*session_, QStringLiteral("erin"), QStringLiteral("Erin"));
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Growing"));
        QVERIFY(group);
        // The three go out as one request, and the API adds them one after another and answers
        // once at the end.
        session_->onCore([&] { chats_->requestAddMembersToChat(group, {carol, dave, erin}); });
        QVERIFY(answers_->await({QStringLiteral("added"), group, 0}));
        // The service knows the chat by an id of its own and its members by hash, so both are
        // translated before comparing.
        const QStringList members = zorbel::test::serviceMembers(*session_, zorbel::test::serverIdOf(*session_, group));
        for (const qint64 contact : {carol, dave, erin})
            QVERIFY(members.contains(QString::fromLatin1(zorbel::test::hashOf(*session_, contact).toHex())));
        // Three members were added, yet the caller gets one answer for the whole list.
        QCOMPARE(answers_->of(group).count({QStringLiteral("added"), group, 0}), 1);

        // Nothing to add: answered at once, with nothing sent.
        session_->onCore([&] { chats_->requestAddMembersToChat(group, {}); });
        // Read without a wait: for an empty list the second answer is there as soon as the call
        // returns.
        QCOMPARE(answers_->of(group).count({QStringLiteral("added"), group, 0}), 2);
    }

    // The service refuses the middle one of three, which shows both sides of the break: fred
    // before it stays added, hugo after it is never asked for.
    void refusedMemberEndsTheChain()
    {
        const qint64 fred = zorbel::test::namedContact(*session_, QStringLiteral("fred"), QStringLiteral("Fred"));
        const qint64 gina = zorbel::test::namedContact(*session_, QStringLiteral("gina"), QStringLiteral("Gina"));
        const qint64 hugo = zorbel::test::namedContact(*session_, QStringLiteral("hugo"), QStringLiteral("Hugo"));
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Picky"));
        QVERIFY(group);
        // The refusal is keyed by gina's hash in hex, the form in which the service lists its
        // members.
        const QString ginaHash = QString::fromLatin1(zorbel::test::hashOf(*session_, gina).toHex());
        QVERIFY(!zorbel::test::frontend(
                     *session_,
                     stateful(QStringLiteral("refused_members"), QJsonObject {{ginaHash, QString::number(kRejected)}}))
                     .isEmpty());
        // Has to exist before the request goes out, or the line waited for below could be missed.
        CoreLogCapture log;
        session_->onCore([&] { chats_->requestAddMembersToChat(group, {fred, gina, hugo}); });
        // A broken chain gives no "added" answer that could be awaited, so the wait is for the log
        // line of the member's result.
        const bool refusalCame = QTest::qWaitFor(
            [&] {
                return !log.holding(QStringLiteral("onCallbackAddMemberToChatResult chatId=%1, result=").arg(group))
                            .isEmpty();
            },
            kStallMs);
        // Gives the service its normal behaviour back before any check can leave the test, and for
        // the second request below.
        zorbel::test::frontend(*session_, stateful(QStringLiteral("refused_members"), QJsonObject {}));
        QVERIFY(refusalCame);
        const qint64 serverId = zorbel::test::serverIdOf(*session_, group);
        QVERIFY(zorbel::test::serviceMembers(*session_, serverId)
                    .contains(QString::fromLatin1(zorbel::test::hashOf(*session_, fred).toHex())));
        const QStringList members = zorbel::test::serviceMembers(*session_, serverId);
        QVERIFY(!members.contains(QString::fromLatin1(zorbel::test::hashOf(*session_, hugo).toHex())));
        // This also makes the last wait meaningful: an "added" answer found there can only be that
        // of the second request.
        QVERIFY(!answers_->of(group).contains({QStringLiteral("added"), group, 0}));
        // The chain is over: the next one runs.
        session_->onCore([&] { chats_->requestAddMembersToChat(group, {hugo}); });
        QVERIFY(answers_->await({QStringLiteral("added"), group, 0}));
    }

    // A second chain while one runs is refused; an answer for another chat moves neither.
    void chainKeepsItsChat()
    {
        const qint64 ivan = zorbel::test::namedContact(*session_, QStringLiteral("ivan"), QStringLiteral("Ivan"));
        const qint64 jane = zorbel::test::namedContact(*session_, QStringLiteral("jane"), QStringLiteral("Jane"));
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Steady"));
        const qint64 other
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Elsewhere"));
        QVERIFY(group && other);
        // Holds back one answer to the add request, so ivan stays pending while the other calls
        // are made. The key is the request's code in decimal: 0x0B1C becomes "2844".
        QVERIFY(!zorbel::test::frontend(
                     *session_, stateful(QStringLiteral("late"), QJsonObject {{QString::number(kAddMember), 1}}))
                     .isEmpty());
        CoreLogCapture log;
        // All three happen in one core call, so the chain cannot move on between them. The Ok for
        // the other chat arrives while ivan's own is outstanding, the moment when it could be
        // mistaken for his.
        session_->onCore([&] {
            chats_->requestAddMembersToChat(group, {ivan, jane});
            chats_->requestRemoveMembersFromChat(other, {session_->bobContact()});
            // The per-member answer of another chat's list request.
            emit session_->chatsModel()->callbackAddMemberToChatResult(other, CoreApi::UpdateChatResult::Ok);
        });
        // The refused removal gives its caller no answer, as the count for the other group shows
        // further down; the log line is its only sign.
        QCOMPARE(log.holding(QStringLiteral("requestRemoveMembersFromChat chatId=%1 busy!").arg(other)).size(), 1);
        // Released once the first member's request has reached the service and its answer is held.
        // A release answers the held parts only once, so it is no condition to wait on.
        QTRY_VERIFY(zorbel::test::heldAnswers(*session_, kAddMember) == 1);
        QCOMPARE(
            zorbel::test::frontend(
                *session_, {{QStringLiteral("op"), QStringLiteral("release")}, {QStringLiteral("code"), kAddMember}})
                .value(QStringLiteral("parts"))
                .toInt(),
            1);
        QVERIFY(answers_->await({QStringLiteral("added"), group, 0}));
        QVERIFY(answers_->of(other).size() == 1); // its creation only
        // jane is the second in the list, so finding her shows that the chain went on after ivan's
        // answer was released.
        const QStringList members = zorbel::test::serviceMembers(*session_, zorbel::test::serverIdOf(*session_, group));
        QVERIFY(members.contains(QString::fromLatin1(zorbel::test::hashOf(*session_, jane).toHex())));
        // bob stays in the other group: its removal was refused.
        const QStringList others = zorbel::test::serviceMembers(*session_, zorbel::test::serverIdOf(*session_, other));
        QVERIFY(others.contains(QString::fromLatin1(zorbel::test::hashOf(*session_, session_->bobContact()).toHex())));
    }

    // The change's signal only when it was made, then the answer either way.
    void renameAnswers()
    {
        const qint64 group
            = zorbel::test::aliceGroup(*session_, *answers_, {session_->bobContact()}, QStringLiteral("Old name"));
        QVERIFY(group);
        // A single chat cannot be renamed. The refusal is given within the call, so it is compared
        // without a wait.
        session_->onCore([&] { chats_->requestUpdateChatName(session_->aliceChat(), QStringLiteral("Bob and I")); });
        QCOMPARE(answers_->of(session_->aliceChat()).constLast(),
                 (ChatAnswer {QStringLiteral("renameAnswered"), session_->aliceChat(),
                              int(CoreApi::UpdateChatResult::NotForSingleChat)}));
        QVERIFY(!answers_->all().contains({QStringLiteral("renamed"), session_->aliceChat(), 0}));
        session_->onCore([&] { chats_->requestUpdateChatName(group, QStringLiteral("New name")); });
        QVERIFY(answers_->await({QStringLiteral("renameAnswered"), group, 0}));
        // mid(1) skips the creation's answer. What is left must be exactly these two in this
        // order, so whoever gets the answer has already been told of the new name.
        QCOMPARE(
            answers_->of(group).mid(1),
            (QList<ChatAnswer> {{QStringLiteral("renamed"), group, 0}, {QStringLiteral("renameAnswered"), group, 0}}));
        CoreApi::StringResult name;
        session_->onCore([&] { name = chats_->getChatName(group); });
        QCOMPARE(name.value, QStringLiteral("New name"));
    }

    // bob's chat exists already, so both forms must give its id and make no new one: the older as
    // its return value, the newer through the delegate.
    void openExistingSingleChat()
    {
        qint64 opened = 0;
        qint64 openedV2 = 0;
        CoreApi::OpenSingleChatResult resultV2 = CoreApi::OpenSingleChatResult::UnknownError;
        // The delegate writes to locals by reference, and they are compared straight after this
        // call, so the test relies on its being called before onCore returns.
        session_->onCore([&] {
            opened = chats_->requestOpenSingleChat(session_->bobContact());
            chats_->requestOpenSingleChatV2(session_->bobContact(),
                                            CoreApi::ChatsGeneratedInterface::OpenSingleChatResultDelegate::direct(
                                                [&](CoreApi::OpenSingleChatResult result, long long chatId) {
                                                    resultV2 = result;
                                                    openedV2 = chatId;
                                                }));
        });
        QCOMPARE(opened, session_->aliceChat());
        QCOMPARE(openedV2, session_->aliceChat());
        QCOMPARE(resultV2, CoreApi::OpenSingleChatResult::Ok);
        // Two requests, but one "opened" signal between them.
        QCOMPARE(answers_->of(session_->aliceChat()).count({QStringLiteral("opened"), session_->aliceChat(), 0}), 1);
    }

private:
    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    // Made from the raw pointer in chats_ and declared after it, so it goes first when the test
    // object is destroyed.
    std::unique_ptr<ChatAnswers> answers_;
};

ZORBEL_TEST(TstChatsManage)
#include "tst_chats_manage.moc"
