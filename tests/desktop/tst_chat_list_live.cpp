#include "desktop_test_kit.h"
#include "int64.h"
#include "main_window_scene.h"
#include "models/chat_list_model.h"
#include "preferences_store.h"
#include "registry.h"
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
        ChatService chatService([weak = std::weak_ptr<CoreApi::ApiGeneratedInterface>(api)] {
            const auto root = weak.lock();
            return root ? root->createChatsManager() : nullptr;
        });
        ChatListModel::setChatServiceSource([&chatService] { return &chatService; });
        {
            MainWindowScene main;
            QVERIFY(main.exposed());
            QQuickItem *list = main.item(road::chatListView);
            QVERIFY(list);
            auto *model = qobject_cast<ChatListModel *>(list->property("chatListModel").value<QObject *>());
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
        ChatListModel::setChatServiceSource({});
        Registry::unregisterObject<ChatRepository>();
    }

private:
    std::unique_ptr<PreferencesStore> store_;
    std::unique_ptr<SignedInCore> core_;
};

ZORBEL_TEST(TstChatListLive)
#include "tst_chat_list_live.moc"
