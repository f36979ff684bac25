/*
 * Drives ChatService and ChatRepository over a signed-in core and checks the outcome both in the
 * local chats area and at bob, a client who is a member of the group. The slots run in the order
 * they are declared and build on each other: the first test sets group_ and bobGroup_, and those
 * that use the group later check group_ before they go on. Requests are answered asynchronously,
 * so most steps wait up to SignedInCore::kAnswerMs. The private helpers read the core through
 * postSyncCall and return what it filled in, while makeServices and dropServices rebuild the
 * services around a restart of the core.
 */
#include "recording_ui_service.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using zorbel::test::op;

namespace chat_service_signed_in_test {

const QString kServiceGroupName = QStringLiteral("Hiking on Saturday");
const QString kRenamed = QStringLiteral("Hiking on Sunday");
const QString kIntoGroup = QStringLiteral("Who brings the map?");

// Reads an id from a JSON number, which is a double and so exact up to 2^53. A missing key gives
// 0, which the tests take as no chat.
qint64 int64(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1String(key)).toDouble());
}

} // namespace chat_service_signed_in_test

using namespace chat_service_signed_in_test;

// The chat actions of the desktop over the real core of a signed-in account against the test
// service, with two other users (headless clients) it has single chats with: a group made here
// with both, renamed, its join link and mute, texts forwarded into it and a contact card, the
// group left and another deleted, a single chat's history cleared; and a name the core refuses,
// shown as an alert.
class TstChatServiceSignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(core_.bringUp(), qPrintable(core_.failure()));
        bob_ = core_.signedUpClient(QStringLiteral("bob"));
        QVERIFY2(bob_, qPrintable(core_.failure()));
        carol_ = core_.signedUpClient(QStringLiteral("carol"));
        QVERIFY2(carol_, qPrintable(core_.failure()));
        // Each writes first, by which the account here knows them.
        for (zorbel::test::E2eClient *client : {bob_.get(), carol_.get()}) {
            const qint64 chat = client->openChat(core_.login());
            QVERIFY2(chat != 0, qPrintable(client->errorText()));
            QVERIFY2(!client
                          ->command(op("send",
                                       {{QStringLiteral("chat"), double(chat)},
                                        {QStringLiteral("text"), QStringLiteral("hi")}}),
                                    SignedInCore::kAnswerMs)
                          .isEmpty(),
                     qPrintable(client->errorText()));
        }
        // Has to come before the wait, because knownContacts reads chats_, which is created here.
        makeServices();
        QVERIFY2(QTest::qWaitFor([this] { return knownContacts().size() == 2; }, SignedInCore::kAnswerMs),
                 "the two single chats did not arrive");
        // The order follows the core's chat list, so contacts_.first() may be either of the two
        // users. The tests must not take it for bob.
        contacts_ = knownContacts();
    }

    void cleanupTestCase()
    {
        dropServices();
        for (auto *client : {bob_.get(), carol_.get()}) {
            // Cleanup also runs when initTestCase failed, and then a client may not have been
            // made.
            if (client)
                client->quit();
        }
    }

    // The group made here with both: its local id at once, listed, on the server, with no alert,
    // and its first text reaches a member.
    void aGroupMadeHereHasBothAsMembers()
    {
        NewChatDescriptor descriptor;
        descriptor.members = contacts_;
        descriptor.chatName = kServiceGroupName;
        QList<long long> answers;
        service_->requestCreateGroupChat(descriptor, {this, [&](long long chatId) { answers.append(chatId); }});
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, SignedInCore::kAnswerMs);
        // This is the id on this side. The group has it before the server knows the group, hence
        // the separate wait for onServer.
        group_ = answers.first();
        QVERIFY(group_ != 0);
        QVERIFY2(QTest::qWaitFor([this] { return onServer(group_) != 0; }, SignedInCore::kAnswerMs),
                 "the group did not reach the server");
        // The spy is set up before the request, or a quick signal would be missed.
        QSignalSpy listed(repository_.get(), &ChatRepository::chatListLoaded);
        repository_->requestChatList();
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, SignedInCore::kAnswerMs);
        QVERIFY(listed.first().first().value<QList<qint64>>().contains(group_));
        QList<qint64> members;
        postSyncCall(chats_.get(), [&] { members = chats_->getChatMembersList(group_).value; });
        for (const qint64 contact : qAsConst(contacts_))
            QVERIFY(members.contains(contact));

        service_->requestSendChatMessage(group_, kIntoGroup, {}, {}, 0);
        const QJsonObject reached = bob_->takeMessage(true, SignedInCore::kAnswerMs);
        QCOMPARE(reached.value(QStringLiteral("text")).toString(), kIntoGroup);
        // The message shows under which id bob knows the group. Later tests need that id for
        // whatever they ask of bob, since group_ belongs to the account here.
        bobGroup_ = int64(reached, "chat");
        QVERIFY(bobGroup_ != 0);
        // The next test waits for exactly one alert, so it also depends on none being left from
        // here.
        QVERIFY(ui_->alerts.isEmpty());
    }

    // The core refuses a name of 10,000 characters; the user is told once.
    void aTooLongNameAlertsOnce()
    {
        NewChatDescriptor descriptor;
        descriptor.members = contacts_;
        descriptor.chatName = QString(10000, QLatin1Char('n'));
        QList<long long> answers;
        service_->requestCreateGroupChat(descriptor, {this, [&](long long chatId) { answers.append(chatId); }});
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, SignedInCore::kAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(ui_->alerts.size(), 1, SignedInCore::kAnswerMs);
        // The refused creation still answers with an id, and the alert has to quote that same id:
        // an answer of 12 makes it begin with "Failed to create chat #12".
        QCOMPARE(
            ui_->alerts.first(),
            qMakePair(QStringLiteral("Failed to create chat #%1: UnacceptableGroupName").arg(answers.first()), 3000U));
        // Without this the alert would still be there in theGroupIsLeftAnotherDeleted, which
        // expects none.
        ui_->alerts.clear();
    }

    void theRenameReachesAMember()
    {
        QVERIFY(group_ != 0);
        repository_->requestUpdateGroupName(group_, kRenamed);
        // The service tells no member: a member sees the change when it asks what changed.
        QVERIFY2(QTest::qWaitFor(
                     [this] {
                         // Repeated on each poll, because a single refresh could be answered
                         // before the rename has reached the server.
                         bob_->command(op("refresh", {{QStringLiteral("chat"), double(bobGroup_)}}));
                         return nameAt(*bob_, bobGroup_) == kRenamed;
                     },
                     SignedInCore::kAnswerMs),
                 qPrintable(nameAt(*bob_, bobGroup_)));
    }

    void theJoinLinkIsAnswered()
    {
        QVERIFY(group_ != 0);
        QSignalSpy links(repository_.get(), &ChatRepository::chatJoinUrl);
        repository_->requestChatJoinUrl(group_);
        QTRY_COMPARE_WITH_TIMEOUT(links.size(), 1, SignedInCore::kAnswerMs);
        // The signal carries the chat id, the result and the link, in that order. An Ok with an
        // empty link is a failure too.
        QCOMPARE(links.first().at(0).toLongLong(), group_);
        QCOMPARE(links.first().at(1).value<CoreApi::ChatJoinUrlResult>(), CoreApi::ChatJoinUrlResult::Ok);
        QVERIFY(!links.first().at(2).toString().isEmpty());
    }

    void muteToggles()
    {
        QVERIFY(group_ != 0);
        // Muting comes first: in a group that starts unmuted, a leading check for false would pass
        // without anything having changed.
        for (const bool muted : {true, false}) {
            service_->setChatMuted(group_, muted);
            QVERIFY2(QTest::qWaitFor([&] { return isMuted(group_) == muted; }, SignedInCore::kAnswerMs),
                     muted ? "not muted" : "still muted");
        }
    }

    // Three texts forwarded into the group, the first removed before: its failure is the answer,
    // and the other two arrive.
    void forwardingAnswersTheFailureOfARemovedText()
    {
        QVERIFY(group_ != 0);
        // The group already holds at least the text of the first test, so the three new messages
        // are found as the ids that are not in this list.
        const QList<qint64> before = messagesOf(group_);
        const QStringList texts {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
        for (const QString &text : texts)
            service_->requestSendChatMessage(group_, text, {}, {}, 0);
        QTRY_COMPARE_WITH_TIMEOUT(messagesOf(group_).size(), before.size() + 3, SignedInCore::kAnswerMs);
        QList<qint64> mine;
        for (const qint64 id : messagesOf(group_)) {
            if (!before.contains(id))
                mine.append(id);
        }
        QCOMPARE(mine.size(), 3);
        // In the order they were written.
        std::sort(mine.begin(), mine.end());

        QList<int> removed;
        service_->requestRemoveChatMessages(
            quint64(group_), {mine.first()},
            {this, [&](CoreApi::RemoveChatMessagesResult result, const QList<CoreApi::MessageRemoveResultStruct> &) {
                 removed.append(int(result));
             }});
        // The removal has to be confirmed before forwarding starts, or the first text might still
        // be there and the forward succeed. Comparing the whole list checks both the value and
        // that there was one answer.
        QTRY_COMPARE_WITH_TIMEOUT(removed, QList<int>({int(CoreApi::RemoveChatMessagesResult::Ok)}),
                                  SignedInCore::kAnswerMs);

        QList<CoreApi::MessageForwardResult> forwarded;
        service_->requestForwardMessages(
            group_, mine, {this, [&](const CoreApi::MessageForwardResult &result) { forwarded.append(result); }});
        // Three messages are forwarded in one request, and one answer is expected for all of them.
        QTRY_COMPARE_WITH_TIMEOUT(forwarded.size(), 1, SignedInCore::kAnswerMs);
        // Which failure it is stays open; it is enough that the removed text does not pass as Ok.
        QVERIFY2(forwarded.first() != CoreApi::MessageForwardResult::Ok,
                 qPrintable(QString::number(int(forwarded.first()))));
        // Bob got each text once when it was written, so a forwarded one shows up as a count of 2.
        // The last text is the one to wait for.
        QVERIFY2(QTest::qWaitFor([this] { return textsAt(*bob_, bobGroup_).count(QStringLiteral("three")) == 2; },
                                 SignedInCore::kAnswerMs),
                 qPrintable(textsAt(*bob_, bobGroup_).join(QLatin1Char(','))));
        // Checked without a wait, on the ground that "two" stands before "three" in mine and so
        // has arrived by then.
        QVERIFY2(textsAt(*bob_, bobGroup_).count(QStringLiteral("two")) == 2,
                 qPrintable(textsAt(*bob_, bobGroup_).join(QLatin1Char(','))));
    }

    void aContactCardReachesAMember()
    {
        QVERIFY(group_ != 0);
        // Clears what earlier tests left in bob's queue, so that an old event cannot be taken for
        // the card. It must come before the share, or it could throw away the card itself.
        bob_->discardEvents();
        service_->requestShareContact(group_, contacts_.last());
        const QJsonObject card
            = bob_->takeEvent(QStringLiteral("message"), SignedInCore::kAnswerMs, [this](const QJsonObject &event) {
                  // Events at bob carry his own chat ids, hence bobGroup_. The mime type keeps
                  // ordinary texts in the group from matching.
                  return int64(event, "chat") == bobGroup_
                      && event.value(QStringLiteral("mime")).toInt() == int(CoreApi::MessageMimeType::ContactMessage);
              });
        QVERIFY2(!card.isEmpty(), qPrintable(bob_->errorText()));
    }

    // Leaving ends the group here; a second group, made only to go, is deleted.
    void theGroupIsLeftAnotherDeleted()
    {
        QVERIFY(group_ != 0);
        QList<CoreApi::LeaveChatResult> left;
        connect(repository_.get(), &ChatRepository::leaveGroupResult, this,
                [&](const QSharedPointer<Chat> &, CoreApi::LeaveChatResult result) { left.append(result); });
        repository_->requestLeaveGroup(group_);
        QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(int(left.first()), int(CoreApi::LeaveChatResult::Ok));
        // Waited for, since the list may still hold the group when the result arrives. For the
        // deleted group below, the list must be right as soon as the result is in.
        QTRY_VERIFY_WITH_TIMEOUT(!listed().contains(group_), SignedInCore::kAnswerMs);

        NewChatDescriptor descriptor;
        descriptor.members = {contacts_.first()};
        descriptor.chatName = kServiceGroupName;
        QList<long long> made;
        service_->requestCreateGroupChat(descriptor, {this, [&](long long chatId) { made.append(chatId); }});
        QTRY_COMPARE_WITH_TIMEOUT(made.size(), 1, SignedInCore::kAnswerMs);
        const qint64 doomed = made.first();
        // The deletion is requested only once the server knows the group, so it is not a purely
        // local chat that goes.
        QVERIFY2(QTest::qWaitFor([&] { return onServer(doomed) != 0; }, SignedInCore::kAnswerMs),
                 "the second group did not reach the server");
        QList<QPair<qint64, CoreApi::DeleteChatResult>> deleted;
        connect(repository_.get(), &ChatRepository::deleteChatResult, this,
                [&](const QSharedPointer<Chat> &chat, CoreApi::DeleteChatResult result) {
                    // The signal may come with no chat. The id is then recorded as 0, which fails
                    // the comparison with doomed instead of crashing here.
                    deleted.append({chat ? chat->getId() : 0, result});
                });
        service_->requestDeleteChat(doomed);
        QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(deleted.first().first, doomed);
        QCOMPARE(int(deleted.first().second), int(CoreApi::DeleteChatResult::Ok));
        QVERIFY(!listed().contains(doomed));
        // Covers every alert since the list was cleared in aTooLongNameAlertsOnce, not just those
        // of this test.
        QVERIFY(ui_->alerts.isEmpty());
    }

    // A single chat cleared here, still empty when the program starts again.
    void clearedHistoryStaysEmpty()
    {
        const qint64 single = singleChat();
        QVERIFY(single != 0);
        // The "hi" sent in initTestCase should be here. singleChat chooses by chat type alone, and
        // on an empty chat the checks below would pass without anything having been cleared.
        QVERIFY(!messagesOf(single).isEmpty());
        QList<QPair<qint64, bool>> cleared;
        connect(repository_.get(), &ChatRepository::clearChatMessagesResult, this,
                [&](const QSharedPointer<Chat> &chat, bool result) {
                    cleared.append({chat ? chat->getId() : 0, result});
                });
        repository_->requestClearChatMessages(single);
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(cleared.first(), qMakePair(single, true));
        QVERIFY(messagesOf(single).isEmpty());

        // The services hold objects obtained from the core's api, so they go before the restart,
        // and makeServices then asks for new ones. The chat id single is used on both sides of the
        // restart and has to stay valid.
        dropServices();
        QVERIFY2(core_.restart(), qPrintable(core_.failure()));
        makeServices();
        QVERIFY(messagesOf(single).isEmpty());
    }

private:
    void makeServices()
    {
        chats_ = core_.api()->createChatsManager();
        repository_ = std::make_unique<ChatRepository>(core_.api());
        ui_ = std::make_unique<RecordingUiService>();
        // The first source holds its own copy of the chats pointer, so replacing chats_ alone
        // would leave the service on the old area. The second reads ui_ at each call. Both chats_
        // and ui_ must therefore be set before start().
        service_ = std::make_unique<ChatService>([chats = chats_] { return chats; }, [this] { return ui_.get(); });
        service_->start();
    }

    void dropServices()
    {
        // The service goes first, because its sources hold the chats area and hand out a bare
        // pointer to ui_. The reference in chats_ is dropped last.
        service_.reset();
        repository_.reset();
        ui_.reset();
        chats_.reset();
    }

    // The other member of each single chat here.
    QList<qint64> knownContacts() const
    {
        QList<qint64> contacts;
        postSyncCall(chats_.get(), [&] {
            for (const qint64 chatId : chats_->getChatsList()) {
                if (chats_->getChatType(chatId).value != CoreApi::Single)
                    continue;
                for (const qint64 member : chats_->getChatMembersList(chatId).value) {
                    // Skips the account itself and anyone already found, so chats with members
                    // {me, bob} and {me, carol} give {bob, carol}. A size of 2 thus means two
                    // different people and not just two chats.
                    if (member != core_.selfContactId() && !contacts.contains(member))
                        contacts.append(member);
                }
            }
        });
        return contacts;
    }

    // A single chat here that holds a text.
    qint64 singleChat() const
    {
        qint64 found = 0;
        postSyncCall(chats_.get(), [&] {
            for (const qint64 chatId : chats_->getChatsList()) {
                // Keeps the first single chat in the core's order; found stays 0 if there is none.
                if (found == 0 && chats_->getChatType(chatId).value == CoreApi::Single)
                    found = chatId;
            }
        });
        return found;
    }

    // Reads the core's list directly, so unlike requestChatList it needs no signal to wait for.
    QList<qint64> listed() const
    {
        QList<qint64> ids;
        postSyncCall(chats_.get(), [&] { ids = chats_->getChatsList(); });
        return ids;
    }

    // The tests poll this until it is no longer 0, taking 0 as not yet on the server.
    qint64 onServer(qint64 chatId) const
    {
        qint64 id = 0;
        postSyncCall(chats_.get(), [&] { id = chats_->getChatIdOnServer(chatId).value; });
        return id;
    }

    bool isMuted(qint64 chatId) const
    {
        bool muted = false;
        postSyncCall(chats_.get(), [&] { muted = chats_->getChatMuted(chatId).value; });
        return muted;
    }

    QList<qint64> messagesOf(qint64 chatId) const
    {
        QList<qint64> ids;
        postSyncCall(chats_.get(), [&] {
            for (const qint64 id : chats_->getChatMessagesIds(chatId, 0, 100).messagesIds) {
                // Messages of other kinds are left out, so the count of three new messages and the
                // emptiness after clearing speak of texts alone.
                if (chats_->getMessageMimeTypeEnum(id).mimeType == CoreApi::MessageMimeType::TextMessage)
                    ids.append(id);
            }
        });
        return ids;
    }

    static QStringList textsAt(zorbel::test::E2eClient &client, qint64 chatId)
    {
        QStringList texts;
        // A message without a text adds an empty string, which does not disturb the counts of
        // "two" and "three".
        for (const QJsonValue &message : client.list(chatId))
            texts.append(message.toObject().value(QStringLiteral("text")).toString());
        return texts;
    }

    static QString nameAt(zorbel::test::E2eClient &client, qint64 chatId)
    {
        const QJsonArray chats = client.command(op("chats")).value(QStringLiteral("chats")).toArray();
        for (const QJsonValue &chat : chats) {
            if (int64(chat.toObject(), "id") == chatId)
                return chat.toObject().value(QStringLiteral("name")).toString();
        }
        // An unlisted chat gives an empty name, which differs from kRenamed, so the caller's poll
        // goes on.
        return QString();
    }

    // Members are destroyed in reverse order: the core outlives the clients and the services made
    // from it, and ui_ outlives service_, which points to it.
    SignedInCore core_;
    std::unique_ptr<zorbel::test::E2eClient> bob_;
    std::unique_ptr<zorbel::test::E2eClient> carol_;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    std::unique_ptr<ChatRepository> repository_;
    std::unique_ptr<RecordingUiService> ui_;
    std::unique_ptr<ChatService> service_;
    QList<qint64> contacts_;
    // The same group under two ids, group_ on this side and bobGroup_ at bob. Both are 0 until
    // aGroupMadeHereHasBothAsMembers has set them.
    qint64 group_ = 0;
    qint64 bobGroup_ = 0;
};

ZORBEL_TEST(TstChatServiceSignedIn)
#include "tst_chat_service_signed_in.moc"
