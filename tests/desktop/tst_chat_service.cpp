#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "recording_ui_service.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"
#include "worker_gate.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_service_test {

using CoreApi::APIResult;

// The service over the kit's chats area, or over none.
ChatService::ChatsApiSource areaOf(FakeCoreKit &kit)
{
    return [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; };
}

ChatService::ChatsApiSource noArea()
{
    return [] { return std::shared_ptr<CoreApi::ChatsGeneratedInterface>(); };
}

// Whatever the area pointer holds when the service asks: a test empties it to take the core away.
ChatService::ChatsApiSource areaIn(const std::shared_ptr<std::shared_ptr<CoreApi::ChatsGeneratedInterface>> &slot)
{
    return [slot] { return *slot; };
}

// A message as the message list has it cached, with the link to its comments chat.
class CommentedEntry : public MessageEntry
{
public:
    CommentedEntry(qint64 id, QString url, const QString &referrer) : MessageEntry(Text, id), url_(std::move(url))
    {
        updateReferrer({CoreApi::APIResult::Ok, referrer});
    }
    QString commentsReferenceUrl() const override { return url_; }

private:
    const QString url_;
};

// The chat repository in the registry for the scope's life.
struct RegisteredChatRepository
{
    explicit RegisteredChatRepository(FakeCoreKit &kit)
    {
        Registry::registerObject<ChatRepository>(new ChatRepository(kit.apiRoot()));
    }
    ~RegisteredChatRepository() { Registry::unregisterObject<ChatRepository>(); }
};

enum Action { CreateGroup, CreateChannel, JoinByMessage, JoinByUrl, Removal, Forwarding };

const QString kCommentsUrl = QStringLiteral("https://pages.example/a/comments");
const QString kReferrer = QStringLiteral("https://pages.example/a");

} // namespace chat_service_test

Q_DECLARE_METATYPE(chat_service_test::Action)

namespace chat_service_test { } // namespace chat_service_test

using namespace chat_service_test;

// The chat service's chat operations over the fake core, and what each answers without a core.
class TstChatService : public QObject
{
    Q_OBJECT

private slots:
    void avatarSizeChoosesTheImage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("128x128") << QSize(128, 128) << QByteArray("small");
        QTest::newRow("129x1") << QSize(129, 1) << QByteArray("big");
        QTest::newRow("1x129") << QSize(1, 129) << QByteArray("big");
        QTest::newRow("0x0") << QSize(0, 0) << QByteArray("small");
        QTest::newRow("negative") << QSize(-4, -4) << QByteArray("small");
    }

    void avatarSizeChoosesTheImage()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, bytes);
        FakeCoreKit kit;
        FakeChatsManager::ChatRow row;
        row.smallAvatar = {APIResult::Ok, "small"};
        row.bigAvatar = {APIResult::Ok, "big"};
        kit.chatsManager()->setChat(4, row);
        kit.chatsManager()->setChat(5, {});
        ChatService service(areaOf(kit));
        QList<QPair<long long, QByteArray>> answers;
        const auto record = [&](long long chatId, const QByteArray &image) { answers.append({chatId, image}); };

        service.requestChatAvatar(4, size, {this, record});
        // A failure code empties the image, and the caller still hears.
        service.requestChatAvatar(5, size, {this, record});
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers.at(0), qMakePair(4LL, bytes));
        QCOMPARE(answers.at(1), qMakePair(5LL, QByteArray()));
    }

    void lastActivityIsTheLastMessageOrTheCreation()
    {
        FakeCoreKit kit;
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC);
        const QDateTime written = QDateTime::fromMSecsSinceEpoch(9000, Qt::UTC);
        FakeChatsManager::ChatRow withMessage;
        withMessage.creationDateTime = {APIResult::Ok, created};
        withMessage.lastMessageId = {APIResult::Ok, 70};
        FakeChatsManager::ChatRow empty;
        empty.creationDateTime = {APIResult::Ok, created};
        empty.lastMessageId = {APIResult::Ok, 0};
        kit.chatsManager()->setChat(1, withMessage);
        kit.chatsManager()->setChat(2, empty);
        kit.chatsManager()->setMessageDateTime(70, written);
        ChatService service(areaOf(kit));
        QList<QPair<long long, QDateTime>> single;
        QList<IChatService::ChatDateTimes> lists;

        service.requestChatLastMessageOrCreationDateTime(1, {this, [&](long long id, const QDateTime &at) {
                                                                 single.append({id, at});
                                                             }});
        service.requestChatLastMessageOrCreationDateTime(
            QSet<long long> {1, 2, 3}, {this, [&](const IChatService::ChatDateTimes &dates) { lists.append(dates); }});
        service.requestChatLastMessageOrCreationDateTime(
            QSet<long long>(), {this, [&](const IChatService::ChatDateTimes &dates) { lists.append(dates); }});
        QTRY_COMPARE(lists.size(), 2);
        QCOMPARE(single, (QList<QPair<long long, QDateTime>> {{1, written}}));
        IChatService::ChatDateTimes dates = lists.first();
        std::sort(dates.begin(), dates.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        QCOMPARE(dates, (IChatService::ChatDateTimes {{written, 1}, {created, 2}, {QDateTime(), 3}}));
        QVERIFY(lists.at(1).isEmpty());
    }

    void withoutTheCoreEachOperationAnswersAtOnce()
    {
        ChatService service(noArea());
        QList<QPair<long long, QByteArray>> avatars;
        QList<QPair<long long, QDateTime>> single;
        QList<IChatService::ChatDateTimes> lists;
        QList<QPair<OpenChatResult, long long>> opened;
        service.requestChatAvatar(4, QSize(64, 64),
                                  Delegate<long long, const QByteArray &>([&](long long id, const QByteArray &image) {
                                      avatars.append({id, image});
                                  }));
        service.requestChatLastMessageOrCreationDateTime(
            4, Delegate<long long, const QDateTime &>([&](long long id, const QDateTime &at) {
                single.append({id, at});
            }));
        const Delegate<const IChatService::ChatDateTimes &> list(
            [&](const IChatService::ChatDateTimes &dates) { lists.append(dates); });
        service.requestChatLastMessageOrCreationDateTime(QSet<long long> {4}, list);
        service.requestChatLastMessageOrCreationDateTime(QSet<long long>(), list);
        service.requestOpenSingleChat(9, Delegate<OpenChatResult, long long>([&](OpenChatResult result, long long id) {
                                          opened.append({result, id});
                                      }));
        QCOMPARE(avatars, (QList<QPair<long long, QByteArray>> {{4, QByteArray()}}));
        QCOMPARE(single, (QList<QPair<long long, QDateTime>> {{4, QDateTime()}}));
        QCOMPARE(lists, (QList<IChatService::ChatDateTimes> {{{QDateTime(), 4}}, {}}));
        QCOMPARE(opened, (QList<QPair<OpenChatResult, long long>> {{OpenChatResult::ChatsUnavailable, 0}}));
    }

    void openResultsMapped_data()
    {
        QTest::addColumn<int>("core");
        QTest::addColumn<OpenChatResult>("result");
        QTest::newRow("opened") << 0 << OpenChatResult::Opened;
        QTest::newRow("failed") << 1 << OpenChatResult::OpenFailed;
        QTest::newRow("server") << 2 << OpenChatResult::ServerError;
        QTest::newRow("storage") << 3 << OpenChatResult::LocalError;
        QTest::newRow("outside the enum") << 7 << OpenChatResult::Unknown;
        QTest::newRow("negative") << -1 << OpenChatResult::Unknown;
    }

    // The list models hear of the chat before the caller gets its answer.
    void openResultsMapped()
    {
        QFETCH(int, core);
        QFETCH(OpenChatResult, result);
        FakeCoreKit kit;
        kit.chatsManager()->tell(QStringLiteral("requestOpenSingleChatV2"),
                                 {QVariant::fromValue(CoreApi::OpenSingleChatResult(core)), qint64(31)});
        ChatService service(areaOf(kit));
        QStringList order;
        connect(&service, &IChatService::callbackOpenSingleChatResult, this,
                [&](qint64 chatId) { order << QStringLiteral("opened %1").arg(chatId); });
        service.requestOpenSingleChat(6, {this, [&](OpenChatResult answered, long long chatId) {
                                              order << QStringLiteral("answer %1 %2").arg(int(answered)).arg(chatId);
                                          }});
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, QStringList({"opened 31"_s, QStringLiteral("answer %1 31").arg(int(result))}));
        QCOMPARE(kit.chatsManager()->calls(QStringLiteral("requestOpenSingleChatV2")).first().arguments,
                 QVariantList({qint64(6)}));
    }

    void draftGoesToTheCoreThroughTheRepository()
    {
        FakeCoreKit kit;
        ChatService service(areaOf(kit));
        {
            LogCapture log(QStringLiteral("com.zorbel.services.ChatService=true"));
            service.setChatDraft(3, Draft());
            QCOMPARE(log.lines, QStringList({"\"ChatService\" setChatDraft Chat repository is not available!"_s}));
        }
        Registry::registerObject<ChatRepository>(new ChatRepository(kit.apiRoot()));
        Draft draft;
        draft.text = QStringLiteral("later");
        draft.editId = 12;
        service.setChatDraft(3, draft);
        QTRY_COMPARE(kit.chatsManager()->callCount(QStringLiteral("updateChatDraftV2Struct")), 1);
        Registry::unregisterObject<ChatRepository>();
        const auto stored = kit.chatsManager()
                                ->calls(QStringLiteral("updateChatDraftV2Struct"))
                                .first()
                                .arguments.at(1)
                                .value<CoreApi::ChatDraftV2>();
        QCOMPARE(stored.text, draft.text);
        QCOMPARE(stored.type, 2);
        QCOMPARE(stored.messageId, 12LL);
    }

    void createChoosesTheCoreOperation_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("operation");
        QTest::newRow("encrypted group") << false << true << "requestCreateGroupChatWithAvatarV2"_s;
        QTest::newRow("open group") << false << false << "requestCreateUnencryptedFreeToJoinGroupChat"_s;
        QTest::newRow("encrypted channel") << true << true << "requestCreateChannelWithAvatar"_s;
        QTest::newRow("open channel") << true << false << "requestCreateUnencryptedChannel"_s;
    }

    void createChoosesTheCoreOperation()
    {
        QFETCH(bool, channel);
        QFETCH(bool, encrypted);
        QFETCH(QString, operation);
        FakeCoreKit kit;
        kit.chatsManager()->tell(operation, {qint64(77)});
        ChatService service(areaOf(kit));
        NewChatDescriptor descriptor;
        descriptor.members = {5, 6};
        descriptor.chatName = "Reading club"_s;
        descriptor.bigAvatar = "big";
        descriptor.encrypted = encrypted;
        QList<long long> answers;
        const Delegate<long long> answer(this, [&](long long chatId) { answers.append(chatId); });
        if (channel)
            service.requestCreateChannel(descriptor, answer);
        else
            service.requestCreateGroupChat(descriptor, answer);
        QTRY_COMPARE(answers, QList<long long>({77}));
        QCOMPARE(kit.chatsManager()->calls().size(), 1);
        // The empty small avatar goes as it is: the core judges the name and both images.
        const QVariantList arguments = kit.chatsManager()->calls(operation).first().arguments;
        QCOMPARE(arguments.at(0).value<QList<qint64>>(), QList<qint64>({5, 6}));
        QCOMPARE(arguments.mid(1), QVariantList({descriptor.chatName, QByteArray("big"), QByteArray()}));
    }

    void alertsNameTheResult_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("alert");
        const QByteArray created("callbackCreateGroupChatV3Result");
        const QByteArray deleted("callbackDeleteChatResult");
        QTest::newRow("name refused") << created << qint64(42) << 3
                                      << "Failed to create chat #42: UnacceptableGroupName"_s;
        QTest::newRow("avatar too big") << created << qint64(8) << 4 << "Failed to create chat #8: AvatarOversize"_s;
        QTest::newRow("network") << created << qint64(8) << 2 << "Failed to create chat #8: NetworkError"_s;
        QTest::newRow("create value unknown")
            << created << qint64(8) << 99 << "Failed to create chat #8: Unknown_::CoreApi::NewChatResult_state(99)"_s;
        QTest::newRow("created") << created << qint64(42) << 0 << QString();
        // The core never emits the first generation's signal; nothing listens to it.
        QTest::newRow("first generation")
            << QByteArray("callbackCreateGroupChatResult") << qint64(42) << 3 << QString();
        QTest::newRow("delete invalid id") << deleted << qint64(0) << 1 << "Failed to delete chat #0: InvalidId"_s;
        QTest::newRow("delete value unknown")
            << deleted << qint64(42) << 9
            << "Failed to delete chat #42: Unknown_::CoreApi::DeleteChatResult_state(9)"_s;
        QTest::newRow("deleted") << deleted << qint64(42) << 0 << QString();
    }

    void alertsNameTheResult()
    {
        QFETCH(QByteArray, signal);
        QFETCH(qint64, chatId);
        QFETCH(int, result);
        QFETCH(QString, alert);
        FakeCoreKit kit;
        RecordingUiService ui;
        ChatService service(areaOf(kit), [&ui] { return &ui; });
        // Started at the program's start and again when its core has started: connected once.
        service.start();
        service.start();
        const QVariant value = signal.startsWith("callbackDelete")
            ? QVariant::fromValue(CoreApi::DeleteChatResult(result))
            : QVariant::fromValue(CoreApi::NewChatResult(result));
        QVERIFY(kit.chatsManager()->emitCallback(signal.constData(), {chatId, value}));
        // A failure after it, whose alert shows that the one before has been delivered.
        QVERIFY(kit.chatsManager()->emitCallback(
            "callbackDeleteChatResult", {qint64(1), QVariant::fromValue(CoreApi::DeleteChatResult::UnknownError)}));
        const QPair<QString, unsigned> last("Failed to delete chat #1: UnknownError"_s, 3000);
        QTRY_VERIFY(ui.alerts.contains(last));
        QList<QPair<QString, unsigned>> expected;
        if (!alert.isEmpty())
            expected.append({alert, 3000});
        expected.append(last);
        QCOMPARE(ui.alerts, expected);
    }

    // The core's chats area is made anew when the core starts; the next start listens to that one.
    void startListensToTheAreaOfTheDay()
    {
        FakeCoreKit first;
        FakeCoreKit second;
        auto slot = std::make_shared<std::shared_ptr<CoreApi::ChatsGeneratedInterface>>();
        RecordingUiService ui;
        ChatService service(areaIn(slot), [&ui] { return &ui; });
        service.start();
        *slot = first.chatsManager();
        service.start();
        *slot = second.chatsManager();
        service.start();
        const QVariant refused = QVariant::fromValue(CoreApi::NewChatResult::UnknownError);
        QVERIFY(first.chatsManager()->emitCallback("callbackCreateGroupChatV3Result", {qint64(1), refused}));
        QVERIFY(second.chatsManager()->emitCallback("callbackCreateGroupChatV3Result", {qint64(2), refused}));
        QTRY_COMPARE(ui.alerts.size(), 2);
        QStringList texts {ui.alerts.at(0).first, ui.alerts.at(1).first};
        texts.sort();
        QCOMPARE(texts,
                 QStringList({"Failed to create chat #1: UnknownError"_s, "Failed to create chat #2: UnknownError"_s}));
    }

    void joinFlags_data()
    {
        QTest::addColumn<bool>("byMessage");
        QTest::addColumn<int>("result");
        // A failure passes on the chat the core names with it.
        QTest::newRow("comments of a message") << true << int(CoreApi::GetChatResult::Ok);
        QTest::newRow("comments of a message, not found") << true << int(CoreApi::GetChatResult::NotFound);
        QTest::newRow("comments link joined") << false << int(CoreApi::GetChatResult::Ok);
        QTest::newRow("comments link, not found") << false << int(CoreApi::GetChatResult::NotFound);
    }

    void joinFlags()
    {
        QFETCH(bool, byMessage);
        QFETCH(int, result);
        FakeCoreKit kit;
        RegisteredMessageRepository messages;
        messages->addEntry(QSharedPointer<MessageEntry>(new CommentedEntry(12, kCommentsUrl, kReferrer)));
        kit.chatsManager()->tell("requestGetChatByParentUrl"_s,
                                 {QVariant::fromValue(CoreApi::GetChatResult(result)), qint64(31)});
        ChatService service(areaOf(kit));
        QList<long long> answers;
        const Delegate<long long> answer(this, [&](long long chatId) { answers.append(chatId); });
        if (byMessage)
            service.requestJoinChatByMessageId(3, 12, answer);
        else
            service.requestJoinChatByUrl(kCommentsUrl, kReferrer, answer);
        QTRY_COMPARE(answers, QList<long long>({31}));
        // Fetched without joining for a message, joined for a link; on the core's thread both.
        QCOMPARE(kit.chatsManager()->calls("requestGetChatByParentUrl"_s).first().arguments,
                 QVariantList({kCommentsUrl, kReferrer, !byMessage, true}));
    }

    // A message not cached, or without comments, has no comments chat: 0, and the core is not asked.
    void joinByMessageWithoutItsLinkAnswersNone()
    {
        FakeCoreKit kit;
        ChatService service(areaOf(kit));
        QList<long long> answers;
        const auto answer = Delegate<long long>::direct([&](long long chatId) { answers.append(chatId); });
        {
            LogCapture log("com.zorbel.services.ChatService=true"_s);
            service.requestJoinChatByMessageId(3, 12, answer);
            QVERIFY(log.lines.contains(
                "\"ChatService\" requestJoinChatByMessageId Message repository is not available!"_s));
        }
        RegisteredMessageRepository messages;
        messages->addEntry(QSharedPointer<MessageEntry>(new CommentedEntry(13, QString(), kReferrer)));
        service.requestJoinChatByMessageId(3, 12, answer);
        service.requestJoinChatByMessageId(3, 13, answer);
        service.requestJoinChatByMessageId(-1, -1, answer);
        QCOMPARE(answers, QList<long long>({0, 0, 0, 0}));
        kit.settle();
        QVERIFY(kit.chatsManager()->calls().isEmpty());
    }

    void joinByChatIdIsPostedToTheCoreThread_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<qint64>>("joined");
        QTest::newRow("joined") << int(CoreApi::GetChatResult::Ok) << QList<qint64>({55});
        QTest::newRow("refused: silent") << int(CoreApi::GetChatResult::NotFound) << QList<qint64>();
    }

    void joinByChatIdIsPostedToTheCoreThread()
    {
        QFETCH(int, result);
        QFETCH(QList<qint64>, joined);
        FakeCoreKit kit;
        const RegisteredChatRepository registered(kit);
        kit.chatsManager()->tell("requestJoinChatByChatId"_s,
                                 {QVariant::fromValue(CoreApi::GetChatResult(result)), qint64(55)});
        ChatService service(areaOf(kit));
        QList<qint64> announced;
        connect(Registry::object<ChatRepository>(), &ChatRepository::chatJoined, this, [&](qlonglong chatId, bool yes) {
            if (yes)
                announced.append(chatId);
        });
        {
            WorkerGate gate(kit);
            service.requestJoinByChatId(54);
            // Returned, and the core, busy, has not been asked yet.
            QCOMPARE(kit.chatsManager()->callCount("requestJoinChatByChatId"_s), 0);
        }
        QTRY_COMPARE(kit.chatsManager()->callCount("requestJoinChatByChatId"_s), 1);
        QCOMPARE(kit.chatsManager()->calls("requestJoinChatByChatId"_s).first().arguments,
                 QVariantList({qint64(54), true}));
        kit.settle();
        QCoreApplication::processEvents();
        QTRY_COMPARE(announced, joined);
    }

    void withoutTheAreaTheCallerHearsAtOnce_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("goneByTheTask");
        QTest::addColumn<QString>("answer");
        const QList<QPair<Action, QString>> actions {{CreateGroup, "chat 0"_s},           {CreateChannel, "chat 0"_s},
                                                     {JoinByMessage, "chat 0"_s},         {JoinByUrl, "chat 0"_s},
                                                     {Removal, "removal 1, 0 results"_s}, {Forwarding, "forward 2"_s}};
        const QStringList names {"create group"_s, "create channel"_s, "join by message"_s,
                                 "join by link"_s, "removal"_s,        "forwarding"_s};
        for (int i = 0; i < actions.size(); ++i) {
            QTest::addRow("%s, no area", qPrintable(names.at(i)))
                << actions.at(i).first << false << actions.at(i).second;
            QTest::addRow("%s, area gone by the task", qPrintable(names.at(i)))
                << actions.at(i).first << true << actions.at(i).second;
        }
    }

    void withoutTheAreaTheCallerHearsAtOnce()
    {
        QFETCH(Action, action);
        QFETCH(bool, goneByTheTask);
        QFETCH(QString, answer);
        FakeCoreKit kit;
        RegisteredMessageRepository messages;
        messages->addEntry(QSharedPointer<MessageEntry>(new CommentedEntry(12, kCommentsUrl, kReferrer)));
        auto slot = std::make_shared<std::shared_ptr<CoreApi::ChatsGeneratedInterface>>();
        if (goneByTheTask)
            *slot = kit.chatsManager();
        ChatService service(areaIn(slot));
        QStringList answers;
        {
            WorkerGate gate(kit);
            ask(service, action, &answers, !goneByTheTask);
            if (!goneByTheTask)
                QCOMPARE(answers, QStringList({answer}));
            slot->reset();
        }
        QTRY_COMPARE(answers, QStringList({answer}));
        kit.settle();
        QVERIFY(kit.chatsManager()->calls().isEmpty());
    }

private:
    // Asks the service for the action; its answer is appended to answers as text, at once for a
    // direct delegate (when the area is missing now), here on the test thread otherwise.
    void ask(ChatService &service, Action action, QStringList *answers, bool direct)
    {
        const auto chat = [answers](long long chatId) { answers->append(QStringLiteral("chat %1").arg(chatId)); };
        const auto removed = [answers](CoreApi::RemoveChatMessagesResult result,
                                       const QList<CoreApi::MessageRemoveResultStruct> &results) {
            answers->append(QStringLiteral("removal %1, %2 results").arg(int(result)).arg(results.size()));
        };
        const auto forwarded = [answers](const CoreApi::MessageForwardResult &result) {
            answers->append(QStringLiteral("forward %1").arg(int(result)));
        };
        const auto chatAnswer = direct ? Delegate<long long>::direct(chat) : Delegate<long long>(this, chat);
        const auto removeAnswer = direct ? IChatService::RemoveMessagesDelegate::direct(removed)
                                         : IChatService::RemoveMessagesDelegate(this, removed);
        using ForwardDelegate = Delegate<const CoreApi::MessageForwardResult &>;
        const auto forwardAnswer = direct ? ForwardDelegate::direct(forwarded) : ForwardDelegate(this, forwarded);
        NewChatDescriptor descriptor;
        descriptor.chatName = QStringLiteral("Reading club");
        switch (action) {
        case CreateGroup:
            service.requestCreateGroupChat(descriptor, chatAnswer);
            break;
        case CreateChannel:
            service.requestCreateChannel(descriptor, chatAnswer);
            break;
        case JoinByMessage:
            service.requestJoinChatByMessageId(3, 12, chatAnswer);
            break;
        case JoinByUrl:
            service.requestJoinChatByUrl(kCommentsUrl, kReferrer, chatAnswer);
            break;
        case Removal:
            service.requestRemoveChatMessages(3, {12}, removeAnswer);
            break;
        case Forwarding:
            service.requestForwardMessages(3, {12}, forwardAnswer);
            break;
        }
    }
};

ZORBEL_TEST(TstChatService)
#include "tst_chat_service.moc"
