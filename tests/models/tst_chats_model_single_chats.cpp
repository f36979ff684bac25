/*
 * Drives the two ways ChatsModel opens a single chat. The local open makes the chat at once and
 * reports by signal; the server open reserves a local chat id, sends it with the request and makes
 * the chat when callbackNewSingleChatResult returns that id. The tests play the server: they take
 * the id from the recorded request and then emit the answer through answerOpen. Failures such as
 * refused inserts, refused ids or lost connections are switched on just before the step they
 * should hit. The later tests send service messages that make, find or drop single chats and
 * compare the order of the announcements.
 */
#include "chats_model_events.h"
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace chats_model_test;
using OpenResult = CoreApi::OpenSingleChatResult;

namespace {

const QString kSingleEvent = QStringLiteral("{\"Chat Type\": \"Single Secret\"}");
// Also the text expected when the private chat with the own contact is opened, not just for
// groups.
const QString kGroupEvent = QStringLiteral("{\"Chat Type\": \"Group Secret\"}");
const QByteArray kBotHash = QByteArrayLiteral("bot-hash");

// The real chats storage, refusing to reserve chat ids when told to.
class ReservingChatsStorage : public ChatsLocalStorage
{
public:
    using ChatsLocalStorage::ChatsLocalStorage;

    // Public and read at each call, so a test can flip it while the model already holds the
    // storage. Set before start() it also hits the id of the device-bot chat; set later it hits
    // just the opens.
    bool refuseReserve = false;

    bool reserveNextChatId(qint64 &chatId) override
    {
        // On refusal the real storage is not called, so chatId stays untouched and no id is used
        // up.
        return !refuseReserve && ChatsLocalStorage::reserveNextChatId(chatId);
    }
};

// The answers a caller of the server-side open got, in order: "<caller> <result> <chat id>".
struct OpenAnswers
{
    // The delegates from caller() write here through a captured this, so the object must stay in
    // place while an open can still be answered.
    QStringList lines;

    Delegate<OpenResult, qint64> caller(const QString &name)
    {
        // The tests read the lines right after the emit, with no event loop in between, and so
        // depend on the direct delivery.
        return Delegate<OpenResult, qint64>::direct([this, name](OpenResult result, qint64 chatId) {
            lines.append(QStringLiteral("%1 %2 %3").arg(name).arg(int(result)).arg(chatId));
        });
    }
};

// The single-chat signals beside the model's other announcements: "open C R" and "userJoined C".
void noteSingleChatSignals(ChatsModelEvents &events, ChatsModel &model)
{
    // The events object is the connection's context as well as the lambda's captured reference, so
    // the connection ends with it and cannot write to a destroyed list.
    QObject::connect(&model, &ChatsModelInterface::callbackOpenSingleChatResult, &events,
                     [&events](qint64 chatId, CoreApi::NewChatResult result) {
                         events.lines.append(QStringLiteral("open %1 %2").arg(chatId).arg(int(result)));
                     });
    QObject::connect(&model, &ChatsModel::callbackUserJoinedMessengerServiceMessageRecieved, &events,
                     [&events](qint64 chatId) { events.lines.append(QStringLiteral("userJoined %1").arg(chatId)); });
}

// The lines with %1 replaced by the chat's id; lines without it stay as they are.
QStringList withId(QStringList lines, qint64 chatId)
{
    // Works on its own copy, so the expected list of the data row stays as it was. With id 7,
    // "open %1 0" becomes "open 7 0"; a failed local open gives -1 and so "open -1 1".
    for (QString &line : lines)
        line.replace(QStringLiteral("%1"), QString::number(chatId));
    return lines;
}

QStringList analyticsTexts(const ChatsModelFixture &f)
{
    // An event of another type, or one with a third argument, turns the whole result into a single
    // marker line, which makes a comparison with the expected texts fail. value() yields an empty
    // variant for a missing argument, so a short call is no crash.
    QStringList texts;
    for (const QVariantList &call : f.serviceInfo->log.callsNamed(QStringLiteral("addAnalyticsEvent"))) {
        if (call.value(0).toInt() != int(CoreApi::AnalyticsEventType::ChatCreated)
            || !call.value(2).toString().isEmpty())
            return {QStringLiteral("unexpected event")};
        texts.append(call.value(1).toString());
    }
    return texts;
}

QList<QVariantList> singleChatsServerOpens(const ChatsModelFixture &f)
{
    // Each call holds the reserved local chat id, the login hash of the contact and the packed
    // chat properties, in this order.
    return f.groupChats->log.callsNamed(QStringLiteral("requestCreateOrJoinNewSingleChat"));
}

void answerOpen(ChatsModelFixture &f, qint64 localChatId, qint64 serverChatId,
                CoreApi::NewChatResult result = CoreApi::NewChatResult::Ok, qint64 messageHorizon = 0,
                const QByteArray &serviceMessageHorizon = QByteArray())
{
    // The local id is what pairs an answer with its waiting open; the server id is news to the
    // model. The defaults describe a success without any horizon.
    emit f.groupChats->callbackNewSingleChatResult(localChatId, serverChatId, result, messageHorizon,
                                                   serviceMessageHorizon);
}

bool fetchingGroupsData(const ChatsModelFixture &f)
{
    // True while at least one server open waits: with two of them it stays set after the first
    // answer.
    return f.dispatcher->getCurrentState()->isFetchingGroupsDataState();
}

} // namespace

// Single chats opened on this device or through the server, the device-bot chat, and the service
// messages about single chats.
class TstChatsModelSingleChats : public QObject
{
    Q_OBJECT

private slots:
    // In the event lists %1 stands for the chat id, which is not known until the open has run.
    void aLocalOpenFindsOrMakesTheChat_data()
    {
        QTest::addColumn<qint64>("contactId");
        QTest::addColumn<bool>("stored"); // the chat with the contact exists already
        QTest::addColumn<bool>("insertFails");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("analytics");

        // Order matters: the chat is announced as created before the result of the open, so a
        // listener of the result can already find it.
        const QStringList made {QStringLiteral("created %1"), QStringLiteral("open %1 0")};
        QTest::newRow("new contact") << kAlice << false << false << int(CoreApi::Single) << made
                                     << QStringList {kSingleEvent};
        // A chat with oneself becomes a Private chat, and its analytics text is the group one.
        QTest::newRow("own contact") << kMyId << false << false << int(CoreApi::Private) << made
                                     << QStringList {kGroupEvent};
        // Nothing is created, yet the open is still reported with result 0 and counted in the
        // analytics.
        QTest::newRow("chat exists") << kAlice << true << false << int(CoreApi::Single)
                                     << QStringList {QStringLiteral("open %1 0")} << QStringList {kSingleEvent};
        // The type -1 is never compared, because the test returns before that check when the
        // insert fails.
        QTest::newRow("storage refuses") << kAlice << false << true << -1 << QStringList {QStringLiteral("open %1 1")}
                                         << QStringList();
    }

    // Runs one local open and follows it through signals, analytics, memory, storage and the
    // contacts. In no row may it ask the server.
    void aLocalOpenFindsOrMakesTheChat()
    {
        QFETCH(qint64, contactId);
        QFETCH(bool, stored);
        QFETCH(bool, insertFails);
        QFETCH(int, type);
        QFETCH(QStringList, events);
        QFETCH(QStringList, analytics);

        ChatsModelFixture f;
        const qint64 existing = stored ? f.addSingle(contactId) : 0;
        // addSingle returning 0 would mean the row's precondition was not set up, and the test
        // would then check the wrong case.
        QVERIFY(!stored || existing != 0);
        QVERIFY(f.start());
        // Switched on after start(), so the refusal hits the open and not what the model stores
        // while starting.
        if (insertFails)
            QVERIFY(f.failInsertsInto(QStringLiteral("Chats")));
        // Listening begins after the start, which keeps startup announcements out of the compared
        // lines.
        ChatsModelEvents seen(*f.model);
        noteSingleChatSignals(seen, *f.model);

        const qint64 chatId = f.model->requestOpenSingleChat(contactId);

        QCOMPARE(seen.lines, withId(events, chatId));
        QCOMPARE(analyticsTexts(f), analytics);
        QVERIFY(singleChatsServerOpens(f).isEmpty());
        // A refused insert must leave nothing behind: no chat in memory and no contact marked as
        // kept for it.
        if (insertFails) {
            QCOMPARE(chatId, qint64(-1));
            QVERIFY(f.model->getSingleChatByContactId(contactId) == nullptr);
            QVERIFY(f.contacts->keptChatMembers.isEmpty());
            return;
        }
        if (stored)
            QCOMPARE(chatId, existing);
        const std::shared_ptr<_Chat> chat = f.model->getSingleChatByContactId(contactId);
        QVERIFY(chat);
        QCOMPARE(chat->id, chatId);
        QCOMPARE(int(chat->type), type);
        // A local open stores no property bits. The server open of the same contact stores 0x200,
        // so the two paths can be told apart by the row.
        QCOMPARE(packChatPropertiesIntoBits(chat->properties), 0LL);
        QCOMPARE(f.stored(chatId).members.keys(), QList<qint64> {contactId});
        // The peer of a single chat, also one loaded at the start, is kept past a restart even when
        // only a search brought it; the own contact needs no keeping.
        QCOMPARE(f.contacts->keptChatMembers.contains(contactId), type == int(CoreApi::Single));
        // Made on this device only: the server holds no horizon for it.
        QCOMPARE(f.model->getChatFirstMessages(chatId).firstMessageId, qint64(0));
    }

    // Here a contact hash is all the caller has. The first lookup makes the chat with the contact
    // of that hash as its member; the second must find it and make nothing.
    void aLoginHashWithoutChatOpensOne()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        const QByteArray carol = hashOf("carol");

        // The same flag is used for both lookups, so the second call has to reset it from true to
        // false itself.
        bool created = false;
        const qint64 chatId = f.model->getSingleChatId(carol, created);
        QVERIFY(created);
        QVERIFY(chatId > 0);
        const qint64 carolId = f.contacts->getId(carol);
        QCOMPARE(f.stored(chatId).members.keys(), QList<qint64> {carolId});

        QCOMPARE(f.model->getSingleChatId(carol, created), chatId);
        QVERIFY(!created);
        QCOMPARE(f.model->getSingleChatIdIfExists(carol), chatId);
    }

    // The second open for a contact joins the one that is waiting. One request goes out, and its
    // answer serves both callers with the same chat id.
    void twoServerOpensShareOneRequestAndOneId()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        OpenAnswers answers;

        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("first")));
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("second")));

        QCOMPARE(singleChatsServerOpens(f).size(), 1);
        const QVariantList request = singleChatsServerOpens(f).first();
        const qint64 chatId = request.value(0).toLongLong();
        QVERIFY(chatId > 0);
        QCOMPARE(request.value(1).toByteArray(), kAliceHash);
        QCOMPARE(request.value(2).toLongLong(), 0x200LL);
        QVERIFY(answers.lines.isEmpty());
        QVERIFY(fetchingGroupsData(f));
        // Until the answer comes there is just a reserved id: no chat in the model and no kept
        // contact. Making the chat earlier would leave one behind when the server refuses.
        QVERIFY(!f.model->isChatExist(chatId));
        QVERIFY(f.contacts->keptChatMembers.isEmpty());

        // The horizon comes padded from the server; the text ends at its first zero byte.
        answerOpen(f, chatId, 9100, CoreApi::NewChatResult::Ok, 77, QByteArray("svc-7\0\0", 7));

        // The callers are answered in the order in which they asked.
        QCOMPARE(answers.lines,
                 (QStringList {QStringLiteral("first 0 %1").arg(chatId), QStringLiteral("second 0 %1").arg(chatId)}));
        QVERIFY(!fetchingGroupsData(f));
        const std::shared_ptr<_Chat> chat = f.model->getSingleChatByContactId(kAlice);
        QVERIFY(chat);
        QCOMPARE(chat->id, chatId);
        QCOMPARE(chat->idOnServer, qint64(9100));
        QCOMPARE(int(chat->type), int(CoreApi::Single));
        QVERIFY(chat->creationDate.isValid());
        // Compares pointers: the lookups by server id and by contact must lead to one shared chat
        // object, or a change through one would be missed by the other.
        QCOMPARE(f.chatOnServer(9100), chat);
        const _Chat row = f.stored(chatId);
        QCOMPARE(row.idOnServer, qint64(9100));
        QCOMPARE(packChatPropertiesIntoBits(row.properties), 0x200LL);
        QCOMPARE(row.members.keys(), QList<qint64> {kAlice});
        QCOMPARE(f.contacts->keptChatMembers, QSet<qint64> {kAlice});
        QCOMPARE(f.model->getChatFirstMessages(chatId).firstMessageId, qint64(77));
        // The bytes sent were five characters and two zero bytes. Taken whole they would make a
        // seven-character text, which does not equal "svc-7".
        QCOMPARE(f.model->getChatFirstMessages(chatId).firstServiceMessageId, QStringLiteral("svc-7"));
        // The horizon is read from the storage too, as the model's getter alone would not show
        // that it was written.
        const ChatFirstMessagesInfo storedHorizon = f.chats().getChatFirstMessages(chatId);
        QCOMPARE(storedHorizon.firstMessageId, qint64(77));
        QCOMPARE(storedHorizon.firstServiceMessageId, QStringLiteral("svc-7"));
        QCOMPARE(analyticsTexts(f), QStringList {kSingleEvent});
        // Only the opens on this device announce a new chat.
        QVERIFY(seen.named(QStringLiteral("created")).isEmpty());

        // The chat is known now: answered at once, with no request.
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("third")));
        QCOMPARE(answers.lines.last(), QStringLiteral("third 0 %1").arg(chatId));
        QCOMPARE(singleChatsServerOpens(f).size(), 1);
        // Opening a known chat is counted in the analytics as well, hence the second event without
        // a new chat.
        QCOMPARE(analyticsTexts(f).size(), 2);
    }

    // The server open of the own contact takes the same path as any other but asks with other
    // property bits, 0x600 against 0x200 for Alice, and ends in a Private chat.
    void theOwnContactGetsThePrivateChat()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        OpenAnswers answers;

        f.model->requestOpenSingleChatV2(kMyId, answers.caller(QStringLiteral("me")));
        QCOMPARE(singleChatsServerOpens(f).size(), 1);
        const qint64 chatId = singleChatsServerOpens(f).first().value(0).toLongLong();
        QCOMPARE(singleChatsServerOpens(f).first().value(1).toByteArray(), kMyHash);
        QCOMPARE(singleChatsServerOpens(f).first().value(2).toLongLong(), 0x600LL);
        answerOpen(f, chatId, 9200);

        QCOMPARE(answers.lines, QStringList {QStringLiteral("me 0 %1").arg(chatId)});
        const std::shared_ptr<_Chat> chat = f.model->getSingleChatByContactId(kMyId);
        QVERIFY(chat);
        QCOMPARE(int(chat->type), int(CoreApi::Private));
        QVERIFY(chat->properties.isSingle);
        QVERIFY(chat->properties.isPrivate);
        // The chat has to be found by the user's own hash too, not just by contact id.
        QCOMPARE(f.model->getSingleChatIdIfExists(kMyHash), chatId);
        QCOMPARE(int(f.stored(chatId).type), int(CoreApi::Private));
        QCOMPARE(analyticsTexts(f), QStringList {kGroupEvent});
    }

    // Answers are matched by local chat id and not by order of arrival: Bob's comes first although
    // Alice asked first.
    void anAnswerForAnotherChatLeavesTheOpenWaiting()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        OpenAnswers answers;
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("alice")));
        f.model->requestOpenSingleChatV2(kBob, answers.caller(QStringLiteral("bob")));
        QCOMPARE(singleChatsServerOpens(f).size(), 2);
        const qint64 aliceChat = singleChatsServerOpens(f).at(0).value(0).toLongLong();
        const qint64 bobChat = singleChatsServerOpens(f).at(1).value(0).toLongLong();
        QVERIFY(aliceChat != bobChat);

        answerOpen(f, bobChat, 9301);
        // No open waits under this id, so the answer must reach no caller.
        answerOpen(f, bobChat + 100, 9302);

        QCOMPARE(answers.lines, QStringList {QStringLiteral("bob 0 %1").arg(bobChat)});
        // Alice's open still waits, so the mark in the dispatcher stays; clearing it with the
        // first answer would end it too early.
        QVERIFY(fetchingGroupsData(f));
        QVERIFY(!f.model->getSingleChatByContactId(kAlice));

        answerOpen(f, aliceChat, 9300);
        QCOMPARE(answers.lines.last(), QStringLiteral("alice 0 %1").arg(aliceChat));
        QVERIFY(!fetchingGroupsData(f));
        // Each answer is taken once.
        answerOpen(f, aliceChat, 9300);
        QCOMPARE(answers.lines.size(), 2);
    }

    // A refusal and a network error both reach the caller as ServerError. In the last row the
    // server agrees, and it is the local insert that fails.
    void aFailedServerOpenAnswersEveryCallerOnce_data()
    {
        QTest::addColumn<int>("serverResult");
        QTest::addColumn<bool>("insertFails");
        QTest::addColumn<int>("expected");

        QTest::newRow("server refuses") << int(CoreApi::NewChatResult::UnknownError) << false
                                        << int(OpenResult::ServerError);
        QTest::newRow("connection failed")
            << int(CoreApi::NewChatResult::NetworkError) << false << int(OpenResult::ServerError);
        QTest::newRow("storage refuses") << int(CoreApi::NewChatResult::Ok) << true << int(OpenResult::StorageError);
    }

    // Whatever the reason, both waiting callers get one answer with chat id 0, and neither memory,
    // storage nor analytics keeps a trace.
    void aFailedServerOpenAnswersEveryCallerOnce()
    {
        QFETCH(int, serverResult);
        QFETCH(bool, insertFails);
        QFETCH(int, expected);

        ChatsModelFixture f;
        QVERIFY(f.start());
        OpenAnswers answers;
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("first")));
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("second")));
        const qint64 chatId = singleChatsServerOpens(f).first().value(0).toLongLong();
        // Set after the request went out, so the open gets as far as the server's answer and fails
        // at storing the chat.
        if (insertFails)
            QVERIFY(f.failInsertsInto(QStringLiteral("Chats")));

        answerOpen(f, chatId, 9400, CoreApi::NewChatResult(serverResult), 5, "svc");

        QCOMPARE(
            answers.lines,
            (QStringList {QStringLiteral("first %1 0").arg(expected), QStringLiteral("second %1 0").arg(expected)}));
        QVERIFY(!fetchingGroupsData(f));
        QVERIFY(!f.model->isChatExist(chatId));
        QVERIFY(!f.chatOnServer(9400));
        // For a chat that has no row, stored() gives an id of 0.
        QCOMPARE(f.stored(chatId).id, qint64(0));
        QVERIFY(analyticsTexts(f).isEmpty());

        // Nothing is left waiting: the next open asks the server again.
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("third")));
        // A second request shows that the failed open was taken out of the waiting ones; otherwise
        // this caller would join it and never be answered.
        QCOMPARE(singleChatsServerOpens(f).size(), 2);
    }

    // The local id is part of the request, so without one there is nothing to send. The caller
    // hears at once, and the mark in the dispatcher is not left set.
    void anOpenWithoutReservedIdFailsAtOnce()
    {
        ChatsModelFixture f;
        // Works on the fixture's own database, so the rest of the fixture sees the same data. It
        // has to be in f.modelChats before start() for the model to use it.
        auto storage = std::make_shared<ReservingChatsStorage>(nullptr, f.storages.database());
        QVERIFY(storage->initialize());
        f.modelChats = storage;
        QVERIFY(f.start());
        // Set after start(), because the start needs an id too: the one for the device-bot chat.
        storage->refuseReserve = true;
        OpenAnswers answers;

        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("alice")));

        // Result 3 with chat id 0, a different result from the one an open ended by going offline
        // gets, which is 2.
        QCOMPARE(answers.lines, QStringList {QStringLiteral("alice 3 0")});
        QVERIFY(singleChatsServerOpens(f).isEmpty());
        QVERIFY(!fetchingGroupsData(f));
    }

    void anOpenEndedEarlyIgnoresItsLateAnswer_data()
    {
        QTest::addColumn<bool>("offline"); // else the model is deinitialized
        QTest::newRow("the core goes offline") << true;
        QTest::newRow("the model is taken down") << false;
    }

    // An open can end before the server answers. The late answer then finds no open under its id
    // and must make no chat, or one would appear that nobody waits for.
    void anOpenEndedEarlyIgnoresItsLateAnswer()
    {
        QFETCH(bool, offline);

        ChatsModelFixture f;
        QVERIFY(f.start());
        // The core has to be online first, since it is the change from online to offline that ends
        // an open.
        f.dispatcher->setOnlineState(true);
        OpenAnswers answers;
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("first")));
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("second")));
        const qint64 chatId = singleChatsServerOpens(f).first().value(0).toLongLong();
        // Another state change while online ends nothing.
        f.dispatcher->setSendingMessagesState(true);
        QVERIFY(answers.lines.isEmpty());

        if (offline)
            f.dispatcher->setOnlineState(false);
        else
            f.model->deinitialize();

        // Going offline tells both callers with result 2 and chat id 0; taking the model down
        // drops them without a word.
        const QStringList ended
            = offline ? QStringList {QStringLiteral("first 2 0"), QStringLiteral("second 2 0")} : QStringList();
        QCOMPARE(answers.lines, ended);
        if (offline)
            QVERIFY(!fetchingGroupsData(f));

        answerOpen(f, chatId, 9500);
        QCOMPARE(answers.lines, ended);
        // No row either: the late answer did not reach the storage, in both cases.
        QCOMPARE(f.stored(chatId).id, qint64(0));
        // What follows uses the model again, which makes sense only where it was not
        // deinitialized.
        if (!offline)
            return;
        QVERIFY(!f.model->isChatExist(chatId));

        // The mark is gone: a new open asks the server again, under a new id.
        f.dispatcher->setOnlineState(true);
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("third")));
        QCOMPARE(singleChatsServerOpens(f).size(), 2);
        const qint64 newChatId = singleChatsServerOpens(f).last().value(0).toLongLong();
        // The id reserved for the ended open is not given out again, so a late answer to the old
        // request cannot be taken for the new one.
        QVERIFY(newChatId != chatId);
        answerOpen(f, newChatId, 9501);
        QCOMPARE(answers.lines.last(), QStringLiteral("third 0 %1").arg(newChatId));
    }

    // This core was never set online, so the state change below goes from offline to offline. A
    // model that looked only at the current state would end the open here.
    void anOpenMadeOfflineWaitsForItsAnswer()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        OpenAnswers answers;
        f.model->requestOpenSingleChatV2(kAlice, answers.caller(QStringLiteral("alice")));
        const qint64 chatId = singleChatsServerOpens(f).first().value(0).toLongLong();

        // Only an online-to-offline edge ends it.
        f.dispatcher->setSendingMessagesState(true);
        QVERIFY(answers.lines.isEmpty());
        answerOpen(f, chatId, 9600);
        QCOMPARE(answers.lines, QStringList {QStringLiteral("alice 0 %1").arg(chatId)});
    }

    // A lone "onSuccess" in the expected events also tells the test that no chat is made.
    void theDeviceBotChatIsMadeOnce_data()
    {
        QTest::addColumn<bool>("insertFails");
        QTest::addColumn<bool>("noReservedId");
        QTest::addColumn<QStringList>("firstEvents");

        QTest::newRow("made") << false << false
                              << QStringList {QStringLiteral("created %1"), QStringLiteral("added %1"),
                                              QStringLiteral("onSuccess")};
        // The notice is still acknowledged when no chat could be made for it, here and in the next
        // row.
        QTest::newRow("storage refuses") << true << false << QStringList {QStringLiteral("onSuccess")};
        QTest::newRow("no id reserved") << false << true << QStringList {QStringLiteral("onSuccess")};
    }

    // Sends the device notice, checks the chat it makes, then sends it again in the same run and
    // after a restart. The repeats must be acknowledged without a second chat.
    void theDeviceBotChatIsMadeOnce()
    {
        QFETCH(bool, insertFails);
        QFETCH(bool, noReservedId);
        QFETCH(QStringList, firstEvents);

        ChatsModelFixture f;
        auto storage = std::make_shared<ReservingChatsStorage>(nullptr, f.storages.database());
        QVERIFY(storage->initialize());
        // Set before start(), where the bot chat's id is reserved; a later refusal would come
        // after that.
        storage->refuseReserve = noReservedId;
        f.modelChats = storage;
        QVERIFY(f.start());
        qint64 botChatId = 0;
        // The id is known after the start although the chat does not exist yet. With no id
        // reserved the answer is ChatNotFound.
        QCOMPARE(f.model->getDeviceBotChatId(botChatId),
                 noReservedId ? ChatsModelResult::ChatNotFound : ChatsModelResult::Ok);
        if (insertFails)
            QVERIFY(f.failInsertsInto(QStringLiteral("Chats")));
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackNewDeviceAuthorized(kBotHash, seen.noting());

        // botChatId was read before the notice, so this also checks that the chat is made under
        // the reserved id.
        QCOMPARE(seen.lines, withId(firstEvents, botChatId));
        const QVariantList hidden = f.contacts->log.lastCall(QStringLiteral("addHiddenContact"));
        QCOMPARE(hidden, (QVariantList {kBotHash, QStringLiteral("Device Bot"), QStringLiteral("Zorbel")}));
        const qint64 botId = f.contacts->getId(kBotHash);
        // The hidden contact is made before the chat and stays even when the chat fails, so it is
        // checked ahead of the early return.
        QVERIFY(f.contacts->contact(botId).hidden);
        const std::shared_ptr<_Chat> chat = f.model->getSingleChatByContactId(botId);
        if (firstEvents.size() == 1) {
            QVERIFY(!chat);
            QVERIFY(analyticsTexts(f).isEmpty());
            return;
        }
        QVERIFY(chat);
        QCOMPARE(chat->id, botChatId);
        QCOMPARE(int(chat->type), int(CoreApi::Single));
        QCOMPARE(chat->idOnServer, qint64(0));
        // Both memory and the row are compared with these flags in packed form, so a flag set
        // beyond these four would fail as well.
        CoreApi::ChatTypeProperties flags;
        flags.flag0 = flags.isChannel = flags.isSingle = flags.isLocal = true;
        QCOMPARE(packChatPropertiesIntoBits(chat->properties), packChatPropertiesIntoBits(flags));
        QCOMPARE(chat->members.keys(), QList<qint64> {botId});
        // The chat has no counterpart on the server: its server id is 0 and it is marked local.
        QVERIFY(f.model->isChatLocal(botChatId));
        const _Chat row = f.stored(botChatId);
        QCOMPARE(row.members.keys(), QList<qint64> {botId});
        QCOMPARE(packChatPropertiesIntoBits(row.properties), packChatPropertiesIntoBits(flags));
        QCOMPARE(analyticsTexts(f), QStringList {kSingleEvent});

        seen.lines.clear();
        emit f.serviceMessages->callbackNewDeviceAuthorized(kBotHash, seen.noting());
        // Neither "created" nor "added" comes again, and the analytics stay at one event.
        QCOMPARE(seen.lines, QStringList {QStringLiteral("onSuccess")});
        QCOMPARE(analyticsTexts(f).size(), 1);

        // Kept across a restart, and still found there.
        f.stop();
        // The fixture and this test share the storage, so both have to let go of it. That comes
        // after stop(), as the model uses it until then.
        f.modelChats.reset();
        storage.reset();
        QVERIFY(f.restart());
        ChatsModelEvents afterRestart(*f.model);
        emit f.serviceMessages->callbackNewDeviceAuthorized(kBotHash, afterRestart.noting());
        QCOMPARE(afterRestart.lines, QStringList {QStringLiteral("onSuccess")});
    }

    // The service credits the notice to the user's own login, so the bot "contact" is the user: its
    // chat, a single chat whose only member is the user, stays the bot's after a restart and is not
    // loaded as the private chat of the user's own notes.
    void theDeviceBotChatOfTheUsersOwnNoticeStaysItsOwnOverARestart()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        qint64 botChatId = 0;
        QCOMPARE(f.model->getDeviceBotChatId(botChatId), ChatsModelResult::Ok);
        ChatsModelEvents seen(*f.model);
        // The hash is the user's own, so the hidden contact of the notice and the user have the
        // same contact id.
        emit f.serviceMessages->callbackNewDeviceAuthorized(kMyHash, seen.noting());
        const std::shared_ptr<_Chat> live = f.model->getChatById(botChatId);
        QVERIFY(live);
        QCOMPARE(int(live->type), int(CoreApi::Single));
        QCOMPARE(live->members.keys(), QList<qint64> {kMyId});

        QVERIFY(f.restart());
        const std::shared_ptr<_Chat> loaded = f.model->getChatById(botChatId);
        QVERIFY(loaded);
        // The members are the same as those of a private chat, so they cannot decide the type at
        // loading. Private here would mean that the bot chat was taken for the user's notes.
        QCOMPARE(int(loaded->type), int(CoreApi::Single));
        QCOMPARE(loaded->members.keys(), QList<qint64> {kMyId});
        QVERIFY(f.model->isChatLocal(botChatId));
        // The notices that come after it find it as before.
        QCOMPARE(f.model->getSingleChatIdIfExists(kMyHash), botChatId);
    }

    // The value -1 marks the row where the chat exists and the server is not asked; the others are
    // the result to answer with.
    void aJoinedUserGetsTheirChatBeforeTheMessage_data()
    {
        QTest::addColumn<bool>("stored"); // the chat with the contact exists already
        QTest::addColumn<int>("serverResult"); // -1: no server request expected
        QTest::addColumn<bool>("announced");

        QTest::newRow("chat exists") << true << -1 << true;
        QTest::newRow("made by the server") << false << int(CoreApi::NewChatResult::Ok) << true;
        QTest::newRow("server refuses") << false << int(CoreApi::NewChatResult::UnknownError) << false;
    }

    // The joined notice has to wait for the chat it belongs to. If there is none, the model asks
    // the server for it first and passes the notice on when the open succeeds.
    void aJoinedUserGetsTheirChatBeforeTheMessage()
    {
        QFETCH(bool, stored);
        QFETCH(int, serverResult);
        QFETCH(bool, announced);

        ChatsModelFixture f;
        const qint64 existing = stored ? f.addSingle(kAlice) : 0;
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);
        noteSingleChatSignals(seen, *f.model);

        emit f.serviceMessages->callbackUserJoinedMessengerServiceMessageRecieved(kAliceHash, seen.noting());
        qint64 chatId = existing;
        // As the chat is not there yet, its id is taken from the request that the notice caused.
        if (serverResult >= 0) {
            QCOMPARE(singleChatsServerOpens(f).size(), 1);
            chatId = singleChatsServerOpens(f).first().value(0).toLongLong();
            answerOpen(f, chatId, 9700, CoreApi::NewChatResult(serverResult));
        } else {
            QVERIFY(singleChatsServerOpens(f).isEmpty());
        }
        // The answer comes back as a later event.
        QVERIFY(seen.lines.isEmpty());
        // Delivers the queued answer; without it the lines would be empty in every row.
        QCoreApplication::processEvents();

        // A refused open gives neither "userJoined" nor "onSuccess": unlike the device notice,
        // this one is not acknowledged without its chat.
        const QStringList expected
            = announced ? QStringList {QStringLiteral("userJoined %1"), QStringLiteral("onSuccess")} : QStringList();
        QCOMPARE(seen.lines, withId(expected, chatId));
    }

    // Two rows name someone who has no chat here, one a contact and one a hash nobody has used
    // yet.
    void deletedSingleChatMessagesDropTheChat_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<bool>("dropped");

        QTest::newRow("the chat with the contact") << kAliceHash << true;
        QTest::newRow("a contact without chat") << kBobHash << false;
        QTest::newRow("an unknown hash") << hashOf("carol") << false;
    }

    // Alice's chat is the only one present. The notice must drop it when it names her and leave it
    // alone otherwise.
    void deletedSingleChatMessagesDropTheChat()
    {
        QFETCH(QByteArray, hash);
        QFETCH(bool, dropped);

        ChatsModelFixture f;
        const qint64 chatId = f.addSingle(kAlice);
        QVERIFY(chatId != 0);
        QVERIFY(f.start());
        ChatsModelEvents seen(*f.model);

        emit f.serviceMessages->callbackSingleChatMessagesDeletedByServiceMessage(hash);

        // The plain removal is announced first, then that it was done on another device.
        const QStringList expected = dropped
            ? QStringList {QStringLiteral("removed %1"), QStringLiteral("deletedOnOtherDevice %1")}
            : QStringList();
        QCOMPARE(seen.lines, withId(expected, chatId));
        QCOMPARE(f.model->isChatExist(chatId), !dropped);
        // Looks for Alice in every row, also where the notice named somebody else, to show that
        // her chat is still found.
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), dropped ? qint64(0) : chatId);
        // The row must go together with the chat in memory, or the chat would come back at the
        // next start.
        QCOMPARE(f.stored(chatId).id, dropped ? qint64(0) : chatId);
    }
};

ZORBEL_TEST(TstChatsModelSingleChats)
#include "tst_chats_model_single_chats.moc"
