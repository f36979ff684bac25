#include "base/int64.h"
#include "desktop_test_kit.h"
#include "main_window_scene.h"
#include "models/chatlist/chat_list_model.h"
#include "preferences_store.h"
#include "providers/last_message_provider.h"
#include "registered_core_repositories.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/chats_generated_interface.h"

#include <QQuickItem>
#include <QTest>

#include <memory>

namespace chat_list_live_test {

using zorbel::test::op;

// The chat ids of the rendered list, top to bottom, with their unread counts.
struct Shown
{
    QList<qint64> ids;
    QList<int> unread;
};

Shown shown(const ChatListModel &model)
{
    Shown rows;
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        rows.ids.append(index.data(ChatListModel::ChatIdRole).value<Int64>());
        rows.unread.append(index.data(ChatListModel::ChatUnreadMessageCountRole).toInt());
    }
    return rows;
}

bool sendText(zorbel::test::E2eClient &client, const QString &toLogin, const QString &text)
{
    const qint64 chat = client.openChat(toLogin);
    if (chat == 0)
        return false;
    return !client.command(op("send", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), text}}))
                .isEmpty();
}

// The chat service over the core, the chat list models' for the scope, as the root sets it.
class ModelsChatService
{
public:
    explicit ModelsChatService(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
        : service_([weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
            const auto root = weak.lock();
            return root ? root->createChatsManager() : nullptr;
        })
    {
        ClientRoot::set({[this] { return &service_; }, {}, {}, {}});
    }
    ~ModelsChatService() { ClientRoot::clear(); }

    ModelsChatService(const ModelsChatService &) = delete;
    ModelsChatService &operator=(const ModelsChatService &) = delete;

private:
    ChatService service_;
};

// The model of the window's chat list, or null.
ChatListModel *listModel(const MainWindowScene &main)
{
    QQuickItem *list = main.item(road::chatListView);
    return list ? qobject_cast<ChatListModel *>(list->property("chatListModel").value<QObject *>()) : nullptr;
}

// The id of the row whose chat has that name, 0 while there is none.
qint64 chatNamed(const ChatListModel &model, const QString &name)
{
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(ChatListModel::ChatNameRole).toString() == name)
            return index.data(ChatListModel::ChatIdRole).value<Int64>();
    }
    return 0;
}

QString messageLine(const MainWindowScene &main, qint64 chatId)
{
    QQuickItem *row = main.item(road::chatListRow(chatId));
    QQuickItem *label = row ? row->findChild<QQuickItem *>(QStringLiteral("chatDelegate.message")) : nullptr;
    return label ? label->property("text").toString() : QString();
}

} // namespace chat_list_live_test

using namespace chat_list_live_test;

// The chat list on the real core against the test service: texts from two other users make their
// chats appear while the window shows, each with its unread text, the newest on top, and a click
// opens a chat's page and marks its row.
class TstChatListLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        store_ = std::make_unique<PreferencesStore>("chat-list-live"_s, "chat-list-live"_s);
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
    }

    void cleanupTestCase()
    {
        core_.reset();
        store_.reset();
    }

    void textsFromTwoPeopleShowLiveNewestFirst()
    {
        const auto api = core_->api();
        Registry::registerObject<ChatRepository>(new ChatRepository(api));
        const ModelsChatService chatService(api);
        {
            MainWindowScene main;
            QVERIFY(main.exposed());
            ChatListModel *model = listModel(main);
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(model->isInitialized(), SignedInCore::kAnswerMs);
            QCOMPARE(model->rowCount(), 1);

            const auto nora = core_->signedUpClient("noralive"_s);
            QVERIFY2(nora, qPrintable(core_->failure()));
            const auto oscar = core_->signedUpClient("oscarlive"_s);
            QVERIFY2(oscar, qPrintable(core_->failure()));

            QVERIFY2(sendText(*nora, core_->login(), "hello from nora"_s), qPrintable(nora->errorText()));
            QTRY_VERIFY_WITH_TIMEOUT(shown(*model).unread == QList<int>({1}), zorbel::test::kStallMs);
            const qint64 noraChat = shown(*model).ids.first();

            QVERIFY2(sendText(*oscar, core_->login(), "hello from oscar"_s), qPrintable(oscar->errorText()));
            QTRY_VERIFY_WITH_TIMEOUT(shown(*model).unread == QList<int>({1, 1}), zorbel::test::kStallMs);
            const qint64 oscarChat = shown(*model).ids.first();
            QVERIFY(oscarChat != noraChat);
            QCOMPARE(shown(*model).ids, QList<qint64>({oscarChat, noraChat}));

            // The rendered rows, one under the other in that order.
            QTRY_VERIFY(main.item(road::chatListRow(noraChat)) && main.item(road::chatListRow(oscarChat)));
            QQuickItem *top = main.item(road::chatListRow(oscarChat));
            QQuickItem *lower = main.item(road::chatListRow(noraChat));
            QTRY_COMPARE(lower->y(), top->y() + top->height());

            QVERIFY(main.click(lower));
            QTRY_COMPARE(main.currentChatId(), noraChat);
            QCOMPARE(
                main.item(road::mainWindowWorkspaceStack)->property("currentItem").value<QQuickItem *>()->objectName(),
                road::mainWindowChatPage);
            QTRY_VERIFY(lower->property("highlighted").toBool());
            QVERIFY(!top->property("highlighted").toBool());
            nora->stop();
            oscar->stop();
        }
        Registry::unregisterObject<ChatRepository>();
    }

    // With the application's repositories and last-message provider: each group's row shows its
    // last text after the sender's name, and a new text in the lower group moves it to the top.
    void aTextInTheLowerChatMovesItUp()
    {
        const auto api = core_->api();
        const RegisteredCoreRepositories repositories(api);
        Registry::registerObject<LastMessageProvider>(new LastMessageProvider);
        const ModelsChatService chatService(api);
        {
            MainWindowScene main;
            QVERIFY(main.exposed());
            ChatListModel *model = listModel(main);
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(model->isInitialized(), SignedInCore::kAnswerMs);

            const auto petra = core_->signedUpClient("petragroup"_s);
            QVERIFY2(petra, qPrintable(core_->failure()));
            const auto quinn = core_->signedUpClient("quinngroup"_s);
            QVERIFY2(quinn, qPrintable(core_->failure()));
            const qint64 petrasOwn = core_->groupStartedBy(*petra, "Petra's group"_s, "first from petra"_s);
            QVERIFY2(petrasOwn != 0, qPrintable(core_->failure()));
            QTRY_VERIFY_WITH_TIMEOUT(chatNamed(*model, "Petra's group"_s) != 0, zorbel::test::kStallMs);
            QVERIFY2(core_->groupStartedBy(*quinn, "Quinn's group"_s, "first from quinn"_s) != 0,
                     qPrintable(core_->failure()));
            QTRY_VERIFY_WITH_TIMEOUT(chatNamed(*model, "Quinn's group"_s) != 0, zorbel::test::kStallMs);
            const qint64 petrasGroup = chatNamed(*model, "Petra's group"_s);
            const qint64 quinnsGroup = chatNamed(*model, "Quinn's group"_s);
            QTRY_COMPARE_WITH_TIMEOUT(shown(*model).ids.mid(0, 2), QList<qint64>({quinnsGroup, petrasGroup}),
                                      zorbel::test::kStallMs);
            QTRY_VERIFY(main.item(road::chatListRow(petrasGroup)) && main.item(road::chatListRow(quinnsGroup)));
            QQuickItem *petraRow = main.item(road::chatListRow(petrasGroup));
            QQuickItem *quinnRow = main.item(road::chatListRow(quinnsGroup));
            QTRY_COMPARE(petraRow->y(), quinnRow->y() + quinnRow->height());
            QTRY_VERIFY_WITH_TIMEOUT(messageLine(main, quinnsGroup).endsWith(": first from quinn"_s),
                                     zorbel::test::kStallMs);
            QTRY_VERIFY_WITH_TIMEOUT(messageLine(main, petrasGroup).endsWith(": first from petra"_s),
                                     zorbel::test::kStallMs);

            QVERIFY(!petra
                         ->command(op("send",
                                      {{QStringLiteral("chat"), double(petrasOwn)},
                                       {QStringLiteral("text"), "again from petra"_s}}))
                         .isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(shown(*model).ids.mid(0, 2), QList<qint64>({petrasGroup, quinnsGroup}),
                                      zorbel::test::kStallMs);
            // Rendered: the rows slide into their new places, and the moved row shows the new text.
            QTRY_COMPARE(quinnRow->y(), petraRow->y() + petraRow->height());
            QTRY_VERIFY_WITH_TIMEOUT(messageLine(main, petrasGroup).endsWith(": again from petra"_s),
                                     zorbel::test::kStallMs);
            const QVariantMap last = model->index(1, 0).data(ChatListModel::ChatLastMessageRole).toMap();
            QVERIFY(!last.value(QStringLiteral("sender")).toString().isEmpty());
            QCOMPARE(messageLine(main, petrasGroup),
                     last.value(QStringLiteral("sender")).toString() + ": again from petra"_s);
            petra->stop();
            quinn->stop();
        }
        Registry::unregisterObject<LastMessageProvider>();
    }

private:
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<SignedInCore> core_;
};

ZORBEL_TEST(TstChatListLive)
#include "tst_chat_list_live.moc"
