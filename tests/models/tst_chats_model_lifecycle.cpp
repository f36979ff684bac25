/*
 * Runs ChatsModel through load, removal, failed start and shutdown over a local storage whose rows
 * can be read back. Tests about loading put their rows in through the fixture before start(),
 * because the load is what turns rows into chats and index entries. After that they compare three
 * views that must agree or differ on purpose: the chat in memory, the lookups by contact, hash and
 * server id, and the row that stored() reads. The group-chat server is a fake whose signals are
 * emitted by hand and whose log shows what the model asked of it. Data functions named with _data
 * feed the test of the same name, one row per run.
 */
#include "chats_model_fixture.h"
#include "log_capture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace chats_model_test;
using ChatInfo = ChatsLocalStorageInterface::ChatInfo;
using Role = CoreApi::ChatMemberRole;

namespace {

// Kinds of rows that the load or the indexes treat differently. seed() writes one of them, and the
// data tables pair it with the state expected afterwards.
enum class Seed {
    SingleWithOnlyMe,
    SingleWithOnlyOther,
    HiddenSingle,
    TemporaryGroup,
    GroupWithoutMembers,
    HiddenGroupWithoutMembers,
    Channel,
};

// Not 0, because 0 is what these tests read as having no server id.
constexpr qint64 kChannelServerId = 9;

// One stored chat of that kind, muted, written as the storage's callers write it.
qint64 seed(ChatsModelFixture &f, Seed kind)
{
    ChatInfo info;
    qint64 id = 0;
    switch (kind) {
    case Seed::SingleWithOnlyMe:
        id = f.addSingle(kMyId);
        break;
    case Seed::SingleWithOnlyOther:
        id = f.addSingle(kAlice);
        break;
    case Seed::HiddenSingle:
        // addSingle() is given a contact alone, so a hidden single chat goes through addGroup()
        // with its type set by hand and 0 as server id.
        info.type = CoreApi::Single;
        info.hidden = true;
        id = f.addGroup(0, {member(kMyId), member(kAlice)}, info);
        break;
    case Seed::TemporaryGroup:
        // This group has a member, so the temporary flag is the one reason left for the load to
        // drop it.
        info.temporary = true;
        id = f.addGroup(5, {member(kMyId)}, info);
        break;
    case Seed::GroupWithoutMembers:
        id = f.addGroup(6, {});
        break;
    case Seed::HiddenGroupWithoutMembers:
        // Like the kind before it but for the hidden flag and the server id, which shows that
        // hidden rows may lack members and still survive the load.
        info.hidden = true;
        id = f.addGroup(7, {}, info);
        break;
    case Seed::Channel:
        info.properties.isChannel = true;
        id = f.addGroup(kChannelServerId, {member(kMyId, Role::Admin)}, info);
        break;
    }
    // A failed insert and a failed mute both come back as 0, so a non-zero result means a complete
    // row. Each kind is muted in order to show which chats keep the flag through the load.
    return id != 0 && f.chats().updateChatMuted(id, true) ? id : 0;
}

// Sorts its own copy, so expected lists can be written in a fixed order whatever keys() gives.
// They put kMyId before kAlice, which holds only while kMyId is the smaller id.
QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The local id each single index gives for the user's and Alice's keys, and whether this chat is
// among them.
bool inSingleIndexes(ChatsModel &model, qint64 chatId)
{
    // A lookup that succeeds with another chat's id does not count. The variable starts again at 0
    // for each contact, so no id from the previous round can be matched by accident.
    for (const qint64 contact : {kMyId, kAlice}) {
        qint64 found = 0;
        if (model.getSingleChatId(contact, found) == ChatsModelResult::Ok && found == chatId)
            return true;
    }
    // The lookup by hash has no result code and gives 0 for a miss, so a chatId of 0 would wrongly
    // match here.
    return model.getSingleChatIdIfExists(kMyHash) == chatId || model.getSingleChatIdIfExists(kAliceHash) == chatId;
}

} // namespace

// QTest columns hold their values in QVariant, so the enum must be a known metatype. The macro
// specializes a Qt template and therefore has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Seed)

class TstChatsModelLifecycle : public QObject
{
    Q_OBJECT

private slots:
    // Rows that are purged fill the later columns with neutral values, since the test returns
    // before it compares them. The column type is an int so that one column serves the kept chats
    // and the 0 of the purged ones.
    void loadFixesUpAndPurgesStoredChats_data()
    {
        QTest::addColumn<Seed>("kind");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("indexedContact"); // 0: in no single index
        QTest::addColumn<QByteArray>("indexedHash");
        QTest::addColumn<QList<qint64>>("members");
        QTest::addColumn<QList<qint64>>("storedMembers");
        QTest::addColumn<bool>("muted");

        // seed() stores this chat as muted, yet false is expected: the load makes it Private, and
        // the flag does not survive that.
        QTest::newRow("single with only the user: private, under the own id and hash, never muted")
            << Seed::SingleWithOnlyMe << true << int(CoreApi::Private) << kMyId << kMyHash << QList<qint64> {kMyId}
            << QList<qint64> {kMyId} << false;
        // Memory and storage must differ here: {kMyId, kAlice} in memory, {kAlice} in the row. A
        // load that wrote the added member back would fail on the stored list.
        QTest::newRow("single with only the other member: the user joins in memory only")
            << Seed::SingleWithOnlyOther << true << int(CoreApi::Single) << kAlice << kAliceHash
            << QList<qint64> {kMyId, kAlice} << QList<qint64> {kAlice} << true;
        // It has both members and the type Single, so the hidden flag alone keeps it out of the
        // indexes.
        QTest::newRow("hidden single: in no single index")
            << Seed::HiddenSingle << true << int(CoreApi::Single) << qint64(0) << QByteArray()
            << QList<qint64> {kMyId, kAlice} << QList<qint64> {kMyId, kAlice} << true;
        QTest::newRow("temporary row purged") << Seed::TemporaryGroup << false << 0 << qint64(0) << QByteArray()
                                              << QList<qint64>() << QList<qint64>() << false;
        QTest::newRow("row without members purged") << Seed::GroupWithoutMembers << false << 0 << qint64(0)
                                                    << QByteArray() << QList<qint64>() << QList<qint64>() << false;
        QTest::newRow("hidden row without members kept")
            << Seed::HiddenGroupWithoutMembers << true << int(CoreApi::Group) << qint64(0) << QByteArray()
            << QList<qint64>() << QList<qint64>() << true;
        // The seed sets properties.isChannel and leaves the type alone, so the type Channel
        // expected here has to follow from that flag.
        QTest::newRow("channel: under its server id only")
            << Seed::Channel << true << int(CoreApi::Channel) << qint64(0) << QByteArray() << QList<qint64> {kMyId}
            << QList<qint64> {kMyId} << true;
    }

    // Stores one row, starts the model, and then checks in turn whether the chat survived, what it
    // looks like in memory and in storage, and under which keys it can be found.
    void loadFixesUpAndPurgesStoredChats()
    {
        QFETCH(Seed, kind);
        QFETCH(bool, kept);
        QFETCH(int, type);
        QFETCH(qint64, indexedContact);
        QFETCH(QByteArray, indexedHash);
        QFETCH(QList<qint64>, members);
        QFETCH(QList<qint64>, storedMembers);
        QFETCH(bool, muted);

        ChatsModelFixture f;
        QVERIFY(f.storages.isReady());
        const qint64 id = seed(f, kind);
        QVERIFY(id != 0);
        QVERIFY(f.start());

        QCOMPARE(f.model->isChatExist(id), kept);
        // stored() gives a chat with id 0 when there is no row. A purge must therefore reach the
        // database and not just the memory.
        QCOMPARE(f.stored(id).id, kept ? id : 0);
        if (!kept)
            return;
        const std::shared_ptr<_Chat> chat = f.model->getChatById(id);
        QCOMPARE(int(chat->type), type);
        QCOMPARE(sorted(chat->members.keys()), members);
        QCOMPARE(sorted(f.stored(id).members.keys()), storedMembers);
        // For the chat stored with Alice alone, this checks the entry that the load made up for
        // the user: a plain User with an empty second field. The extra parentheses keep the commas
        // of the braced value from splitting the macro's arguments.
        if (chat->members.size() > 1 && chat->type == CoreApi::Single)
            QCOMPARE(chat->members.value(kMyId), (CoreApi::ChatMemberInfo {Role::User, QString()}));
        // Starts as the opposite of the expected value, so a call that reports Ok without writing
        // its output fails the comparison.
        bool reportedMuted = !muted;
        QCOMPARE(f.model->getChatMuted(id, reportedMuted), ChatsModelResult::Ok);
        QCOMPARE(reportedMuted, muted);
        if (indexedContact != 0) {
            qint64 found = 0;
            QCOMPARE(f.model->getSingleChatId(indexedContact, found), ChatsModelResult::Ok);
            QCOMPARE(found, id);
            QCOMPARE(f.model->getSingleChatIdIfExists(indexedHash), id);
        } else {
            QVERIFY(!inSingleIndexes(*f.model, id));
        }
        // The hidden group must be found under 7 and the channel under 9. Chats whose server id is
        // 0 must not be found under key 0, so the lookup has to give 0 for them.
        const qint64 idOnServer = f.stored(id).idOnServer;
        QCOMPARE(f.model->getGroupChatId(idOnServer), idOnServer != 0 ? id : 0);
    }

    // Both limits are written before start(), so the model can know 40 and "svc-4" only from the
    // storage.
    void loadReadsEachChatsHorizon()
    {
        ChatsModelFixture f;
        const qint64 id = f.addGroup(30, {member(kMyId)});
        QVERIFY(f.chats().setChatFirstMessages(id, 40, QStringLiteral("svc-4")));
        QVERIFY(f.start());

        const ChatFirstMessagesInfoInt horizon = f.model->getChatFirstMessages(id);
        QCOMPARE(horizon.chatId, id);
        QCOMPARE(horizon.firstMessageId, qint64(40));
        QCOMPARE(horizon.firstServiceMessageId, QStringLiteral("svc-4"));
    }

    // The bot's id is taken from the same sequence as the chats' local ids. With three chats
    // stored, ids 1 to 3 are used, the bot gets 4 and the next chat 5. If the setting already
    // holds 42, no id is taken and the next chat gets 4. A setting that is no number counts as
    // none and is replaced.
    void deviceBotChatIdIsReservedOnce_data()
    {
        QTest::addColumn<int>("storedChats");
        QTest::addColumn<QVariant>("setting"); // invalid: none stored
        QTest::addColumn<qint64>("botId");
        QTest::addColumn<qint64>("nextChatId"); // what a chat stored after two starts gets

        QTest::newRow("fresh database") << 0 << QVariant() << qint64(1) << qint64(2);
        QTest::newRow("after three chats") << 3 << QVariant() << qint64(4) << qint64(5);
        QTest::newRow("an id already kept") << 3 << QVariant(qint64(42)) << qint64(42) << qint64(4);
        QTest::newRow("a setting that is no number") << 3 << QVariant(QStringLiteral("bot")) << qint64(4) << qint64(5);
    }

    void deviceBotChatIdIsReservedOnce()
    {
        QFETCH(int, storedChats);
        QFETCH(QVariant, setting);
        QFETCH(qint64, botId);
        QFETCH(qint64, nextChatId);

        ChatsModelFixture f;
        for (int i = 0; i < storedChats; ++i)
            QVERIFY(f.addGroup(100 + i, {member(kMyId)}) != 0);
        const QString section = QStringLiteral("specialChatIdsSection");
        const QString key = QStringLiteral("deviceBotChatId");
        // An invalid QVariant means that nothing is written at all, which is not the same case as
        // a stored value that cannot be used.
        if (setting.isValid())
            QVERIFY(f.storages.settings->setValue(section, key, setting, false));

        // The second round restarts the model and must find the id that the first one saved. A
        // model that reserved again would report 5 instead of 4 after three chats.
        for (int start = 0; start < 2; ++start) {
            QVERIFY(start == 0 ? f.start() : f.restart());
            qint64 reported = 0;
            QCOMPARE(f.model->getDeviceBotChatId(reported), ChatsModelResult::Ok);
            QCOMPARE(reported, botId);
            QCOMPARE(f.storages.settings->getValue(section, key).toLongLong(), botId);
        }
        // One more chat reveals how far the sequence has moved, and so that two starts took one id
        // at most.
        QCOMPARE(f.addGroup(200, {member(kMyId)}), nextChatId);
    }

    // Other chats without server id cannot be looked up under 0, but the system chat is found
    // there. It has no members either and outlives the load as a hidden row.
    void systemChatStaysUnderServerIdZero()
    {
        ChatsModelFixture f;
        ChatInfo info;
        info.chatName = ChatsModel::kSystemChatName;
        info.properties.isLocal = true;
        info.hidden = true;
        const qint64 systemId = f.addGroup(0, {}, info);
        QVERIFY(systemId != 0);
        QVERIFY(f.start());
        QCOMPARE(f.model->getGroupChatId(0), systemId);

        // A chat without server id leaves key 0 to the system chat, also when it goes.
        auto local = std::make_shared<_Chat>();
        local->id = 900;
        local->type = CoreApi::Group;
        local->members.insert(kMyId, {});
        f.model->appendChat(local);
        // A spy records only what is emitted after it is made, so it has to exist before the
        // removal.
        QSignalSpy removed(f.model.get(), &ChatsModelInterface::chatRemovedInternal);
        f.model->removeChat(900);
        QCOMPARE(removed.count(), 1);
        // The signal carries the local id and then the server id. A removal that simply erased the
        // entry under that 0 would take the system chat's entry with it, which the next check
        // would show.
        QCOMPARE(removed.first(), (QVariantList {qint64(900), qint64(0)}));
        QCOMPARE(f.model->getGroupChatId(0), systemId);

        // After a restart the entry under 0 has to come from the stored row again, and being
        // hidden keeps the chat out of the list.
        QVERIFY(f.restart());
        QCOMPARE(f.model->getGroupChatId(0), systemId);
        QList<qint64> listed;
        f.model->getChatsList(listed);
        QVERIFY(!listed.contains(systemId));
    }

    void removeChatTakesItOutOfEveryIndex_data()
    {
        QTest::addColumn<Seed>("kind");
        QTest::addColumn<qint64>("serverId");
        QTest::newRow("single") << Seed::SingleWithOnlyOther << qint64(0);
        QTest::newRow("private") << Seed::SingleWithOnlyMe << qint64(0);
        QTest::newRow("channel with a server id") << Seed::Channel << kChannelServerId;
    }

    void removeChatTakesItOutOfEveryIndex()
    {
        QFETCH(Seed, kind);
        QFETCH(qint64, serverId);

        ChatsModelFixture f;
        const qint64 id = seed(f, kind);
        QVERIFY(f.start());
        QSignalSpy removed(f.model.get(), &ChatsModelInterface::chatRemovedInternal);
        // An id the model does not know must pass without a signal, or listeners would drop
        // something that was never there.
        f.model->removeChat(id + 1000);
        QCOMPARE(removed.count(), 0);

        f.model->removeChat(id);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first(), (QVariantList {id, serverId}));
        QVERIFY(!f.model->isChatExist(id));
        QVERIFY(!inSingleIndexes(*f.model, id));
        // For the rows with server id 0 this also says that key 0 is empty, which holds because no
        // system chat is stored in this test.
        QVERIFY(!f.model->getChatByIdOnServer(serverId));
        // removeChat() touches memory alone and the row stays. Erasing the row as well is what
        // requestDeleteChat() does.
        QVERIFY(f.stored(id).id == id);
    }

    // A single chat with no members has no contact to be indexed under. It must still be reachable
    // by its local id, and the problem must be logged once.
    void singleChatWithoutOtherMemberStaysOutOfTheSingleIndexes()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        auto chat = std::make_shared<_Chat>();
        chat->id = 77;
        chat->type = CoreApi::Single;
        // The argument is a logging filter rule that turns the category on. The capture has to be
        // in place before appendChat(), which writes the line.
        LogCapture log(QStringLiteral("c.chats.md=true"));
        f.model->appendChat(chat);

        QVERIFY(f.model->isChatExist(77));
        QVERIFY(!inSingleIndexes(*f.model, 77));
        // The text is matched letter for letter, so any change to the model's log wording has to
        // be repeated here.
        const QStringList critical = log.lines.filter(QStringLiteral("gettint single chat member error: "));
        QCOMPARE(critical.size(), 1);
        QVERIFY(critical.first().startsWith(QStringLiteral("\"ChatsModel\" appendChat")));
        QVERIFY(critical.first().endsWith(QStringLiteral(" 3")));
    }

    // The column made tells an object that exists but was never initialized from a null pointer,
    // and it also selects the message expected on stderr.
    void missingOrDownDependencyFailsAndConnectsNothing_data()
    {
        QTest::addColumn<QString>("dependency");
        QTest::addColumn<bool>("made");
        QTest::newRow("chats storage not initialized") << QStringLiteral("storage") << true;
        QTest::newRow("chats storage missing") << QStringLiteral("storage") << false;
        QTest::newRow("group-chat API not initialized") << QStringLiteral("groups") << true;
        QTest::newRow("contact converter missing") << QStringLiteral("contacts") << false;
        QTest::newRow("state dispatcher not initialized") << QStringLiteral("dispatcher") << true;
    }

    // Builds its own model instead of calling f.start(), so that one dependency can be exchanged
    // while the others stay the fixture's working ones.
    void missingOrDownDependencyFailsAndConnectsNothing()
    {
        QFETCH(QString, dependency);
        QFETCH(bool, made);

        ChatsModelFixture f;
        const qint64 id = f.addGroup(12, {member(kMyId)});
        std::shared_ptr<ChatsLocalStorage> storage = f.storages.chats;
        std::shared_ptr<FakeGroupChatServerApi> groups = f.groupChats;
        std::shared_ptr<ContactIdHashConverterInterface> contacts = f.contacts;
        std::shared_ptr<CoreApi::StateDispatcherInterface> dispatcher = f.dispatcher;
        // The new storage sits on the fixture's open database but initialize() is never called on
        // it, so only its own state can make the model refuse.
        if (dependency == QLatin1String("storage"))
            storage = made ? std::make_shared<ChatsLocalStorage>(nullptr, f.storages.database()) : nullptr;
        if (dependency == QLatin1String("groups"))
            groups = std::make_shared<FakeGroupChatServerApi>();
        if (dependency == QLatin1String("contacts"))
            contacts = nullptr;
        if (dependency == QLatin1String("dispatcher"))
            dispatcher = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        ChatsModel model(nullptr, dispatcher, groups, f.serviceMessages, storage, contacts, f.storages.settings,
                         f.serviceInfo);
        bool initialized = true;
        QStringList checks;
        {
            // The capture ends with this block, before the checks below can print failures of
            // their own. The lines are therefore copied out first.
            StderrCapture stderrCapture;
            initialized = model.initialize();
            checks = stderrCapture.dcheckLines();
        }
        QVERIFY(!initialized);
        // Exactly one line: the exchanged dependency is reported and nothing else.
        QCOMPARE(checks.size(), 1);
        QVERIFY(checks.first().endsWith(made ? QStringLiteral("has not been initialized")
                                             : QStringLiteral("has not been created")));
        QVERIFY(!model.isChatExist(id));

        int callServices = 0;
        connect(&model, &ChatsModelInterface::callbackChatCallService, this, [&] { ++callServices; });
        emit f.serviceMessages->callbackVoiceCallService(id, QString(), QDateTime(), CoreApi::MessageType::Service,
                                                         nullptr);
        // Emitted on the local groups object, the one this model was given. In the rows about the
        // API it is not the fixture's.
        emit groups->callbackGroupsScheduled();
        QCOMPARE(callServices, 0);
        QCOMPARE(groups->log.callCount(QStringLiteral("sendPendingGroupChatInfoRequests")), 0);
    }

    // Raising both states must lead to one hand-over, not two. Going offline adds none, going
    // online again adds the second, and a scheduled signal adds a third without any change of
    // state.
    void onlineEdgeHandsTheKnownServerChatsOncePerEdge()
    {
        ChatsModelFixture f;
        const qint64 first = f.addGroup(12, {member(kMyId)});
        const qint64 second = f.addGroup(13, {member(kMyId)});
        QVERIFY(first != 0 && second != 0);
        QVERIFY(f.start());
        const QString handed = QStringLiteral("sendPendingGroupChatInfoRequests");

        f.dispatcher->setOnlineState(true);
        f.dispatcher->setSendingMessagesState(true);
        QCOMPARE(f.groupChats->log.callCount(handed), 1);
        // The ids handed over are the server ids 12 and 13, not the local ids in first and second.
        QCOMPARE(sorted(f.groupChats->log.lastCall(handed).at(0).value<QList<qint64>>()), (QList<qint64> {12, 13}));
        f.dispatcher->setOnlineState(false);
        QCOMPARE(f.groupChats->log.callCount(handed), 1);
        f.dispatcher->setOnlineState(true);
        QCOMPARE(f.groupChats->log.callCount(handed), 2);

        emit f.groupChats->callbackGroupsScheduled();
        QCOMPARE(f.groupChats->log.callCount(handed), 3);
    }

    // No chat 44 is stored, so the model must pass the call on without looking the chat up.
    void voiceCallServiceReachesListenersAsItCame()
    {
        ChatsModelFixture f;
        QVERIFY(f.start());
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        QList<QVariantList> passed;
        std::function<void(std::function<void(qint64)>)> addMessage;
        connect(f.model.get(), &ChatsModelInterface::callbackChatCallService, this,
                [&](qint64 chatId, QString data, QDateTime at, CoreApi::MessageType type,
                    std::function<void(std::function<void(qint64)>)> callback) {
                    // The message type is stored as an int, so the lists can be compared as plain
                    // variants.
                    passed.append({chatId, data, at, int(type)});
                    addMessage = callback;
                });
        qint64 added = 0;
        emit f.serviceMessages->callbackVoiceCallService(44, QStringLiteral("missed"), date,
                                                         CoreApi::MessageType::Incoming,
                                                         [](std::function<void(qint64)> done) { done(321); });

        QCOMPARE(
            passed,
            (QList<QVariantList> {{qint64(44), QStringLiteral("missed"), date, int(CoreApi::MessageType::Incoming)}}));
        QVERIFY(addMessage);
        // The listener's function goes through the callback it received to the sender's lambda,
        // which calls it with 321. This proves that the model passed on a working callback and not
        // an empty one.
        addMessage([&](qint64 messageId) { added = messageId; });
        QCOMPARE(added, qint64(321));
    }

    void deinitializeEmptiesTheIndexesAndDisconnects()
    {
        ChatsModelFixture f;
        const qint64 id = f.addSingle(kAlice);
        QVERIFY(f.start());
        f.model->deinitialize();

        QVERIFY(!f.model->isChatExist(id));
        QCOMPARE(f.model->getSingleChatIdIfExists(kAliceHash), qint64(0));
        // In a running model the scheduled signal and the online state both lead to a hand-over.
        // After deinitialize() neither may reach the API, while the row in storage stays as it
        // was.
        emit f.groupChats->callbackGroupsScheduled();
        f.dispatcher->setOnlineState(true);
        QCOMPARE(f.groupChats->log.callCount(QStringLiteral("sendPendingGroupChatInfoRequests")), 0);
        QVERIFY(f.stored(id).id == id);
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file and not in a header.
ZORBEL_TEST(TstChatsModelLifecycle)
#include "tst_chats_model_lifecycle.moc"
