#include "fake_core_kit.h"
#include "log_capture.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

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

} // namespace chat_service_test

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
};

ZORBEL_TEST(TstChatService)
#include "tst_chat_service.moc"
